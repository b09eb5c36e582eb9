#pragma once

// The rules a restore follows on either side of the plug-in: which values
// older versions lack, how old selections convert, which amp channel a
// stream names and where its files are now. The processor and the
// controller each reach their values through StateValues.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/amp/params/amp_memory.h"
#include "plugin/state/processor_state_codec.h"

namespace OlvarenVesh {

// The groups of values older versions lack: the cabinet microphones (before
// 6), the capture settings (before 7) and the chain (before 8).
enum class StateGroup { cabMics, capture, chain };
bool inStateGroup(StateGroup group, std::int32_t id);

// One side's parameter values, changed without telling the host.
class StateValues {
public:
    virtual double value(std::int32_t id) const = 0;
    // Clamped to 0..1; a NaN is stored as 0, on both sides alike.
    virtual void set(std::int32_t id, double value) = 0;
    virtual void setGroupDefaults(StateGroup group) = 0;

protected:
    ~StateValues() = default;
};

// The groups the stream's version lacks at their defaults, then the values
// it holds, then the cabinet selectors of versions before 9 converted.
void restoreStateValues(const ProcessorState& state, StateValues& values);

// The single capture of version 7 and older plays as chain slot 0: its
// values move to the slot's, and the slot is bypassed when the capture was
// not the amp, else the amp is.
bool singleCaptureWasAmp(const StateValues& values);
void moveSingleCaptureValues(StateValues& values, bool captureWasAmp);

// The installed channel the stream names (-1 for none); streams before
// version 5 may name a variant's model channel id instead, which also gives
// the variant's switch options. A found channel is set on parameter 300.
struct StateAmpChannel {
    int index = -1;
    bool fromModelId = false;
    std::array<int, 4> options{};
};
using FindVariantByModelId = std::function<bool(std::string_view, int&, std::array<int, 4>&)>;
StateAmpChannel restoreStateAmpChannel(const ProcessorState& state, const std::vector<AmpChannel>& channels,
                                       const FindVariantByModelId& findVariant, StateValues& values);

// The amp memory and the knobs and switches of the playing channel; the
// entries of packages not installed here go to `carried`.
void restoreStateAmp(const ProcessorState& state, const AmpParamModel& model, int playing,
                     const StateAmpChannel& channel, StateValues& values, AmpMemory& memory, std::string& carried);

// A user IR slot: the tail's record with the head's path (the name, when
// missing, from it), found again through the library. `how` is the
// resolver's, empty when the path is empty or nothing was found.
struct RestoredUserIr {
    FileRef record;
    std::string how;
};
RestoredUserIr restoreUserIr(const ProcessorState& state, int slot);

}  // namespace OlvarenVesh
