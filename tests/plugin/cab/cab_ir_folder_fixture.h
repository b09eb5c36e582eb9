#pragma once

// An IR folder written for one test: packs of codes 0 (one position and mic,
// offsets 0 and 1 at distance 1) and 1 (one file), the generated-cabinet
// files, and user WAV files beside it.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/wav_ir_reader.h"
#include "tests/dsp/cab/cab_ir_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace vesh::test {

class CabIrFolder {
public:
    static constexpr const char* kTemplate = "{position} {mic} {offset}in {distance}in {preamp}";

    CabIrFolder() {
        std::string error;
        EXPECT_TRUE(irpack::writeMicList(ir(), {{"DYN", "Dynamic", "dynamic", "measured", {}}}, error)) << error;
        EXPECT_TRUE(irpack::writePack(ir(), pack("p0", 0, {0, 1}, 11), 48000, error, &pack0_)) << error;
        EXPECT_TRUE(irpack::writePack(ir(), pack("p1", 1, {0}, 22), 48000, error, &pack1_)) << error;
        EXPECT_TRUE(irpack::writeSynthFiles(ir(), 48000, error)) << error;
    }

    std::filesystem::path ir() const { return dir_ / "ir"; }
    std::string irText() const { return ir().string(); }
    // Pack 0's file at offset 0 or 1, pack 1's only file.
    std::string pack0File(int offset) const { return (ir() / "mic_position/p0" / pack0_.at(offset)).string(); }
    std::string pack1File() const { return (ir() / "mic_position/p1" / pack1_.at(0)).string(); }
    std::string synthFile(const std::string& name) const { return (ir() / "synth" / name).string(); }

    // A float WAV beside the IR folder; one vector per channel.
    std::string writeWav(const std::string& name, const std::vector<std::vector<double>>& channels) const {
        const auto bytes = floatWav(channels);
        return dir_.write(name, std::string(bytes.begin(), bytes.end())).string();
    }

private:
    static irpack::PackSpec pack(const std::string& folder, int code, std::vector<double> offsets, uint64_t seed) {
        irpack::PackSpec p;
        p.folder = folder;
        p.code = code;
        p.name = "Pack " + folder;
        p.fileName = kTemplate;
        p.positions = {"Cap"};
        p.mics = {"DYN"};
        p.preamps = {"Clean"};
        p.rows = {{1, std::move(offsets)}};
        p.seed = seed;
        return p;
    }

    TempDir dir_;
    std::vector<std::string> pack0_;
    std::vector<std::string> pack1_;
};

// A pack or generated-cabinet file as the stage reads it at 48 kHz.
inline std::vector<double> irOfFile(const std::string& path) {
    auto read = dsp::readWavFile(path, 48000);
    EXPECT_TRUE(read.ok) << read.error;
    return read.samples;
}

inline void expectNearIr(const std::vector<double>& actual, const std::vector<double>& expected, double tol = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(actual[i], expected[i], tol) << "sample " << i;
}

}  // namespace vesh::test
