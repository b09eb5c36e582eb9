// The effect slots through the bridge, playing a looped WAV: choosing a type
// sets the slot as a preset naming it would, every knob is drawn where the
// host's value puts it with that value in its unit, the host's changes move
// the controls, and an effect chosen in the page is heard.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostGet, hostPost, openBrowser, startBridge, until } from "./bridge_fixture.js";

const kSlot = 5; // Post 2
// A type's choice is nine edits one after another: room for a busy machine.
const kSettleMs = 10000;
const idOf = (slot, member) => 1000 + 16 * slot + member;

// As long as the bridge's level window (187 blocks of 256), so every window
// holds the loop once: a tenth of a second of 220 Hz, then silence, which an
// effect's tail fills.
const kLoopFrames = 187 * 256;

function burstWav() {
  const rate = 48000;
  const samples = Buffer.alloc(kLoopFrames * 2);
  for (let i = 0; i < rate / 10; ++i)
    samples.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 220 * i) / rate)), 2 * i);
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);
  fmt.writeUInt16LE(1, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * 2, 8);
  fmt.writeUInt16LE(2, 12);
  fmt.writeUInt16LE(16, 14);
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "ascii");
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body]);
  };
  return chunk("RIFF", Buffer.concat([Buffer.from("WAVE"), chunk("fmt ", fmt), chunk("data", samples)]));
}

// Every kind at the values a preset naming it sets: the mix and, per knob,
// the value and what the page must show for it (a slider's readout, a
// switch's state or a list's choice).
const kKinds = [
  { name: "Compressor", mix: [1, "100 %"], knobs: [["Sustain", 0.5, "50 %"], ["Level", 0.5, "50 %"]] },
  {
    name: "EQ", mix: [1, "100 %"],
    knobs: ["Low", "Lo-Mid", "Mid", "Hi-Mid", "High", "Level"].map((n) => [n, 0.5, "0.0 dB"]),
  },
  {
    name: "Flanger", mix: [1, "100 %"],
    knobs: [["Rate", 0.5, "4.10 Hz"], ["Range", 0.5, "50 %"], ["Color", 0.5, "50 %"], ["Filter", 0, false]],
  },
  { name: "Phaser", mix: [1, "100 %"], knobs: [["Speed", 0.5, "1.90 Hz"], ["Depth", 0.5, "50 %"]] },
  {
    name: "Delay", mix: [0.3, "30 %"],
    knobs: [["Time", 0.4, "492 ms"], ["Feedback", 0.35, "31 %"], ["Mod Rate", 0.15, "0.94 Hz"],
      ["Mod Depth", 0, "0.0 ms"], ["Sync", 0, false], ["Note", 0.8, { choice: "1/4" }]],
  },
  { name: "Spring Reverb", mix: [0.35, "35 %"], knobs: [["Decay", 0.5, "50 %"], ["Tone", 0.3, "30 %"]] },
  {
    name: "Hall Reverb", mix: [0.35, "35 %"],
    knobs: [["Decay", 0.5, "50 %"], ["Tone", 0.3, "30 %"], ["Mode", 0.5, { choice: "Hall" }]],
  },
];

let bridge;
let browser;
let page;
const wavDir = mkdtempSync(join(tmpdir(), "vesh-burst-"));

const hostValue = async (id) => (await hostGet(bridge.base, `param?id=${id}`)).controller;
const near = (a, b) => Math.abs(a - b) < 1e-6;
const slotBox = (slot) => page.locator(`.fx-slot[data-slot="${slot}"]`);
const knobBox = (slot, k) => page.locator(`[data-param="${idOf(slot, 3 + k)}"]`);

async function chooseType(slot, name) {
  await page.locator(`#fx-type-${slot}`).selectOption({ label: name });
}

// Chooses a kind and waits until the page has ended every edit of the
// choice and the host holds all it sets. Values left by an earlier kind may
// already match, so the values alone would let a test go on while the page
// still sends the choice's last edits, which then undo what it sets next.
async function chooseSettled(slot, name) {
  const kind = kKinds.find((k) => k.name === name);
  const ids = [0, 1, 2, ...kind.knobs.map((_, k) => 3 + k)].map((m) => idOf(slot, m));
  const before = (await hostGet(bridge.base, "edits")).length;
  await chooseType(slot, name);
  await until(`${name} chosen`, async () => {
    const ended = (await hostGet(bridge.base, "edits")).slice(before).filter((e) => e.call === "endEdit").map((e) => e.id);
    return ids.every((id) => ended.includes(id));
  }, kSettleMs);
  await until(`${name} set`, async () => {
    const values = await Promise.all([1, 2, ...kind.knobs.map((_, k) => 3 + k)].map((m) => hostValue(idOf(slot, m))));
    return values[0] === 1 && near(values[1], kind.mix[0]) && kind.knobs.every(([, v], k) => near(values[2 + k], v));
  }, kSettleMs);
}

// The control of one parameter against what the host holds.
async function expectShown(id, value, shown, what) {
  const box = page.locator(`[data-param="${id}"]`);
  if (typeof shown === "string") {
    const input = box.locator('input[type="range"]');
    await until(`${what} at ${value}`, async () => near(Number(await input.inputValue()), value));
    assert.equal(await input.evaluate((i) => i.style.getPropertyValue("--pos")), `${(value * 100).toFixed(2)}%`, what);
    await until(`${what} to read ${shown}`, async () => (await box.locator(".readout").textContent()) === shown);
  } else if (typeof shown === "boolean") {
    await until(`${what} ${shown ? "on" : "off"}`, async () => (await box.locator("input").isChecked()) === shown);
  } else {
    const select = box.locator("select");
    await until(`${what} to show ${shown.choice}`, async () =>
      (await select.evaluate((s) => s.options[s.selectedIndex]?.text)) === shown.choice);
  }
}

before(async () => {
  const wav = join(wavDir, "burst.wav");
  writeFileSync(wav, burstWav());
  bridge = await startBridge(["--wav", wav]);
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  await page.locator("#app[data-ready]").waitFor({ state: "attached", timeout: 20000 });
  await page.locator('#tabs button[data-tab="effects"]').click();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
  rmSync(wavDir, { recursive: true, force: true });
});

test("a reverb chosen in the page switches its slot on and is heard", async () => {
  const slot = 4;
  assert.equal(await hostValue(idOf(slot, 1)), 0, "a fresh slot is off");
  const level = async () => (await hostGet(bridge.base, "output")).rms[0];
  // A whole loop of the WAV in the one-second window.
  await until("a second of output", async () => (await hostGet(bridge.base, "output")).blocks > 400, 5000);
  const dry = await level();
  // The loop is steady: a second later the level is the same.
  const blocks = (await hostGet(bridge.base, "output")).blocks;
  await until("another second", async () => (await hostGet(bridge.base, "output")).blocks > blocks + 200, 5000);
  assert.ok(Math.abs((await level()) - dry) / dry < 0.002, "a steady level without the effect");
  assert.ok(dry > 1e-4, `the burst is heard (${dry})`);
  await chooseType(slot, "Hall Reverb");
  await until("the slot to switch on", async () => (await hostValue(idOf(slot, 1))) === 1, kSettleMs);
  await expectShown(idOf(slot, 2), 0.35, "35 %", "the mix");
  const start = (await hostGet(bridge.base, "output")).blocks;
  await until("a second with the reverb", async () => (await hostGet(bridge.base, "output")).blocks > start + 400, 5000);
  const wet = await level();
  assert.ok(Math.abs(wet - dry) / dry > 0.01, `the reverb changes the output: ${dry} -> ${wet}`);
});

test("every kind chosen in the page takes its mix and knob defaults, each shown where and as the host holds it", async () => {
  // Knobs away from every default first, so a value that is not set shows.
  await chooseSettled(kSlot, "EQ");
  for (let k = 0; k < 6; ++k) await hostPost(bridge.base, "param", { id: idOf(kSlot, 3 + k), value: 0.9 });
  await hostPost(bridge.base, "param", { id: idOf(kSlot, 2), value: 0.05 });
  for (const kind of kKinds) {
    await chooseType(kSlot, kind.name);
    await until(`${kind.name}: its knobs`, async () =>
      JSON.stringify(await slotBox(kSlot).locator(".fx-knob label").allTextContents()) ===
      JSON.stringify(kind.knobs.map(([n]) => n)), kSettleMs);
    await until(`${kind.name}: on`, async () => (await hostValue(idOf(kSlot, 1))) === 1, kSettleMs);
    await expectShown(idOf(kSlot, 1), 1, true, `${kind.name}: the on switch`);
    await until(`${kind.name}: mix`, async () => near(await hostValue(idOf(kSlot, 2)), kind.mix[0]), kSettleMs);
    await expectShown(idOf(kSlot, 2), kind.mix[0], kind.mix[1], `${kind.name} mix`);
    for (const [k, [name, value, shown]] of kind.knobs.entries()) {
      const id = idOf(kSlot, 3 + k);
      await until(`${kind.name} ${name} at its default`, async () => near(await hostValue(id), value), kSettleMs);
      await expectShown(id, value, shown, `${kind.name} ${name}`);
    }
  }
});

test("values the host sets move the controls and their readouts", async () => {
  await chooseSettled(kSlot, "Delay");
  await until("the delay's knobs", async () => (await slotBox(kSlot).locator(".fx-knob").count()) === 6);
  const cases = [
    // [knob, value, shown]
    [0, 1, "1200 ms"],
    [0, 0, "20.0 ms"],
    [1, 1, "88 %"],
    [4, 1, true],
    [5, 0, { choice: "1/16T" }],
    [5, 1, { choice: "1/4T" }],
  ];
  for (const [k, value, shown] of cases) {
    assert.deepEqual(await hostPost(bridge.base, "param", { id: idOf(kSlot, 3 + k), value }), { ok: true });
    await expectShown(idOf(kSlot, 3 + k), value, shown, `delay knob ${k}`);
  }
  await chooseSettled(kSlot, "Hall Reverb");
  await until("the hall's knobs", async () => (await slotBox(kSlot).locator(".fx-knob").count()) === 3);
  // The mode changes every fifth of the knob's travel.
  for (const [value, mode] of [[0, "Plate"], [0.19, "Plate"], [0.21, "Room"], [0.5, "Hall"], [0.79, "Chamber"], [1, "Shimmer"]]) {
    await hostPost(bridge.base, "param", { id: idOf(kSlot, 5), value });
    await expectShown(idOf(kSlot, 5), value, { choice: mode }, `mode at ${value}`);
  }
  // A mode picked in the page is stored as a preset stores it.
  await knobBox(kSlot, 2).locator("select").selectOption({ label: "Chamber" });
  await until("the mode parameter", async () => near(await hostValue(idOf(kSlot, 5)), 0.75));
  await hostPost(bridge.base, "param", { id: idOf(kSlot, 3), value: 0.25 });
  await expectShown(idOf(kSlot, 3), 0.25, "25 %", "hall decay");
});

// A rebuilt knob reads the host's value, and that answer comes back apart
// from the stream of changes: a host change that overtakes it is what stays.
test("a host change that arrives before a rebuilt knob's first read is answered is what it shows", async () => {
  const slot = 0;
  const modeId = idOf(slot, 5);
  const capacity = await page.evaluate(async () => (await window.getFxLayout()).typeCapacity);
  const hall = Number(await page.locator(`#fx-type-${slot} option`, { hasText: "Hall Reverb" }).getAttribute("value"));
  assert.deepEqual(await hostPost(bridge.base, "param", { id: modeId, value: 0.5 }), { ok: true });
  let readAnswered = false;
  let release;
  const released = new Promise((r) => (release = r));
  const isModeRead = (request) => {
    const body = JSON.parse(request.postData() || "{}");
    return body.method === "getParameterObject" && body.params?.[0] === modeId;
  };
  await page.route("**/__bridge/call", async (route) => {
    if (!isModeRead(route.request())) return route.continue();
    const response = await route.fetch();
    readAnswered = true;
    await released;
    await route.fulfill({ response });
  });
  try {
    assert.deepEqual(await hostPost(bridge.base, "param", { id: idOf(slot, 0), value: hall / (capacity - 1) }), { ok: true });
    await until("the rebuilt mode knob's read", async () => readAnswered, kSettleMs);
    assert.deepEqual(await hostPost(bridge.base, "param", { id: modeId, value: 0 }), { ok: true });
    await expectShown(modeId, 0, { choice: "Plate" }, "the host's mode");
  } finally {
    release();
  }
  // Calls go one after another: once this one is answered, so is the read.
  await page.evaluate((id) => window.getParamNormalized(id), modeId);
  await page.unroute("**/__bridge/call");
  const shown = await knobBox(slot, 2).locator("select").evaluate((s) => s.options[s.selectedIndex]?.text);
  assert.equal(shown, "Plate", "the late answer of the read left the host's later value");
  assert.ok(near(await hostValue(modeId), 0));
});

test("an emptied slot hides its switch and mix and returns them to their defaults", async () => {
  await chooseType(kSlot, "Empty");
  await until("the slot to switch off", async () => (await hostValue(idOf(kSlot, 1))) === 0, kSettleMs);
  await until("the mix back at 100 %", async () => near(await hostValue(idOf(kSlot, 2)), 1), kSettleMs);
  assert.equal(await slotBox(kSlot).locator(".fx-knob").count(), 0);
  assert.equal(await page.locator(`[data-param="${idOf(kSlot, 2)}"]`).isVisible(), false);
});
