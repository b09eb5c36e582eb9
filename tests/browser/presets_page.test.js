// The presets tab through the bridge: a preset saved, listed, renamed and
// deleted in the user presets folder of the bridge's own home.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, startBridge } from "./bridge_fixture.js";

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
