/*
 * Builds binary state streams field by field and supplies a controller whose preset lookups give
 * answers chosen by the test. StateBytes appends values in call order, each call returning the
 * object so that calls can be chained, and streamOf() wraps the finished bytes in a memory stream.
 * StateTest puts a StateController in place of the default controller and starts it; tests then
 * steer it through its public members.
 */
#pragma once

// Byte building of state streams and a controller whose preset hooks a
// test steers, over the small test catalogue.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

namespace vesh::test {

// Little-endian fields as the state streams hold them.
struct StateBytes {
    std::vector<char> b;
    StateBytes& i32(std::int32_t v) {
        // Lowest byte first, whatever the machine's own order: 1 becomes 01 00 00 00. The cast to
        // unsigned keeps the shifts well defined for negative values, so -1 becomes four FF bytes.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
        return *this;
    }
    StateBytes& f32(float v) {
        std::uint32_t u;
        // Copies the bit pattern and does not convert the number: 1.0f is stored as 00 00 80 3F.
        std::memcpy(&u, &v, 4);
        return i32(static_cast<std::int32_t>(u));
    }
    // A 32-bit byte count followed by the bytes, with no terminator: "ab" gives 02 00 00 00 61 62.
    StateBytes& text(const std::string& t) {
        i32(static_cast<std::int32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    StateBytes& raw(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
};

inline Steinberg::IPtr<Steinberg::Vst::Host::MemoryStream> streamOf(const std::vector<char>& bytes) {
    return Steinberg::owned(new Steinberg::Vst::Host::MemoryStream(bytes));
}

class StateController : public CatalogueController {
public:
    int programs = 0;
    std::filesystem::path factoryRoot;
    std::vector<int> migratedRevisions;
    std::string variantModelId;
    int variantChannel = -1;
    std::array<int, 4> variantOptions{-1, -1, -1, -1};

    int factoryProgramCount() override { return programs; }
    std::filesystem::path factoryPresetsFolder() override { return factoryRoot; }
    // Off: the controller's own migration runs.
    bool stubMigration = true;
    // The stub logs the revision and marks a copy of the reference, so a test can see both that
    // migration was asked for and that its result was used. A null reference turns into an object
    // with just the mark.
    nlohmann::json migrateReferenceSections(const nlohmann::json& reference, int revision) override {
        if (!stubMigration) return CatalogueController::migrateReferenceSections(reference, revision);
        migratedRevisions.push_back(revision);
        nlohmann::json migrated = reference;
        migrated["migrated_from"] = revision;
        return migrated;
    }
    // The outputs are written only on a match; otherwise the caller's channel and options stay as
    // they were.
    bool findVariantByModelChannel(const std::string& id, int& channel, std::array<int, 4>& options) override {
        if (id != variantModelId) return false;
        channel = variantChannel;
        options = variantOptions;
        return true;
    }
};

class StateTest : public ControllerWithCatalogue {
protected:
    void SetUp() override {
        ControllerWithCatalogue::SetUp();
        controller = state.get();
        start(true);
    }
    Steinberg::IPtr<StateController> state = Steinberg::owned(new StateController());
    // Set while the fixture is constructed, so the variable is in place before SetUp() starts the
    // controller.
    ScopedEnv library{"VESH_LIBRARY_DIR", (dir / "library").string()};
};

}  // namespace vesh::test
