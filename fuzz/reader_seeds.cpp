// Starting inputs for the reader targets: one or two valid documents each,
// built here rather than checked in.

#include "fuzz/reader_seeds.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plugin/amp/package/package_writer.h"

namespace fs = std::filesystem;

namespace {

// Builds small inputs in memory and stores each in the folder of the target that reads it. WAV
// files are put together from little-endian fields, archives come from the package writer, and the
// same capture text and WAV builder serve both as single files and as archive members. Some inputs
// start with a choice byte or hold a zero byte between two texts. Contents therefore travel as
// std::string with an explicit length, since a plain C string would end at the first zero.
void put(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Emits the lowest byte first and drops whatever lies above the requested count: 48000 is 0xBB80,
// so four bytes give 80 BB 00 00.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

// A canonical PCM WAV of a short decaying click.
std::string wav(int channels, int bits, std::uint32_t rate) {
    std::string samples;
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < channels; ++c) {
            // The first frame is 0.9, the next 0.25, then 0.5/3 and so on. The second channel is
            // inverted, so a reader that mixes up or merges the channels gives a visibly different
            // result.
            const double v = (i == 0 ? 0.9 : 0.5 / (i + 1)) * (c == 0 ? 1.0 : -1.0);
            // Scales to the largest positive sample and cuts toward zero: at 16 bits, 0.9 * 32767
            // = 29490.3 becomes 29490.
            const auto q = static_cast<std::int32_t>(v * ((1 << (bits - 1)) - 1));
            // The unsigned cast keeps the two's complement bits of negative samples, and le then
            // stores only the low two or three bytes.
            samples += le(static_cast<std::uint32_t>(q), bits / 8);
        }
    // Bytes per frame: two channels of 24 bits give 6, which makes the byte rate 44100 * 6 =
    // 264600.
    const int block = channels * bits / 8;
    // The 36 counts the header after the RIFF size field: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's head. The mono 16-bit seed has 64 * 2 = 128 sample bytes, so the
    // field holds 164.
    return "RIFF" + le(static_cast<std::uint32_t>(36 + samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
           le(static_cast<std::uint32_t>(channels), 2) + le(rate, 4) + le(rate * static_cast<std::uint32_t>(block), 4) +
           le(static_cast<std::uint32_t>(block), 2) + le(static_cast<std::uint32_t>(bits), 2) + "data" +
           le(static_cast<std::uint32_t>(samples.size()), 4) + samples;
}

// A failed build gives an empty string and its message is dropped.
std::string zip(const std::map<std::string, std::string>& files) {
    std::vector<std::uint8_t> bytes;
    std::string message;
    if (!OlvarenVesh::veshamp::buildPayloadArchive(files, bytes, &message)) return {};
    return {bytes.begin(), bytes.end()};
}

// Three weights go with a receptive field of 3 and no bias; change them together.
const char* kLinearNam =
    R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":3,"bias":false},)"
    R"("weights":[0.5,0.25,0.125],"sample_rate":48000,"metadata":{"name":"Seed","loudness":-18.0}})";
const char* kWaveNetNam =
    R"({"version":"0.5.4","architecture":"WaveNet","sample_rate":48000,"config":{"layers":[{"input_size":1,)"
    R"("condition_size":1,"head_size":1,"channels":1,"kernel_size":1,"dilations":[1],"activation":"Tanh",)"
    R"("gated":false,"head_bias":false}],"head_scale":1.0},"weights":[1,0,1,0,1,0,1,0]})";

}  // namespace

void writeReaderSeeds(const fs::path& out) {
    // The count-and-character constructor is needed for the zero byte, because a "\0" literal
    // would convert to an empty string.
    put(out / "fuzz_nam_capture", "linear", std::string(1, '\0') + kLinearNam);
    put(out / "fuzz_nam_capture", "wavenet", std::string(1, '\1') + kWaveNetNam);

    put(out / "fuzz_wav", "mono16", wav(1, 16, 48000));
    // This rate differs from the 48000 that the WAV target asks for, so the seed also leads into
    // rate conversion.
    put(out / "fuzz_wav", "stereo24", wav(2, 24, 44100));

    const std::string pack =
        R"({"code":3,"name":"Seed Pack","fileName":"{position} {mic} {offset}in","unit":"in",)"
        R"("mics":[{"token":"SM57","name":"Dynamic 57","type":"dynamic"}],"preampAliases":{"Clean":"clean"}})";
    // The zero byte divides the pack's JSON from the list of file names.
    put(out / "fuzz_ir_pack", "pack", pack + std::string(1, '\0') + "Cap SM57 0.5in.wav\nEdge SM57 1in.wav");
    put(out / "fuzz_ir_pack", "mics",
        std::string(R"({"mics":[{"token":"U87","name":"Condenser","type":"condenser","formerly":["U-87"]}]})") +
            std::string(1, '\0') + "{speaker} {mic} {distance}in");

    const std::string manifest =
        R"({"schema":"vesh.library/1","created":"2026-01-01T00:00:00Z","items":[{"kind":"capture",)"
        R"("file":"Captures/amp/Lead.nam","name":"Lead.nam","hash":"","favorite":true,"tags":["hot"]}]})";
    // The manifest's file entry must equal the archive path of the capture. Room.wav is in the
    // archive without being listed.
    put(out / "fuzz_library_zip_import", "library",
        zip({{"vesh-library.json", manifest}, {"Captures/amp/Lead.nam", kLinearNam}, {"IRs/cab/Room.wav", wav(1, 16, 48000)}}));

    put(out / "fuzz_library_meta", "meta",
        R"({"schema":"vesh.library-meta/1","items":{"captures:amp/a.nam":{"fav":true,"tags":["warm"]}},)"
        R"("recent":[{"kind":"irs","path":"/x/cab/a.wav","name":"a.wav"}],"other":{"kept":1}})");

    // Four top-level sections give the settings target four keys to compare after its update.
    put(out / "fuzz_settings", "settings",
        R"({"ui":{"scale":1.25,"mode":"fixed"},"tuner":{"reference":440},"captures":{"input_dbu":12.2,)"
        R"("output_dbu":10},"update":{"enabled":true,"skip_version":"1.2.0","remind_until":0,)"
        R"("cache":{"kind":"release","checked_at":1700000000,"version":"1.3.0","url":"https://example.com/v"}}})");

    put(out / "fuzz_panel_layout", "layout",
        R"({"schema":"vesh.panel/1","panel":{"width":800,"height":300,"background":"panel.png"},)"
        R"("controls":[{"type":"knob","param":"gain","x":10,"y":20,"size":64}]})");

    put(out / "fuzz_channel_blob", "empty", std::string(1, '\0'));

    // In a raw literal \n and \t stay as JSON escapes, so they become a real line break and tab
    // only after parsing, which gives the notes cleaner something to do.
    put(out / "fuzz_update_reply", "release",
        R"({"version":"1.2.3","url":"https://example.com/download","notes":"Faster loading.\n\tFixes."})");

    // The first byte differs by kind: 0 for the capture, 1 for the WAV and 2 for the archive.
    put(out / "fuzz_download_import", "nam", std::string(1, '\0') + kLinearNam);
    put(out / "fuzz_download_import", "wav", std::string(1, '\1') + wav(1, 24, 48000));
    put(out / "fuzz_download_import", "zip",
        std::string(1, '\2') + zip({{"Pack/a.nam", kLinearNam}, {"Pack/Cab/ir.wav", wav(1, 16, 48000)},
                                    {"Pack/LICENSE", "free to use"}}));

    // The numbers probe conversion to integers: one has a fraction, one lies just below the
    // smallest 32-bit value, and 1e300 is finite but beyond any 64-bit integer.
    put(out / "fuzz_binding_args", "args", R"([true, 3.7, "captures", -2147483648.5, 1e300])");
}
