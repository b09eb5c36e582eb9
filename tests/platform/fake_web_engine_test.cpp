#include "tests/support/fake_web_engine.h"

#include <gtest/gtest.h>

namespace {

using namespace vesh::platform;
using vesh::test::FakeDownload;
using vesh::test::FakeWebEngine;
using vesh::test::FakeWebEngineFactory;

// The fake is what the window-rule tests stand on: creation finishes only
// when scripted, and events reach the handlers the creator gave.
TEST(FakeWebEngine, ScriptedCreationAndEvents) {
    FakeWebEngineFactory factory;
    std::unique_ptr<WebEngine> engine;
    std::string error;
    std::string cancelledUrl;
    WebEngineEvents events;
    events.navigationStarting = [&](const std::string& url) {
        cancelledUrl = url;
        return false;
    };
    events.downloadStarting = [](const std::shared_ptr<WebDownload>& d) {
        d->setDestination("/stage/download.wav");
        return true;
    };
    auto done = [&](std::unique_ptr<WebEngine> e, const std::string& message) {
        engine = std::move(e);
        error = message;
    };
    ASSERT_TRUE(factory.create("/profile", nullptr, events, done));
    EXPECT_FALSE(engine);
    FakeWebEngine* fake = factory.finish(0);
    ASSERT_EQ(engine.get(), fake);

    EXPECT_FALSE(factory.requests[0].events.navigationStarting("file:///x"));
    EXPECT_EQ(cancelledUrl, "file:///x");
    auto download = std::make_shared<FakeDownload>();
    EXPECT_TRUE(factory.requests[0].events.downloadStarting(download));
    EXPECT_EQ(download->destination(), "/stage/download.wav");

    ASSERT_TRUE(factory.create("/profile", nullptr, events, done));
    factory.fail(1, "no engine");
    EXPECT_FALSE(engine);
    EXPECT_EQ(error, "no engine");
    factory.refuse = true;
    EXPECT_FALSE(factory.create("/profile", nullptr, events, done));
}

}  // namespace
