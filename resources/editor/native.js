// The page's one client of the plug-in's functions. Every call gets a
// time-out, so a function that never answers (a name the plug-in does not
// bind) fails visibly instead of leaving the page waiting. While the plug-in
// shows a native dialog (it says so through veshDialog) the clocks of the
// calls stand still: the user may take as long as they like to answer.

export const kCallTimeoutMs = 5000;

const notes = () => document.getElementById("notes");

export function showNote(text) {
  const el = notes();
  if (el) el.textContent = text;
}

function rpcTable() {
  const rpc = (window._rpc = window._rpc || {});
  if (!rpc.nextSeq) rpc.nextSeq = 1;
  return rpc;
}

// A name the page does not define still goes to the plug-in, which drops
// names it does not know, exactly as it would a bound one.
function post(name, args) {
  const rpc = rpcTable();
  const seq = rpc.nextSeq++;
  return new Promise((resolve, reject) => {
    rpc[seq] = { resolve, reject };
    if (typeof window._rpcPost === "function")
      window._rpcPost(JSON.stringify({ id: seq, method: name, params: args }));
  });
}

// The calls waiting for an answer, each with the time it has left.
const waiting = new Set();
let dialogsOpen = 0;

function runClock(entry) {
  entry.startedAt = performance.now();
  entry.timer = setTimeout(entry.expire, entry.leftMs);
}

function stopClock(entry) {
  clearTimeout(entry.timer);
  entry.timer = null;
  entry.leftMs -= performance.now() - entry.startedAt;
}

// Called by the plug-in when a native dialog opens (true) and closes (false).
window.veshDialog = (open) => {
  if (open) {
    if (dialogsOpen++ === 0) for (const entry of waiting) stopClock(entry);
  } else if (dialogsOpen > 0 && --dialogsOpen === 0) {
    for (const entry of waiting) runClock(entry);
  }
};

export function call(name, ...args) {
  const fn = window[name];
  // The kit's functions take their number from the same counter.
  const seq = rpcTable().nextSeq;
  const pending = typeof fn === "function" ? fn(...args) : post(name, args);
  return new Promise((resolve, reject) => {
    const entry = { leftMs: kCallTimeoutMs, timer: null, startedAt: 0 };
    const settle = () => {
      clearTimeout(entry.timer);
      waiting.delete(entry);
    };
    entry.expire = () => {
      settle();
      // A late answer finds nothing to resolve; the entry must not stay.
      if (window._rpc) delete window._rpc[seq];
      const error = new Error(`${name}: no answer from the plug-in`);
      showNote(error.message);
      reject(error);
    };
    waiting.add(entry);
    if (dialogsOpen === 0) runClock(entry);
    Promise.resolve(pending).then(
      (value) => { settle(); resolve(value); },
      (error) => { settle(); showNote(`${name}: ${error}`); reject(error); });
  });
}
