// Parameter edits through the kit's functions, and one listener list for the
// plug-in's parameter changes shared by every panel.

import { call } from "./native.js";

const listeners = new Map();
const anyListeners = [];
// The last change the page was told of, per parameter.
const told = new Map();

// Returns the function that removes the listener again (a panel that
// rebuilds its controls drops the old ones).
export function onParameterChange(id, listener) {
  if (!listeners.has(id)) {
    listeners.set(id, new Set());
    call("subscribeParameter", id).catch(() => {});
  }
  listeners.get(id).add(listener);
  return () => listeners.get(id).delete(listener);
}

// Told of every change of a subscribed parameter.
export function onAnyParameterChange(listener) {
  anyListeners.push(listener);
}

export function installParameterListener() {
  window.notifyParameterChange = (change) => {
    told.set(change.id, change);
    for (const listener of listeners.get(change.id) || []) listener(change);
    for (const listener of anyListeners) listener(change);
  };
}

// One whole edit, as a click or a picker sends it.
export async function setParameter(id, normalized) {
  await call("beginEdit", id);
  await call("performEdit", id, normalized);
  await call("endEdit", id);
}

// A slider: one beginEdit when the drag starts, its performEdits, one
// endEdit when it ends. follow(change) is told of the plug-in's changes;
// the slider itself is moved only while it is not being dragged.
export function bindSlider(input, id, follow = () => {}) {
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
  return onParameterChange(id, (change) => {
    if (!editing) input.value = String(change.normalized);
    follow(change);
  });
}

// A call's answer and the plug-in's own changes reach the page by separate
// ways, so a change told while the call was out may be newer than the
// answer: it wins. Should the answer be the newer, its value is told as a
// change of its own after this one.
export async function parameterObject(id) {
  const before = told.get(id);
  const object = await call("getParameterObject", id);
  const change = told.get(id);
  if (!object || change === before) return object;
  return { ...object, normalized: change.normalized, display: change.display };
}

export async function normalizedOf(id) {
  const object = await parameterObject(id);
  return object ? object.normalized : 0;
}
