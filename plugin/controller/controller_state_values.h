#pragma once

#include "plugin/controller/interfaces/parameter_edits.h"
#include "plugin/state/processor_state_restore.h"

namespace OlvarenVesh {

// A restore's view of the controller's parameter objects: stored without
// routing, so the host hears of nothing; a NaN is stored as 0 as the
// processor does, where the SDK's setter would keep the old value.
class ControllerStateValues final : public StateValues {
public:
    explicit ControllerStateValues(ParameterEdits& params) : params(params) {}
    double value(std::int32_t id) const override;
    void set(std::int32_t id, double value) override;
    // The registered defaults of the group's parameters.
    void setGroupDefaults(StateGroup group) override;

private:
    ParameterEdits& params;
};

}  // namespace OlvarenVesh
