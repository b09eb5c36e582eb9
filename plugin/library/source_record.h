#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/core/service_settings.h"
#include "plugin/library/download_source.h"

namespace OlvarenVesh {

// The source record an import writes into each pack folder that received
// files, "<download name>.tone3000.json", schema "vesh.tone3000-source/1".
constexpr std::string_view kSourceRecordSuffix = ".tone3000.json";
constexpr std::string_view kSourceRecordSchema = "vesh.tone3000-source/1";

// The notice for how the files arrived; the domain completes the text for
// files that did not come through the browser.
std::string sourceRecordNotice(std::string_view how, std::string_view domain);

// A file record of a capture ("capture") or an IR ("ir").
nlohmann::json sourceFileRecord(std::string_view kind, std::string_view rel, std::string_view name,
                                std::string_view from, std::uint64_t size, std::string_view hash, bool existing);
// A file record of a licence or readme text copied into one kind folder
// ("captures" or "irs"); it carries no hash.
nlohmann::json licenceFileRecord(std::string_view library, std::string_view rel, std::string_view name,
                                 std::string_view from, std::uint64_t size, bool existing);

// The whole record, dated now. Both addresses pass cleanSourceUrl again, so
// no credential reaches the file whatever the caller did; the download name
// is taken as given (the import's cleaned name). "site" and the notice's
// domain come from the service settings.
nlohmann::json sourceRecordJson(const DownloadSource& source, const nlohmann::json& files,
                                const ServiceSettings& services);

}  // namespace OlvarenVesh
