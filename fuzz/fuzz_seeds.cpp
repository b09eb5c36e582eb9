// Writes starting inputs for the fuzz targets: OUT/fuzz_verify_package,
// OUT/fuzz_parse_manifest and OUT/fuzz_midi_map, each holding a few valid
// documents.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/reader_seeds.h"
#include "plugin/amp/package/package_header.h"
#include "plugin/amp/package/package_writer.h"

using namespace OlvarenVesh::veshamp;
namespace fs = std::filesystem;

namespace {

// Turns tables of JSON text into seed files, with one subfolder per target below the output
// folder. Preset and MIDI map texts are stored as they are. Each manifest is stored as text and
// also packed into an archive, which gives the package target two inputs: a bare payload and an
// assembled package. The target folders are created before the first write, because the write
// helper only opens files. The remaining targets are served last by writeReaderSeeds, into the
// same output folder.
const char* kManifests[] = {
    R"({"schema":"vesh.amp/1","package_id":"com.example.fuzz","version":"1.0","display_name":"Fuzz Amp",
        "sample_rate":48000,"channels":[{"id":"clean","display_name":"Clean",
        "variants":[{"models":{"hq":"models/clean.nam"}}]}]})",
    R"({"schema":"vesh.amp/1","package_id":"com.example.fuzz","version":"1.0","display_name":"Fuzz Amp",
        "sample_rate":48000,"latency_samples":0,
        "channels":[{"id":"clean","display_name":"Clean","order":0,"variants":[
          {"switches":{"bright":"off","boost":"a"},"models":{"eco":"models/c0.nam","hq":"models/c1.nam"}},
          {"switches":{"bright":"on","boost":"a"},"models":{"eco":"models/c2.nam","hq":"models/c3.nam"}},
          {"switches":{"bright":"off","boost":"b"},"models":{"hq":"models/c4.nam"}},
          {"switches":{"bright":"on","boost":"b"},"models":{"hq":"models/c4.nam"}}]},
         {"id":"lead","display_name":"Lead","variants":[{"switches":{"bright":"off"},"models":{"hq":"models/l0.nam"}},
          {"switches":{"bright":"on"},"models":{"hq":"models/l1.nam"}}]}],
        "switches":[{"id":"bright","label":"Bright","scope":"amp","options":[{"id":"off","label":"Off"},{"id":"on","label":"On"}],"default":"off"},
          {"id":"boost","label":"Boost","scope":"channel","channels":["clean"],"options":[{"id":"a","label":"A"},{"id":"b","label":"B"}],"default":"a"}],
        "knobs":[{"id":"gain","label":"Gain","default":0.5,"train_range":[0,1],"shared":true,"display":{"min":0,"max":10}},
          {"id":"tone","label":"Tone","default":0.2,"channels":["lead"]}],
        "loudness":{"variant_trim_db":{}},"ui":{"layout":"ui/panel.json"}})",
};

// The first map covers controller, aftertouch and pitch bend sources and the targets param,
// toggle, channel, amp, recall, next and previous. It also holds awkward cases: controller 7
// mapped twice, once with a channel and once without, an entry with both cc and aftertouch, and
// recall slots out of order. The second has empty lists and another version number.
const char* kMidiMaps[] = {
    R"({"format":"olvarenvesh.midimap","version":1,"mappings":[
        {"cc":7,"channel":2,"target":"param","param":12,"min":0.1,"max":0.9,"curve":"exp","shape":0.3,"proxy":1},
        {"cc":7,"target":"param","param":13,"name":"Level"},
        {"aftertouch":true,"target":"toggle","param":40,"action":2},
        {"pitchbend":true,"channel":16,"target":"channel","id":"lead","action":2},
        {"cc":20,"target":"amp","id":"brit","colour":"red","min":0.5},
        {"cc":21,"target":"recall","slot":3},{"cc":22,"target":"next"},{"cc":23,"target":"previous"},
        {"cc":24,"aftertouch":true,"target":"next"}],
      "recall":[{"slot":3,"preset":"Rock/Lead.veshpreset"},{"slot":1,"preset":"factory:Clean/Glass.veshpreset"}]})",
    R"({"format":"olvarenvesh.midimap","version":7,"mappings":[],"recall":[]})",
};

// Names here match the world built in fuzz_preset_document.cpp, so lookups can succeed. Main, Cap,
// Mark 7, offset 1, distance 2 and Clean correspond to its file "S Cap c s MK7 1in 2in Clean.wav",
// and com.example.duo has the voicing option dark. The third preset uses Crunch, which that pack
// lists as an alias of Drive, and a pack name, Gone, that is not there. Renaming something on one
// side loses the match without an error.
const char* const kPresets[] = {
    R"({"schema":"vesh.preset/1","sections":{}})",
    R"({"schema":"vesh.preset/1","revision":4,"name":"Lead","tags":["a"],"sections":{
        "input":{"gain_db":3,"gate":{"on":true,"threshold_db":-60,"release_ms":80}},
        "fx_pre":[{"type":"delay","on":true,"mix":0.3,"params":{"time_ms":400,"sync":true,"note":"1/8"}},
                  {"type":"eq","params":{"low_db":3}},{"type":"empty"},{"type":"hall_reverb","params":{"mode":"hall"}}],
        "amp":{"package_id":"com.example.duo","package_version":"2.1","amp_name":"Duo","channel":"lead",
               "quality":"hq","switches":{"voicing":"dark"},"knobs":{"gain":0.7,"presence":0.2},
               "per_channel":{"clean":{"presence":0.4}}},
        "cab":{"on":true,"mic1":{"pack":"Main","position":"Cap","mic":"Mark 7","preamp":"Clean","offset_in":1,
               "distance_in":2,"level":1,"polarity":false},"mic2":{"on":false,"pack":"Classic: Generated"},
               "room":{"on":true,"type":"generated","size":0.4,"level":0.3,"predelay_ms":8},
               "low_cut_hz":80,"high_cut_hz":8000,"mix":1},
        "output":{"gain_db":-3},
        "chain":{"amp_bypass":false,"quality":"eco","slots":[{"capture":{"path":"a.nam"},"in_db":3,
                 "output":"normalized","eq":{"on":true,"bass":6}}]}}})",
    R"({"schema":"vesh.preset/1","revision":3,"sections":{"cab":{"mic1":{"pack":"Main","position":"Cap",
        "distance_in":0.5,"sideways_in":2,"preamp":"Crunch"},"mic2":{"pack":"Gone","selectors":[0,1,0,1]}},
        "amp":{"amp_id":"tweed","channel":"tweed_normal"}}})",
};

// The folder must already exist, since opening a stream does not create it and a failed open is
// not reported. Truncating lets a second run replace old seeds.
void write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage; 1 is kept for an archive that could not be built.
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds OUT_DIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out / "fuzz_verify_package");
    fs::create_directories(out / "fuzz_parse_manifest");
    fs::create_directories(out / "fuzz_midi_map");
    fs::create_directories(out / "fuzz_preset_document");

    int p = 0;
    for (const char* preset : kPresets) {
        const std::string text = preset;
        // The iterator pair copies the text byte for byte into the vector, without the literal's
        // closing zero.
        write(out / "fuzz_preset_document" / ("seed" + std::to_string(p++)), {text.begin(), text.end()});
    }

    int m = 0;
    for (const char* map : kMidiMaps) {
        const std::string text = map;
        write(out / "fuzz_midi_map" / ("seed" + std::to_string(m++)), {text.begin(), text.end()});
    }

    // Id, version and display name repeat those in both manifests, so one set of fields serves
    // either package. Keep them in step when a manifest changes.
    PackageFields fields;
    fields.packageId = "com.example.fuzz";
    fields.version = "1.0";
    fields.displayName = "Fuzz Amp";
    fields.kind = "community";
    // Advances once per manifest, so seed1, payload1 and package1 all come from the second one.
    int n = 0;
    for (const char* manifest : kManifests) {
        const std::string text = manifest;
        write(out / "fuzz_parse_manifest" / ("seed" + std::to_string(n)), {text.begin(), text.end()});

        std::map<std::string, std::string> files{{"manifest.json", text}, {"ui/panel.json", "{}"}};
        // This is the union of the model paths in both manifests, so each archive holds every file
        // its manifest names, plus some it does not. A new path in a manifest has to be added here
        // too. The contents are plain text such as "model models/c0.nam", not real models.
        for (const char* m : {"models/clean.nam", "models/c0.nam", "models/c1.nam", "models/c2.nam", "models/c3.nam",
                              "models/c4.nam", "models/l0.nam", "models/l1.nam"})
            files[m] = std::string("model ") + m;
        std::vector<uint8_t> zip;
        std::string message;
        // Stopping here leaves the seeds already written on disk, including this manifest's text,
        // but the reader seeds are not produced.
        if (!buildPayloadArchive(files, zip, &message)) {
            std::cerr << message << "\n";
            return 1;
        }
        // Odd first byte: the target wraps the rest as a payload.
        std::vector<uint8_t> wrapped{1};
        wrapped.insert(wrapped.end(), zip.begin(), zip.end());
        write(out / "fuzz_verify_package" / ("payload" + std::to_string(n)), wrapped);

        // The leading 0 is even, so the target skips it and verifies the rest as a whole file.
        std::vector<uint8_t> whole{0};
        // The header is made from the same zip bytes that follow it. Changing the archive between
        // the two calls would leave a header that describes other data.
        const auto package = assemblePackage(kUnsignedFlag, packageHeaderJson(fields, nullptr, zip), zip);
        whole.insert(whole.end(), package.begin(), package.end());
        write(out / "fuzz_verify_package" / ("package" + std::to_string(n)), whole);
        ++n;
    }
    writeReaderSeeds(out);
    return 0;
}
