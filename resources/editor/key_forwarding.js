// Keys the page does not use go to the host's window, so the host's own
// shortcuts keep working while the editor has the focus. A focused text
// field keeps its keys.

import { call } from "./native.js";

// Virtual-key codes of the keys the host may want, by KeyboardEvent.code.
function virtualKey(event) {
  const code = event.code || "";
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) return m[1].charCodeAt(0);
  if ((m = /^Digit([0-9])$/.exec(code))) return 0x30 + Number(m[1]);
  if ((m = /^F([0-9]{1,2})$/.exec(code)) && Number(m[1]) >= 1 && Number(m[1]) <= 12) return 0x6f + Number(m[1]);
  if ((m = /^Numpad([0-9])$/.exec(code))) return 0x60 + Number(m[1]);
  const named = {
    Space: 0x20, Enter: 0x0d, Escape: 0x1b, Tab: 0x09, Backspace: 0x08, Delete: 0x2e, Insert: 0x2d,
    Home: 0x24, End: 0x23, PageUp: 0x21, PageDown: 0x22, ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27,
    ArrowDown: 0x28, Minus: 0xbd, Equal: 0xbb, Comma: 0xbc, Period: 0xbe, Slash: 0xbf, Semicolon: 0xba,
    Quote: 0xde, BracketLeft: 0xdb, BracketRight: 0xdd, Backslash: 0xdc, Backquote: 0xc0,
  };
  return named[code] || 0;
}

const kExtended = new Set(["Delete", "Insert", "Home", "End", "PageUp", "PageDown",
  "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown"]);

function takesText(target) {
  if (!target || !target.tagName) return false;
  if (target.isContentEditable) return true;
  if (target.tagName === "TEXTAREA" || target.tagName === "SELECT") return true;
  if (target.tagName !== "INPUT") return false;
  return !["checkbox", "radio", "range", "button", "submit", "reset"].includes(target.type);
}

function forward(event, down) {
  if (takesText(document.activeElement) || takesText(event.target)) return;
  // Keys a control of the page acts on stay with the page.
  const target = event.target;
  if (target && target.tagName === "INPUT" && target.type === "range" && /^Arrow|^Home$|^End$|^Page/.test(event.code))
    return;
  const key = virtualKey(event);
  if (!key) return;
  call("forwardKeyToHost", down, key, kExtended.has(event.code), down && event.repeat, event.altKey, event.ctrlKey)
    .catch(() => {});
}

export function setUpKeyForwarding() {
  document.addEventListener("keydown", (event) => forward(event, true));
  document.addEventListener("keyup", (event) => forward(event, false));
}
