#pragma once

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

class ProcessorLink;

// The capture calibration levels: the settings document's "captures"
// section, which the processor re-reads on `VeshCaptureSettings`
// (capture_settings.cpp).
class ControllerCaptureLevels {
public:
    explicit ControllerCaptureLevels(ProcessorLink& link) : link_(link) {}
    ControllerCaptureLevels(const ControllerCaptureLevels&) = delete;
    ControllerCaptureLevels& operator=(const ControllerCaptureLevels&) = delete;

    // Stores both levels (clamped to -20..40 dBu) and tells the processor to
    // re-read them, also when the write failed; answers the write's result.
    bool setCaptureSettings(double inputDbu, double outputDbu);
    nlohmann::json captureSettingsJson() const;

private:
    ProcessorLink& link_;
};

}  // namespace OlvarenVesh
