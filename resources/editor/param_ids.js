// Every parameter id the page uses, with the title the plug-in gives it.
export const Param = Object.freeze({
  inputTrim: 200,
  gate: 201,
  gateThreshold: 202,
  gateRelease: 203,
  outputLevel: 900,
});

export const paramTitles = Object.freeze({
  [Param.inputTrim]: "Input Trim",
  [Param.gate]: "Gate",
  [Param.gateThreshold]: "Gate Threshold",
  [Param.gateRelease]: "Gate Release",
  [Param.outputLevel]: "Output Level",
});

// Parameters MIDI cannot drive although a host may automate them: the
// program list (102) and the controller's own MIDI parameters (2000..2329).
export function notAMidiTarget(id) {
  return id === 102 || (id >= 2000 && id <= 2329);
}
