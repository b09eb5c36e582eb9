// The chain tab: the eight capture slots in play order, added by dialog or
// from the library, removed, moved and reordered by dragging, with their
// levels and the status polled from "state".

import { call, showNote } from "./native.js";
import { every } from "./poller.js";
import { button, el, panel } from "./dom.js";

const kPollMs = 1000;
let list;
let error;
let levels;
let lastState = null;

function slotLabel(slot) {
  if (!slot.loaded) return `Slot ${slot.slot + 1}: empty`;
  return `Slot ${slot.slot + 1}: ${slot.file || ""}`;
}

function sourceText(source) {
  if (!source) return "";
  const licences = (source.licences || []).map((l) => l.name || l.rel).join(", ");
  return `TONE3000: ${source.name || source.folder || ""}${licences ? ` (licences: ${licences})` : ""}`;
}

// Every answer of the dispatcher carries the state; a failing one its text.
async function chainCall(fn, ...args) {
  const answer = await call("veshChain", fn, ...args);
  showChainAnswer(answer);
  return answer;
}

export function showChainAnswer(answer) {
  if (!answer) return;
  if (answer.ok === false && !answer.cancelled) error.textContent = answer.error || "";
  else if (answer.ok) error.textContent = "";
  const state = answer.state || (answer.slots ? answer : null);
  if (state) renderState(state);
}

function renderState(state) {
  lastState = state;
  list.replaceChildren();
  const order = state.order || [];
  const bySlot = new Map((state.slots || []).map((s) => [s.slot, s]));
  order.forEach((slotIndex, position) => {
    const slot = bySlot.get(slotIndex);
    if (!slot) return;
    const notes = [];
    if (slot.missing) notes.push("missing");
    if (slot.relinked) notes.push(`relinked: ${slot.relinked}`);
    if (slot.error) notes.push(slot.error);
    if (slot.state) notes.push(slot.state);
    const item = el(
      "li",
      { class: "chain-slot", draggable: true, data: { slot: String(slotIndex), position: String(position) } },
      el("span", { class: "chain-name" }, slotLabel(slot)),
      el("span", { class: "chain-note" }, notes.join(" · ")),
      el("span", { class: "chain-source" }, sourceText(slot.tone3000)),
      button("↑", () => chainCall("move", slotIndex, Math.max(0, position - 1)), { class: "chain-up", title: "Move up" }),
      button("↓", () => chainCall("move", slotIndex, position + 1), { class: "chain-down", title: "Move down" }),
      button("Remove", () => chainCall("remove", slotIndex), { class: "chain-remove" }),
    );
    item.addEventListener("dragstart", (e) => e.dataTransfer.setData("text/plain", String(slotIndex)));
    item.addEventListener("dragover", (e) => e.preventDefault());
    item.addEventListener("drop", (e) => {
      // Files dropped here are uploads for the TONE3000 tab, not a reordering.
      if (e.dataTransfer.files.length) return;
      e.preventDefault();
      const moved = Number(e.dataTransfer.getData("text/plain"));
      const next = order.filter((s) => s !== moved);
      next.splice(position, 0, moved);
      chainCall("setOrder", next);
    });
    list.append(item);
  });
}

export async function addCaptureToChain(path) {
  return chainCall("load", path);
}

async function poll() {
  try {
    const state = await call("veshChain", "state");
    if (!lastState || state.rev !== lastState.rev || JSON.stringify(state.slots) !== JSON.stringify(lastState.slots))
      renderState(state);
    const l = await call("veshChain", "levels");
    if (l && l.linked) levels.textContent = `in ${Number(l.in).toFixed(1)} dB · out ${Number(l.out).toFixed(1)} dB`;
  } catch (e) {
    // native.js has shown the failure; the next poll tries again.
  }
}

export async function setUpChainPanel() {
  list = el("ol", { class: "chain-list", id: "chain-list" });
  error = el("div", { class: "chain-error", id: "chain-error", role: "alert" });
  levels = el("div", { class: "chain-levels", id: "chain-levels" });
  const add = button("Add capture…", async () => {
    const answer = await call("veshChainChoose");
    showChainAnswer(answer);
  }, { id: "chain-add" });
  panel("chain").append(el("div", { class: "chain-tools" }, add, levels), error, list);
  showChainAnswer(await call("veshChain", "state"));
  every(kPollMs, poll);
}

export function noteChainFailure(text) {
  if (error) error.textContent = text;
  showNote(text);
}
