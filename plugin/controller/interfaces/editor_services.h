#pragma once

#include "plugin/controller/interfaces/amp_selection.h"
#include "plugin/controller/interfaces/capture_levels.h"
#include "plugin/controller/interfaces/chain_commands.h"
#include "plugin/controller/interfaces/page_commands.h"
#include "plugin/controller/interfaces/tuner_control.h"
#include "plugin/controller/interfaces/user_ir_slots.h"

namespace Steinberg::Vst {
class EditController;
}

namespace OlvarenVesh {

class OlvarenVeshController;

// All the editor view and the page functions need of one controller.
class EditorServices : public AmpSelection,
                       public ChainCommands,
                       public UserIrSlots,
                       public CaptureLevels,
                       public TunerControl,
                       public PageCommands {
public:
    // The parameter side the view's kit bindings edit through.
    virtual Steinberg::Vst::EditController* editController() = 0;
    // The controller's identity, only compared: the key of its size entry
    // and of the TONE3000 window it opened.
    virtual const OlvarenVeshController* windowOwner() const = 0;

protected:
    ~EditorServices() = default;
};

}  // namespace OlvarenVesh
