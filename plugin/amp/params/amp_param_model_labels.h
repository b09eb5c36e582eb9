#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

// "clean_drive" -> "Clean Drive": '_' and ' ' become single spaces, the byte
// after each (and the first) is upper-cased; other bytes keep their case.
std::string labelFromId(std::string_view id);

// The amp part of a channel's display name: "Plexi Crunch" with the channel
// label "Crunch" gives "Plexi"; empty when the name does not end in
// " " + label (compared without ASCII case).
std::string stripChannelSuffix(std::string_view displayName, std::string_view channelLabel);

}  // namespace OlvarenVesh
