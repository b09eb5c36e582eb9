// An effect knob's value in its unit, from getFxTypes' "readouts": how the
// effect slot maps the knob's normalised value onto what its pedal plays.

function number(value, unit) {
  const magnitude = Math.abs(value);
  switch (unit) {
    case "%": return `${Math.round(value)} %`;
    case "dB": return `${value > 0.05 ? "+" : ""}${value.toFixed(1)} dB`;
    case "ms": return `${magnitude < 100 ? value.toFixed(1) : Math.round(value)} ms`;
    case "Hz": return `${magnitude < 10 ? value.toFixed(2) : value.toFixed(1)} Hz`;
    default: return `${value.toFixed(2)}${unit ? ` ${unit}` : ""}`;
  }
}

// The option a stepping knob shows, or -1 for a knob without options.
export function optionIndex(readout, normalized) {
  const count = readout && readout.names ? readout.names.length : 0;
  if (count === 0) return -1;
  const v = Math.min(1, Math.max(0, normalized));
  const index = readout.law === "bands" ? Math.trunc(v * count) : Math.round(v * (count - 1));
  return Math.min(count - 1, Math.max(0, index));
}

// The value that picks option `index`, as a preset stores it.
export function optionValue(readout, index) {
  const count = readout.names.length;
  return count > 1 ? index / (count - 1) : 0;
}

export function readoutText(readout, normalized) {
  if (!readout) return "";
  const v = Math.min(1, Math.max(0, normalized));
  switch (readout.law) {
    case "toggle": return v >= 0.5 ? "On" : "Off";
    case "steps":
    case "bands": return readout.names[optionIndex(readout, v)];
    case "log": return number(readout.min * Math.pow(readout.max / readout.min, v), readout.unit);
    default: return number(readout.min + v * (readout.max - readout.min), readout.unit);
  }
}
