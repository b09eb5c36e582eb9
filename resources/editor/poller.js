// The page's one way of asking the plug-in again and again: a task runs,
// and only after it has finished does the next run wait its interval, so a
// slow answer never piles calls up. A task that returns false stops.

export function every(intervalMs, task) {
  let timer = null;
  let stopped = false;
  const run = async () => {
    timer = null;
    let again = true;
    try {
      again = (await task()) !== false;
    } catch {
      // The call already showed its note; the next run may well answer.
    }
    if (again && !stopped) timer = setTimeout(run, intervalMs);
  };
  run();
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
  };
}
