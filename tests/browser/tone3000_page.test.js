// The TONE3000 tab through the bridge: files dropped on the page go up in
// base64 chunks and come back as import results; refusals, cancelling and
// failed imports show as such.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { hostPost, openBrowser, recordXdgOpen, startBridge, until } from "./bridge_fixture.js";

// The bridge inherits this environment: a recording xdg-open, and no
// display, so the TONE3000 window can never be made.
const openedLog = recordXdgOpen();
delete process.env.DISPLAY;
delete process.env.WAYLAND_DISPLAY;

let browser;
let bridge;
let page;

const staging = () => join(bridge.home, "Documents", "OlvarenVesh", "Captures", "Tone3000", ".incoming");
const stagedFolders = () => (existsSync(staging()) ? readdirSync(staging()) : []);
const result = (text) => page.locator("#t3k-results li", { hasText: text });

before(async () => {
  browser = await openBrowser();
  bridge = await startBridge(["--silence"]);
  page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  await page.locator("#t3k-results").waitFor({ state: "attached", timeout: 5000 });
  // Records the decoded size of every chunk; `hold` pauses after the first
  // chunk until `release` is called.
  await page.evaluate(() => {
    const send = window.t3kDropChunk;
    window.chunkSizes = [];
    window.t3kDropChunk = async (id, data) => {
      window.chunkSizes.push(atob(data).length);
      const answer = await send(id, data);
      if (window.hold) await new Promise((resolve) => (window.release = resolve));
      return answer;
    };
  });
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

// Drops files built in the page: [name, size, kind] with kind "wav" (a
// 16-bit mono WAV of that size) or "bytes" (that many filler bytes).
async function drop(files) {
  await page.evaluate((list) => {
    const wav = (size) => {
      const bytes = new Uint8Array(size);
      const view = new DataView(bytes.buffer);
      const text = (at, s) => [...s].forEach((c, i) => (bytes[at + i] = c.charCodeAt(0)));
      text(0, "RIFF");
      view.setUint32(4, size - 8, true);
      text(8, "WAVEfmt ");
      view.setUint32(16, 16, true);
      view.setUint16(20, 1, true);
      view.setUint16(22, 1, true);
      view.setUint32(24, 48000, true);
      view.setUint32(28, 96000, true);
      view.setUint16(32, 2, true);
      view.setUint16(34, 16, true);
      text(36, "data");
      view.setUint32(40, size - 44, true);
      for (let i = 44; i < size; ++i) bytes[i] = (i * 7) & 0xff;
      return bytes;
    };
    const transfer = new DataTransfer();
    for (const [name, size, kind] of list)
      transfer.items.add(new File([kind === "wav" ? wav(size) : new Uint8Array(size).fill(120)], name));
    document.getElementById("tabs").dispatchEvent(
      new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

test("a dropped 1 MB wav goes up in whole-base64 chunks and its import shows", async () => {
  await page.evaluate(() => (window.chunkSizes = []));
  await drop([["big cab.wav", 1048576, "wav"]]);
  await result("big cab.wav: 1 IR").waitFor({ timeout: 10000 });
  assert.equal(await result("big cab.wav").evaluate((li) => li.classList.contains("error")), false);
  assert.equal(await page.locator("#panel-tone3000").evaluate((p) => p.classList.contains("active")), true);

  const sizes = await page.evaluate(() => window.chunkSizes);
  assert.ok(sizes.length > 1, `${sizes.length} chunk(s)`);
  assert.equal(sizes.reduce((a, b) => a + b, 0), 1048576);
  for (const size of sizes.slice(0, -1)) assert.equal(size % 3, 0, `chunk of ${size} bytes`);
  assert.deepEqual(stagedFolders(), []);
  const packs = join(bridge.home, "Documents", "OlvarenVesh", "IRs", "Tone3000");
  assert.ok(readdirSync(packs, { recursive: true }).some((f) => f.endsWith("big cab.wav")));
});

test("a .txt is refused and a broken zip shows in the error colour, one after the other", async () => {
  await drop([["notes.txt", 10, "bytes"], ["broken.zip", 300, "bytes"]]);
  await result("broken.zip: not imported").waitFor({ timeout: 10000 });
  const broken = result("broken.zip");
  assert.equal(await broken.evaluate((li) => li.classList.contains("error")), true);
  const good = result("big cab.wav");
  const colour = (l) => l.evaluate((li) => getComputedStyle(li).color);
  assert.notEqual(await colour(broken), await colour(good));

  await drop([["notes.txt", 10, "bytes"]]);
  const message = page.locator("#t3k-message");
  await message.filter({ hasText: "notes.txt: only .nam, .wav and .zip files can be imported" })
    .waitFor({ timeout: 5000 });
  assert.equal(await message.evaluate((m) => m.classList.contains("error")), true);
});

test("cancelling mid-upload leaves no staging folder", async () => {
  await page.evaluate(() => {
    window.chunkSizes = [];
    window.hold = true;
    window.release = null;
  });
  await drop([["slow.wav", 1048576, "wav"], ["next.wav", 1000, "wav"]]);
  await until("the first chunk", () => page.evaluate(() => typeof window.release === "function"));
  assert.equal(stagedFolders().length, 1);
  await page.locator("#t3k-activity").filter({ hasText: "Open uploads: 1" }).waitFor({ timeout: 5000 });
  await page.locator("#t3k-upload-cancel").click();
  await page.evaluate(() => {
    window.hold = false;
    window.release();
  });
  await page.locator("#t3k-message").filter({ hasText: "slow.wav: upload cancelled" }).waitFor({ timeout: 5000 });
  assert.deepEqual(stagedFolders(), []);
  assert.equal(await page.evaluate(() => window.chunkSizes.length), 1);
  await until("no open upload", async () => !/Open uploads/.test(await page.locator("#t3k-activity").textContent()));
  // The file that waited behind it was dropped with it.
  assert.equal(await result("next.wav").count(), 0);
});

test("the buttons: import dialog, default browser, sign-out and a window that cannot open", async () => {
  const message = page.locator("#t3k-message");
  const folder = join(bridge.home, "Downloads");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "chosen.nam"), "{}");
  writeFileSync(join(folder, "readme.txt"), "x");
  await hostPost(bridge.base, "dialog", `${join(folder, "chosen.nam")}\n${join(folder, "readme.txt")}`);
  await page.locator("#t3k-import").click();
  await message.filter({ hasText: "Importing 1 file(s)…" }).waitFor({ timeout: 5000 });
  await result("readme.txt: not imported -- only .nam, .wav and .zip files").waitFor({ timeout: 5000 });
  await result("chosen.nam:").waitFor({ timeout: 5000 });
  assert.ok(existsSync(join(folder, "chosen.nam")));

  await page.locator("#t3k-import").click();  // no answer queued: cancelled
  await page.locator("#t3k-external").click();
  await message.filter({ hasText: "Opened in your browser" }).waitFor({ timeout: 5000 });
  assert.match(readFileSync(openedLog, "utf8"), /^https:\/\//);

  await page.locator("#t3k-signout").click();
  await message.filter({ hasText: "Signed out: the TONE3000 browser data on this computer is deleted." })
    .waitFor({ timeout: 5000 });
  assert.equal(await message.evaluate((m) => m.classList.contains("error")), false);

  await page.locator("#t3k-open").click();
  await message.filter({ hasText: "the TONE3000 window could not be created" }).waitFor({ timeout: 5000 });
  assert.equal(await message.evaluate((m) => m.classList.contains("error")), true);
  assert.equal(await page.locator("#t3k-window").textContent(), "TONE3000 window closed");
});

test("leaving the page mid-upload gives its staging folder up", async () => {
  await page.evaluate(() => {
    window.hold = true;
    window.release = null;
  });
  await drop([["left.wav", 1048576, "wav"]]);
  await until("the first chunk", () => page.evaluate(() => typeof window.release === "function"));
  assert.equal(stagedFolders().length, 1);
  await page.goto("about:blank");
  await until("the abort", async () => stagedFolders().length === 0);
});
