// The presets tab through the bridge: a preset saved, listed, renamed and
// deleted in the user presets folder of the bridge's own home; the header
// bar's previous / next and a knob's double-click reset.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { hostGet, hostPost, openBrowser, startBridge, until } from "./bridge_fixture.js";

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  page.on("dialog", (d) => d.accept());
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  await page.locator('#tabs button[data-tab="presets"]').click();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const userSection = () => page.locator(".preset-category:not(.factory)").filter({ has: page.locator("h3", { hasText: /^User$/ }) });
const item = (name) => userSection().locator(".preset-item").filter({ hasText: new RegExp(`^${name}$`) });

test("a preset is saved as, listed, renamed and deleted", async () => {
  const folder = join(bridge.home, "Documents", "OlvarenVesh", "Presets");

  await page.locator("#preset-name").fill("Crunch");
  await page.locator("#preset-category").fill("User");
  await page.locator("#preset-save-as").click();
  await item("Crunch").waitFor({ timeout: 3000 });
  assert.equal(await page.locator("#preset-current").textContent(), "Crunch");
  assert.ok(existsSync(join(folder, "Crunch.veshpreset")));

  await item("Crunch").click();
  await page.locator("#preset-name").fill("Crunch Two");
  await page.locator("#preset-rename").click();
  await item("Crunch Two").waitFor({ timeout: 3000 });
  assert.equal(await item("Crunch").count(), 0);
  assert.equal(await page.locator("#preset-current").textContent(), "Crunch Two");
  assert.ok(existsSync(join(folder, "Crunch Two.veshpreset")));
  assert.ok(!existsSync(join(folder, "Crunch.veshpreset")));

  await item("Crunch Two").click();
  await page.locator("#preset-delete").click();
  await item("Crunch Two").waitFor({ state: "detached", timeout: 3000 });
  assert.ok(!existsSync(join(folder, "Crunch Two.veshpreset")));
  assert.equal(await page.locator("#preset-status").textContent(), "");
});

const saveAs = async (name) => {
  await page.locator("#preset-name").fill(name);
  await page.locator("#preset-category").fill("User");
  await page.locator("#preset-save-as").click();
  await item(name).waitFor({ timeout: 3000 });
};
const current = () => page.locator("#preset-current").textContent();
const output = async () => (await hostGet(bridge.base, "param?id=900")).controller;

test("previous and next in the header bar step through the presets", async () => {
  // Three presets, so a step the wrong way round the ring shows.
  for (const name of ["Alpha", "Beta", "Gamma"]) await saveAs(name);
  assert.equal(await current(), "Gamma");
  await page.locator("#preset-previous").click();
  await until("Beta to load", async () => (await current()) === "Beta");
  await page.locator("#preset-previous").click();
  await until("Alpha to load", async () => (await current()) === "Alpha");
  await page.locator("#preset-next").click();
  await until("Beta to load again", async () => (await current()) === "Beta");
});

test("a double-click on a knob returns it to the current preset's value", async () => {
  assert.deepEqual(await hostPost(bridge.base, "param", { id: 900, value: 0.25 }), { ok: true });
  await saveAs("Quiet");
  assert.deepEqual(await hostPost(bridge.base, "param", { id: 900, value: 0.9 }), { ok: true });
  await until("the output to move", async () => (await output()) === 0.9);
  await page.locator('#tabs button[data-tab="presets"]').click();
  await page.locator('[data-param="900"] label').dblclick();
  await until("the output to return to the preset's value", async () => Math.abs((await output()) - 0.25) < 1e-3);
});

test("the header names the loaded preset and marks it once a knob moves", async () => {
  await saveAs("Marked");
  await saveAs("Other");
  const marked = page.locator("#preset-modified");
  await item("Marked").dblclick();
  await until("Marked to load", async () => (await current()) === "Marked");
  await until("no mark after the load", async () => !(await marked.isVisible()));
  const knob = page.locator("#param-900");
  await knob.focus();
  await page.keyboard.press("ArrowRight");
  await until("the mark after a knob move", async () => await marked.isVisible());
  assert.equal(await current(), "Marked");
  await page.locator("#preset-save").click();
  await until("no mark once saved", async () => !(await marked.isVisible()));
});
