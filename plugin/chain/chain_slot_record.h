#pragma once

#include <string>

#include "engine/capture/nam_file_info.h"

namespace OlvarenVesh {

// What the edit controller knows about the capture file in one chain slot.
struct ChainSlotRecord {
    vesh::NamFileInfo metadata;
    std::string variant;   // size class, e.g. "A1 Standard"
    bool valid = false;    // read and passed inspection
    std::string error;     // message of the last failed read or inspection
    std::string relinked;  // how a restored file was found elsewhere: "library", "name", "hash"
};

}  // namespace OlvarenVesh
