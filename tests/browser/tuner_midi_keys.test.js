// The tuner, MIDI and settings tabs and key forwarding through the bridge,
// which plays a 440 Hz sine and records the keys the page posts.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { hostGet, openBrowser, startBridge, until } from "./bridge_fixture.js";

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge(["--sine", "440", "-12"]);
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

test("the tuner shows A 4 within 2 cents for a 440 Hz sine", async () => {
  await page.locator('#tabs button[data-tab="tuner"]').click();
  assert.equal(await page.locator("#tuner-reference").inputValue(), "440");
  // The processor's feed key may arrive after the first open.
  await until("the tuner to open", async () => {
    if ((await page.locator("#tuner-toggle").getAttribute("data-open")) !== "true")
      await page.locator("#tuner-toggle").click();
    await new Promise((r) => setTimeout(r, 100));
    return (await page.locator("#tuner-toggle").getAttribute("data-open")) === "true";
  }, 5000);
  await page.locator("#tuner-note").filter({ hasText: /^A$/ }).waitFor({ timeout: 5000 });
  assert.equal(await page.locator("#tuner-octave").textContent(), "4");
  const reading = await page.evaluate(() => window.getTuner());
  assert.equal(reading.note, "A");
  assert.ok(Math.abs(reading.cents) < 2, `cents ${reading.cents}`);
  await page.locator("#tuner-toggle").click();
  await until("the tuner to close", async () =>
    (await page.locator("#tuner-toggle").getAttribute("data-open")) === "false");
});

test("a MIDI target chosen by name is learnt and the learning cancelled", async () => {
  await page.locator('#tabs button[data-tab="midi"]').click();
  await page.locator("#midi-kind").selectOption("param");
  await page.locator("#midi-target").selectOption({ label: "Output Level" });
  await page.locator("#midi-learn").click();
  await page.locator("#midi-status").filter({ hasText: /^Learning: / }).waitFor({ timeout: 3000 });
  assert.equal((await page.evaluate(() => window.veshMidi("state"))).learning.param, 900);
  await page.locator("#midi-cancel").click();
  await page.locator("#midi-status").filter({ hasText: "Ready" }).waitFor({ timeout: 3000 });
  assert.equal((await page.evaluate(() => window.veshMidi("state"))).learning, null);
});

test("the MIDI targets are the parameters MIDI can drive, by name; a switch target lists only switches", async () => {
  await page.locator('#tabs button[data-tab="midi"]').click();
  await page.locator("#midi-kind").selectOption("param");
  const names = await page.locator("#midi-target option").allTextContents();
  for (const name of ["Output Level", "Input Trim", "Gate", "Amp Knob 1", "Cab Mix"]) assert.ok(names.includes(name), name);
  assert.ok(!names.some((n) => /^MIDI /.test(n)), "no MIDI proxy parameter");
  assert.ok(!names.includes("Latency Report"));
  await page.locator("#midi-kind").selectOption("toggle");
  const switches = await page.locator("#midi-target option").allTextContents();
  assert.ok(switches.includes("Gate") && !switches.includes("Output Level"), switches.join(", "));
  await page.locator("#midi-target").selectOption({ label: "Gate" });
  await page.locator("#midi-learn").click();
  await page.locator("#midi-status").filter({ hasText: /^Learning: / }).waitFor({ timeout: 3000 });
  assert.equal((await page.evaluate(() => window.veshMidi("state"))).learning.param, 201);
  await page.locator("#midi-cancel").click();
  await page.locator("#midi-status").filter({ hasText: "Ready" }).waitFor({ timeout: 3000 });
});

test("the capture levels are clamped to -20..40 dBu", async () => {
  await page.locator('#tabs button[data-tab="settings"]').click();
  assert.equal(await page.locator("#capture-inputDbu").inputValue(), "12.2");
  await page.locator("#capture-outputDbu").fill("55");
  await page.locator("#capture-outputDbu").press("Tab");
  await until("the output level to be clamped", async () =>
    (await page.locator("#capture-outputDbu").inputValue()) === "40");
  assert.equal(await page.locator("#capture-inputDbu").inputValue(), "12.2");
});

test("a key pressed outside text fields reaches the host, one in a text field does not", async () => {
  const before = (await hostGet(bridge.base, "keys")).length;
  await page.locator('#tabs button[data-tab="tuner"]').focus();
  await page.keyboard.press("KeyQ");
  const keys = await until("the host to record the key", async () => {
    const all = await hostGet(bridge.base, "keys");
    return all.length >= before + 2 ? all : null;
  });
  const down = JSON.parse(keys[before]);
  const up = JSON.parse(keys[before + 1]);
  assert.equal(down.message, 0x100);
  assert.equal(down.wParam, 0x51);
  assert.equal(down.lParam, 1 | (0x10 << 16));
  assert.equal(up.message, 0x101);
  assert.equal(up.lParam >>> 30, 3);

  await page.locator('#tabs button[data-tab="presets"]').click();
  await page.locator("#preset-name").focus();
  await page.keyboard.press("KeyW");
  // A key posted after it marks where W would be: keys reach the host in order.
  await page.locator('#tabs button[data-tab="midi"]').focus();
  await page.keyboard.press("KeyE");
  const later = await until("the host to record the later key", async () => {
    const all = await hostGet(bridge.base, "keys");
    return all.length >= before + 4 ? all : null;
  });
  // The click on the tab posts nothing; the text field keeps its key.
  assert.equal(later.length, before + 4);
  assert.equal(JSON.parse(later[before + 2]).wParam, 0x45);
});

test("the MIDI tab assigns, clears and sets a recall slot, showing the dispatcher's texts", async () => {
  await page.locator('#tabs button[data-tab="midi"]').click();
  const status = page.locator("#midi-status");
  const mappings = page.locator("#midi-mappings li");
  await page.locator("#midi-kind").selectOption("param");
  await page.locator("#midi-target").selectOption({ label: "Output Level" });
  await page.locator("#midi-cc").fill("128");
  await page.locator("#midi-assign").click();
  await status.filter({ hasText: "not a MIDI controller (CC 0..127, channel 1..16)" }).waitFor({ timeout: 3000 });

  await page.locator("#midi-cc").fill("21");
  await page.locator("#midi-assign").click();
  await mappings.filter({ hasText: "CC 21 → Output Level" }).waitFor({ timeout: 3000 });
  await page.locator("#midi-clear").click();
  await until("the mapping to go", async () => (await mappings.count()) === 0);

  // The preset comes from the preset list.
  assert.equal((await page.evaluate(() => window.savePresetAs("Lead", "Mine", false))).ok, true);
  await page.locator('#tabs button[data-tab="midi"]').click();
  await page.locator("#midi-recall-preset option", { hasText: "Mine / Lead" }).waitFor({ state: "attached", timeout: 3000 });
  await page.locator("#midi-slot").fill("3");
  await page.locator("#midi-recall-preset").selectOption({ label: "Mine / Lead" });
  await page.locator("#midi-set-recall").click();
  await until("slot 3 to hold the preset", async () =>
    (await page.evaluate(() => window.veshMidi("state"))).recall[2].preset === "Mine/Lead.veshpreset");
  await page.locator("#midi-cc").fill("22");
  await page.locator("#midi-assign").click();
  await mappings.filter({ hasText: "CC 22" }).waitFor({ timeout: 3000 });
  await page.locator("#midi-clear-all").click();
  await until("every mapping to go", async () => (await mappings.count()) === 0);
  // Clear all keeps the recall slots.
  assert.equal((await page.evaluate(() => window.veshMidi("state"))).recall[2].preset, "Mine/Lead.veshpreset");
});
