// Included first and alone: the interface must not drag JSON or Eigen into
// its callers.
#include "engine/amp/amp_engine.h"

#if defined(NLOHMANN_JSON_VERSION_MAJOR) || defined(EIGEN_WORLD_VERSION)
#error "engine/amp/amp_engine.h pulls in nlohmann-json or Eigen"
#endif

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace vesh {
namespace {

TEST(AmpEngineHeader, SlotsAreShownReadOnly) {
    using Slot = decltype(std::declval<const AmpEngine&>().slotAt(0));
    static_assert(std::is_same_v<Slot, const EngineChannel*>);
    static_assert(std::is_same_v<std::remove_extent_t<decltype(EngineChannel::models)>, const ParametricWaveNet*>);
    static_assert(std::is_same_v<std::remove_extent_t<decltype(EngineChannel::modelInfo)>, const ModelInfo*>);
    auto engine = createAmpEngine();
    EXPECT_EQ(engine->slotAt(0), nullptr);
}

}  // namespace
}  // namespace vesh
