// The MIDI tab: learn a target (a knob or switch chosen by name among the
// parameters MIDI can drive, or a recall slot), cancel, assign a CC by hand,
// clear one mapping or all, put a preset from the preset list on a recall
// slot, and the curve of a knob's mapping. The dispatcher's texts are shown
// as given.

import { call, showNote } from "./native.js";
import { el } from "./dom.js";
import { onPresetList } from "./presets_panel.js";
import { notAMidiTarget } from "./param_ids.js";

// VST 3 parameter flags.
const kCanAutomate = 1;
const kIsReadOnly = 2;
const kIsHidden = 16;
const kIsProgramChange = 1 << 15;

function learnable(object) {
  const f = object.flags;
  return (f & kCanAutomate) !== 0 && (f & (kIsReadOnly | kIsHidden | kIsProgramChange)) === 0 &&
    !notAMidiTarget(object.id) && object.title;
}

function fillTargets(select, objects, kind) {
  const keep = select.value;
  const shown = objects.filter((o) => kind !== "toggle" || o.stepCount === 1);
  select.replaceChildren(...shown.map((o) => el("option", { value: String(o.id) }, o.title)));
  if (shown.some((o) => String(o.id) === keep)) select.value = keep;
}

function fillPresets(select, categories) {
  const keep = select.value;
  // Factory and user categories may hold presets of the same name.
  select.replaceChildren(el("option", { value: "" }, "(none)"),
    ...categories.flatMap((c) => (Array.isArray(c.presets) ? c.presets : [])
      .map((p) => el("option", { value: p.path || "" }, `${c.name} / ${p.name}`))));
  if ([...select.options].some((o) => o.value === keep)) select.value = keep;
}

export async function setUpMidiPanel() {
  const panel = document.getElementById("panel-midi");
  if (!panel) return;
  const kind = el("select", { id: "midi-kind", "aria-label": "Target kind" },
    el("option", { value: "param", textContent: "Knob" }), el("option", { value: "toggle", textContent: "Switch" }),
    el("option", { value: "recall", textContent: "Recall slot" }));
  const param = el("select", { id: "midi-target", "aria-label": "Target" });
  const slot = el("input", { type: "number", id: "midi-slot", min: "1", max: "16", value: "1", "aria-label": "Recall slot" });
  const cc = el("input", { type: "number", id: "midi-cc", min: "0", max: "127", value: "7", "aria-label": "CC" });
  const status = el("div", { id: "midi-status", role: "status" });
  const list = el("ul", { id: "midi-mappings" });
  const recallPreset = el("select", { id: "midi-recall-preset", "aria-label": "Preset for the recall slot" });
  const curve = el("select", { id: "midi-curve", "aria-label": "Curve" },
    ...["linear", "log", "exp", "scurve"].map((c) => el("option", { value: c, textContent: c })));
  const button = (id, text) => el("button", { type: "button", id, textContent: text });
  const learn = button("midi-learn", "Learn"), cancel = button("midi-cancel", "Cancel");
  const assign = button("midi-assign", "Assign CC"), clear = button("midi-clear", "Clear");
  const clearAll = button("midi-clear-all", "Clear all"), setRecall = button("midi-set-recall", "Set recall");
  const setCurve = button("midi-set-curve", "Set curve");
  const field = (text, control) => el("label", { className: "midi-field" }, text, control);
  const heading = (text) => el("span", { className: "midi-heading" }, text);
  const targetField = field("Target", param);
  panel.append(
    el("div", { className: "midi-row" }, heading("Target"), kind, targetField, learn, cancel),
    el("div", { className: "midi-row" }, heading("Controller"), field("CC", cc), assign, clear, clearAll,
      field("Curve", curve), setCurve),
    el("div", { className: "midi-row" }, heading("Recall"), field("Slot", slot), field("Preset", recallPreset),
      setRecall),
    status, list);

  const objects = ((await call("getParameterObjects")) || []).filter(learnable);
  const showTargets = () => {
    fillTargets(param, objects, kind.value);
    // A recall slot is learnt by its number, set in the recall row.
    targetField.hidden = kind.value === "recall";
  };
  kind.addEventListener("change", showTargets);
  showTargets();
  param.value = param.options.length ? param.options[0].value : "";
  onPresetList((categories) => fillPresets(recallPreset, categories));
  fillPresets(recallPreset, []);
  // The list may have changed elsewhere (a save from another editor).
  document.querySelector('#tabs button[data-tab="midi"]')?.addEventListener("click", async () => {
    const answer = await call("listPresets");
    if (answer && Array.isArray(answer.categories)) fillPresets(recallPreset, answer.categories);
  });

  const target = () =>
    kind.value === "recall" ? { target: "recall", slot: Number(slot.value) } : { target: kind.value, param: Number(param.value) };
  const show = (answer) => {
    if (answer && answer.ok === false && answer.error) status.textContent = answer.error;
    const state = answer && answer.mappings ? answer : answer && answer.state;
    if (!state) return;
    if (answer.ok !== false) status.textContent = state.learning ? `Learning: ${state.learning.title}` : "Ready";
    list.replaceChildren(...(state.mappings || []).map((m) =>
      el("li", { textContent: `${m.sourceText} → ${m.title}${m.valid ? "" : " (not available)"}` })));
  };
  const run = async (fn, ...args) => {
    try {
      const answer = await call("veshMidi", fn, ...args);
      show(answer);
      return answer;
    } catch (error) {
      showNote(String(error.message || error));
      return null;
    }
  };
  learn.addEventListener("click", () => run("learn", target()));
  cancel.addEventListener("click", () => run("cancel"));
  assign.addEventListener("click", () => run("assign", target(), { cc: Number(cc.value) }));
  clear.addEventListener("click", () => run("clear", target()));
  clearAll.addEventListener("click", () => run("clearAll"));
  setRecall.addEventListener("click", () => run("setRecall", Number(slot.value), recallPreset.value));
  setCurve.addEventListener("click", () =>
    run("curve", target(), { min: 0, max: 1, curve: curve.value, shape: 0.5 }));
  await run("state");
}
