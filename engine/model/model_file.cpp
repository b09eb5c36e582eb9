/*
 * Turns a model file into a checked ModelInfo and then into a network. readModelFile() reads the
 * bytes under a size cap, parses the JSON with a depth limit and hands the document to
 * parseModelInfo(), which runs the ordered checks and turns exceptions into error text.
 * buildParametricWaveNet() is a separate step that takes the filled ModelInfo. Failures come back
 * as false or null with a message, and a null error pointer just drops the text.
 */
#include "engine/model/model_file.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "sdk/nam/json_depth.h"
#include "sdk/nam/version.h"

namespace vesh {

namespace {

using nlohmann::json;

// This limit and the sample rate below are also spelled out as text in the messages of
// parseChecked(), so change both together.
constexpr int kMaxKnobs = 16;
constexpr double kModelSampleRate = 48000.0;

std::string messagePrefix(const std::filesystem::path& path) {
    if (path.empty()) return "model";
    std::string name = path.filename().string();
    // A path ending in a separator has no filename, so the whole path is used instead.
    return name.empty() ? path.string() : name;
}

std::string quote(const std::string& s) { return "\"" + s + "\""; }

std::string formatFixed(double value) {
    // The first call only measures. The buffer gets one extra byte for the terminator, which the
    // resize drops again; 44100 becomes "44100.000000".
    int n = std::snprintf(nullptr, 0, "%f", value);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%f", value);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// A weight that is not a number fails like any other JSON type mismatch.
float weightValue(const json& w) {
    // Throwing the library's own exception type sends this through the "malformed model" branch of
    // parseModelInfo().
    if (!w.is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") + w.type_name(), &w);
    return w.get<float>();
}

// Reads one knob object into *knob; returns the failure text, empty on success.
std::string readKnob(const json& k, const std::vector<KnobInfo>& accepted, KnobInfo* knob) {
    // value() throws when k is not an object or the name is not a string; parseModelInfo() catches
    // that.
    knob->name = k.value("name", std::string());
    if (knob->name.empty()) return "knob without a name";
    // The caller appends a knob only after it was read successfully, so this one is not compared
    // with itself.
    for (const KnobInfo& other : accepted)
        if (other.name == knob->name) return "duplicate knob name " + quote(knob->name);

    auto label = k.find("label");
    if (label != k.end() && label->is_string()) knob->label = label->get<std::string>();

    auto shared = k.find("shared");
    // Only an explicit boolean false clears the flag; a missing or mistyped entry leaves the knob
    // shared.
    knob->shared = !(shared != k.end() && shared->is_boolean() && !shared->get<bool>());

    auto def = k.find("default");
    if (def != k.end() && def->is_number()) {
        knob->defaultValue = def->get<float>();
        // Written as a negated range test so that NaN is rejected too.
        if (!(knob->defaultValue >= 0.0f && knob->defaultValue <= 1.0f))
            return "knob " + quote(knob->name) + " default must be normalized 0..1";
    }

    auto display = k.find("display");
    if (display != k.end() && display->is_object()) {
        auto member = [&](const char* key) {
            auto it = display->find(key);
            return it == display->end() ? nullptr : &*it;
        };
        const json* min = member("min");
        const json* max = member("max");
        const json* unit = member("unit");
        const json* taper = member("taper");
        // Inside a display object, a missing or mistyped member falls back to its default instead
        // of failing the model.
        knob->displayMin = (min && min->is_number()) ? min->get<float>() : 0.0f;
        knob->displayMax = (max && max->is_number()) ? max->get<float>() : 10.0f;
        knob->unit = (unit && unit->is_string()) ? unit->get<std::string>() : std::string();
        knob->taper = (taper && taper->is_string()) ? taper->get<std::string>() : std::string("linear");
    }

    auto range = k.find("train_range");
    if (range != k.end() && !range->is_null()) {
        if (!range->is_array() || range->size() != 2 || !(*range)[0].is_number() || !(*range)[1].is_number())
            return "knob " + quote(knob->name) + " train_range must be [lo, hi]";
        const float lo = (*range)[0].get<float>();
        const float hi = (*range)[1].get<float>();
        knob->trainLo = lo;
        knob->trainHi = hi;
        // Requiring hi > lo also keeps the division below from dividing by zero. The range was
        // already stored in the knob, but on failure the caller discards that knob.
        if (!(lo >= 0.0f && hi > lo && hi <= 1.0f))
            return "knob " + quote(knob->name) + " train_range must satisfy 0 <= lo < hi <= 1";
        // Re-express default and display range on the narrowed travel so that
        // position 0..1 still spans what the model was trained on.
        const float m = knob->displayMin;
        const float s = knob->displayMax - knob->displayMin;
        // Example: range 0.2..0.7, default 0.5, display 0..10. The default becomes 0.3 / 0.5 = 0.6
        // and the display 2..7, so the knob still shows 2 + 0.6 * 5 = 5. A default outside the
        // range is clamped to the nearer end.
        float d = (knob->defaultValue - lo) / (hi - lo);
        knob->defaultValue = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        knob->displayMin = m + s * lo;
        knob->displayMax = m + s * hi;
    }
    return {};
}

// The ordered checks; returns the failure text behind the prefix, empty on
// success. JSON library exceptions propagate to the caller's guard.
std::string parseChecked(const json& doc, ModelInfo* out) {
    // Checks run in a fixed order and the first failure is the one reported. Fields are written as
    // they are read, so after a failure *out may be partly filled.
    if (!doc.is_object()) return "not a JSON object";

    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return "missing NAM 'version'";
    out->version = version->get<std::string>();
    try {
        nam::verifyConfigVersion(out->version);
    } catch (const std::exception& e) {
        return e.what();
    }

    if (doc.value("architecture", std::string()) != "WaveNet") {
        std::string arch = doc.contains("architecture") ? doc.value("architecture", std::string()) : "?";
        return "architecture must be \"WaveNet\" (got " + quote(arch) + ")";
    }

    auto config = doc.find("config");
    if (config == doc.end() || !config->is_object()) return "missing 'config'";
    auto weights = doc.find("weights");
    if (weights == doc.end() || !weights->is_array()) return "missing 'weights'";
    out->config = *config;
    out->weights.clear();
    out->weights.reserve(weights->size());
    for (const json& w : *weights) out->weights.push_back(weightValue(w));

    auto rate = doc.find("sample_rate");
    if (rate == doc.end() || !rate->is_number()) return "missing 'sample_rate' (OlvarenVesh models must declare 48000)";
    out->sampleRate = rate->get<double>();
    // The tolerance absorbs tiny rounding in the stored number, and the negated comparison makes
    // NaN fail.
    if (!(std::fabs(out->sampleRate - kModelSampleRate) <= 1e-6))
        return "sample_rate " + formatFixed(out->sampleRate) + " not supported (models run at 48000 Hz)";

    auto metadata = doc.find("metadata");
    if (metadata == doc.end() || !metadata->is_object()) return "metadata.vesh missing: not a OlvarenVesh model";
    auto vesh = metadata->find("vesh");
    if (vesh == metadata->end() || !vesh->is_object()) return "metadata.vesh missing: not a OlvarenVesh model";
    const json& m = *vesh;

    const std::string schema = m.value("schema", std::string());
    if (schema != "vesh.model/1") return "metadata.vesh.schema must be \"vesh.model/1\" (got " + quote(schema) + ")";

    auto encoder = m.find("knob_encoder");
    // An explicit null counts as no encoder and passes.
    if (encoder != m.end() && !encoder->is_null())
        return "metadata.vesh.knob_encoder (B2 knob encoder) is not supported by this engine";

    out->channelId = m.value("channel_id", std::string());
    if (out->channelId.empty()) return "metadata.vesh.channel_id missing";

    // Names fall back in a chain: the display name defaults to the channel id, and the amp and
    // channel names start from those two. The amp and channel objects below override them where
    // present.
    out->displayName = m.value("display_name", out->channelId);
    out->ampId = out->channelId;
    out->channelDisplayName = out->displayName;
    out->ampDisplayName = out->displayName;
    out->order = 0;

    auto amp = m.find("amp");
    if (amp != m.end() && amp->is_object()) {
        auto id = amp->find("id");
        // The amp's display name is used only together with a non-empty id. With an id but no
        // name, the id itself becomes the name, not the model's display name.
        if (id != amp->end() && id->is_string() && !id->get<std::string>().empty()) {
            out->ampId = id->get<std::string>();
            auto name = amp->find("display_name");
            out->ampDisplayName = (name != amp->end() && name->is_string()) ? name->get<std::string>() : out->ampId;
        }
    }

    auto channel = m.find("channel");
    if (channel != m.end() && channel->is_object()) {
        auto name = channel->find("display_name");
        if (name != channel->end() && name->is_string()) out->channelDisplayName = name->get<std::string>();
        auto order = channel->find("order");
        // A fractional or non-numeric order is ignored and leaves 0.
        if (order != channel->end() && order->is_number_integer()) out->order = order->get<std::int32_t>();
    }

    out->size = m.value("size", std::string());
    if (out->size != "eco" && out->size != "hq") return "metadata.vesh.size must be \"eco\" or \"hq\"";

    auto gain = m.find("input_gain_db");
    // A missing or mistyped gain means 0 dB; a numeric one must be finite and within -60..60 dB.
    out->inputGainDb = (gain != m.end() && gain->is_number()) ? gain->get<float>() : 0.0f;
    if (!std::isfinite(out->inputGainDb) || std::fabs(out->inputGainDb) > 60.0f)
        return "metadata.vesh.input_gain_db out of range";

    auto knobs = m.find("knobs");
    if (knobs == m.end() || !knobs->is_array()) return "metadata.vesh.knobs missing";
    out->knobs.clear();
    for (const json& k : *knobs) {
        KnobInfo knob;
        // Passing the knobs accepted so far is what lets readKnob() detect duplicates.
        std::string failure = readKnob(k, out->knobs, &knob);
        if (!failure.empty()) return failure;
        out->knobs.push_back(std::move(knob));
    }
    // Counted after every knob was read, so a bad knob is reported first.
    if (out->knobs.size() > static_cast<std::size_t>(kMaxKnobs))
        return "too many knobs (" + std::to_string(out->knobs.size()) + " > 16)";

    auto layers = out->config.find("layers");
    if (layers == out->config.end() || !layers->is_array() || layers->empty()) return "config.layers missing";
    auto inChannels = out->config.find("in_channels");
    // in_channels takes precedence; otherwise the first layer's input_size is used, or 1 if that
    // is absent. The network input is one audio row plus one row per knob, so three knobs need
    // four rows.
    const long long rows = inChannels != out->config.end() ? inChannels->get<long long>()
                                                           : (*layers)[0].value("input_size", 1LL);
    const long long knobCount = static_cast<long long>(out->knobs.size());
    if (rows != 1 + knobCount)
        return "model input has " + std::to_string(rows) + " rows but metadata.vesh lists " +
               std::to_string(knobCount) + " knobs (expected 1 + P)";
    return {};
}

}  // namespace

// Returns false in every case, so a failing caller can report and return in one statement.
bool modelFileError(const std::filesystem::path& path, const std::string& message, std::string* error) {
    if (error) *error = messagePrefix(path) + ": " + message;
    return false;
}

// out->path must be set beforehand if messages should name the file; with an empty path they start
// with "model".
bool parseModelInfo(const json& doc, ModelInfo* out, std::string* error) {
    if (!out) return false;
    try {
        std::string failure = parseChecked(doc, out);
        if (!failure.empty()) return modelFileError(out->path, failure, error);
        // The JSON handler has to come first because json::exception derives from std::exception,
        // and the general handler would otherwise take it and lose the "malformed model" text.
        return true;
    } catch (const json::exception& e) {
        return modelFileError(out->path, std::string("malformed model: ") + e.what(), error);
    } catch (const std::exception& e) {
        return modelFileError(out->path, e.what(), error);
    }
}

// The constructor reports bad configs or weights by throwing, which becomes a null result here.
// The caller owns the returned network.
std::unique_ptr<ParametricWaveNet> buildParametricWaveNet(const ModelInfo& info, std::string* error) {
    std::unique_ptr<ParametricWaveNet> net;
    try {
        net = std::make_unique<ParametricWaveNet>(info.config, info.weights, info.sampleRate);
    } catch (const std::exception& e) {
        modelFileError(info.path, e.what(), error);
        return nullptr;
    }
    // Compared again on the built network, because parseModelInfo() only looked at the input row
    // count in the config.
    if (net->knobCount() != static_cast<int>(info.knobs.size())) {
        if (error) *error = "knob count mismatch between config and metadata";
        return nullptr;
    }
    return net;
}

bool readModelFile(const std::filesystem::path& file, ModelInfo* out, std::string* error) {
    if (!out) return false;
    try {
        *out = ModelInfo{};
        // Set right after the reset so that messages from parseModelInfo() carry the file name.
        out->path = file;
        auto cannotOpen = [&] {
            if (error) *error = "cannot open " + file.string();
            return false;
        };
        auto tooLarge = [&] { return modelFileError(file, "file is larger than 256 MiB", error); };

        std::error_code ec;
        // Checked up front because on some platforms a directory can be opened as a stream and
        // fails only on reading.
        if (std::filesystem::is_directory(file, ec)) return cannotOpen();
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        // If the size can't be determined, ec is set and reading goes on without the early check
        // or the reserve.
        if (!ec && size > kMaxModelFileBytes) return tooLarge();

        std::ifstream in(file, std::ios::binary);
        if (!in) return cannotOpen();
        std::string text;
        if (!ec) text.reserve(static_cast<std::size_t>(size));
        // The size above is only a hint: the cap holds while reading too, for
        // files that grow or report no size.
        std::vector<char> chunk(1 << 16);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            // The last, partial read sets the stream's fail state but still delivers bytes, so the
            // count decides what to keep, not the state.
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            // Tested before appending, so the text never grows past the cap.
            if (text.size() + static_cast<std::size_t>(got) > kMaxModelFileBytes) return tooLarge();
            text.append(chunk.data(), static_cast<std::size_t>(got));
        }
        // Reaching the end sets eof and fail in normal use; only bad() signals a real read error.
        if (in.bad()) return cannotOpen();

        json doc;
        std::string why;
        // The depth limit makes deeply nested input end in an error message instead of unbounded
        // recursion.
        if (!nam::parseJsonDepthLimited(text, doc, why)) return modelFileError(file, "JSON parse error: " + why, error);
        return parseModelInfo(doc, out, error);
    } catch (const std::exception& e) {
        return modelFileError(file, e.what(), error);
    }
}

}  // namespace vesh
