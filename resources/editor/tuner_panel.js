// The tuner tab: open and close, the reading polled every 50 ms while open,
// a cents needle, the input level, the reference pitch and the mute switch.

import { call, showNote } from "./native.js";
import { every } from "./poller.js";

export const kTunerPollMs = 50;

function el(tag, props = {}, ...children) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

export async function setUpTunerPanel() {
  const panel = document.getElementById("panel-tuner");
  if (!panel) return;
  const toggle = el("button", { type: "button", id: "tuner-toggle", textContent: "Open tuner" });
  const note = el("span", { id: "tuner-note", className: "tuner-note", textContent: "–" });
  const octave = el("span", { id: "tuner-octave", className: "tuner-octave" });
  const cents = el("span", { id: "tuner-cents", className: "tuner-cents" });
  const needle = el("div", { id: "tuner-needle", className: "tuner-needle" });
  const scale = el("div", { className: "tuner-scale" }, needle);
  const level = el("span", { id: "tuner-level", className: "tuner-level" });
  const reference = el("input", { type: "number", id: "tuner-reference", min: "415", max: "466", step: "0.1" });
  const mute = el("input", { type: "checkbox", id: "tuner-mute" });
  panel.append(
    el("div", { className: "tuner-row" }, toggle),
    el("div", { className: "tuner-display" }, note, octave, cents),
    scale,
    el("div", { className: "tuner-row" }, "Level ", level),
    el("div", { className: "tuner-row" },
      el("label", { htmlFor: "tuner-reference", textContent: "Reference (Hz) " }), reference,
      el("label", { htmlFor: "tuner-mute", textContent: " Mute while tuning " }), mute));

  let timer = null;
  const show = (reading) => {
    level.textContent = `${Number(reading.level).toFixed(1)} dB`;
    if (!reading.valid) {
      note.textContent = "–";
      octave.textContent = "";
      cents.textContent = "";
      needle.style.left = "50%";
      return;
    }
    note.textContent = reading.note;
    octave.textContent = String(reading.octave);
    cents.textContent = `${reading.cents >= 0 ? "+" : ""}${reading.cents.toFixed(1)} ct`;
    needle.style.left = `${50 + Math.max(-50, Math.min(50, reading.cents))}%`;
  };
  const poll = async () => {
    try {
      show(await call("getTuner"));
    } catch {
      // The note already says what failed.
    }
  };
  const setOpen = async (open) => {
    const answer = await call("tunerOpen", open);
    if (timer) timer();
    timer = null;
    if (answer.open) timer = every(kTunerPollMs, poll);
    else if (open) showNote(answer.available ? "The tuner could not start." : "The tuner is not available yet.");
    toggle.textContent = answer.open ? "Close tuner" : "Open tuner";
    toggle.dataset.open = String(answer.open);
  };
  toggle.addEventListener("click", () => setOpen(toggle.dataset.open !== "true"));

  const settings = await call("getTunerSettings");
  reference.min = String(settings.min);
  reference.max = String(settings.max);
  reference.value = String(settings.reference);
  mute.checked = settings.mute;
  const store = async (args) => {
    const answer = await call("setTunerSettings", ...args);
    reference.value = String(answer.reference);
    mute.checked = answer.mute;
  };
  reference.addEventListener("change", () => store([Number(reference.value)]));
  mute.addEventListener("change", () => store([null, mute.checked]));
}
