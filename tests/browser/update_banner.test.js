// The update banner through the bridge. Each run starts a bridge of its own
// (the checker reads its settings once per process) from a settings file
// whose cache holds a fresh release, so nothing goes to the network, and
// with a recording xdg-open first in PATH.

import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openBrowser, recordXdgOpen, screenshotDir, startBridge, until } from "./bridge_fixture.js";

const kReleaseUrl = "https://downloads.test.example/vesh/1.2.0";
const kNotes = "Faster loading; new cabinet";

const openedLog = recordXdgOpen();

// checks: the stored choice ("enabled"), or null for a user who never chose.
async function openWithRelease(checks = true) {
  const now = Math.floor(Date.now() / 1000);
  const bridge = await startBridge();
  writeFileSync(
    join(bridge.home, "settings.json"),
    JSON.stringify({
      other: { keep: [1, 2] },
      update: {
        ...(checks === null ? {} : { enabled: checks }),
        cache: { kind: "release", checked_at: now - 60, version: "1.2.0", url: kReleaseUrl, notes: kNotes },
      },
    }),
  );
  const browser = await openBrowser();
  const page = await browser.newPage({ viewport: { width: 1340, height: 640 } });
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.goto(bridge.url);
  if (checks) await page.locator("#update-banner").waitFor({ state: "visible", timeout: 5000 });
  else await page.locator("#version").filter({ hasText: "1.0.0.0" }).waitFor({ timeout: 5000 });
  const settings = () => JSON.parse(readFileSync(join(bridge.home, "settings.json"), "utf8"));
  const close = async () => {
    await browser.close();
    await bridge.stop();
  };
  return { bridge, page, settings, close, now };
}

test("the banner shows the cached release and Later hides it for a day", async () => {
  const run = await openWithRelease();
  try {
    assert.equal(await run.page.locator("#update-version").textContent(), "1.2.0");
    assert.match(await run.page.locator("#update-notes").textContent(), new RegExp(kNotes));
    await run.page.locator("#update-later").click();
    await run.page.locator("#update-banner").waitFor({ state: "hidden", timeout: 3000 });
    const update = run.settings().update;
    assert.ok(Math.abs(update.remind_until - (run.now + 86400)) <= 5, `remind_until ${update.remind_until}`);
    assert.equal(update.skip_version, "");
    assert.deepEqual(run.settings().other, { keep: [1, 2] });
  } finally {
    await run.close();
  }
});

test("Skip hides the banner and stores the version", async () => {
  const run = await openWithRelease();
  try {
    await run.page.locator("#update-skip").click();
    await run.page.locator("#update-banner").waitFor({ state: "hidden", timeout: 3000 });
    assert.equal(run.settings().update.skip_version, "1.2.0");
    assert.equal(run.settings().update.remind_until, 0);
  } finally {
    await run.close();
  }
});

test("the settings tab switches checks off and hides the banner", async () => {
  const run = await openWithRelease();
  try {
    await run.page.locator('#tabs button[data-tab="settings"]').click();
    const box = run.page.locator("#update-checks");
    assert.equal(await box.isChecked(), true);
    await box.uncheck();
    await run.page.locator("#update-banner").waitFor({ state: "hidden", timeout: 3000 });
    await until("the preference to be stored", async () => run.settings().update.enabled === false);
  } finally {
    await run.close();
  }
});

test("Download opens the release address with xdg-open", async () => {
  const run = await openWithRelease();
  try {
    await run.page.locator("#update-download").click();
    const opened = await until("xdg-open to be called", async () =>
      existsSync(openedLog) ? readFileSync(openedLog, "utf8") : null,
    );
    assert.equal(opened, `${kReleaseUrl}\n`);
    assert.equal(await run.page.locator("#update-banner").isVisible(), true);
  } finally {
    await run.close();
  }
});

// The build's update host, from the CMake cache of the build folder.
function buildHasUpdateHost() {
  const cache = join(screenshotDir, "CMakeCache.txt");
  return existsSync(cache) && /^VESH_UPDATE_HOST:STRING=\S/m.test(readFileSync(cache, "utf8"));
}

test("a build without an update host leaves checks unticked for a user who never chose", async (t) => {
  if (buildHasUpdateHost()) {
    t.skip("this build names an update host");
    return;
  }
  const run = await openWithRelease(null);
  try {
    await run.page.locator('#tabs button[data-tab="settings"]').click();
    const box = run.page.locator("#update-checks");
    await until("the switch to show the status", async () => (await run.page.evaluate(() => window.getUpdateStatus())).enabled === false);
    assert.equal(await box.isChecked(), false);
    assert.equal(await run.page.locator("#update-banner").isVisible(), false);
  } finally {
    await run.close();
  }
});
