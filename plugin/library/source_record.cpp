/*
 * Builds the JSON record that tells where a pack's files came from. File entries come from two
 * small builders and reach sourceRecordJson as an array, which it joins with the source, the
 * cleaned addresses, the time and the notice. Nothing is written to disk here. The sidecar reader
 * looks up these key names and kind values, so both sides must change together.
 */
#include "plugin/library/source_record.h"

#include "plugin/library/source_urls.h"
#include "plugin/library/utc_time.h"

namespace OlvarenVesh {

std::string sourceRecordNotice(std::string_view how, std::string_view domain) {
    if (how == "browser")
        return "Downloaded from TONE3000 by this computer's user, signed in with their own TONE3000 account. "
               "The creator's licence applies: see the source page and any licence / readme file listed here. "
               "Keep this note with the files.";
    return "Imported from a file on this computer (a TONE3000 download made outside OlvarenVesh). "
           "The creator's licence applies: see the tone's page on " +
           std::string(domain) + " and any licence / readme file listed here. Keep this note with the files.";
}

nlohmann::json sourceFileRecord(std::string_view kind, std::string_view rel, std::string_view name,
                                std::string_view from, std::uint64_t size, std::string_view hash, bool existing) {
    // Each inner pair begins with a string, so nlohmann::json builds an object from the list, not
    // an array.
    return {{"kind", kind}, {"rel", rel},   {"name", name},        {"from", from},
            {"size", size}, {"hash", hash}, {"existing", existing}};
}

nlohmann::json licenceFileRecord(std::string_view library, std::string_view rel, std::string_view name,
                                 std::string_view from, std::uint64_t size, bool existing) {
    return {{"kind", "licence"}, {"library", library}, {"rel", rel},          {"name", name},
            {"from", from},      {"size", size},       {"existing", existing}};
}

nlohmann::json sourceRecordJson(const DownloadSource& source, const nlohmann::json& files,
                                const ServiceSettings& services) {
    return {{"schema", kSourceRecordSchema},
            {"source", "TONE3000"},
            {"site", services.tone3000Site},
            {"how", source.how},
            {"pageUrl", cleanSourceUrl(source.pageUrl)},
            {"downloadUrl", cleanSourceUrl(source.downloadUrl)},
            {"downloadName", source.downloadName},
            {"date", isoUtcNow()},
            {"files", files.is_array() ? files : nlohmann::json::array()},
            {"notice", sourceRecordNotice(source.how, services.tone3000Domain)}};
}

}  // namespace OlvarenVesh
