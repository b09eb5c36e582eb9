// The page's controls, one look for all: a knob (a slider drawn at its
// value, with the value in its unit below), a switch and a list. Each drives
// one parameter and follows the plug-in's changes to it. A readout is
// text(normalized, display, units): display is the plug-in's own text of the
// value when it sent one, units those of the parameter once it is known.

import { el } from "./dom.js";
import { bindSlider, onParameterChange, parameterObject, setParameter } from "./param_edit.js";

// The plug-in's text with its unit: "-3.0 dB", "50 %".
export function withUnits(normalized, display, units) {
  return units && display ? `${display} ${units}` : display || "";
}

function placeKnob(input, normalized) {
  input.style.setProperty("--pos", `${(Math.min(1, Math.max(0, normalized)) * 100).toFixed(2)}%`);
}

export function knobControl(id, name, text, classes = "") {
  const input = el("input", { type: "range", min: "0", max: "1", step: "0.001", id: `param-${id}` });
  const label = el("label", { htmlFor: input.id }, name);
  const readout = el("output", { class: "readout display", id: `readout-${id}` });
  const box = el("div", { class: `control knob ${classes}`.trim(), data: { param: String(id) } }, label, input, readout);
  const control = { id, box, input, label, readout, text, units: "" };
  control.show = (normalized, display, units) => {
    if (units !== undefined) control.units = units;
    input.value = String(normalized);
    placeKnob(input, normalized);
    readout.textContent = control.text(normalized, display, control.units);
  };
  // While dragging, the plug-in's own text follows each performEdit.
  input.addEventListener("input", () => placeKnob(input, Number(input.value)));
  control.drop = bindSlider(input, id, (change) => {
    placeKnob(input, Number(input.value));
    readout.textContent = control.text(change.normalized, change.display, control.units);
  });
  return control;
}

export function switchControl(id, name, classes = "") {
  const input = el("input", { type: "checkbox", id: `param-${id}`, class: "switch" });
  const label = el("label", { htmlFor: input.id }, name);
  const box = el("div", { class: `control toggle ${classes}`.trim(), data: { param: String(id) } }, label, input);
  const control = { id, box, input, label };
  control.show = (normalized) => (input.checked = normalized >= 0.5);
  input.addEventListener("change", () => setParameter(id, input.checked ? 1 : 0));
  control.drop = onParameterChange(id, (change) => control.show(change.normalized));
  return control;
}

// names: the options in order; indexOf(normalized) and valueOf(index) map
// between the parameter and the option.
export function listControl(id, name, names, indexOf, valueOf, classes = "") {
  const select = el("select", { id: `param-${id}` }, ...names.map((n, i) => el("option", { value: String(i) }, n)));
  const label = el("label", { htmlFor: select.id }, name);
  const box = el("div", { class: `control list ${classes}`.trim(), data: { param: String(id) } }, label, select);
  const control = { id, box, input: select, label };
  control.show = (normalized) => (select.value = String(indexOf(normalized)));
  select.addEventListener("change", () => setParameter(id, valueOf(Number(select.value))));
  control.drop = onParameterChange(id, (change) => control.show(change.normalized));
  return control;
}

// Shows the plug-in's current value on a control made above.
export async function showCurrent(control) {
  const object = await parameterObject(control.id);
  if (object) control.show(object.normalized, object.display, object.units);
  return object;
}

