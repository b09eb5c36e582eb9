#pragma once

#include <exception>
#include <utility>

#include "sdk/vst3/base/funknown.h"

namespace OlvarenVesh {

// Every VST 3 method of the processor and the controller runs its body
// through this, so no exception ever crosses into the host: anything thrown
// answers kInternalError.
template <class Body>
Steinberg::tresult guardedCall(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return Steinberg::kInternalError;
    }
}

// The same for methods whose answer is not a result code.
template <class Result, class Body>
Result guardedValue(Result onError, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onError;
    }
}

}  // namespace OlvarenVesh
