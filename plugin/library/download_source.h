#pragma once

#include <string>

namespace OlvarenVesh {

// Where an imported file came from; travels with each queued import and is
// written into the pack's source record.
struct DownloadSource {
    std::string how;           // "browser", "drop" or "file"
    std::string pageUrl;       // page the download started from; may be empty
    std::string downloadUrl;   // address the file came from; may be empty
    std::string downloadName;  // offered, dropped or chosen file name; may be empty
};

}  // namespace OlvarenVesh
