// The TONE3000 tab: the TONE3000 window (open, close, open in the default
// browser), the import dialog, sign-out, and the import status polled every
// 500 ms: results since the last "seq", running downloads and open uploads.
// Files dropped anywhere on the page are uploaded from here.

import { call, showNote } from "./native.js";
import { every } from "./poller.js";
import { button, el, formatSize, panel } from "./dom.js";
import { selectTab } from "./tabs.js";
import { DropUploader } from "./tone3000_upload.js";

const kPollMs = 500;
const kShownResults = 40;
let parts = {};
let lastSeq = 0;
let uploader;

function say(text, isError = false) {
  parts.message.textContent = text || "";
  parts.message.classList.toggle("error", Boolean(isError));
}

function addResults(results) {
  for (const result of results || []) {
    const text = result.summary || result.text || result.name || "";
    const item = el("li", { class: "t3k-result", data: { seq: String(result.seq) } }, text);
    item.classList.toggle("error", result.ok !== true);
    parts.results.prepend(item);
  }
  while (parts.results.children.length > kShownResults) parts.results.lastElementChild.remove();
}

function downloadLine(record) {
  const received = Number(record.received) || 0;
  const total = Number(record.total) || 0;
  const amount = total > 0 ? `${formatSize(received)} of ${formatSize(total)} (${Math.floor((100 * received) / total)}%)`
    : formatSize(received);
  return el("li", { class: "t3k-download" }, `${record.name || "download"}: ${amount}`);
}

function showStatus(status) {
  parts.window.textContent = status.browserOpen
    ? `TONE3000 window open${status.page ? `: ${status.page}` : ""}`
    : "TONE3000 window closed";
  parts.close.disabled = !status.browserOpen;
  parts.downloads.replaceChildren(...(status.downloads || []).map(downloadLine));
  const activity = [];
  if (status.importing > 0) activity.push(`Importing ${status.importing} file(s)…`);
  if (status.uploads > 0) activity.push(`Open uploads: ${status.uploads}`);
  parts.activity.textContent = activity.join(" · ");
  // A queue that started over (a new process) numbers from 1 again.
  const seq = Number(status.seq) || 0;
  if (seq < lastSeq) lastSeq = 0;
  addResults((status.results || []).filter((r) => Number(r.seq) > lastSeq));
  lastSeq = Math.max(lastSeq, seq);
}

async function poll() {
  showStatus(await call("t3kStatus", lastSeq));
}

async function openWindow() {
  const answer = await call("t3kOpenBrowser");
  say(answer.ok ? "" : answer.error, !answer.ok);
}

async function openExternal() {
  const answer = await call("t3kOpenExternal");
  if (answer.ok) say("Opened in your browser. Downloaded files can come in with Import files…");
  else say(answer.error || "The browser could not be started.", true);
}

async function importFiles() {
  const answer = await call("t3kImportFiles");
  if (answer.cancelled) return;
  if (answer.ok) say(`Importing ${answer.queued} file(s)…`);
  else say("Nothing was imported; the results below say why.", true);
}

async function signOut() {
  const answer = await call("t3kClearBrowserData");
  say(answer.message, answer.ok !== true);
}

function showUpload(name, sent, size) {
  const percent = size > 0 ? Math.floor((100 * sent) / size) : 100;
  parts.uploadText.textContent = `Uploading ${name}: ${percent}%`;
  parts.upload.hidden = false;
}

function setUpDropTarget() {
  const app = document.getElementById("app") || document.body;
  const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes("Files");
  document.addEventListener("dragover", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    app.classList.add("t3k-dragging");
  });
  document.addEventListener("dragleave", (e) => {
    if (!e.relatedTarget) app.classList.remove("t3k-dragging");
  });
  document.addEventListener("drop", (e) => {
    app.classList.remove("t3k-dragging");
    const files = e.dataTransfer ? Array.from(e.dataTransfer.files || []) : [];
    if (!files.length) return;
    e.preventDefault();
    selectTab("tone3000");
    uploader.add(files);
  });
  // An upload left open would hold its staging folder until the plug-in
  // purges idle uploads.
  window.addEventListener("pagehide", () => uploader.cancel());
}

export async function setUpTone3000Panel() {
  const root = panel("tone3000");
  if (!root) return;
  parts = {
    close: button("Close window", async () => {
      await call("t3kCloseBrowser");
      say("");
    }, { id: "t3k-close", disabled: true }),
    message: el("div", { id: "t3k-message", class: "t3k-message", role: "status" }),
    window: el("div", { id: "t3k-window", class: "t3k-window" }),
    uploadText: el("span", { id: "t3k-upload-text" }),
    activity: el("div", { id: "t3k-activity", class: "t3k-activity" }),
    downloads: el("ul", { id: "t3k-downloads", class: "t3k-downloads" }),
    results: el("ul", { id: "t3k-results", class: "t3k-results" }),
  };
  parts.upload = el("div", { id: "t3k-upload", class: "t3k-upload", hidden: true }, parts.uploadText,
    button("Cancel upload", () => uploader.cancel(), { id: "t3k-upload-cancel" }));
  root.append(
    el("div", { class: "t3k-tools" },
      button("Open TONE3000 window", openWindow, { id: "t3k-open" }), parts.close,
      button("Open in my browser", openExternal, { id: "t3k-external" }),
      button("Import files…", importFiles, { id: "t3k-import" }),
      button("Sign out", signOut, { id: "t3k-signout", title: "Delete the TONE3000 window's cookies, site data and cache" })),
    parts.window, parts.message,
    el("div", { class: "t3k-hint" }, "Drop .nam, .wav or .zip files anywhere on the editor to import them."),
    parts.upload, parts.activity, parts.downloads, parts.results,
  );

  uploader = new DropUploader({
    progress: showUpload,
    failed: (name, text) => say(`${name}: ${text}`, true),
    queued: (name) => say(`${name}: uploaded, importing…`),
    idle: () => (parts.upload.hidden = true),
  });
  setUpDropTarget();
  every(kPollMs, poll);
}
