#pragma once

namespace OlvarenVesh {

// Message ids between processor and controller.
inline constexpr char kTunerFeedMessage[] = "VeshTunerFeed";  // processor to controller: "id" int
inline constexpr char kTunerFeedKeyAttribute[] = "id";

}  // namespace OlvarenVesh
