#pragma once

#include "plugin/controller/interfaces/parameter_edits.h"
#include "plugin/controller/interfaces/processor_link.h"

namespace OlvarenVesh {

struct TunerFeed;

// What the capture chain asks of the controller: its parameters, the
// processor, the host's group edits and dirty flag, and the shared feed
// that carries the slots' status.
class ChainHost : public virtual ParameterEdits, public virtual ProcessorLink {
public:
    // Whether an amp channel is installed; the amp entry of the rate list.
    virtual bool hasAmpChannels() = 0;
    // The processor's feed, asked for when it is not known yet; null while
    // the processor has not answered.
    virtual TunerFeed* linkedTunerFeed() = 0;
    // True when the host opened a group edit, which endGroupEdit closes.
    virtual bool beginGroupEdit() = 0;
    virtual void endGroupEdit() = 0;
    virtual void markDirty() = 0;

protected:
    ~ChainHost() = default;
};

}  // namespace OlvarenVesh
