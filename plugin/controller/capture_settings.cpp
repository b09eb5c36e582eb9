/*
 * Keeps two dBu calibration levels in the settings document and hands them out as JSON. A store
 * clamps both values, writes them into the "captures" section and then sends the processor a
 * message that carries no levels, so the file must be updated before the message goes out. Reading
 * goes back to the settings each time instead of using a cached copy.
 */
#include <algorithm>
#include <cmath>

#include "plugin/controller/controller_capture_levels.h"
#include "plugin/controller/interfaces/processor_link.h"
#include "plugin/core/settings_store.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kDefaultDbu = 12.2;
constexpr double kLowestDbu = -20.0;
constexpr double kHighestDbu = 40.0;
constexpr double kTargetLoudness = -18.0;

// NaN is tested first because std::clamp would return it unchanged, and JSON has no way to write
// it as a number.
double clampDbu(double dbu) { return std::isnan(dbu) ? kLowestDbu : std::clamp(dbu, kLowestDbu, kHighestDbu); }

// A value that is not a number reads as the default, as the processor reads it.
double storedDbu(const nlohmann::json& section, const char* key) {
    const auto it = section.find(key);
    return it != section.end() && it->is_number() ? it->get<double>() : kDefaultDbu;
}

}  // namespace

bool ControllerCaptureLevels::setCaptureSettings(double inputDbu, double outputDbu) {
    const double input = clampDbu(inputDbu), output = clampDbu(outputDbu);
    const bool written = updateSettings([&](nlohmann::json& document) {
        nlohmann::json& section = document["captures"];
        // Indexing creates a missing section as null, which is replaced here like any other
        // non-object; an existing object keeps its other keys.
        if (!section.is_object()) section = nlohmann::json::object();
        section["input_dbu"] = input;
        section["output_dbu"] = output;
        return true;
    });
    // The processor re-reads the file whatever happened to this write.
    IPtr<IMessage> message = link_.newMessage();
    if (message) {
        message->setMessageID("VeshCaptureSettings");
        link_.sendToProcessor(message);
    }
    return written;
}

// Stored numbers are reported without clamping, so a file holding 60 answers 60 although the
// setter would have stored 40. A missing or malformed section gives 12.2 for both levels and
// writes nothing.
nlohmann::json ControllerCaptureLevels::captureSettingsJson() const {
    const nlohmann::json document = readSettings();
    double input = kDefaultDbu, output = kDefaultDbu;
    const auto it = document.find("captures");
    if (it != document.end() && it->is_object()) {
        input = storedDbu(*it, "input_dbu");
        output = storedDbu(*it, "output_dbu");
    }
    return nlohmann::json{{"default", kDefaultDbu},
                          {"inputDbu", input},
                          {"outputDbu", output},
                          {"targetLoudness", kTargetLoudness}};
}

}  // namespace OlvarenVesh
