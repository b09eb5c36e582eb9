#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/update/update_types.h"

namespace OlvarenVesh::Update {

// The check result of one request, stamped with `now` whatever the outcome:
// a 2xx with a valid reply is a release, 404 is "no release", all else failed.
CheckResult makeResult(bool ok, std::uint32_t statusCode, const std::string& body, std::int64_t now);

// True and `out` filled when `body` is a JSON object with a valid "version";
// an unsafe "url" is dropped and "notes" are cleaned. `out` is untouched
// otherwise.
bool parseVersionResponse(const std::string& body, VersionInfo& out);

// 9 to 2048 bytes starting "https://", without controls, blanks, DEL, quotes,
// angle brackets, backslash or backtick (bytes 0x80 and up are fine).
bool isSafeHttpsUrl(const std::string& text);

// Runs of white space and control bytes become one blank, the ends are
// trimmed, and more than 280 bytes are cut to at most 277 plus "..." without
// splitting a UTF-8 sequence.
std::string sanitizeNotes(const std::string& text);

// The string member `key` of an object, else "". Never throws.
std::string stringMember(const nlohmann::json& value, const std::string& key);

}  // namespace OlvarenVesh::Update
