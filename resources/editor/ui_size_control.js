// The editor size control in the header: the preset scales and "auto",
// with the scale in force and the largest that fits the screen.

import { call } from "./native.js";

const kAuto = "auto";

async function refresh(select, note) {
  const state = await call("getUiSize");
  if (!state) return;
  if (select.options.length === 1)
    for (const preset of state.presets) select.append(new Option(`${Math.round(preset * 100)} %`, String(preset)));
  select.value = state.mode === "fixed" && state.fixedScale !== null ? String(state.fixedScale) : kAuto;
  if (select.value === "") select.value = kAuto;
  note.textContent = `${Math.round(state.scale * 100)} % · fits ${Math.round(state.fitScale * 100)} %`;
}

export async function setUpUiSizeControl() {
  const box = document.getElementById("ui-size");
  const select = document.createElement("select");
  select.id = "ui-size-select";
  select.setAttribute("aria-label", "Editor size");
  select.append(new Option("Auto", kAuto));
  const note = document.createElement("div");
  note.className = "display";
  box.append(select, note);
  select.addEventListener("change", async () => {
    const value = select.value === kAuto ? kAuto : Number(select.value);
    await call("setUiScale", value);
    await refresh(select, note);
  });
  await refresh(select, note);
}
