/*
 * Pins what may be stored about where an imported file came from: how an address is cleaned, which
 * query keys count as sensitive, and the JSON record built from them. The record test hands in
 * addresses that carry a login and tokens, so it also shows that the record builder cleans them
 * itself. File entries are made first, collected in an array and passed in with the source and the
 * service settings. The last test pins the settings that the build supplies.
 */
#include "plugin/library/source_record.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/core/json_file.h"
#include "plugin/library/source_urls.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

TEST(SourceUrls, CleaningDropsCredentials) {
    struct Case {
        std::string address;
        std::string stored;
    };
    // In the first row the login, the fragment and two secret keys go and a=1 stays. When no key
    // is left, the question mark goes too. Empty pieces between ampersands vanish, yet a key
    // without a value stays. The login ends at the last '@' before the path, so a@b@host becomes
    // host. Keys are matched after decoding: Api%5Fkey is dropped as api_key.
    const Case cases[] = {
        {"https://u:p@host/p?a=1&token=x&X-Amz-Signature=y#f", "https://host/p?a=1"},
        {"DATA:text/plain;base64," + std::string(10000, 'A'), "data:"},
        {"data:", "data:"},
        {"https://host/p?code=1&state=2", "https://host/p"},
        {"https://host/p?&&a&b=2&", "https://host/p?a&b=2"},
        {"https://a@b@host?x=1", "https://host?x=1"},
        {"https://host/p/user@x?q=1", "https://host/p/user@x?q=1"},  // an '@' in the path stays
        {"https://host/p?My%5FToken=1&Api%5Fkey=2&keep=3", "https://host/p?keep=3"},
        {"https://host/p?x-goog-date=1&X-Amz-Date=2&expires=3&page=4", "https://host/p?page=4"},
        {"https://host/p?client+secret=1&access_token=2&passwordHint=3&ok=4", "https://host/p?ok=4"},
        {"/relative?key=1&k=2", "/relative?k=2"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanSourceUrl(c.address), c.stored) << c.address.substr(0, 80);

    // The prefix has 13 characters, so the path ends at 5013 and the token lies past the limit of
    // 4096.
    const std::string longAddress = "https://host/" + std::string(5000, 'a') + "?token=1";
    EXPECT_EQ(cleanSourceUrl(longAddress), longAddress.substr(0, 4096));  // the query lay beyond the cut
}

TEST(SourceUrls, SensitiveKeys) {
    for (const char* key : {"code", "STATE", "key", "apikey", "api_key", "auth", "sig", "signature", "policy",
                            "session", "sessionid", "jwt", "password", "pass", "pwd", "credential", "credentials",
                            "otp", "nonce", "expires", "key-pair-id", "authorization", "x-amz-anything",
                            "X-Goog-Credential", "idtoken", "my+secret", "xsignaturex", "old_password"})
        EXPECT_TRUE(isSensitiveQueryKey(key)) << key;
    // These hold or resemble a sensitive word but pass: "keys", "authors" and "codec" show that
    // key, auth and code must match the whole key, while "old_password" above matches by a part.
    // "x-amz" passes because the prefix includes the hyphen after it.
    for (const char* key : {"a", "page", "keys", "authors", "codec", "x-amz", "tok", ""})
        EXPECT_FALSE(isSensitiveQueryKey(key)) << key;
}

TEST(SourceRecord, RecordFormAndNotices) {
    // The first value must come back as the site and the second inside the notice, which shows
    // that the record takes both from the settings it is given.
    const ServiceSettings services{"https://tones.test", "tones.test", "https://www.tones.test/", "", ""};
    const DownloadSource source{"drop", "https://u:p@tones.test/a?token=1", "https://cdn.test/f.zip?sig=2",
                                "pack.zip"};
    json files = json::array();
    files.push_back(sourceFileRecord("capture", "Tone3000/pack/a.nam", "a.nam", "pack/a.nam", 12,
                                     "b2:" + std::string(64, '0'), false));
    files.push_back(licenceFileRecord("captures", "Tone3000/pack/LICENSE", "LICENSE", "pack/LICENSE", 5, true));
    const json record = sourceRecordJson(source, files, services);

    EXPECT_EQ(record["schema"], "vesh.tone3000-source/1");
    EXPECT_EQ(record["source"], "TONE3000");
    EXPECT_EQ(record["site"], "https://tones.test");
    EXPECT_EQ(record["how"], "drop");
    EXPECT_EQ(record["pageUrl"], "https://tones.test/a");
    EXPECT_EQ(record["downloadUrl"], "https://cdn.test/f.zip");
    EXPECT_EQ(record["downloadName"], "pack.zip");
    // No date is passed in, so only the length of the text can be pinned.
    EXPECT_EQ(record["date"].get<std::string>().size(), 20u);
    EXPECT_EQ(record["files"][0], json::parse(R"({"kind": "capture", "rel": "Tone3000/pack/a.nam", "name": "a.nam",
        "from": "pack/a.nam", "size": 12, "hash": "b2:0000000000000000000000000000000000000000000000000000000000000000",
        "existing": false})"));
    // nlohmann compares integers by value, so the equality above would also accept a signed 12.
    EXPECT_TRUE(record["files"][0]["size"].is_number_unsigned());
    EXPECT_EQ(record["files"][1], json::parse(R"({"kind": "licence", "library": "captures",
        "rel": "Tone3000/pack/LICENSE", "name": "LICENSE", "from": "pack/LICENSE", "size": 5, "existing": true})"));
    EXPECT_EQ(record["notice"],
              "Imported from a file on this computer (a TONE3000 download made outside OlvarenVesh). The creator's "
              "licence applies: see the tone's page on tones.test and any licence / readme file listed here. Keep "
              "this note with the files.");
    // The notice depends on how the file arrived: "browser" gives this text, "drop" the one above.
    // Empty addresses and an empty file list are accepted.
    EXPECT_EQ(sourceRecordJson({"browser", "", "", "x.nam"}, json::array(), services)["notice"],
              "Downloaded from TONE3000 by this computer's user, signed in with their own TONE3000 account. The "
              "creator's licence applies: see the source page and any licence / readme file listed here. Keep this "
              "note with the files.");

    const std::string text = jsonFileText(record);
    EXPECT_LT(text.find("\"date\""), text.find("\"downloadName\""));  // keys in byte order
    EXPECT_EQ(text.back(), '\n');
}

TEST(ServiceSettings, DefaultBuildPointsAtThePublicSiteAndNoUpdateHost) {
    const ServiceSettings settings = buildServiceSettings();
    EXPECT_EQ(settings.tone3000Site, "https://www.tone3000.com");
    EXPECT_EQ(settings.tone3000Domain, "tone3000.com");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(settings.tone3000Home.rfind("https://www.tone3000.com", 0), 0u);
    EXPECT_EQ(settings.updateHost, "");
    EXPECT_EQ(settings.makerSite, "");
}

}  // namespace
