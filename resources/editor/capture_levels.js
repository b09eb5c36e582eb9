// The settings tab: the capture input and output calibration levels in dBu.

import { call, showNote } from "./native.js";

export async function setUpCaptureLevels() {
  const panel = document.getElementById("panel-settings");
  if (!panel) return;
  const inputs = {};
  const box = document.createElement("div");
  box.className = "capture-levels";
  for (const [key, title] of [["inputDbu", "Capture input level (dBu)"], ["outputDbu", "Capture output level (dBu)"]]) {
    const label = document.createElement("label");
    const input = document.createElement("input");
    input.type = "number";
    input.id = `capture-${key}`;
    input.min = "-20";
    input.max = "40";
    input.step = "0.1";
    label.htmlFor = input.id;
    label.textContent = title;
    box.append(label, input);
    inputs[key] = input;
  }
  panel.append(box);
  const show = (settings) => {
    inputs.inputDbu.value = String(settings.inputDbu);
    inputs.outputDbu.value = String(settings.outputDbu);
  };
  show(await call("getCaptureSettings"));
  const store = async () => {
    const answer = await call("setCaptureSettings", Number(inputs.inputDbu.value), Number(inputs.outputDbu.value));
    show(answer);
    if (!answer.ok) showNote("The capture levels could not be saved.");
  };
  inputs.inputDbu.addEventListener("change", store);
  inputs.outputDbu.addEventListener("change", store);
}
