#pragma once

#include <cstddef>

namespace OlvarenVesh {

// Message ids between processor and controller.
inline constexpr char kTunerFeedMessage[] = "VeshTunerFeed";  // processor to controller: "id" int
inline constexpr char kTunerFeedKeyAttribute[] = "id";
inline constexpr char kTunerHelloMessage[] = "VeshTunerHello";  // controller to processor, no attributes
// Controller to processor: "slot" int and "json" bytes (a compact FileRef, {} when empty).
inline constexpr char kChainSlotMessage[] = "VeshChainSlot";
// Controller to processor: "json" bytes, a compact array of slots.
inline constexpr char kChainOrderMessage[] = "VeshChainOrder";
// Request to the controller: "fn" and "args" bytes in, "result" bytes out.
inline constexpr char kChainRequestMessage[] = "VeshChain";

// Controller to processor.
inline constexpr char kUserIrPathMessage[] = "VeshUserIrPath";  // "slot" int, "path", "json" binary
inline constexpr char kCaptureSettingsMessage[] = "VeshCaptureSettings";
inline constexpr char kPresetLoadMessage[] = "VeshPresetLoad";
inline constexpr char kMidiCurvesMessage[] = "VeshMidiCurves";  // "json" binary
inline constexpr char kAmpMemoryMessage[] = "VeshAmpMemory";    // "json" binary

// Attribute size limits in bytes.
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxChainOrderBytes = 4096;
inline constexpr std::size_t kMaxMidiCurvesBytes = 65536;
inline constexpr std::size_t kMaxJsonBytes = 1048576;

}  // namespace OlvarenVesh
