#pragma once

#include "sdk/vst3/base/funknown.h"
#include "sdk/vst3/vst/message.h"

namespace OlvarenVesh {

// Messages to the processor over the controller's connection.
class ProcessorLink {
public:
    // A new message of the host's; null when there is none.
    virtual Steinberg::IPtr<Steinberg::Vst::IMessage> newMessage() = 0;
    virtual void sendToProcessor(Steinberg::Vst::IMessage* message) = 0;

protected:
    ~ProcessorLink() = default;
};

}  // namespace OlvarenVesh
