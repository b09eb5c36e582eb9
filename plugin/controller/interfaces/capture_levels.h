#pragma once

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The capture calibration levels of the settings file.
class CaptureLevels {
public:
    // Stores both levels (clamped to -20..40 dBu) and tells the processor to
    // re-read them, also when the write failed; answers the write's result.
    virtual bool setCaptureSettings(double inputDbu, double outputDbu) = 0;
    virtual nlohmann::json captureSettingsJson() = 0;

protected:
    ~CaptureLevels() = default;
};

}  // namespace OlvarenVesh
