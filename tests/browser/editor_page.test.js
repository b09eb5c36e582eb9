// The editor page through the bridge: the real controller answers it, the
// processor gets its edits, and the host's changes come back.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { join } from "node:path";
import { hostGet, hostPost, openBrowser, screenshotDir, startBridge, until } from "./bridge_fixture.js";

let bridge;
let browser;
let page;

before(async () => {
  bridge = await startBridge(["--sine", "220", "-12"]);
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

test("the page opens through the bridge and shows the version", async () => {
  assert.equal(await page.locator("#version").textContent(), "1.0.0.0");
  assert.equal(await page.locator("#tabs button").count(), 10);
  await page.locator('label[for="param-900"]').filter({ hasText: "Output Level" }).waitFor({ timeout: 5000 });
  await page.screenshot({ path: join(screenshotDir, "editor.png") });
});

test("moving the output control moves parameter 900 and reaches the processor", async (t) => {
  const slider = page.locator("#param-900");
  await slider.focus();
  await page.keyboard.press("End");
  const state = await until("the controller to take 1.0", async () => {
    const s = await hostGet(bridge.base, "param?id=900");
    return s.controller === 1 && s.processor.delivered === 1 ? s : null;
  });
  assert.equal(state.controller, 1);
  assert.equal(state.processor.delivered, 1);
  await t.test("the processor's table holds the value", async (st) => {
    if (!state.processorTakesChanges) {
      st.skip("the processor does not take parameter changes in process() yet");
      return;
    }
    const s = await until("the processor table", async () => {
      const v = await hostGet(bridge.base, "param?id=900");
      return v.processor.table === 1 ? v : null;
    });
    assert.equal(s.processor.table, 1);
  });
});

test("a value set from the host side moves the control", async () => {
  assert.deepEqual(await hostPost(bridge.base, "param", { id: 900, value: 0.25 }), { ok: true });
  await until("the control to follow", async () => Number(await page.locator("#param-900").inputValue()) === 0.25);
  const display = await page.locator('[data-param="900"] .display').textContent();
  assert.equal(display, "-12.0 dB");
});

test("every id of the page's id module is a parameter with the expected title", async () => {
  const result = await page.evaluate(async () => {
    const ids = await import("./param_ids.js");
    const objects = await window.getParameterObjects();
    return { titles: ids.paramTitles, objects };
  });
  for (const [id, title] of Object.entries(result.titles)) {
    const object = result.objects.find((o) => o.id === Number(id));
    assert.ok(object, `parameter ${id} exists`);
    assert.equal(object.title, title, `title of ${id}`);
  }
});

test("calls the page makes without waiting reach the host in the order it made them", async () => {
  const before = (await hostGet(bridge.base, "edits")).length;
  await page.evaluate(async () => {
    const calls = [window.beginEdit(900)];
    for (let i = 1; i <= 40; ++i) calls.push(window.performEdit(900, i / 80));
    calls.push(window.endEdit(900));
    await Promise.all(calls);
  });
  const edits = (await hostGet(bridge.base, "edits")).slice(before).filter((e) => e.id === 900);
  assert.deepEqual(edits.map((e) => e.call), ["beginEdit", ...Array(40).fill("performEdit"), "endEdit"]);
  assert.deepEqual(edits.slice(1, -1).map((e) => e.value), Array.from({ length: 40 }, (_, i) => (i + 1) / 80));
});

test("a call to a name that is not bound fails after the time-out and the page stays usable", async () => {
  const started = Date.now();
  const outcome = await page.evaluate(async () => {
    const native = await import("./native.js");
    try {
      await native.call("noSuchFunction", 1);
      return "resolved";
    } catch (e) {
      return e.message;
    }
  });
  assert.match(outcome, /noSuchFunction: no answer/);
  assert.ok(Date.now() - started >= 4900, "waited for the time-out");
  assert.match(await page.locator("#notes").textContent(), /noSuchFunction/);
  assert.equal(await page.evaluate(() => window.getPluginVersion()), "1.0.0.0");
});

test("a call that times out leaves no entry in the page's table of pending calls", async () => {
  const outcome = await page.evaluate(async () => {
    const native = await import("./native.js");
    const seq = window._rpc.nextSeq;
    const failed = await native.call("noSuchFunction", 2).then(() => false, () => true);
    // Every call made up to the one that timed out has ended by now.
    const left = Object.keys(window._rpc).filter((k) => k !== "nextSeq" && Number(k) <= seq);
    return { failed, left };
  });
  assert.equal(outcome.failed, true);
  assert.deepEqual(outcome.left, []);
  await page.locator("#tabs button", { hasText: "Tuner" }).click();
  assert.equal(await page.locator("#panel-tuner").isVisible(), true);
});

test("requests without the token are refused and only 127.0.0.1 listens", async () => {
  const origin = new URL(bridge.url).origin;
  for (const path of ["/editor/index.html", "/__bridge/call", "/__test/view", "/x/editor/index.html"]) {
    const res = await fetch(origin + path);
    assert.equal(res.status, 403, path);
  }
  const wrong = bridge.base.replace(/[0-9a-f]{32}$/, "0".repeat(32));
  assert.equal((await fetch(`${wrong}/editor/index.html`)).status, 403);
  assert.equal((await fetch(`${bridge.base}/../etc/passwd`)).status, 403);
  assert.equal((await fetch(`${bridge.base}/editor/missing.html`)).status, 404);

  const port = Number(new URL(bridge.url).port);
  const refused = await new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.2", port });
    socket.on("connect", () => {
      socket.destroy();
      resolve(false);
    });
    socket.on("error", () => resolve(true));
  });
  assert.ok(refused, "no connection on 127.0.0.2");
});

test("choosing 1.25 in the size control resizes the view and is reported as fixed", async () => {
  await page.locator("#ui-size-select").selectOption("1.25");
  await until("the view to take 1675 × 800", async () => {
    const view = await hostGet(bridge.base, "view");
    return view.width === 1675 && view.height === 800;
  });
  const state = await page.evaluate(() => window.getUiSize());
  assert.equal(state.mode, "fixed");
  assert.equal(state.scale, 1.25);
  assert.equal(await page.locator("#ui-size-select").inputValue(), "1.25");
});
