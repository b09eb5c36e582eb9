#pragma once

// Why a processor state file would not restore, told from its bytes: the
// restore itself answers only yes or no.

#include <string>
#include <vector>

namespace vesh::render {

struct StateFileCheck {
    std::string error;    // the head cannot be read: the restore fails
    std::string warning;  // the restore works, but the file ends early
};

StateFileCheck checkStateFile(const std::vector<char>& bytes);

}  // namespace vesh::render
