/*
 * Extends the plug-in's edit controller so that the editor page finds its gate, trim and level
 * parameters. The base registration runs first and each addition then looks up its own id, so a
 * parameter the base has registered stays as it is. Every one that is added gets a line on stderr.
 */
#include "tools/vesh-editor-bridge/stand_in_parameters.h"

#include <cstdio>

#include "plugin/controller/olvaren_vesh_controller.h"

namespace vesh::bridge {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class BridgeController : public OlvarenVesh::OlvarenVeshController {
public:
    void registerSoundParameters() override {
        OlvarenVeshController::registerSoundParameters();
        addRange(200, u"Input Trim", u"dB", -24.0, 24.0, 0.0, 1);
        // A step count of 1 makes the gate a two-state switch that starts off, which addRange
        // cannot express.
        if (!getParameterObject(201)) {
            parameters.addParameter(u"Gate", nullptr, 1, 0.0, ParameterInfo::kCanAutomate, 201);
            note(201);
        }
        addRange(202, u"Gate Threshold", u"dB", -96.0, 0.0, -60.0, 1);
        addRange(203, u"Gate Release", u"ms", 5.0, 2000.0, 100.0, 0);
        addRange(900, u"Output Level", u"dB", -24.0, 24.0, 0.0, 1);
    }

private:
    void addRange(ParamID id, const char16_t* title, const char16_t* units, double lo, double hi, double def,
                  int32 precision) {
        if (getParameterObject(id)) return;
        auto* p = new RangeParameter(title, id, units, lo, hi, def);
        p->setPrecision(precision);
        parameters.addParameter(p);
        note(id);
    }
    static void note(ParamID id) {
        std::fprintf(stderr, "vesh-editor-bridge: stand-in parameter %u (the controller does not register it)\n",
                     static_cast<unsigned>(id));
    }
};

}  // namespace

FUnknown* createBridgeController(void*) {
    // The cast picks one of the controller's several FUnknown bases.
    return static_cast<IEditController*>(new BridgeController());
}

}  // namespace vesh::bridge
