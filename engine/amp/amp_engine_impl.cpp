/*
 * Slot lookup, the failed mark, and the free functions that create an engine or read its
 * diagnostics through the interface type.
 */
#include "engine/amp/amp_engine_impl.h"

namespace vesh {

AmpEngineImpl::~AmpEngineImpl() = default;

const EngineChannel* AmpEngineImpl::slotAt(int slot) const {
    if (slot < 0 || slot >= slotCount()) return nullptr;
    return slots_[static_cast<size_t>(slot)].get();
}

void AmpEngineImpl::markSlotFailed(int slot) {
    if (slot < 0 || slot >= slotCount()) return;
    // The mark lives in the slot object, so installing another channel at this index drops it.
    slots_[static_cast<size_t>(slot)]->failed = true;
}

std::unique_ptr<AmpEngine> createAmpEngine() {
    auto engine = std::make_unique<AmpEngineImpl>();
    // A later prepare() with the real host rate replaces this setup and prepares loaded channels
    // again.
    engine->prepare(AmpEngineImpl::kCoreRate, 512);
    return engine;
}

std::int64_t engineFaultCount(const AmpEngine& engine) {
    const auto* impl = dynamic_cast<const AmpEngineImpl*>(&engine);
    return impl ? static_cast<std::int64_t>(impl->faultCount()) : -1;
}

std::uint32_t engineLastMxcsr(const AmpEngine& engine) {
    const auto* impl = dynamic_cast<const AmpEngineImpl*>(&engine);
    return impl ? impl->lastMxcsr() : 0;
}

}  // namespace vesh
