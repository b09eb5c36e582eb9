// The amp tab: amp and channel pickers, the 12 generic knobs (each with its
// value in the channel's range) and 4 switches of the selected channel, its
// per-amp panel and the missing-package note.

import { call, showNote } from "./native.js";
import { el, panel } from "./dom.js";
import { normalizedOf, onParameterChange } from "./param_edit.js";
import { knobControl, listControl, showCurrent, withUnits } from "./controls.js";

const kChannelParam = 300;
const kFirstKnob = 302;
const kFirstSwitch = 314;
const kChannelSteps = 31;

let channels = [];
let amps = [];
const ui = {};

function channelOfValue(normalized) {
  return Math.round(normalized * kChannelSteps);
}

function showChannel(index) {
  const channel = channels[index];
  if (!channel) return;
  ui.amp.value = String(channel.amp);
  fillChannelPicker(channel.amp);
  ui.channel.value = String(index);
  const generic = new Map(channel.knobs.filter((k) => k.generic >= 0).map((k) => [k.generic, k]));
  ui.knobs.forEach((knob, k) => {
    const info = generic.get(k);
    const shown = channel.available[k] && info;
    knob.box.hidden = !shown;
    if (!shown) return;
    knob.label.textContent = info.label + (channel.perChannel[k] ? " •" : "");
    knob.label.title = channel.perChannel[k] ? "kept per channel" : "";
    knob.box.title = `${info.displayMin}–${info.displayMax} ${info.unit}`;
    // The plug-in's text follows the channel's range: ask for it again.
    showCurrent(knob);
  });
  const amp = amps[channel.amp];
  ui.switches.forEach((sw, j) => {
    const info = amp && amp.switches[j];
    sw.box.hidden = !info || !info.options.length;
    if (sw.box.hidden) return;
    sw.label.textContent = info.label;
    sw.input.replaceChildren(...info.options.map((o, i) => el("option", { value: String(i) }, o.label || o.id)));
    sw.count = info.options.length;
    showCurrent(sw);
  });
  showAmpPanel(channel.amp);
}

function fillChannelPicker(ampIndex) {
  const amp = amps[ampIndex];
  const list = amp ? amp.channels : [];
  ui.channel.replaceChildren(...list.map((c) => el("option", { value: String(c) }, channels[c]?.channelName || channels[c]?.name || String(c))));
}

async function showAmpPanel(ampIndex) {
  const answer = await call("getAmpPanel", ampIndex);
  ui.panel.replaceChildren();
  if (!answer.ok) return;
  const layout = answer.layout || {};
  const box = el("div", { class: "amp-layout", id: "amp-layout", data: { base: answer.base } });
  if (layout.background) box.style.backgroundImage = `url("../${answer.base}${layout.background}")`;
  box.append(el("span", {}, layout.title || answer.id));
  ui.panel.append(box);
}

export async function setUpAmpPanel() {
  const root = panel("amp");
  ui.warning = el("div", { class: "amp-missing", id: "amp-missing", role: "alert" });
  ui.amp = el("select", { id: "amp-select", onchange: async () => {
    const answer = await call("selectAmp", Number(ui.amp.value));
    if (!answer.ok) showNote("that amp cannot be selected");
  } });
  ui.channel = el("select", { id: "amp-channel", onchange: async () => {
    const answer = await call("selectAmpChannel", Number(ui.channel.value));
    if (!answer.ok) showNote("that channel cannot be selected");
  } });
  ui.knobs = [];
  const knobs = el("div", { class: "amp-knobs", id: "amp-knobs" });
  for (let k = 0; k < 12; ++k) {
    const id = kFirstKnob + k;
    const knob = knobControl(id, "", withUnits, "amp-knob");
    knob.box.dataset.knob = String(k);
    ui.knobs.push(knob);
    knobs.append(knob.box);
  }
  ui.switches = [];
  const switches = el("div", { class: "amp-switches" });
  for (let j = 0; j < 4; ++j) {
    // Options come with the amp; the parameter steps evenly through them.
    const sw = listControl(kFirstSwitch + j, "", [], (v) => Math.round(v * Math.max(0, sw.count - 1)),
      (i) => (sw.count > 1 ? i / (sw.count - 1) : 0), "amp-switch");
    sw.count = 1;
    sw.box.hidden = true;
    ui.switches.push(sw);
    switches.append(sw.box);
  }
  ui.panel = el("div", { class: "amp-panel" });
  root.append(ui.warning, el("div", { class: "amp-pickers" }, ui.amp, ui.channel), knobs, switches, ui.panel);

  channels = await call("getAmpChannels");
  amps = await call("getAmps");
  ui.amp.replaceChildren(...amps.map((a) => el("option", { value: String(a.index) }, a.name || a.id)));
  const status = await call("getAmpStatus");
  ui.warning.textContent = status.missingPackage ? `Amp package not installed: ${status.missingPackage}` : "";
  onParameterChange(kChannelParam, (change) => showChannel(channelOfValue(change.normalized)));
  showChannel(channelOfValue(await normalizedOf(kChannelParam)));
}
