// The amp, effects and cabinet panels through the bridge.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { hostGet, openBrowser, startBridge, until } from "./bridge_fixture.js";

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge(["--silence"]);
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  await page.locator("#fx-type-0").waitFor({ state: "attached", timeout: 5000 });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

test("an effect slot set to Hall Reverb shows Decay, Tone and Mode with five options", async () => {
  await page.locator('#tabs button[data-tab="effects"]').click();
  await page.locator("#fx-type-0").selectOption({ label: "Hall Reverb" });
  const knobs = page.locator('.fx-slot[data-slot="0"] .fx-knob label');
  await until("the reverb's knobs", async () => (await knobs.count()) === 3);
  assert.deepEqual(await knobs.allTextContents(), ["Decay", "Tone", "Mode"]);
  assert.equal(await page.locator('.fx-slot[data-slot="0"] .fx-choice option').count(), 5);
  const state = await until("parameter 1000 to follow", async () => {
    const s = await hostGet(bridge.base, "param?id=1000");
    return Math.abs(s.controller - 7 / 31) < 1e-6 ? s : null;
  });
  assert.ok(Math.abs(state.controller - 7 / 31) < 1e-6);
});

test("the cabinet source picker and the description are shown", async () => {
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  await page.locator("#cab-description").filter({ hasText: /\S/ }).waitFor({ timeout: 5000 });
  assert.ok((await page.locator("#cab-source option").count()) > 0);
  assert.deepEqual(await page.locator("#cab-room-type option").allTextContents(), ["Generated Room", "User IR"]);
});

test("a slider drag sends one beginEdit, its performEdits, then one endEdit", async () => {
  await page.locator('#tabs button[data-tab="effects"]').click();
  await page.evaluate(() => {
    window.__edits = [];
    for (const name of ["beginEdit", "performEdit", "endEdit"]) {
      const original = window[name];
      window[name] = (...args) => {
        window.__edits.push([name, args[0]]);
        return original(...args);
      };
    }
  });
  const mix = page.locator("#param-1002");
  const box = await mix.boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 5; ++i) await page.mouse.move(box.x + (box.width * i) / 6, box.y + box.height / 2);
  await page.mouse.up();
  const edits = await until("the drag's end", async () => {
    const e = await page.evaluate(() => window.__edits.filter(([, id]) => id === 1002).map(([n]) => n));
    return e.includes("endEdit") ? e : null;
  });
  assert.equal(edits[0], "beginEdit");
  assert.equal(edits.at(-1), "endEdit");
  assert.equal(edits.filter((n) => n === "beginEdit").length, 1);
  assert.equal(edits.filter((n) => n === "endEdit").length, 1);
  assert.ok(edits.filter((n) => n === "performEdit").length >= 1);
});
