#pragma once

#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// library.json: {"schema", "items": {item key: {"fav", "tags"}}, "recent": [...]}
// plus any other keys, carried over unchanged. Every change is one
// transaction: lock, read the whole file, edit, write it back atomically.

// The one process-wide, non-recursive lock of library.json. A leaf lock:
// nothing else is locked, and no edit calls back into the library under it.
std::mutex& libraryMutex();

// The document with "items" an object and "recent" an array; an empty
// object when the file is missing, unreadable, oversized or not an object.
// Call with the library mutex held.
nlohmann::json readLibraryMeta();

// Stores "schema" into the document and writes it atomically. Call with the
// library mutex held.
bool writeLibraryMeta(nlohmann::json& document);

// Runs the edit on the current document and writes it when the edit returns
// true; true without writing when it returns false. Holds the library mutex
// and, across processes, a lock file beside the document
// ("library.json.lock"). A file that exists but
// cannot be read fails the transaction and stays untouched; one that is not
// a JSON object is renamed aside ("library.json.damaged-<UTC time>") before
// the new document replaces it, so nothing the user kept is overwritten.
// False on any failure or exception; the file is then unchanged.
bool updateLibraryMeta(const std::function<bool(nlohmann::json&)>& edit);

}  // namespace OlvarenVesh
