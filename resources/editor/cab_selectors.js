// The cabinet tab: the source picker (unavailable sources greyed; a code
// the catalogue does not list still shows by the plug-in's name for it), the
// mic selectors with their values and describeCab's names and inches, the
// levels and cuts, and the room types.

import { call } from "./native.js";
import { el, panel } from "./dom.js";
import { onParameterChange, parameterObject, setParameter } from "./param_edit.js";
import { knobControl, listControl, showCurrent, withUnits } from "./controls.js";

const kSourceParam = 401;
const kRoomTypeParam = 417;
// describeCab's order: position, mic, offset, distance, preamp.
const kSelectorParams = [
  [402, "Position"],
  [425, "Mic"],
  [403, "Offset"],
  [404, "Distance"],
  [405, "Preamp"],
];
const kLevelParams = [
  [406, "Mic Level"],
  [422, "Low Cut"],
  [423, "High Cut"],
  [424, "Cab Mix"],
];

let capacity = 16;
let text;
const values = new Map();
const selectorKnobs = [];

// A list parameter's index, as the plug-in reads it.
const codeOf = (normalized, count) => Math.min(Math.floor(normalized * count), count - 1);

async function describe() {
  const code = codeOf(values.get(kSourceParam) || 0, capacity);
  const d = await call("describeCab", code, ...kSelectorParams.map(([id]) => values.get(id) || 0));
  text.textContent = d.valid
    ? `${d.position} · ${d.mic} · ${d.preamp} · offset ${d.offset.toFixed(2)} in · distance ${d.distance.toFixed(2)} in`
    : "no mic selection for this source";
}

// "--" is the plug-in's name for a code no installed cabinet has.
function showSource(select, normalized, display) {
  const code = String(codeOf(normalized, capacity));
  if (![...select.options].some((o) => o.value === code)) {
    const name = display && display !== "--" ? display : `Cabinet ${Number(code) + 1} (not installed)`;
    select.append(el("option", { value: code, class: "unlisted", disabled: true }, name));
  }
  select.value = code;
}

export async function setUpCabSelectors() {
  const sources = await call("getCabSources");
  capacity = sources.capacity || 16;
  const roomCapacity = sources.roomTypeCapacity || 8;
  const root = panel("cabinet");
  const source = el("select", { id: "cab-source" },
    ...(sources.sources || []).map((s) => el("option", { value: String(s.code), disabled: !s.available }, s.name)));
  source.addEventListener("change", () => setParameter(kSourceParam, Number(source.value) / (capacity - 1)));
  const roomNames = (sources.roomTypes || []).map((r) => r.name);
  const room = listControl(kRoomTypeParam, "Room", roomNames,
    (v) => Math.min(codeOf(v, roomCapacity), roomNames.length - 1), (i) => i / (roomCapacity - 1), "cab-room");
  room.input.id = "cab-room-type";
  room.label.htmlFor = room.input.id;
  text = el("div", { class: "cab-description", id: "cab-description" });

  const knobRow = async (rows, className, made = []) => {
    const row = el("div", { class: className });
    for (const [id, name] of rows) {
      const knob = knobControl(id, name, withUnits);
      made.push(knob);
      row.append(knob.box);
      await showCurrent(knob);
    }
    return row;
  };
  const selectors = await knobRow(kSelectorParams, "cab-selectors", selectorKnobs);
  const levels = await knobRow(kLevelParams, "cab-levels");
  // Right below the heading, whenever the user IR slots were set up.
  const main = el("div", { class: "cab-main" }, el("div", { class: "cab-source" },
    el("div", { class: "control list" }, el("label", { htmlFor: "cab-source" }, "Source"), source), room.box),
  selectors, text, levels);
  const heading = root.querySelector("h2");
  if (heading) heading.after(main);
  else root.prepend(main);

  for (const id of [kSourceParam, ...kSelectorParams.map(([i]) => i)]) {
    const object = await parameterObject(id);
    values.set(id, object ? object.normalized : 0);
    if (id === kSourceParam) showSource(source, values.get(id), object && object.display);
    onParameterChange(id, (change) => {
      values.set(id, change.normalized);
      if (id === kSourceParam) showSource(source, change.normalized, change.display);
      // A selector's name depends on the source and the other selectors.
      for (const knob of selectorKnobs) if (knob.id !== id) showCurrent(knob);
      describe();
    });
  }
  await showCurrent(room);
  await describe();
}
