// Input trim, gate and output level in the header: each control drives its
// parameter and shows the plug-in's value in its unit.

import { Param } from "./param_ids.js";
import { parameterObject } from "./param_edit.js";
import { knobControl, switchControl, withUnits } from "./controls.js";

async function add(parent, id, kind) {
  const object = await parameterObject(id);
  const title = object ? object.title : `#${id}`;
  const control = kind === "toggle" ? switchControl(id, title) : knobControl(id, title, withUnits);
  parent.append(control.box);
  if (!object) {
    control.input.disabled = true;
    return;
  }
  control.show(object.normalized, object.display, object.units);
}

export async function setUpIoControls() {
  const input = document.getElementById("input-controls");
  const output = document.getElementById("output-controls");
  await add(input, Param.inputTrim, "range");
  await add(input, Param.gate, "toggle");
  await add(input, Param.gateThreshold, "range");
  await add(input, Param.gateRelease, "range");
  await add(output, Param.outputLevel, "range");
}
