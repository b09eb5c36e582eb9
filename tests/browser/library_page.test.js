// The library, user IR and chain panels through the bridge, with the file
// dialogs answered by the host's queue.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32 } from "node:zlib";
import { hostPost, openBrowser, startBridge, until } from "./bridge_fixture.js";

let browser;
const bridges = [];

// A capture the engine plays: the identity Linear network.
const linearCapture = JSON.stringify({
  version: "0.5.4",
  architecture: "Linear",
  config: { receptive_field: 1, bias: false },
  weights: [1.0],
  sample_rate: 48000,
});

function monoWav() {
  const samples = Buffer.alloc(8);
  samples.writeInt16LE(0x4000, 0);
  samples.writeInt16LE(0x2000, 2);
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);
  fmt.writeUInt16LE(1, 2);
  fmt.writeUInt32LE(48000, 4);
  fmt.writeUInt32LE(96000, 8);
  fmt.writeUInt16LE(2, 12);
  fmt.writeUInt16LE(16, 14);
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, "ascii");
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body]);
  };
  const body = Buffer.concat([Buffer.from("WAVE"), chunk("fmt ", fmt), chunk("data", samples)]);
  return chunk("RIFF", body);
}

// A ZIP of stored entries.
function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const data = Buffer.from(text);
    const nameBytes = Buffer.from(name);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

async function openEditor() {
  const bridge = await startBridge(["--silence"]);
  bridges.push(bridge);
  const page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  await page.locator("#lib-files").waitFor({ state: "attached", timeout: 5000 });
  return { bridge, page };
}

const answerDialog = (bridge, path) => hostPost(bridge.base, "dialog", path);
const fileRow = (page, name) => page.locator("#lib-files li", { hasText: name });

let first;

before(async () => {
  browser = await openBrowser();
  first = await openEditor();
});

after(async () => {
  await browser?.close();
  for (const bridge of bridges) await bridge.stop();
});

test("an imported zip is listed; a star and a tag find it again; an export carries both", async () => {
  const { bridge, page } = first;
  const zip = join(bridge.home, "prepared.zip");
  writeFileSync(zip, storedZip([["Captures/alpha.nam", linearCapture], ["Captures/beta.nam", linearCapture]]));
  await page.locator('#tabs button[data-tab="library"]').click();
  await answerDialog(bridge, zip);
  await page.locator("#lib-import").click();
  await fileRow(page, "alpha.nam").waitFor({ timeout: 5000 });
  await fileRow(page, "beta.nam").waitFor({ timeout: 5000 });

  await fileRow(page, "alpha.nam").locator(".lib-star").click();
  await until("the star", async () => (await fileRow(page, "alpha.nam").locator(".lib-star").textContent()) === "★");
  await fileRow(page, "alpha.nam").locator(".lib-tags").fill("Live");
  await fileRow(page, "alpha.nam").locator(".lib-tags").press("Enter");
  await page.locator('#lib-tag option[value="Live"]').waitFor({ state: "attached", timeout: 5000 });
  await page.locator("#lib-tag").selectOption("Live");
  await until("the tag filter", async () => (await page.locator("#lib-files li").count()) === 1);
  assert.equal(await page.locator("#lib-files li .lib-name").textContent(), "alpha.nam");
  await page.locator("#lib-tag").selectOption("");
  await until("the whole folder", async () => (await page.locator("#lib-files li").count()) === 2);

  await fileRow(page, "alpha.nam").locator(".lib-pick").check();
  await fileRow(page, "beta.nam").locator(".lib-pick").check();
  const exported = join(bridge.home, "out.zip");
  await answerDialog(bridge, exported);
  await page.locator("#lib-export").click();
  await until("the export file", async () => existsSync(exported));

  const other = await openEditor();
  await other.page.locator('#tabs button[data-tab="library"]').click();
  await answerDialog(other.bridge, exported);
  await other.page.locator("#lib-import").click();
  await fileRow(other.page, "beta.nam").waitFor({ timeout: 5000 });
  const alpha = fileRow(other.page, "alpha.nam");
  assert.equal(await alpha.locator(".lib-star").textContent(), "★");
  assert.equal(await alpha.locator(".lib-tags").inputValue(), "Live");
  assert.equal(await fileRow(other.page, "beta.nam").locator(".lib-star").textContent(), "☆");
});

test("captures join the chain, move and leave it; the ninth is refused", async () => {
  const { bridge, page } = first;
  const folder = join(bridge.home, "caps");
  mkdirSync(folder, { recursive: true });
  const capture = (n) => {
    const path = join(folder, `cap${n}.nam`);
    writeFileSync(path, linearCapture);
    return path;
  };
  await page.locator('#tabs button[data-tab="chain"]').click();
  const rows = page.locator("#chain-list li");
  const add = async (n) => {
    const before = await rows.count();
    await answerDialog(bridge, capture(n));
    await page.locator("#chain-add").click();
    await until(`capture ${n} in the chain`, async () => (await rows.count()) === before + 1);
  };
  await add(1);
  await add(2);
  assert.match(await rows.nth(0).textContent(), /cap1\.nam/);
  await rows.nth(1).locator(".chain-up").click();
  await until("the move", async () => /cap2\.nam/.test(await rows.nth(0).textContent()));
  await rows.nth(0).locator(".chain-remove").click();
  await until("the removal", async () => (await rows.count()) === 1);
  assert.match(await rows.nth(0).textContent(), /cap1\.nam/);

  for (let n = 3; n <= 9; ++n) await add(n);
  assert.equal(await rows.count(), 8);
  await answerDialog(bridge, capture(10));
  await page.locator("#chain-add").click();
  await page.locator("#chain-error").filter({ hasText: "all 8 NAM slots are in use -- remove one first" })
    .waitFor({ timeout: 5000 });
  assert.equal(await rows.count(), 8);
});

test("a dialog the user answers after 8 s still reaches the page as the plug-in's answer", async () => {
  const { bridge, page } = first;
  const wav = join(bridge.home, "slow room.wav");
  writeFileSync(wav, monoWav());
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  await hostPost(bridge.base, "dialog?after_ms=8000", wav);
  const started = Date.now();
  await page.locator("#user-ir-choose-2").click();
  await page.locator("#user-ir-name-2").filter({ hasText: "slow room.wav" }).waitFor({ timeout: 15000 });
  assert.ok(Date.now() - started >= 8000, "the answer came after the dialog closed");
  assert.doesNotMatch(await page.locator("#notes").textContent(), /no answer/);
  // The page stays usable; the slot is cleared again for the tests after.
  await page.locator("#user-ir-clear-2").click();
  await page.locator("#user-ir-name-2").filter({ hasText: "(empty)" }).waitFor({ timeout: 5000 });
});

test("a chosen user IR shows its name", async () => {
  const { bridge, page } = first;
  const wav = join(bridge.home, "my room.wav");
  writeFileSync(wav, monoWav());
  await page.locator('#tabs button[data-tab="cabinet"]').click();
  await answerDialog(bridge, wav);
  await page.locator("#user-ir-choose-1").click();
  await page.locator("#user-ir-name-1").filter({ hasText: "my room.wav" }).waitFor({ timeout: 5000 });
  await page.locator("#user-ir-clear-1").click();
  await page.locator("#user-ir-name-1").filter({ hasText: "(empty)" }).waitFor({ timeout: 5000 });
});
