// The MIDI tab: learn a target (a parameter id or a recall slot), cancel,
// assign a CC by hand, clear one mapping or all, recall slots 1 to 16 and
// the curve of a knob's mapping. The dispatcher's texts are shown as given.

import { call, showNote } from "./native.js";

function el(tag, props = {}, ...children) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

export async function setUpMidiPanel() {
  const panel = document.getElementById("panel-midi");
  if (!panel) return;
  const param = el("input", { type: "number", id: "midi-param", min: "0", value: "900" });
  const slot = el("input", { type: "number", id: "midi-slot", min: "1", max: "16", value: "1" });
  const kind = el("select", { id: "midi-kind" },
    el("option", { value: "param", textContent: "Knob" }), el("option", { value: "toggle", textContent: "Switch" }),
    el("option", { value: "recall", textContent: "Recall slot" }));
  const cc = el("input", { type: "number", id: "midi-cc", min: "0", max: "127", value: "7" });
  const status = el("div", { id: "midi-status", role: "status" });
  const list = el("ul", { id: "midi-mappings" });
  const recallPath = el("input", { type: "text", id: "midi-recall-path", placeholder: "preset path" });
  const curve = el("select", { id: "midi-curve" },
    ...["linear", "log", "exp", "scurve"].map((c) => el("option", { value: c, textContent: c })));
  const button = (id, text) => el("button", { type: "button", id, textContent: text });
  const learn = button("midi-learn", "Learn"), cancel = button("midi-cancel", "Cancel");
  const assign = button("midi-assign", "Assign CC"), clear = button("midi-clear", "Clear");
  const clearAll = button("midi-clear-all", "Clear all"), setRecall = button("midi-set-recall", "Set recall");
  const setCurve = button("midi-set-curve", "Set curve");
  panel.append(
    el("div", { className: "midi-row" }, kind, " id ", param, " slot ", slot, learn, cancel),
    el("div", { className: "midi-row" }, "CC ", cc, assign, clear, clearAll),
    el("div", { className: "midi-row" }, recallPath, setRecall, curve, setCurve),
    status, list);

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
  setRecall.addEventListener("click", () => run("setRecall", Number(slot.value), recallPath.value));
  setCurve.addEventListener("click", () =>
    run("curve", target(), { min: 0, max: 1, curve: curve.value, shape: 0.5 }));
  await run("state");
}
