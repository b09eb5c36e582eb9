#pragma once

#include "plugin/controller/interfaces/processor_link.h"

namespace OlvarenVesh {

// What the user IR slots ask of the controller: the processor, which loads
// the files, and the dirty flag a changed slot sets.
class LibraryHost : public virtual ProcessorLink {
public:
    virtual void markDirty() = 0;

protected:
    ~LibraryHost() = default;
};

}  // namespace OlvarenVesh
