// The cabinet tab's three user IR slots: choose by dialog, clear, or load
// the IR picked in the library; each shows its file and the controller's
// missing and relinked notes.

import { call, showNote } from "./native.js";
import { button, el, panel } from "./dom.js";

export const kUserIrSlots = 3;
const rows = [];

export async function refreshUserIrSlot(slot) {
  const row = rows[slot];
  if (!row) return;
  const info = await call("getUserIrInfo", slot);
  row.name.textContent = info && info.name ? info.name : "(empty)";
  row.name.title = (info && info.path) || "";
  const notes = [];
  if (info && info.missing) notes.push("missing");
  if (info && info.relinked) notes.push(`relinked: ${info.relinked}`);
  row.note.textContent = notes.join(" · ");
}

export async function loadLibraryIrInto(path, slot) {
  const answer = await call("loadLibraryIr", path, slot);
  if (!answer.ok) showNote(answer.error);
  await refreshUserIrSlot(slot);
  return answer;
}

export async function setUpUserIrSlots() {
  const box = el("section", { class: "user-irs", id: "user-irs", "aria-label": "User IRs" }, el("h3", {}, "User IRs"));
  for (let slot = 0; slot < kUserIrSlots; ++slot) {
    const name = el("span", { class: "ir-name", id: `user-ir-name-${slot}` });
    const note = el("span", { class: "ir-note", id: `user-ir-note-${slot}` });
    const choose = button("Choose…", async () => {
      const answer = await call("chooseUserIr", slot);
      if (!answer.ok && !answer.cancelled) showNote(answer.error);
      await refreshUserIrSlot(slot);
    }, { id: `user-ir-choose-${slot}` });
    const clear = button("Clear", async () => {
      await call("clearUserIr", slot);
      await refreshUserIrSlot(slot);
    }, { id: `user-ir-clear-${slot}` });
    rows[slot] = { name, note };
    box.append(el("div", { class: "ir-slot", data: { slot: String(slot) } }, `IR ${slot + 1}: `, name, choose, clear, note));
  }
  panel("cabinet").append(box);
  for (let slot = 0; slot < kUserIrSlots; ++slot) await refreshUserIrSlot(slot);
}
