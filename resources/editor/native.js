// Calls into the plug-in. Every call gets a time-out: a function that never
// answers (a name the plug-in does not bind) fails visibly instead of
// leaving the page waiting.

export const kCallTimeoutMs = 5000;

const notes = () => document.getElementById("notes");

export function showNote(text) {
  const el = notes();
  if (el) el.textContent = text;
}

// A name the page does not define still goes to the plug-in, which drops
// names it does not know, exactly as it would a bound one.
function post(name, args) {
  const rpc = (window._rpc = window._rpc || {});
  if (!rpc.nextSeq) rpc.nextSeq = 1;
  const seq = rpc.nextSeq++;
  return new Promise((resolve, reject) => {
    rpc[seq] = { resolve, reject };
    if (typeof window._rpcPost === "function")
      window._rpcPost(JSON.stringify({ id: seq, method: name, params: args }));
  });
}

export function call(name, ...args) {
  const fn = window[name];
  const pending = typeof fn === "function" ? fn(...args) : post(name, args);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      const error = new Error(`${name}: no answer from the plug-in`);
      showNote(error.message);
      reject(error);
    }, kCallTimeoutMs);
    Promise.resolve(pending).then(
      (value) => { clearTimeout(timer); resolve(value); },
      (error) => { clearTimeout(timer); showNote(`${name}: ${error}`); reject(error); });
  });
}
