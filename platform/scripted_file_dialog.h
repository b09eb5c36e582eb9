#pragma once

// Stand-in for a file dialog in unit tests: answers queued results in order (none
// once the queue is empty, as a cancel would) and records every request.

#include <deque>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace vesh::platform {

class ScriptedFileDialog final : public FileDialogAnswerer {
public:
    // The files of the next dialog; an empty list is a cancel.
    void queue(std::vector<std::string> files) { answers_.push_back(std::move(files)); }

    std::vector<std::string> answer(const FileDialogRequest& request) override {
        requests_.push_back(request);
        if (answers_.empty()) return {};
        std::vector<std::string> files = std::move(answers_.front());
        answers_.pop_front();
        return files;
    }

    const std::vector<FileDialogRequest>& requests() const { return requests_; }
    size_t pending() const { return answers_.size(); }

private:
    std::deque<std::vector<std::string>> answers_;
    std::vector<FileDialogRequest> requests_;
};

}  // namespace vesh::platform
