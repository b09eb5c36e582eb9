// The controller's side of the tuner: the feed handshake, switching the
// analyser on and off, and the reference and mute settings.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin/chain/tuner/tuner_feed_registry.h"
#include "plugin/core/settings_store.h"
#include "sdk/vst3/helpers/component_base.h"
#include "sdk/vst3/host/host_message.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A processor stand-in that counts hellos and answers none of them itself:
// the test delivers the key later, as a host that queues messages would.
class QueuingPeer : public ComponentBase {
public:
    // The ID is checked for null first, since building a std::string from a null pointer is
    // undefined. Every message is answered with kResultOk, whether or not it is counted.
    tresult PLUGIN_API notify(IMessage* message) override {
        if (message->getMessageID() && std::string(message->getMessageID()) == "VeshTunerHello") ++hellos;
        return kResultOk;
    }
    int hellos = 0;
};

class TunerHookup : public vesh::test::ControllerWithCatalogue {
protected:
    // Registers the feed but does not tell the controller its key, so each test begins with the
    // handshake still open and chooses when deliverKey() completes it.
    void SetUp() override {
        start(false);
        ASSERT_EQ(controller->connect(peer), kResultOk);
        key = OlvarenVesh::registerTunerFeed(feed);
    }
    // The controller goes first, while the key is still registered, because a failed assertion can
    // end a test with the analyser still running on this feed.
    void TearDown() override {
        controller->terminate();
        OlvarenVesh::unregisterTunerFeed(key);
    }
    // Plays the processor's reply, with the key sent as the integer attribute "id". Leaving the
    // attribute out must still be answered with kResultOk.
    void deliverKey(int64 value, bool withId = true) {
        IPtr<IMessage> message = owned(controller->allocateMessage());
        ASSERT_TRUE(message);
        message->setMessageID("VeshTunerFeed");
        if (withId) message->getAttributes()->setInt("id", value);
        EXPECT_EQ(controller->notify(message), kResultOk);
    }
    // Writes to the settings store behind the controller's back, so its own fields show the new
    // values only once it reads the store again.
    void writeTuner(double reference, bool mute) {
        ASSERT_TRUE(OlvarenVesh::updateSettings([&](nlohmann::json& d) {
            d["tuner"] = {{"mute", mute}, {"reference_hz", reference}};
            return true;
        }));
    }

    IPtr<QueuingPeer> peer = owned(new QueuingPeer());
    std::shared_ptr<OlvarenVesh::TunerFeed> feed = std::make_shared<OlvarenVesh::TunerFeed>();
    OlvarenVesh::TunerFeedKey key = 0;
};

TEST_F(TunerHookup, FeedArrivesAfterTheHello) {
    // The first request finds no key, sends the hello and reports failure; it does not wait for
    // the reply. Switching the tuner on fails in the same way and leaves it inactive.
    EXPECT_FALSE(controller->ensureTunerFeed());
    EXPECT_EQ(peer->hellos, 1);
    EXPECT_FALSE(controller->setTunerActive(true));
    EXPECT_FALSE(controller->tuner().tunerActive);

    deliverKey(0, false);  // without "id": nothing changes
    EXPECT_EQ(controller->tuner().tunerFeedId, 0);
    deliverKey(static_cast<int64>(key));
    EXPECT_EQ(controller->tuner().tunerFeedId, static_cast<int64>(key));
    // The attempt to switch on may have sent a hello of its own, so the count is compared with
    // itself and not with 1.
    const int hellos = peer->hellos;
    EXPECT_TRUE(controller->ensureTunerFeed());
    // The key leads to the very object the fixture registered, not to a copy.
    EXPECT_EQ(controller->tuner().tunerFeed, feed);
    EXPECT_EQ(peer->hellos, hellos);  // a known key asks no more
    EXPECT_TRUE(controller->ensureTunerFeed());
}

TEST_F(TunerHookup, OnAndOff) {
    deliverKey(static_cast<int64>(key));
    writeTuner(432, false);
    ASSERT_TRUE(controller->setTunerActive(true));
    EXPECT_TRUE(controller->tuner().tunerActive);
    EXPECT_TRUE(controller->tuner().tunerAnalyser.isRunning());
    EXPECT_TRUE(feed->listening.load());
    EXPECT_FALSE(feed->mute.load());
    EXPECT_EQ(controller->tuner().tunerReferenceHz, 432.0);

    // A signal gives a reading; a restart would reset it to -200 dB.
    std::vector<float> tone(4800);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The analyser works in its own time, so blocks are pushed until a level appears. The deadline
    // turns a silent analyser into a failed assertion instead of an endless loop.
    for (double phase = 0; controller->tuner().tunerAnalyser.reading().level <= -200.0 &&
                           std::chrono::steady_clock::now() < deadline;) {
        // The phase runs on from block to block, so the tone has no jumps. At 110 Hz and 48000
        // samples per second, a block of 4800 samples is 0.1 s, or 11 full cycles.
        for (float& s : tone) s = static_cast<float>(0.5 * std::sin(phase += 2 * M_PI * 110.0 / 48000.0));
        feed->push(tone.data(), static_cast<int32>(tone.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(controller->tuner().tunerAnalyser.reading().level, -200.0);

    writeTuner(450, true);
    // Cleared by hand to show that switching on an already active tuner raises the flag again. The
    // same call must also pick up the new settings without restarting the analyser, so the level
    // survives.
    feed->listening.store(false);
    ASSERT_TRUE(controller->setTunerActive(true));
    EXPECT_GT(controller->tuner().tunerAnalyser.reading().level, -200.0);
    EXPECT_TRUE(feed->listening.load());
    EXPECT_TRUE(feed->mute.load());
    EXPECT_EQ(controller->tuner().tunerReferenceHz, 450.0);
    EXPECT_TRUE(controller->tuner().tunerMute);

    // Switching off also clears the feed's mute, although the mute setting is still on. Otherwise
    // the feed would stay muted with no tuner running.
    EXPECT_TRUE(controller->setTunerActive(false));
    EXPECT_FALSE(controller->tuner().tunerActive);
    EXPECT_FALSE(controller->tuner().tunerAnalyser.isRunning());
    EXPECT_FALSE(feed->listening.load());
    EXPECT_FALSE(feed->mute.load());
}

TEST_F(TunerHookup, SettingsAreClampedStoredAndPassedOn) {
    struct Case {
        double reference;
        double stored;
    };
    // The reference is held between 415 and 466: 400 goes up to 415, 500 down to 466, and 441.5
    // passes unchanged. NaN needs its own care, as it compares false with both limits and would
    // slip through a plain clamp; it ends at 415.
    for (const Case& c : std::vector<Case>{{400, 415}, {500, 466}, {std::nan(""), 415}, {441.5, 441.5}}) {
        controller->setTunerSettings({c.reference, false});
        EXPECT_EQ(controller->tuner().tunerReferenceHz, c.stored) << c.reference;
        EXPECT_EQ(OlvarenVesh::readSettings()["tuner"]["reference_hz"], c.stored) << c.reference;
    }
    // Inactive: the feed's flags stay.
    deliverKey(static_cast<int64>(key));
    ASSERT_TRUE(controller->ensureTunerFeed());
    // The feed is known by now but the tuner is off, so the mute setting does not reach it. Once
    // the tuner is on, each change is passed on at once, in both directions.
    controller->setTunerSettings({440, true});
    EXPECT_FALSE(feed->mute.load());
    ASSERT_TRUE(controller->setTunerActive(true));
    controller->setTunerSettings({440, false});
    EXPECT_FALSE(feed->mute.load());
    controller->setTunerSettings({440, true});
    EXPECT_TRUE(feed->mute.load());
    EXPECT_TRUE(feed->listening.load());

    writeTuner(420, false);
    // Reads the store afresh and also copies the result into the controller's own fields, which is
    // how the values written from outside arrive there.
    const OlvarenVesh::TunerSettings read = controller->tunerSettings();
    EXPECT_EQ(read.referenceHz, 420.0);
    EXPECT_FALSE(read.mute);
    EXPECT_EQ(controller->tuner().tunerReferenceHz, 420.0);
    EXPECT_FALSE(controller->tuner().tunerMute);
}

TEST_F(TunerHookup, OtherMessagesGoToTheBase) {
    IPtr<IMessage> message = owned(controller->allocateMessage());
    message->setMessageID("SomethingElse");
    // An unknown ID ends in kResultFalse, unlike the feed message, which is accepted even without
    // its key. A null message is answered with kInvalidArgument, so it has to be caught before its
    // ID is read.
    EXPECT_EQ(controller->notify(message), kResultFalse);
    EXPECT_EQ(controller->notify(nullptr), kInvalidArgument);
}

}  // namespace
