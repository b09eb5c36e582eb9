/*
 * Turns ids and channel display names into label text, dropping spaces left at the end.
 */
#include "plugin/amp/params/amp_param_model_labels.h"

#include "plugin/amp/params/amp_knobs.h"

namespace OlvarenVesh {

namespace {

void trimTrailingSpaces(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

std::string labelFromId(std::string_view id) {
    std::string out;
    bool capitalise = true;
    for (char c : id) {
        if (c == '_' || c == ' ') {
            // Leading separators add nothing and runs collapse, so "__clean__drive_" becomes
            // "Clean Drive " before the final trim.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            capitalise = true;
            continue;
        }
        if (capitalise && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
        capitalise = false;
    }
    trimTrailingSpaces(out);
    return out;
}

std::string stripChannelSuffix(std::string_view displayName, std::string_view channelLabel) {
    // The name must be longer than a space plus the label, which also keeps the offset below from
    // wrapping: for "Crunch" it needs at least 8 bytes.
    if (channelLabel.empty() || displayName.size() <= channelLabel.size() + 1) return {};
    const std::string suffix = " " + toLowerCopy(channelLabel);
    const std::string lowered = toLowerCopy(displayName);
    if (lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
    std::string out(displayName.substr(0, displayName.size() - suffix.size()));
    trimTrailingSpaces(out);
    return out;
}

}  // namespace OlvarenVesh
