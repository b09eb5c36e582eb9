// Starts vesh-editor-bridge with a home, settings file and content folders
// of its own, and opens its page in the system's Chromium.

import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const bridgeProgram = process.env.VESH_EDITOR_BRIDGE;
export const pluginBundle = process.env.VESH_PLUGIN_BUNDLE;
export const chromiumPath = process.env.VESH_CHROMIUM || "/usr/bin/chromium";
export const screenshotDir = process.env.VESH_SCREENSHOT_DIR || ".";

// options.prepare(home) may fill the folders before the bridge starts.
export async function startBridge(extraArgs = [], options = {}) {
  const home = mkdtempSync(join(tmpdir(), "vesh-bridge-"));
  for (const dir of ["Documents", "amps", "ir", "models", ".config"]) mkdirSync(join(home, dir));
  options.prepare?.(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DOCUMENTS_DIR: join(home, "Documents"),
    VESH_SETTINGS_FILE: join(home, "settings.json"),
    VESH_AMPS_DIR: join(home, "amps"),
    VESH_IR_DIR: join(home, "ir"),
    VESH_MODELS_DIR: join(home, "models"),
  };
  const child = spawn(bridgeProgram, ["--plugin", pluginBundle, ...extraArgs], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`the bridge printed no address: ${stderr}`)), 10000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/VESH_BRIDGE_URL (\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`the bridge ended with ${code}: ${stderr}`)));
  });
  const base = url.replace(/\/editor\/index\.html$/, "");
  const stop = async () => {
    if (child.exitCode === null) {
      const ended = new Promise((r) => child.on("exit", r));
      child.kill("SIGTERM");
      await ended;
    }
    rmSync(home, { recursive: true, force: true });
  };
  return { url, base, home, stop, stderr: () => stderr };
}

export async function openBrowser() {
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox"] });
}

// Test endpoints of the bridge, from the host's side.
export async function hostGet(base, path) {
  const res = await fetch(`${base}/__test/${path}`);
  return res.json();
}

export async function hostPost(base, path, body) {
  const res = await fetch(`${base}/__test/${path}`, {
    method: "POST",
    body: typeof body === "string" ? body : JSON.stringify(body),
  });
  return res.json();
}

// The deadline only bounds a poll, so it is generous: what the host changes
// reaches the page through its long poll of the script stream, and every
// call of the page waits its turn behind the ones before, which on a loaded
// machine takes seconds.
export async function until(what, probe, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Puts an xdg-open first in this process's PATH, which bridges started
// afterwards inherit: it appends each address it gets to a log instead of
// opening it. Returns the log's path; the folder goes when the process ends.
export function recordXdgOpen() {
  const recorder = mkdtempSync(join(tmpdir(), "vesh-xdg-"));
  const log = join(recorder, "opened.log");
  mkdirSync(join(recorder, "bin"));
  writeFileSync(join(recorder, "bin", "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(join(recorder, "bin", "xdg-open"), 0o755);
  process.env.PATH = `${join(recorder, "bin")}:${process.env.PATH}`;
  process.on("exit", () => rmSync(recorder, { recursive: true, force: true }));
  return log;
}
