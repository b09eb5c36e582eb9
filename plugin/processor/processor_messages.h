#pragma once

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

}  // namespace OlvarenVesh
