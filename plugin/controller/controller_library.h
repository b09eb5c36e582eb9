#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/library/file_ref.h"

namespace OlvarenVesh {

class LibraryHost;

// The cabinet's user IR slots on the controller side: each slot's path, file
// record and relink note, the checked load that tells the processor, and the
// `VeshLibrary` dispatcher (user_irs.cpp).
class ControllerLibrary {
public:
    static constexpr int kUserIrSlots = 3;

    explicit ControllerLibrary(LibraryHost& host) : host_(host) {}
    ControllerLibrary(const ControllerLibrary&) = delete;
    ControllerLibrary& operator=(const ControllerLibrary&) = delete;

    nlohmann::json libraryCall(const std::string& fn, const nlohmann::json& args);

    // Loads (checks) a WAV into slot 0..2, or clears it for an empty path;
    // a failure changes nothing and sends nothing.
    bool loadUserIr(int slot, const std::string& path, std::string& error);
    nlohmann::json userIrInfo(int slot) const;
    // "" for an empty or bad slot.
    std::string userIrPath(int slot) const;

    // A slot as the processor state recorded it; nothing is sent, the
    // processor restored it itself.
    void restoreSlot(std::size_t slot, FileRef record, const std::string& relinkNote);

    std::array<std::string, kUserIrSlots> userIrPaths;
    std::array<FileRef, kUserIrSlots> userIrRefs;
    std::array<std::string, kUserIrSlots> userIrRelinkNotes;

private:
    LibraryHost& host_;
};

}  // namespace OlvarenVesh
