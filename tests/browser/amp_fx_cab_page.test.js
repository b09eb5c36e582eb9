// The amp, effects and cabinet panels through the bridge.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, cpSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostGet, hostPost, openBrowser, pluginBundle, screenshotDir, startBridge, until } from "./bridge_fixture.js";

const bundleResources = join(pluginBundle, "Contents", "Resources");
const demoModels = join(bundleResources, "models");
const crunchLabels = ["Gain", "Bass", "Middle", "Treble", "Master"];
const cleanLabels = ["Drive", "Low", "Mid", "High", "Volume"];

// The bundled demo amp with a second channel (the same models under another
// channel id, order and knob labels) and the bundled IR packs.
function twoDemoChannels(home) {
  cpSync(join(bundleResources, "ir"), join(home, "ir"), { recursive: true });
  const models = join(home, "models");
  for (const size of ["eco", "hq"]) {
    const name = `demo_crunch.${size}.nam`;
    copyFileSync(join(demoModels, name), join(models, name));
    const doc = JSON.parse(readFileSync(join(demoModels, name), "utf8"));
    const vesh = doc.metadata.vesh;
    vesh.channel_id = "demo_clean";
    vesh.display_name = "Demo Clean";
    vesh.channel = { display_name: "Clean", order: 1 };
    vesh.knobs.forEach((k, i) => (k.label = cleanLabels[i]));
    writeFileSync(join(models, `demo_clean.${size}.nam`), JSON.stringify(doc));
  }
}

// One picture per filled tab beside build/editor.png.
async function savePicture(tab) {
  await page.screenshot({ path: join(screenshotDir, `editor-${tab}.png`) });
}

async function shownKnobLabels() {
  return page.locator("#amp-knobs .amp-knob:visible label").allTextContents();
}

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge(["--silence"], { prepare: twoDemoChannels });
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  await page.locator("#fx-type-0").waitFor({ state: "attached", timeout: 5000 });
  await page.locator("#app[data-ready]").waitFor({ state: "attached", timeout: 20000 });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

const readout = (id) => page.locator(`[data-param="${id}"] .readout`).textContent();
const inputValue = async (id) => Number(await page.locator(`#param-${id}`).inputValue());
const hostValue = async (id) => (await hostGet(bridge.base, `param?id=${id}`)).controller;

test("a fresh instance's amp tab shows the channel that plays, each knob at its value in its unit", async () => {
  await page.locator('#tabs button[data-tab="amp"]').click();
  const channels = await page.evaluate(() => window.getAmpChannels());
  const index = Math.round((await hostValue(300)) * 31);
  const channel = channels[index];
  assert.equal(await page.locator("#amp-channel").inputValue(), String(index));
  assert.equal(await page.locator("#amp-select").inputValue(), String(channel.amp));
  const knobs = channel.knobs.filter((k) => k.generic >= 0);
  assert.equal(await page.locator("#amp-knobs .amp-knob:visible").count(), knobs.length);
  // The knob's value within the channel's training range, in per cent.
  const expected = (k, v) => {
    const value = k.displayMin + (k.displayMax - k.displayMin) * v;
    return `${value.toFixed(Math.abs(k.displayMax - k.displayMin) < 100 ? 1 : 0)} ${k.unit}`;
  };
  for (const k of knobs) {
    const id = 302 + k.generic;
    const v = await hostValue(id);
    assert.ok(Math.abs((await inputValue(id)) - v) < 1e-3, `knob ${k.label} drawn at ${v}`);
    assert.equal(await readout(id), expected(k, v), `knob ${k.label}`);
  }
  assert.deepEqual(await hostPost(bridge.base, "param", { id: 302, value: 0.25 }), { ok: true });
  await until("knob 1 to follow the host", async () => (await inputValue(302)) === 0.25);
  await until("its readout to follow", async () => (await readout(302)) === expected(knobs[0], 0.25));
});

test("the header's controls show their values in their units and follow the host", async () => {
  const cases = [
    // [id, value the host sets, readout]
    [200, 0.75, "12.0 dB"],
    [200, 0.5, "0.0 dB"],
    [202, 0.5, "-48.0 dB"],
    [900, 0.25, "-12.0 dB"],
  ];
  for (const [id, value, shown] of cases) {
    assert.deepEqual(await hostPost(bridge.base, "param", { id, value }), { ok: true });
    await until(`${id} at ${value}`, async () => (await inputValue(id)) === value);
    await until(`${id} to read ${shown}`, async () => (await readout(id)) === shown);
  }
  assert.match(await readout(203), /^\d+(\.\d+)? ms$/);
  for (const on of [1, 0]) {
    await hostPost(bridge.base, "param", { id: 201, value: on });
    await until(`the gate switch ${on}`, async () => (await page.locator("#param-201").isChecked()) === (on === 1));
  }
});

test("an effect slot set to Hall Reverb shows Decay, Tone and Mode with five options", async () => {
  await page.locator('#tabs button[data-tab="effects"]').click();
  const before = (await hostGet(bridge.base, "edits")).length;
  await page.locator("#fx-type-0").selectOption({ label: "Hall Reverb" });
  // The choice is the type, the switch, the mix and three knobs, one edit
  // after another; a later test must not see the last of them.
  await until("the choice's edits", async () => {
    const ended = (await hostGet(bridge.base, "edits")).slice(before).filter((e) => e.call === "endEdit").map((e) => e.id);
    return [1000, 1001, 1002, 1003, 1004, 1005].every((id) => ended.includes(id));
  });
  const knobs = page.locator('.fx-slot[data-slot="0"] .fx-knob label');
  await until("the reverb's knobs", async () => (await knobs.count()) === 3);
  assert.deepEqual(await knobs.allTextContents(), ["Decay", "Tone", "Mode"]);
  assert.equal(await page.locator('.fx-slot[data-slot="0"] .fx-choice option').count(), 5);
  const state = await until("parameter 1000 to follow", async () => {
    const s = await hostGet(bridge.base, "param?id=1000");
    return Math.abs(s.controller - 7 / 31) < 1e-6 ? s : null;
  });
  assert.ok(Math.abs(state.controller - 7 / 31) < 1e-6);
  await savePicture("effects");
});

test("the cabinet source picker and the description are shown", async () => {
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  await page.locator("#cab-description").filter({ hasText: /\S/ }).waitFor({ timeout: 5000 });
  assert.ok((await page.locator("#cab-source option").count()) > 0);
  assert.deepEqual(await page.locator("#cab-room-type option").allTextContents(), ["Generated Room", "User IR"]);
});

test("a fresh instance's cabinet shows the source that plays, the selectors and levels in their units", async () => {
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  // Whatever the default source is, the picker names it.
  const code = Math.min(Math.floor((await hostValue(401)) * 16), 15);
  assert.equal(await page.locator("#cab-source").inputValue(), String(code));
  const name = await page.locator("#cab-source").evaluate((s) => s.options[s.selectedIndex]?.text || "");
  assert.notEqual(name.trim(), "");
  const listed = (await page.evaluate(() => window.getCabSources())).sources.find((c) => c.code === code);
  if (listed) assert.equal(name, listed.name);
  else assert.match(name, /not installed/);
  for (const id of [402, 425, 403, 404, 405]) assert.notEqual((await readout(id)).trim(), "", `selector ${id}`);
  const cases = [
    [406, 0.5, "50 %"],
    [424, 1, "100 %"],
  ];
  for (const [id, value, shown] of cases) {
    await hostPost(bridge.base, "param", { id, value });
    await until(`${id} to read ${shown}`, async () => (await readout(id)) === shown);
    assert.equal(await inputValue(id), value);
  }
  assert.match(await readout(422), /^\d+(\.\d+)? Hz$/);
  assert.match(await readout(423), /^\d+(\.\d+)? Hz$/);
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

test("picking another channel moves parameter 300 to index/31 and relabels the knobs", async () => {
  await page.locator('#tabs button[data-tab="amp"]').click();
  const options = page.locator("#amp-channel option");
  assert.deepEqual(await options.allTextContents(), ["Crunch", "Clean"]);
  const labels = { Crunch: crunchLabels, Clean: cleanLabels };
  // The page opens on whichever channel parameter 300 names; both are picked.
  const first = (await page.locator("#amp-channel").inputValue()) === "0" ? "Crunch" : "Clean";
  for (const name of [first, first === "Crunch" ? "Clean" : "Crunch"]) {
    const index = Number(await options.filter({ hasText: name }).getAttribute("value"));
    await page.locator("#amp-channel").selectOption({ label: name });
    await until(`parameter 300 at ${index}/31`, async () => {
      const s = await hostGet(bridge.base, "param?id=300");
      return Math.abs(s.controller - index / 31) < 1e-9;
    });
    await until(`the ${name} labels`, async () =>
      JSON.stringify((await shownKnobLabels()).map((l) => l.replace(/ •$/, ""))) === JSON.stringify(labels[name]));
  }
  assert.equal(await page.locator(".amp-switch:visible").count(), 0, "the demo amp has no switches");
  await savePicture("amp");
});

test("a knob drag reaches the host as one beginEdit, its performEdits, then one endEdit", async () => {
  await page.locator('#tabs button[data-tab="amp"]').click();
  const before = (await hostGet(bridge.base, "edits")).length;
  const knob = page.locator("#param-302");
  const box = await knob.boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 5; ++i) await page.mouse.move(box.x + (box.width * i) / 6, box.y + box.height / 2);
  await page.mouse.up();
  const calls = await until("the drag's endEdit", async () => {
    const all = (await hostGet(bridge.base, "edits")).slice(before).filter((e) => e.id === 302);
    return all.some((e) => e.call === "endEdit") ? all : null;
  });
  const kinds = calls.map((e) => e.call);
  assert.equal(kinds[0], "beginEdit");
  assert.equal(kinds.at(-1), "endEdit");
  assert.equal(kinds.filter((k) => k === "beginEdit").length, 1);
  assert.equal(kinds.filter((k) => k === "endEdit").length, 1);
  assert.ok(kinds.length >= 3, "at least one performEdit between them");
  const state = await hostGet(bridge.base, "param?id=302");
  assert.ok(Math.abs(state.controller - calls.at(-2).value) < 1e-9, "the controller holds the last performed value");
});

test("an amp without a package has no panel, and a panel base resolves against the bundle's Resources", async () => {
  assert.deepEqual(await page.evaluate(() => window.getAmpPanel(0)), { ok: false });
  assert.deepEqual(await page.evaluate(() => window.getAmpPanel(-1)), { ok: false });
  // The page sits in editor/, so "../" + base is the panel's folder.
  const layout = await page.evaluate(async () => (await fetch("../panels/demo/layout.json")).json());
  assert.equal(layout.schema, "vesh.panel/1");
});

test("moving a cabinet selector updates the describeCab text", async () => {
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  const text = page.locator("#cab-description");
  const studio = await page.locator("#cab-source option").filter({ hasText: "Studio 4x12 Closed" }).getAttribute("value");
  await page.locator("#cab-source").selectOption(studio);
  await text.filter({ hasText: "Dynamic 57" }).waitFor({ timeout: 5000 });
  // describeCab's names and inches for the nearest distance of the selected row.
  for (const [key, inches] of [["End", "4.00"], ["Home", "1.00"]]) {
    await page.locator("#param-404").focus();
    await page.keyboard.press(key);
    const expected = `Cap · Dynamic 57 · Clean · offset 0.00 in · distance ${inches} in`;
    await until(`the description after ${key}`, async () => (await text.textContent()) === expected);
  }
  await savePicture("cabinet");
});

test("a picture of every tab", async () => {
  const tabs = await page.locator("#tabs button").evaluateAll((buttons) => buttons.map((b) => b.dataset.tab));
  for (const tab of tabs) {
    await page.locator(`#tabs button[data-tab="${tab}"]`).click();
    await new Promise((r) => setTimeout(r, 150));
    await savePicture(tab);
  }
});
