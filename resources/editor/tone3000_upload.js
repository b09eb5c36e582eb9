// Files dropped on the page go to the plug-in one after another: each is
// read here and sent as t3kDropBegin, base64 chunks and t3kDropEnd.

import { call } from "./native.js";

// A multiple of 3, so every chunk but the last is whole base64 without
// padding: the plug-in decodes each chunk on its own.
export const kChunkBytes = 3 * 65536;

function toBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// `listener` hears progress(name, sent, size), failed(name, text),
// queued(name) and idle().
export class DropUploader {
  constructor(listener) {
    this.listener = listener;
    this.waiting = [];
    this.running = false;
    this.current = null;  // { id, cancelled }
  }

  add(files) {
    this.waiting.push(...files);
    if (!this.running) this.run();
  }

  get busy() {
    return this.running;
  }

  // Stops the file under way and drops the ones still waiting.
  cancel() {
    this.waiting = [];
    if (!this.current) return;
    this.current.cancelled = true;
    if (this.current.id) call("t3kDropAbort", this.current.id).catch(() => {});
  }

  async run() {
    this.running = true;
    try {
      while (this.waiting.length) await this.upload(this.waiting.shift());
    } finally {
      this.running = false;
      this.current = null;
      this.listener.idle();
    }
  }

  async upload(file) {
    const name = file.name;
    const current = (this.current = { id: 0, cancelled: false });
    try {
      const begun = await call("t3kDropBegin", name, file.size);
      if (!begun || begun.ok !== true) {
        this.listener.failed(name, (begun && begun.error) || "not accepted");
        return;
      }
      current.id = begun.id;
      this.listener.progress(name, 0, file.size);
      for (let offset = 0; offset < file.size; offset += kChunkBytes) {
        if (current.cancelled) break;
        const bytes = new Uint8Array(await file.slice(offset, offset + kChunkBytes).arrayBuffer());
        if (current.cancelled) break;
        const answer = await call("t3kDropChunk", current.id, toBase64(bytes));
        if (current.cancelled) break;
        // A refused chunk already ended the upload on the plug-in's side.
        if (!answer || answer.ok !== true) {
          this.listener.failed(name, (answer && answer.error) || "the upload failed");
          return;
        }
        this.listener.progress(name, answer.received, file.size);
      }
      if (current.cancelled) {
        await call("t3kDropAbort", current.id);
        this.listener.failed(name, "upload cancelled");
        return;
      }
      const ended = await call("t3kDropEnd", current.id);
      if (ended && ended.ok === true) this.listener.queued(name);
      else this.listener.failed(name, (ended && ended.error) || "not queued");
    } catch (error) {
      // A file that cannot be read, or a call that timed out.
      if (current.id) call("t3kDropAbort", current.id).catch(() => {});
      this.listener.failed(name, String((error && error.message) || error));
    }
  }
}
