// The cabinet tab's source picker (unavailable sources greyed), the mic
// selectors with describeCab's names and inches, and the room types.

import { call } from "./native.js";
import { el, panel } from "./dom.js";
import { bindSlider, normalizedOf, onParameterChange, setParameter } from "./param_edit.js";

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

let capacity = 16;
let roomCapacity = 8;
let text;
const values = new Map();

async function describe() {
  const code = Math.round((values.get(kSourceParam) || 0) * (capacity - 1));
  const d = await call("describeCab", code, ...kSelectorParams.map(([id]) => values.get(id) || 0));
  text.textContent = d.valid
    ? `${d.position} · ${d.mic} · ${d.preamp} · offset ${d.offset.toFixed(2)} in · distance ${d.distance.toFixed(2)} in`
    : "no mic selection for this source";
}

export async function setUpCabSelectors() {
  const sources = await call("getCabSources");
  capacity = sources.capacity || 16;
  roomCapacity = sources.roomTypeCapacity || 8;
  const root = panel("cabinet");
  const source = el("select", { id: "cab-source" },
    ...(sources.sources || []).map((s) => el("option", { value: String(s.code), disabled: !s.available }, s.name)));
  source.addEventListener("change", () => setParameter(kSourceParam, Number(source.value) / (capacity - 1)));
  const room = el("select", { id: "cab-room-type" },
    ...(sources.roomTypes || []).map((r) => el("option", { value: String(r.code) }, r.name)));
  room.addEventListener("change", () => setParameter(kRoomTypeParam, Number(room.value) / (roomCapacity - 1)));
  text = el("div", { class: "cab-description", id: "cab-description" });
  const selectors = el("div", { class: "cab-selectors" });
  for (const [id, name] of kSelectorParams) {
    const input = el("input", { type: "range", min: "0", max: "1", step: "0.001", id: `param-${id}` });
    bindSlider(input, id);
    input.addEventListener("input", () => {
      values.set(id, Number(input.value));
      describe();
    });
    selectors.append(el("div", { class: "control" }, el("label", { htmlFor: input.id }, name), input));
  }
  root.append(el("div", { class: "cab-source" }, el("label", { htmlFor: "cab-source" }, "Source"), source,
    el("label", { htmlFor: "cab-room-type" }, "Room"), room), selectors, text);

  for (const id of [kSourceParam, ...kSelectorParams.map(([i]) => i)]) {
    values.set(id, await normalizedOf(id));
    onParameterChange(id, (change) => {
      values.set(id, change.normalized);
      if (id === kSourceParam) source.value = String(Math.round(change.normalized * (capacity - 1)));
      describe();
    });
  }
  source.value = String(Math.round(values.get(kSourceParam) * (capacity - 1)));
  for (const [id] of kSelectorParams) document.getElementById(`param-${id}`).value = String(values.get(id));
  room.value = String(Math.round((await normalizedOf(kRoomTypeParam)) * (roomCapacity - 1)));
  await describe();
}
