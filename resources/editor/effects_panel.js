// The effects tab: the slots before the amp and after the cabinet, each with
// its type picker, the type's knobs (a list picker for a knob with choices)
// and its mix.

import { call } from "./native.js";
import { el, panel } from "./dom.js";
import { bindSlider, normalizedOf, onParameterChange, setParameter } from "./param_edit.js";

const kFirstFxParam = 1000;
const kSlotStride = 16;
const idOf = (slot, member) => kFirstFxParam + kSlotStride * slot + member;

let types = [];
let capacity = 32;

function typeOfValue(normalized) {
  return Math.round(normalized * (capacity - 1));
}

function showType(slot, box, code) {
  const type = types[code] || types[0];
  box.select.value = String(type.code);
  box.knobs.replaceChildren();
  for (let k = 0; k < type.numParams; ++k) {
    const id = idOf(slot, 3 + k);
    const label = el("label", {}, type.paramNames[k]);
    const choices = type.choices[k];
    let input;
    if (choices) {
      input = el("select", { id: `param-${id}`, class: "fx-choice" },
        ...choices.map((name, i) => el("option", { value: String(i) }, name)));
      input.addEventListener("change", () =>
        setParameter(id, choices.length > 1 ? Number(input.value) / (choices.length - 1) : 0));
      normalizedOf(id).then((v) => (input.value = String(Math.round(v * (choices.length - 1)))));
    } else {
      input = el("input", { type: "range", min: "0", max: "1", step: "0.001", id: `param-${id}` });
      bindSlider(input, id);
      normalizedOf(id).then((v) => (input.value = String(v)));
    }
    label.htmlFor = input.id;
    box.knobs.append(el("div", { class: "control fx-knob" }, label, input));
  }
}

export async function setUpEffectsPanel() {
  types = await call("getFxTypes");
  const layout = await call("getFxLayout");
  capacity = layout.typeCapacity;
  const root = panel("effects");
  const count = layout.numPre + layout.numPost;
  for (let slot = 0; slot < count; ++slot) {
    const select = el("select", { id: `fx-type-${slot}` }, ...types.map((t) => el("option", { value: String(t.code) }, t.name)));
    const mix = el("input", { type: "range", min: "0", max: "1", step: "0.001", id: `param-${idOf(slot, 2)}` });
    const knobs = el("div", { class: "fx-knobs" });
    const where = slot < layout.numPre ? `Pre ${slot + 1}` : `Post ${slot - layout.numPre + 1}`;
    const box = { select, knobs };
    select.addEventListener("change", () => setParameter(idOf(slot, 0), Number(select.value) / (capacity - 1)));
    bindSlider(mix, idOf(slot, 2));
    mix.value = String(await normalizedOf(idOf(slot, 2)));
    root.append(el("div", { class: "fx-slot", data: { slot: String(slot) } },
      el("span", { class: "fx-where" }, where), select, knobs, el("label", { htmlFor: mix.id }, "Mix"), mix));
    onParameterChange(idOf(slot, 0), (change) => showType(slot, box, typeOfValue(change.normalized)));
    showType(slot, box, typeOfValue(await normalizedOf(idOf(slot, 0))));
  }
}
