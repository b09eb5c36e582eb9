// Update checkers of the test's own through the page functions, over a
// settings file of the test's own, a settable clock, a scripted reply and
// check threads the test runs when it wants the check to end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_ref.h"
#include "plugin/update/update_checker.h"
#include "plugin/update/update_functions.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_module_threads.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace OlvarenVesh::Update;

// Every time in these tests is an offset in seconds from this stamp: kNow + 86400 is one day
// later, kNow - 3599 is one second short of an hour ago.
constexpr std::int64_t kNow = 1767225600;
const std::string kMakerSite = "https://maker.test.example/";

// A test drives one checker through call(). A status call may put the body of a due check into
// pending, where it counts as running until finishChecks() runs it on the test's own thread; the
// next call then sees the result. Tests that loop over cases call reset() to get a checker that
// has loaded nothing, but the settings file, the request count and the opened addresses carry over
// from case to case.
class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the bodies kept instead of run, a test can look at the status while a check is
        // still under way.
        threads.keepBodies = true;
        reset();
    }

    // A fresh process: nothing loaded, no check started.
    void reset() {
        CheckerServices services;
        // The clock and the reply are read through this at the time of the call, so a test may
        // change either after reset() and the checker already built will see the new value.
        services.clock = [this] { return clock.load(); };
        services.request = [this] {
            ++requests;
            return reply;
        };
        services.threads = &threads;
        services.openAddress = [this](const std::string& address) {
            opened.push_back(address);
            return true;
        };
        services.makerSite = kMakerSite;
        // Read once here, so a test that wants another default has to change the member before it
        // calls reset().
        services.checksOnByDefault = checksOnByDefault;
        use(std::move(services));
    }
    // Checks kept from the checker before are dropped with it.
    void use(CheckerServices services) {
        // The kept bodies go first, so that none is left for finishChecks() to run after its
        // checker has been destroyed.
        pending.clear();
        checker = std::make_unique<UpdateChecker>(std::move(services));
    }

    // Goes through the same functions the page calls, with their JSON arguments. The status call
    // ignores args, and a name other than the first two runs as an action, so a misspelled name
    // would not be noticed here.
    json call(const char* name, const json& args = json::array()) {
        const std::string fn = name;
        if (fn == "getUpdateStatus") return OlvarenVesh::updateGetStatus(*checker);
        if (fn == "setUpdateCheckEnabled") return OlvarenVesh::updateSetCheckEnabled(*checker, args);
        return OlvarenVesh::updateRunAction(*checker, args);
    }

    // Replaces the whole file. Tests call it after reset() or use() and before the first call on
    // the new checker, so that the checker finds this content when it loads.
    void writeSettings(const json& document) { dir.write("settings.json", document.dump(2) + "\n"); }
    // Comparing the raw bytes also catches a save that keeps the values but changes the layout,
    // which comparing settings() would miss.
    std::string settingsBytes() const { return vesh::test::readFile(dir / "settings.json"); }
    json settings() const { return json::parse(settingsBytes()); }

    // Ends the checks started so far, as their threads would.
    void finishChecks() {
        std::vector<std::function<void()>> bodies;
        // The swap empties pending before the first body runs. A body that started another check
        // would then add it to pending, not to the vector being walked, and a test can still see
        // it there.
        bodies.swap(pending);
        for (auto& body : bodies) body();
    }

    // Builds the stored form of a result. Without a version only kind and checked_at are present;
    // with one, url and notes are there too, even when empty, so cacheOf("release", kNow, "2.0")
    // has five keys.
    static json cacheOf(const char* kind, std::int64_t at, const char* version = nullptr, const char* url = "",
                        const char* notes = "") {
        json cache = {{"kind", kind}, {"checked_at", at}};
        if (version) cache.update({{"version", version}, {"url", url}, {"notes", notes}});
        return cache;
    }

    // Declared before settingsFile, whose initializer needs the path.
    vesh::test::TempDir dir;
    // Set before SetUp() builds the first checker and kept for the whole test, so the settings of
    // the user who runs the tests are not touched.
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    std::atomic<std::int64_t> clock{kNow};
    HttpReply reply{true, 200, R"({"version": "1.2.0", "url": "https://dl.test.example/v", "notes": "New"})"};
    int requests = 0;
    bool checksOnByDefault = true;
    vesh::test::ScriptedModuleThreads threads;
    // Another name for the list inside threads, so it has to be declared after threads.
    std::vector<std::function<void()>>& pending = threads.kept;
    std::vector<std::string> opened;
    // Declared last and so destroyed first, while the threads, clock and reply that its services
    // point to still exist.
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F(UpdateCheckerTest, FirstRunStartsOneCheckAndStoresItsResult) {
    writeSettings({{"ui", {{"mode", "auto"}}}});
    json status = call("getUpdateStatus");
    // Comparing the whole object also fails on a key that was added or lost, which checks of
    // single fields would let through.
    EXPECT_EQ(status, json::parse(R"({"available":true,"enabled":true,"checked":false,"updateAvailable":false,
        "show":false,"version":"","notes":"","hasUrl":false})"));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(call("getUpdateStatus")["checked"]);
    EXPECT_EQ(pending.size(), 1u) << "a second check started while the first runs";

    // The clock moves between the start of the check and its end. The stored stamp is kNow + 5, so
    // the time is taken when the check runs and not when it was asked for.
    clock = kNow + 5;
    finishChecks();
    EXPECT_EQ(requests, 1);
    status = call("getUpdateStatus");
    EXPECT_EQ(status, json::parse(R"({"available":true,"enabled":true,"checked":true,"updateAvailable":true,
        "show":true,"version":"1.2.0","notes":"New","hasUrl":true})"));
    const json stored = settings();
    EXPECT_EQ(stored["ui"], json({{"mode", "auto"}}));
    EXPECT_EQ(stored["update"], json({{"cache", cacheOf("release", kNow + 5, "1.2.0", "https://dl.test.example/v", "New")}}))
        << "a check writes only its cache";

    // Even once the result has gone stale, this process does not check again.
    clock = kNow + 10 * 86400;
    call("getUpdateStatus");
    // Turning checks on is the other call that can start a due check, so it is held to the same
    // limit of one per process.
    call("setUpdateCheckEnabled", json::array({true}));
    EXPECT_TRUE(pending.empty());
}

TEST_F(UpdateCheckerTest, StoredResultsOfEachKindAreWrittenAsTheyWillBeRead) {
    struct Case {
        HttpReply reply;
        json cache;
    };
    // A 404 is a valid answer meaning no release, while a failed request or an unreadable body is
    // an error. In the last case the plain http address is dropped, yet the release is kept with
    // an empty url.
    const Case cases[] = {
        {{true, 404, ""}, cacheOf("none", kNow)},
        {{false, 0, ""}, cacheOf("error", kNow)},
        {{true, 200, "not json"}, cacheOf("error", kNow)},
        {{true, 200, R"({"version": "2.0", "url": "http://plain.example/"})"}, cacheOf("release", kNow, "2.0")},
    };
    for (const Case& c : cases) {
        reset();
        writeSettings(json::object());
        // Set after reset(), which is early enough, because the request reads the reply only when
        // the check runs.
        reply = c.reply;
        call("getUpdateStatus");
        finishChecks();
        EXPECT_EQ(settings()["update"]["cache"], c.cache) << c.reply.body;
        // Read back by the next process: the same result, fresh.
        reset();
        EXPECT_TRUE(call("getUpdateStatus")["checked"]);
        EXPECT_TRUE(pending.empty()) << c.cache.dump();
    }
}

TEST_F(UpdateCheckerTest, DisabledChecksReportNothingAndNeverStart) {
    // With checks on, this cache would be five days stale and so due for a check, and 9.0 would be
    // newer than the running version. The disabled flag has to hold back both.
    writeSettings({{"update", {{"enabled", false}, {"cache", cacheOf("release", kNow - 5 * 86400, "9.0")}}}});
    // While checks are off, checked is true although no check has run, so false is left to mean
    // that a result is still awaited.
    EXPECT_EQ(call("getUpdateStatus"), json::parse(R"({"available":true,"enabled":false,"checked":true,
        "updateAvailable":false,"show":false,"version":"","notes":"","hasUrl":false})"));
    EXPECT_TRUE(pending.empty());
}

TEST_F(UpdateCheckerTest, ACheckIsDueOnlyWhenTheCacheIsMissingOrStale) {
    struct Case {
        const char* what;
        json cache;
        bool starts;
    };
    // A result of kind none lasts while its age is below 86400 seconds: 86399 is fresh and 86400
    // is due. An error lasts a shorter time, still fresh at 3599 seconds and due at 7200. The
    // stamp must be a positive integer that is not in the future, and a release needs a valid
    // version; a cache that breaks one of these rules counts as missing.
    const Case cases[] = {
        {"none, 10 hours old", cacheOf("none", kNow - 10 * 3600), false},
        {"none, just under a day", cacheOf("none", kNow - 86399), false},
        {"none, a day old", cacheOf("none", kNow - 86400), true},
        {"error, 59 minutes old", cacheOf("error", kNow - 3599), false},
        {"error, 2 hours old", cacheOf("error", kNow - 2 * 3600), true},
        {"release in the future", cacheOf("release", kNow + 60, "1.1"), true},
        {"stamp 0", cacheOf("none", 0), true},
        {"negative stamp", cacheOf("none", -5), true},
        {"invalid release version", cacheOf("release", kNow - 60, "1.x"), true},
        {"release without version", json{{"kind", "release"}, {"checked_at", kNow - 60}}, true},
        {"unknown kind", cacheOf("later", kNow - 60), true},
        {"stamp as float", json{{"kind", "none"}, {"checked_at", double(kNow - 60)}}, true},
        {"stamp as text", json{{"kind", "none"}, {"checked_at", std::to_string(kNow - 60)}}, true},
        {"cache not an object", json::array({"none", kNow}), true},
    };
    for (const Case& c : cases) {
        reset();
        writeSettings({{"update", {{"cache", c.cache}}}});
        const json status = call("getUpdateStatus");
        EXPECT_EQ(pending.size(), c.starts ? 1u : 0u) << c.what;
        EXPECT_EQ(status["checked"], !c.starts) << c.what;
        // A rejected cache must not show through while its check runs. The release stamped in the
        // future is the telling case, since 1.1 would otherwise be offered as an update.
        EXPECT_FALSE(status["updateAvailable"]) << c.what;
        pending.clear();
    }
}

TEST_F(UpdateCheckerTest, AFreshCacheGoingStaleStartsTheCheckOnce) {
    writeSettings({{"update", {{"cache", cacheOf("none", kNow - 10 * 3600)}}}});
    EXPECT_TRUE(call("getUpdateStatus")["checked"]);
    // The cache was stamped ten hours before kNow, so its age is now 24 hours exactly, the first
    // age at which a check is due.
    clock = kNow + 14 * 3600;
    // The status goes back from checked to unchecked until the new check ends.
    EXPECT_FALSE(call("getUpdateStatus")["checked"]);
    EXPECT_EQ(pending.size(), 1u);
    call("getUpdateStatus");
    EXPECT_EQ(pending.size(), 1u);
}

TEST_F(UpdateCheckerTest, WhatTheReleaseShowsDependsOnVersionSkipAndReminder) {
    struct Case {
        const char* what;
        const char* version;
        json prefs;
        bool available;
        bool show;
    };
    // Being available depends on the version alone; skip and reminder only decide show. A skip
    // hides just the version it names, so 1.2 shows although 1.1 was skipped. A reminder hides the
    // release while it lies 1 to 86400 seconds ahead: at kNow it has passed, and at kNow + 86401
    // it is ignored, so a wrong stamp cannot hide updates for long.
    const Case cases[] = {
        {"own version", "1.0.0.0", json::object(), false, false},
        {"older", "0.9", json::object(), false, false},
        {"newer", "1.0.0.1", json::object(), true, true},
        {"skipped", "1.1", {{"skip_version", "1.1"}}, true, false},
        {"newer than the skipped one", "1.2", {{"skip_version", "1.1"}}, true, true},
        {"invalid skip version is ignored", "1.1", {{"skip_version", "1.1x"}}, true, true},
        {"reminder ahead", "1.1", {{"remind_until", kNow + 3600}}, true, false},
        {"reminder exactly a day ahead", "1.1", {{"remind_until", kNow + 86400}}, true, false},
        {"reminder too far ahead", "1.1", {{"remind_until", kNow + 86401}}, true, true},
        {"reminder passed", "1.1", {{"remind_until", kNow}}, true, true},
        {"float reminder is ignored", "1.1", {{"remind_until", double(kNow + 3600)}}, true, true},
        {"bad enabled keeps the rest", "1.1", {{"enabled", "no"}, {"skip_version", "1.1"}}, true, false},
    };
    for (const Case& c : cases) {
        reset();
        json section = c.prefs;
        // The stamp is a minute old, so the cache is fresh and the status comes from it rather
        // than from a check.
        section["cache"] = cacheOf("release", kNow - 60, c.version, "", "Notes");
        writeSettings({{"update", section}});
        const json status = call("getUpdateStatus");
        EXPECT_TRUE(status["checked"]) << c.what;
        // This also covers the case with "no" as enabled: a value that is not a boolean falls back
        // to the default, and the skip stored beside it is still honoured.
        EXPECT_TRUE(status["enabled"]) << c.what;
        EXPECT_EQ(status["updateAvailable"], c.available) << c.what;
        EXPECT_EQ(status["show"], c.show) << c.what;
        // Version and notes are filled only for an available update, so a release that is old or
        // the same as the running one leaves both empty.
        EXPECT_EQ(status["version"], c.available ? c.version : "") << c.what;
        EXPECT_EQ(status["notes"], c.available ? "Notes" : "") << c.what;
        EXPECT_FALSE(status["hasUrl"]) << c.what;
    }
}

TEST_F(UpdateCheckerTest, ActionsChangeOnlyTheirPreferenceAndKeepOtherBytes) {
    const json release = cacheOf("release", kNow - 60, "1.2", "https://dl.test.example/v", "n");
    writeSettings({{"ui", {{"scale", 1.25}}}, {"update", {{"cache", release}, {"extra", 7}}}});

    json status = call("updateAction", json::array({"later"}));
    EXPECT_FALSE(status["show"]);
    EXPECT_TRUE(status["updateAvailable"]);
    json stored = settings();
    EXPECT_EQ(stored["ui"], json({{"scale", 1.25}}));
    // The first action writes all three preferences, the untouched ones with their defaults, and
    // sets the reminder to the clock plus one day. The cache and the unknown key extra stay as
    // they were.
    EXPECT_EQ(stored["update"], json({{"cache", release}, {"extra", 7}, {"enabled", true}, {"skip_version", ""},
                                      {"remind_until", kNow + 86400}}));
    clock = kNow + 86399;
    EXPECT_FALSE(call("getUpdateStatus")["show"]);
    // The cache goes stale at the same moment: the check ends with 1.2.0.
    clock = kNow + 86400;
    call("getUpdateStatus");
    finishChecks();
    // The reminder stands at kNow + 86400, which is the clock's time now, and a reminder equal to
    // the clock has passed.
    EXPECT_TRUE(call("getUpdateStatus")["show"]);

    status = call("updateAction", json::array({"skip"}));
    EXPECT_FALSE(status["show"]);
    // The skip takes its version from the result of the check that just ended, 1.2.0, and not from
    // the 1.2 that the file held at the start.
    EXPECT_EQ(settings()["update"]["skip_version"], "1.2.0");

    // Unknown actions and wrong shapes leave file and status alone.
    const std::string before = settingsBytes();
    const json unchanged = call("getUpdateStatus");
    // An action must be the first item of an array, a string, and spelled in exactly the known
    // lower case form. Each of these arguments also goes to the other function, which accepts none
    // of them because it wants a boolean.
    for (const json& args : {json::array({"Later"}), json::array({"SKIP"}), json::array({"open"}), json::array({1}),
                             json::array(), json::object({{"action", "later"}}), json("later"), json()}) {
        EXPECT_EQ(call("updateAction", args), unchanged) << args.dump();
        EXPECT_EQ(call("setUpdateCheckEnabled", args), unchanged) << args.dump();
    }
    // Numbers and the text "true" are not taken for booleans, so checks cannot be switched by a
    // value that merely looks true or false.
    for (const json& args : {json::array({"true"}), json::array({1}), json::array({0}), json::array(), json()})
        EXPECT_EQ(call("setUpdateCheckEnabled", args), unchanged) << args.dump();
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateCheckerTest, SkipWithoutAReleaseSavesNothing) {
    // The null entry stands for a settings file with no update section at all; the other two hold
    // a fresh result that names no version to skip.
    for (const json& cache : {json(), cacheOf("none", kNow - 60), cacheOf("error", kNow - 60)}) {
        reset();
        json document = {{"ui", 1}};
        if (!cache.is_null()) document["update"] = {{"cache", cache}};
        writeSettings(document);
        const std::string before = settingsBytes();
        const json status = call("updateAction", json::array({"skip"}));
        EXPECT_FALSE(status["updateAvailable"]);
        EXPECT_EQ(settingsBytes(), before) << cache.dump();
        pending.clear();
    }
}

TEST_F(UpdateCheckerTest, TurningChecksOffAndOnSavesAndStartsADueCheck) {
    writeSettings({{"update", {{"enabled", false}, {"skip_version", "1.1"}, {"remind_until", 5}}}});
    EXPECT_TRUE(call("getUpdateStatus")["checked"]);
    EXPECT_TRUE(pending.empty());
    // The check starts within this call, because checks are now on and no result is cached. The
    // returned status therefore already says unchecked.
    json status = call("setUpdateCheckEnabled", json::array({true}));
    EXPECT_TRUE(status["enabled"]);
    EXPECT_FALSE(status["checked"]);
    EXPECT_EQ(pending.size(), 1u);
    // Read while the check is still pending, so the file shows the saved preference alone: enabled
    // has changed, the other two are kept and there is no cache yet.
    EXPECT_EQ(settings()["update"], json({{"enabled", true}, {"skip_version", "1.1"}, {"remind_until", 5}}));
    finishChecks();
    status = call("setUpdateCheckEnabled", json::array({false}));
    EXPECT_FALSE(status["enabled"]);
    EXPECT_FALSE(status["updateAvailable"]);
    EXPECT_FALSE(settings()["update"]["enabled"]);
    // Turning checks off hides the result but leaves it stored.
    EXPECT_TRUE(settings()["update"].contains("cache"));
    call("setUpdateCheckEnabled", json::array({true}));
    EXPECT_TRUE(pending.empty()) << "a second check in one process";
}

TEST_F(UpdateCheckerTest, DownloadOpensTheSafeReleaseAddressElseTheMakersSite) {
    struct Case {
        json cache;
        std::string opens;
    };
    // The release address is opened only if it is https and has no unsafe characters, so the
    // script address and the one with a space give way to the maker's site. So do an empty address
    // and a result without a release.
    const Case cases[] = {
        {cacheOf("release", kNow - 60, "1.2", "https://dl.test.example/v?x=1"), "https://dl.test.example/v?x=1"},
        {cacheOf("release", kNow - 60, "1.2", ""), kMakerSite},
        {cacheOf("release", kNow - 60, "1.2", "javascript:alert(1)"), kMakerSite},
        {cacheOf("release", kNow - 60, "1.2", "https://dl.test.example/a b"), kMakerSite},
        {cacheOf("none", kNow - 60), kMakerSite},
    };
    for (const Case& c : cases) {
        reset();
        writeSettings({{"update", {{"cache", c.cache}}}});
        const json before = call("getUpdateStatus");
        // The list belongs to the fixture and outlives reset(), so it is emptied to leave just
        // what this download opens.
        opened.clear();
        // A download changes no preference, so the status it returns equals the one from before.
        EXPECT_EQ(call("updateAction", json::array({"download"})), before);
        EXPECT_EQ(opened, std::vector<std::string>{c.opens}) << c.cache.dump();
    }
}

TEST_F(UpdateCheckerTest, DownloadReachesXdgOpen) {
    // A stand-in xdg-open first in PATH that records its one argument.
    const auto script = dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (dir / "opened.part").string() +
                                                      "'\nmv '" + (dir / "opened.part").string() + "' '" +
                                                      (dir / "opened").string() + "'\n");
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // The rest of PATH stays behind the test's folder because the script itself still needs to
    // find mv.
    vesh::test::ScopedEnv pathEnv("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    // The product's own way of opening an address is what is tested here. Only the clock and the
    // site are replaced, and with the clock at kNow the cache is fresh, so no check goes out to
    // the network.
    CheckerServices services = productCheckerServices();
    services.clock = [] { return kNow; };
    services.makerSite = kMakerSite;
    use(std::move(services));
    // The quote makes this address unsafe, so the maker's site must reach the script instead. It
    // shows that the address is checked before the product's opener gets it.
    writeSettings({{"update", {{"cache", cacheOf("release", kNow - 60, "1.2", "https://x\"y")}}}});
    call("updateAction", json::array({"download"}));
    // The script runs as a process of its own, so the test waits for it, at most 500 times 10 ms,
    // or five seconds. The script writes another name and then renames it, so the file is complete
    // once it exists.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "opened"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(vesh::test::readFile(dir / "opened"), kMakerSite);
}

TEST_F(UpdateCheckerTest, AThreadThatCannotStartLeavesAnErrorInMemoryOnly) {
    struct Case {
        bool failTake;
        bool failThread;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        reset();
        threads.failTake = c.failTake;
        threads.failStart = c.failThread;
        // Two days old, so the first status call tries to start a check and meets the failure.
        writeSettings({{"update", {{"cache", cacheOf("none", kNow - 2 * 86400)}}}});
        const std::string before = settingsBytes();
        const std::int64_t held = vesh::platform::ModuleRef::held();
        const json status = call("getUpdateStatus");
        // The failed start counts at once as a finished check with an error, so the status does
        // not stay unchecked for a check that will never end.
        EXPECT_TRUE(status["checked"]);
        EXPECT_FALSE(status["updateAvailable"]);
        EXPECT_TRUE(pending.empty());
        // A reference taken before the start failed has to be given back, or the count would stay
        // above its old value.
        EXPECT_EQ(vesh::platform::ModuleRef::held(), held);
        EXPECT_EQ(settingsBytes(), before);
        // An error stamped now is fresh: not even a later call tries again.
        call("setUpdateCheckEnabled", json::array({true}));
        EXPECT_EQ(requests, 0);
        threads.failTake = false;
        threads.failStart = false;
    }
}

TEST_F(UpdateCheckerTest, TheRealThreadStoresItsResultAndGivesTheModuleBack) {
    CheckerServices services = productCheckerServices();
    // Returns a constant and touches nothing in the fixture, since the real thread calls it too.
    services.clock = [] { return kNow; };
    services.request = [] { return HttpReply{true, 404, ""}; };
    services.checksOnByDefault = true;
    use(std::move(services));
    writeSettings(json::object());
    // Taken before the check starts, as the count to which the thread must return.
    const std::int64_t held = vesh::platform::ModuleRef::held();
    EXPECT_FALSE(call("getUpdateStatus")["checked"]);
    bool checked = false;
    for (int i = 0; i < 500 && !checked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        checked = call("getUpdateStatus")["checked"];
    }
    ASSERT_TRUE(checked);
    // The settings write follows the result in memory; wait for it too.
    for (int i = 0; i < 500 && (vesh::platform::ModuleRef::held() != held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(vesh::platform::ModuleRef::held(), held);
    // Safe to read only after the wait above, because the thread holds its module reference until
    // the write is done.
    EXPECT_EQ(settings()["update"], json({{"cache", cacheOf("none", kNow)}}));
}

// A build without an update host starts with checks off for a user who
// never chose, and says so; a stored choice still counts.
TEST_F(UpdateCheckerTest, WithoutAnUpdateHostChecksStartOff) {
    struct Case {
        json update;
        bool enabled;
    };
    // A value of the wrong type counts as no choice, so "yes" gets the default, which is off here.
    // Only a stored boolean overrides it.
    const Case cases[] = {
        {json::object(), false},
        {{{"enabled", "yes"}}, false},
        {{{"enabled", true}}, true},
    };
    // Must come before reset(), which passes the value on to the new checker.
    checksOnByDefault = false;
    for (const Case& c : cases) {
        reset();
        requests = 0;
        writeSettings({{"update", c.update}});
        EXPECT_EQ(call("getUpdateStatus")["enabled"], c.enabled) << c.update;
        finishChecks();
        // In the last case checks are on and nothing is cached, so a check is due and makes one
        // request. In the others finishChecks() finds nothing to run.
        EXPECT_EQ(requests, c.enabled ? 1 : 0) << c.update;
    }
}

TEST(UpdatePrefs, KindNamesAndSectionRepair) {
    EXPECT_EQ(kindName(1), "release");
    EXPECT_EQ(kindName(2), "none");
    EXPECT_EQ(kindName(3), "error");
    EXPECT_EQ(kindName(0), "");
    EXPECT_EQ(kindName(4), "");
    // An update entry that is not an object is replaced by an empty one, so the write that follows
    // succeeds, and its neighbour ui is kept.
    for (const json& old : {json(), json(3), json("x"), json::array()}) {
        json document = {{"ui", 1}, {"update", old}};
        updateSection(document)["enabled"] = false;
        EXPECT_EQ(document, json({{"ui", 1}, {"update", {{"enabled", false}}}})) << old.dump();
    }
    // An empty result adds no cache key, so saving preferences before the first check does not
    // store a result that never was.
    EXPECT_EQ(prefsToJson(Prefs{}, CheckResult{}), json({{"enabled", true}, {"skip_version", ""}, {"remind_until", 0}}));
}

}  // namespace
