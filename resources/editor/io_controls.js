// Input trim, gate and output level: each control drives its parameter
// through the kit's parameter functions and follows the plug-in's changes.

import { Param } from "./param_ids.js";
import { call } from "./native.js";

const controls = new Map();

function makeControl(parent, id, kind) {
  const box = document.createElement("div");
  box.className = "control";
  box.dataset.param = String(id);
  const label = document.createElement("label");
  const input = document.createElement("input");
  input.type = kind === "toggle" ? "checkbox" : "range";
  input.id = `param-${id}`;
  label.htmlFor = input.id;
  if (kind !== "toggle") {
    input.min = "0";
    input.max = "1";
    input.step = "0.001";
  }
  const display = document.createElement("div");
  display.className = "display";
  box.append(label, input, display);
  parent.append(box);

  const control = { id, kind, input, label, display, units: "", editing: false };
  controls.set(id, control);

  const valueOf = () => (kind === "toggle" ? (input.checked ? 1 : 0) : Number(input.value));
  const begin = () => {
    if (control.editing) return;
    control.editing = true;
    call("beginEdit", id);
  };
  const end = () => {
    if (!control.editing) return;
    control.editing = false;
    call("endEdit", id);
  };
  input.addEventListener("pointerdown", begin);
  input.addEventListener("input", () => {
    begin();
    call("performEdit", id, valueOf());
  });
  input.addEventListener("change", () => {
    if (kind === "toggle") {
      begin();
      call("performEdit", id, valueOf());
    }
    end();
  });
  return control;
}

function show(control, normalized, display) {
  if (control.kind === "toggle") control.input.checked = normalized >= 0.5;
  else if (!control.editing) control.input.value = String(normalized);
  control.display.textContent = control.units ? `${display} ${control.units}` : display;
}

export async function setUpIoControls() {
  const input = document.getElementById("input-controls");
  const output = document.getElementById("output-controls");
  makeControl(input, Param.inputTrim, "range");
  makeControl(input, Param.gate, "toggle");
  makeControl(input, Param.gateThreshold, "range");
  makeControl(input, Param.gateRelease, "range");
  makeControl(output, Param.outputLevel, "range");

  window.notifyParameterChange = (change) => {
    const control = controls.get(change.id);
    if (control) show(control, change.normalized, change.display);
  };

  for (const control of controls.values()) {
    const object = await call("getParameterObject", control.id);
    if (!object) {
      control.label.textContent = `#${control.id}`;
      control.input.disabled = true;
      continue;
    }
    control.label.textContent = object.title;
    control.units = object.units;
    show(control, object.normalized, object.display);
    await call("subscribeParameter", control.id);
  }
}
