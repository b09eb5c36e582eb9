// The effects tab: the slots before the amp and after the cabinet, each with
// its type, on switch, the type's knobs (a list for a knob with names, a
// switch for an on / off knob) each with its value in its unit, and its mix.
// Choosing a type sets the slot as a preset naming that type would: on, the
// type's mix and knob defaults.

import { call } from "./native.js";
import { el, panel } from "./dom.js";
import { onParameterChange, parameterObject, setParameter } from "./param_edit.js";
import { knobControl, listControl, showCurrent, switchControl, withUnits } from "./controls.js";
import { optionIndex, optionValue, readoutText } from "./fx_readouts.js";

const kFirstFxParam = 1000;
const kSlotStride = 16;
const kOn = 1;
const kMix = 2;
const kFirstKnob = 3;
const idOf = (slot, member) => kFirstFxParam + kSlotStride * slot + member;

let types = [];
let capacity = 32;

function typeOfValue(normalized) {
  return Math.round(normalized * (capacity - 1));
}

function knobFor(type, slot, k) {
  const id = idOf(slot, kFirstKnob + k);
  const name = type.paramNames[k];
  const readout = (type.readouts || [])[k] || null;
  const names = type.choices[k] || (readout && readout.names) || null;
  if (names) {
    const law = readout || { law: "steps", names };
    return listControl(id, name, names, (v) => optionIndex({ ...law, names }, v),
      (i) => optionValue({ names }, i), "fx-knob fx-choice");
  }
  if (readout && readout.law === "toggle") return switchControl(id, name, "fx-knob");
  return knobControl(id, name, (v) => readoutText(readout, v), "fx-knob");
}

function showType(slot, box, code) {
  const type = types[code] || types[0];
  box.select.value = String(type.code);
  // The type's parameter is told of more than once per edit.
  if (box.code === type.code) return Promise.resolve();
  box.code = type.code;
  box.root.dataset.type = String(type.code);
  for (const control of box.controls) control.drop();
  box.controls = [];
  for (let k = 0; k < type.numParams; ++k) box.controls.push(knobFor(type, slot, k));
  box.knobs.replaceChildren(...box.controls.map((c) => c.box));
  box.on.box.hidden = box.mix.box.hidden = type.code === 0;
  return Promise.all(box.controls.map(showCurrent));
}

// What a preset naming the type sets; an empty slot returns to the
// registered defaults.
const choosing = [];

async function chooseType(slot, code) {
  const type = types[code];
  if (!type) return;
  // A type picked while the last one is still being set takes over.
  const ticket = (choosing[slot] = (choosing[slot] || 0) + 1);
  const values = [[idOf(slot, 0), code / (capacity - 1)]];
  if (code === 0) {
    for (let member = kOn; member < kFirstKnob + 6; ++member) {
      const object = await parameterObject(idOf(slot, member));
      if (object) values.push([idOf(slot, member), object.defaultNormalized]);
    }
  } else {
    values.push([idOf(slot, kOn), 1], [idOf(slot, kMix), type.defaultMix]);
    type.defaults.forEach((value, k) => values.push([idOf(slot, kFirstKnob + k), value]));
  }
  for (const [id, value] of values) {
    if (choosing[slot] !== ticket) return;
    await setParameter(id, value);
  }
}

export async function setUpEffectsPanel() {
  types = await call("getFxTypes");
  const layout = await call("getFxLayout");
  capacity = layout.typeCapacity;
  const root = panel("effects");
  const grid = el("div", { class: "fx-slots" });
  root.append(grid);
  const count = layout.numPre + layout.numPost;
  for (let slot = 0; slot < count; ++slot) {
    const select = el("select", { id: `fx-type-${slot}`, class: "fx-type", "aria-label": "Effect type" },
      ...types.map((t) => el("option", { value: String(t.code) }, t.name)));
    const on = switchControl(idOf(slot, kOn), "On", "fx-on");
    const mix = knobControl(idOf(slot, kMix), "Mix", withUnits, "fx-mix");
    const knobs = el("div", { class: "fx-knobs" });
    const where = slot < layout.numPre ? `Pre ${slot + 1}` : `Post ${slot - layout.numPre + 1}`;
    const row = el("div", { class: "fx-slot", data: { slot: String(slot) } },
      el("div", { class: "fx-head" }, el("span", { class: "fx-where" }, where), select, on.box), knobs, mix.box);
    const box = { root: row, select, knobs, on, mix, controls: [] };
    select.addEventListener("change", () => chooseType(slot, Number(select.value)));
    grid.append(row);
    const typeObject = await parameterObject(idOf(slot, 0));
    await showType(slot, box, typeOfValue(typeObject ? typeObject.normalized : 0));
    onParameterChange(idOf(slot, 0), (change) => showType(slot, box, typeOfValue(change.normalized)));
    await Promise.all([showCurrent(on), showCurrent(mix)]);
  }
  root.dataset.ready = "true";
}
