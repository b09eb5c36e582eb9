// The update offer: a banner with the release's version and notes while the
// plug-in says "show", and the checks on / off switch on the settings tab.
// While a check is pending the status is asked for again.

import { call } from "./native.js";

export const kUpdatePollMs = 1500;

let pollTimer = null;

function banner() {
  let el = document.getElementById("update-banner");
  if (el) return el;
  el = document.createElement("section");
  el.id = "update-banner";
  el.setAttribute("role", "status");
  el.setAttribute("aria-label", "Update");
  el.hidden = true;
  const text = document.createElement("div");
  text.className = "update-text";
  const title = document.createElement("span");
  title.textContent = "Update available: ";
  const version = document.createElement("strong");
  version.id = "update-version";
  const notes = document.createElement("span");
  notes.id = "update-notes";
  text.append(title, version, notes);
  const buttons = document.createElement("div");
  buttons.className = "update-buttons";
  for (const [action, label] of [["later", "Later"], ["skip", "Skip"], ["download", "Download"]]) {
    const button = document.createElement("button");
    button.type = "button";
    button.id = `update-${action}`;
    button.textContent = label;
    button.addEventListener("click", () => act(action));
    buttons.append(button);
  }
  el.append(text, buttons);
  // Laid over the top of the panels, so the page's grid keeps its rows.
  (document.getElementById("panels") || document.body).append(el);
  return el;
}

function toggle() {
  let box = document.getElementById("update-checks");
  if (box) return box;
  const panel = document.getElementById("panel-settings");
  if (!panel) return null;
  const row = document.createElement("div");
  row.className = "control update-checks";
  box = document.createElement("input");
  box.type = "checkbox";
  box.id = "update-checks";
  box.addEventListener("change", () => apply(call("setUpdateCheckEnabled", box.checked)));
  const label = document.createElement("label");
  label.htmlFor = box.id;
  label.textContent = "Check for updates";
  row.append(box, label);
  panel.append(row);
  return box;
}

function show(status) {
  if (!status || typeof status !== "object") return;
  const el = banner();
  document.getElementById("update-version").textContent = status.version || "";
  document.getElementById("update-notes").textContent = status.notes ? ` — ${status.notes}` : "";
  el.hidden = status.show !== true;
  const box = toggle();
  if (box) box.checked = status.enabled === true;
  clearTimeout(pollTimer);
  pollTimer = status.checked === true ? null : setTimeout(refresh, kUpdatePollMs);
}

async function apply(pending) {
  try {
    show(await pending);
  } catch {
    // call() has put up its note already.
  }
}

function act(action) {
  return apply(call("updateAction", action));
}

function refresh() {
  return apply(call("getUpdateStatus"));
}

export function setUpUpdateBanner() {
  banner();
  toggle();
  return refresh();
}

