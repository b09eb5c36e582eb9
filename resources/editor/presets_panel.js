// Presets: the header bar with the current preset's name, a mark while the
// sound differs from it, and previous / next; the presets tab (list by
// category, load, save, save as, rename, delete) and the double-click on a
// knob that asks for its reset value.

import { call, showNote } from "./native.js";
import { el } from "./dom.js";
import { onAnyParameterChange } from "./param_edit.js";
import { every } from "./poller.js";

// How often the header asks whether the sound still matches its preset
// (a host may change parameters the page does not follow).
const kStatePollMs = 1000;
const listeners = [];

// Told of every new preset list (the MIDI tab's recall slots use it).
export function onPresetList(listener) {
  listeners.push(listener);
}

const failed = (answer) => answer && typeof answer === "object" && answer.ok === false;

export async function setUpPresets() {
  const header = document.getElementById("header");
  const panel = document.getElementById("panel-presets");
  if (!header || !panel) return;
  const current = el("span", { id: "preset-current", textContent: "No preset" });
  const modified = el("span", { id: "preset-modified", textContent: "●", title: "Changed since the preset was loaded or saved", hidden: true });
  const previous = el("button", { type: "button", id: "preset-previous", textContent: "◀", title: "Previous preset" });
  const next = el("button", { type: "button", id: "preset-next", textContent: "▶", title: "Next preset" });
  header.append(el("section", { className: "presets-bar", "aria-label": "Preset" }, previous,
    el("span", { className: "preset-title" }, current, modified), next));

  const list = el("div", { id: "preset-list" });
  const name = el("input", { type: "text", id: "preset-name", placeholder: "Name" });
  const category = el("input", { type: "text", id: "preset-category", placeholder: "Category", value: "User" });
  const button = (id, text) => el("button", { type: "button", id, textContent: text });
  const save = button("preset-save", "Save"), saveAs = button("preset-save-as", "Save as");
  const rename = button("preset-rename", "Rename"), remove = button("preset-delete", "Delete");
  const status = el("div", { id: "preset-status", role: "status" });
  panel.append(el("div", { className: "preset-row" }, name, category, save, saveAs, rename, remove), status, list);

  let selected = "";
  const report = (answer) => {
    if (failed(answer)) status.textContent = answer.error || (answer.needName ? "Give the preset a name." : "Failed");
    else status.textContent = "";
    return !failed(answer);
  };
  const refreshState = async () => {
    const state = await call("getPresetState");
    if (failed(state) || !state) return;
    current.textContent = state.name || "No preset";
    current.classList.toggle("none", !state.name);
    current.title = state.category ? `${state.category} / ${state.name}` : "";
    modified.hidden = !(state.name && state.dirty);
  };
  let refreshQueued = false;
  onAnyParameterChange(() => {
    if (refreshQueued) return;
    refreshQueued = true;
    setTimeout(() => {
      refreshQueued = false;
      refreshState().catch(() => {});
    }, 150);
  });
  // One section per category object of the answer: the user categories,
  // then one per run of factory presets (never merged with a user one).
  const refreshList = async () => {
    const answer = await call("listPresets");
    if (!report(answer)) return;
    const categories = Array.isArray(answer.categories) ? answer.categories : [];
    for (const listener of listeners) listener(categories);
    list.replaceChildren(...categories.map((c) =>
      el("section", { className: c.factory ? "preset-category factory" : "preset-category" },
        el("h3", { textContent: c.name }),
        ...(Array.isArray(c.presets) ? c.presets : []).map((p) => {
          const item = el("button", { type: "button", className: "preset-item", textContent: p.name });
          item.dataset.path = p.path || "";
          item.addEventListener("click", () => {
            selected = item.dataset.path;
            name.value = p.name;
            category.value = c.name;
          });
          item.addEventListener("dblclick", async () => {
            if (report(await call("loadPreset", item.dataset.path))) await refreshState();
          });
          return item;
        }))));
  };
  const refresh = async () => {
    await refreshState();
    await refreshList();
  };
  const step = async (by) => {
    if (report(await call("stepPreset", by))) await refreshState();
  };
  previous.addEventListener("click", () => step(-1));
  next.addEventListener("click", () => step(1));
  save.addEventListener("click", async () => {
    if (report(await call("savePreset"))) await refresh();
  });
  saveAs.addEventListener("click", async () => {
    let answer = await call("savePresetAs", name.value, category.value, false);
    if (failed(answer) && answer.exists && window.confirm(`Replace the preset '${name.value}'?`))
      answer = await call("savePresetAs", name.value, category.value, true);
    if (report(answer)) await refresh();
  });
  rename.addEventListener("click", async () => {
    if (selected && report(await call("renamePreset", selected, name.value))) await refresh();
  });
  remove.addEventListener("click", async () => {
    if (selected && window.confirm(`Delete the preset '${name.value}'?`) && report(await call("deletePreset", selected))) {
      selected = "";
      await refresh();
    }
  });

  // A knob's double-click returns it to the value its preset gives.
  document.addEventListener("dblclick", async (event) => {
    const box = event.target.closest && event.target.closest(".control[data-param]");
    if (!box) return;
    const id = Number(box.dataset.param);
    const answer = await call("getKnobReset", id);
    if (failed(answer) || typeof answer.value !== "number") {
      if (failed(answer)) showNote(answer.error);
      return;
    }
    await call("beginEdit", id);
    await call("performEdit", id, answer.value);
    await call("setParamNormalized", id, answer.value);
    await call("endEdit", id);
  });

  await refreshList();
  every(kStatePollMs, refreshState);
}
