// Parameter edits through the kit's functions, and one listener list for the
// plug-in's parameter changes shared by every panel.

import { call } from "./native.js";

const listeners = new Map();

export function onParameterChange(id, listener) {
  if (!listeners.has(id)) {
    listeners.set(id, []);
    call("subscribeParameter", id).catch(() => {});
  }
  listeners.get(id).push(listener);
}

export function installParameterListener() {
  const prior = window.notifyParameterChange;
  window.notifyParameterChange = (change) => {
    if (typeof prior === "function") prior(change);
    for (const listener of listeners.get(change.id) || []) listener(change);
  };
}

// One whole edit, as a click or a picker sends it.
export async function setParameter(id, normalized) {
  await call("beginEdit", id);
  await call("performEdit", id, normalized);
  await call("endEdit", id);
}

// A slider: one beginEdit when the drag starts, its performEdits, one
// endEdit when it ends.
export function bindSlider(input, id) {
  let editing = false;
  const begin = () => {
    if (editing) return;
    editing = true;
    call("beginEdit", id);
  };
  input.addEventListener("pointerdown", begin);
  input.addEventListener("input", () => {
    begin();
    call("performEdit", id, Number(input.value));
  });
  input.addEventListener("change", () => {
    if (!editing) return;
    editing = false;
    call("endEdit", id);
  });
  onParameterChange(id, (change) => {
    if (!editing) input.value = String(change.normalized);
  });
}

export async function normalizedOf(id) {
  const object = await call("getParameterObject", id);
  return object ? object.normalized : 0;
}
