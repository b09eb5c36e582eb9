// Key messages built from the page's six arguments, and their delivery
// through the sink.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/editor/key_forwarding.h"
#include "plugin/editor/key_message.h"

using nlohmann::json;
using OlvarenVesh::KeyMessage;

namespace {

// Checks how the page's argument array turns into a Windows-style key message and how that message
// reaches the installed sink. Arguments are first tested for refusal, then accepted ones are
// compared by message kind, key code and packed long parameter. Delivery adds a window pointer and
// passes the sink's own answer back to the caller. The scan code and keysym lookups are sampled
// separately, with zero standing for a key that has none.
constexpr std::uint32_t kScanA = 0x1E;

TEST(KeyMessage, RefusedArguments) {
    // Refused are short arrays, values that are no array, and keys that are not numbers or
    // booleans within 1 to 254. The range has to be tested before narrowing: 2^32 + 65 cut to 32
    // bits is 65, which would pass as a valid key.
    const json refused[] = {
        json::array({true, 65, false, false, false}),
        json::array({true, 0, false, false, false, false}),
        json::array({true, 255, false, false, false, false}),
        json::array({true, -65, false, false, false, false}),
        json::array({true, "65", false, false, false, false}),
        json::array({true, nullptr, false, false, false, false}),
        json::array({true, 1e20, false, false, false, false}),
        json::array({true, 4294967361.0, false, false, false, false}),  // 2^32 + 65
        json::array({true, json(std::uint64_t{4294967361u}), false, false, false, false}),
        json::array({true, false, false, false, false, false}),
        json::object({{"key", 65}}),
        json(),
    };
    for (const json& args : refused) {
        KeyMessage message;
        EXPECT_FALSE(OlvarenVesh::keyMessageFromArgs(args, message)) << args.dump();
    }
}

TEST(KeyMessage, MessageAndLongParameter) {
    struct Case {
        json args;
        std::uint32_t message;
        std::uint32_t word;
        std::uint32_t longParam;
    };
    // The low word is a repeat count of 1 and the scan code starts at bit 16, so this is
    // 0x001E0001.
    const std::uint32_t a = 1u | kScanA << 16;
    const std::uint32_t f = 1u | 0x21u << 16;
    const std::uint32_t f10 = 1u | 0x44u << 16;
    // Argument 2 sets bit 24 and argument 4 sets bit 29. Bit 30 comes from argument 3 or a
    // release, and bit 31 from a release. Argument 4 also picks the system message unless argument
    // 5 is set, while key 121 is a system key even with argument 5 set.
    const Case cases[] = {
        {json::array({true, 65, false, false, false, false}), KeyMessage::kKeyDown, 65, a},
        {json::array({false, 65, false, false, false, false}), KeyMessage::kKeyUp, 65, a | 1u << 30 | 1u << 31},
        {json::array({true, 65, false, true, false, false}), KeyMessage::kKeyDown, 65, a | 1u << 30},
        {json::array({true, 65, true, false, false, false}), KeyMessage::kKeyDown, 65, a | 1u << 24},
        {json::array({true, 70, false, false, true, false}), KeyMessage::kSysKeyDown, 70, f | 1u << 29},
        {json::array({false, 70, false, false, true, false}), KeyMessage::kSysKeyUp, 70,
         f | 1u << 29 | 1u << 30 | 1u << 31},
        {json::array({true, 70, false, false, true, true}), KeyMessage::kKeyDown, 70, f | 1u << 29},
        {json::array({true, 121, false, false, false, false}), KeyMessage::kSysKeyDown, 121, f10},
        {json::array({false, 121, false, false, false, true}), KeyMessage::kSysKeyUp, 121, f10 | 3u << 30},
        // Flags given as numbers, text or out-of-range numbers.
        {json::array({1.9, 65.7, 0, "yes", 2, 0}), KeyMessage::kSysKeyDown, 65, a | 1u << 29},
        {json::array({1e20, 65, nullptr, -3, 0, 0}), KeyMessage::kKeyUp, 65, a | 3u << 30},
        {json::array({true, true, false, false, false, false}), KeyMessage::kKeyDown, 1, 1},
        {json::array({true, 254, false, false, false, false, "extra"}), KeyMessage::kKeyDown, 254, 1},
    };
    for (const Case& c : cases) {
        // In the loosely typed rows, 65.7 is cut to 65 and 2 counts as true, but "yes" in place 3
        // leaves bit 30 clear and 1e20 as the first flag gives a release.
        KeyMessage message;
        ASSERT_TRUE(OlvarenVesh::keyMessageFromArgs(c.args, message)) << c.args.dump();
        EXPECT_EQ(message.message, c.message) << c.args.dump();
        EXPECT_EQ(message.wordParam, c.word) << c.args.dump();
        EXPECT_EQ(message.longParam, c.longParam) << std::hex << message.longParam << " " << c.args.dump();
    }
}

TEST(KeyMessage, PostGoesThroughTheSink) {
    std::vector<std::pair<void*, KeyMessage>> posted;
    bool answer = true;
    OlvarenVesh::setKeySink([&](void* window, const KeyMessage& message) {
        posted.emplace_back(window, message);
        return answer;
    });
    int window = 0;
    const json args = json::array({true, 65, false, false, false, false});
    EXPECT_TRUE(OlvarenVesh::postKeyToHost(&window, args));
    EXPECT_FALSE(OlvarenVesh::postKeyToHost(nullptr, args));
    EXPECT_FALSE(OlvarenVesh::postKeyToHost(&window, json::array({true, 0, false, false, false, false})));
    // The sink still receives this message; its false must come back as the result. That makes two
    // deliveries, as the null window and the refused key never reach the sink.
    answer = false;
    EXPECT_FALSE(OlvarenVesh::postKeyToHost(&window, args));
    // The sink holds references to locals of this test, so it must go before they do, and before
    // an assertion that can return early.
    OlvarenVesh::setKeySink({});
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, &window);
    EXPECT_EQ(posted[0].second.message, KeyMessage::kKeyDown);
}

TEST(KeyMessage, EveryTabledKeyHasAScanCodeAndAKeysym) {
    for (int key : {0x08, 0x0D, 0x1B, 0x20, 0x25, 0x30, 0x39, 0x41, 0x5A, 0x60, 0x70, 0x7B, 0xBA, 0xDE}) {
        EXPECT_NE(OlvarenVesh::scanCodeOfVirtualKey(key), 0) << key;
        EXPECT_NE(OlvarenVesh::keysymOfVirtualKey(key), 0u) << key;
    }
    EXPECT_EQ(OlvarenVesh::scanCodeOfVirtualKey(0x07), 0);
    EXPECT_EQ(OlvarenVesh::keysymOfVirtualKey(0xFF), 0u);
}

}  // namespace
