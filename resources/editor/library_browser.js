// The library tab: captures and IRs by folder, favourites and tags, search
// with favourites-only and tag filters, recent files, ZIP import and export
// of a selection, reveal in the file manager, and TONE3000 pack info.

import { call, showNote } from "./native.js";
import { button, el, formatSize, panel } from "./dom.js";
import { addCaptureToChain } from "./chain_panel.js";
import { loadLibraryIrInto } from "./user_ir_slots.js";

const view = { kind: "captures", folder: "", selected: new Map() };
let parts = {};

const selectionKey = (kind, rel) => `${kind}\u0000${rel}`;

function fileRow(file) {
  const key = selectionKey(view.kind, file.rel);
  const pick = el("input", {
    type: "checkbox",
    class: "lib-pick",
    checked: view.selected.has(key),
    onchange: () => (pick.checked ? view.selected.set(key, { kind: view.kind, rel: file.rel }) : view.selected.delete(key)),
  });
  const star = button(file.fav ? "★" : "☆", async () => {
    const answer = await call("libSetFavorite", view.kind, file.rel, !file.fav);
    if (answer.meta) file.fav = answer.meta.fav;
    star.textContent = file.fav ? "★" : "☆";
  }, { class: "lib-star", title: "Favourite" });
  const tags = el("input", {
    class: "lib-tags",
    value: (file.tags || []).join(", "),
    placeholder: "tags",
    onchange: async () => {
      const list = tags.value.split(",").map((t) => t.trim()).filter((t) => t);
      const answer = await call("libSetTags", view.kind, file.rel, list);
      if (answer.meta) tags.value = answer.meta.tags.join(", ");
      await refreshTags();
    },
  });
  const use =
    view.kind === "captures"
      ? button("To chain", () => addCaptureToChain(file.path), { class: "lib-use" })
      : button("To IR 1", () => loadLibraryIrInto(file.path, 0), { class: "lib-use" });
  return el(
    "li",
    { class: "lib-file", data: { rel: file.rel } },
    pick, star, el("span", { class: "lib-name" }, file.name || file.rel),
    el("span", { class: "lib-size" }, formatSize(file.size)), tags, use,
  );
}

function showFiles(files, note) {
  parts.files.replaceChildren(...files.map(fileRow));
  parts.note.textContent = note || "";
}

function showPack(info) {
  if (!info) {
    parts.pack.textContent = "";
    return;
  }
  const licences = (info.licences || []).map((l) => l.name || l.rel);
  parts.pack.textContent = `TONE3000 pack ${info.name || info.folder}${info.page ? ` — ${info.page}` : ""}` +
    (licences.length ? ` · licences: ${licences.join(", ")}` : "");
}

export async function showFolder(folder) {
  view.folder = folder;
  const listing = await call("libList", view.kind, folder);
  if (listing.error) return;
  parts.folders.replaceChildren();
  if (listing.parent !== null && listing.parent !== undefined)
    parts.folders.append(el("li", {}, button("↰ ..", () => showFolder(listing.parent), { class: "lib-parent" })));
  for (const f of listing.folders || [])
    parts.folders.append(el("li", {}, button(`📁 ${f.name}`, () => showFolder(f.rel), { class: "lib-folder" })));
  parts.where.textContent = `${view.kind === "captures" ? "Captures" : "IRs"}/${folder}`;
  showPack(listing.tone3000);
  showFiles(listing.files || [], listing.exists ? "" : "folder not found");
}

async function search() {
  const query = parts.query.value;
  const favs = parts.favs.checked;
  const tag = parts.tag.value;
  if (!query && !favs && !tag) return showFolder(view.folder);
  const result = await call("libSearch", view.kind, query, favs, tag);
  if (result.error) return;
  parts.folders.replaceChildren();
  showPack(null);
  showFiles(result.results || [], result.truncated ? "truncated: refine the search" : "");
}

async function refreshTags() {
  const tags = await call("libTags");
  const current = parts.tag.value;
  parts.tag.replaceChildren(el("option", { value: "" }, "any tag"), ...(tags || []).map((t) => el("option", { value: t }, t)));
  parts.tag.value = (tags || []).includes(current) ? current : "";
}

async function refreshRecent() {
  const recent = await call("libRecent");
  parts.recent.replaceChildren(
    ...(Array.isArray(recent) ? recent : []).map((r) =>
      el("li", { class: r.exists ? "recent" : "recent missing" }, `${r.name || r.path || ""}${r.exists ? "" : " (missing)"}`)),
  );
}

export async function refreshLibrary() {
  await refreshTags();
  await refreshRecent();
  await search();
}

function report(answer) {
  if (!answer || answer.cancelled) return;
  if (answer.ok === false) showNote(answer.error || "failed");
  else if (answer.summary) showNote(answer.summary);
}

export async function setUpLibraryBrowser() {
  const kinds = el("select", { id: "lib-kind", onchange: () => {
    view.kind = kinds.value;
    showFolder("");
  } }, el("option", { value: "captures" }, "Captures"), el("option", { value: "irs" }, "IRs"));
  parts = {
    query: el("input", { id: "lib-query", type: "search", placeholder: "search", oninput: () => search() }),
    favs: el("input", { id: "lib-favs", type: "checkbox", onchange: () => search() }),
    tag: el("select", { id: "lib-tag", onchange: () => search() }),
    where: el("div", { class: "lib-where", id: "lib-where" }),
    pack: el("div", { class: "lib-pack", id: "lib-pack" }),
    folders: el("ul", { class: "lib-folders", id: "lib-folders" }),
    files: el("ul", { class: "lib-files", id: "lib-files" }),
    note: el("div", { class: "lib-note", id: "lib-note" }),
    recent: el("ul", { class: "lib-recent", id: "lib-recent" }),
  };
  const tools = el(
    "div", { class: "lib-tools" }, kinds, parts.query,
    el("label", {}, parts.favs, " favourites only"), parts.tag,
    button("Import…", async () => {
      report(await call("libImport"));
      await refreshLibrary();
    }, { id: "lib-import" }),
    button("Export selected…", async () => report(await call("libExport", [...view.selected.values()])), { id: "lib-export" }),
    button("Reveal", () => call("libReveal", view.kind, view.folder), { id: "lib-reveal" }),
  );
  // Shown once the first listing is there: a click on a row of it must not
  // be overtaken by the listing still on its way.
  await refreshTags();
  await refreshRecent();
  await showFolder("");
  panel("library").append(
    tools, parts.where, parts.pack, parts.folders, parts.files, parts.note,
    el("h3", {}, "Recent"), parts.recent,
  );
}
