#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "plugin/chain/tuner/tuner_feed.h"

namespace OlvarenVesh {

// Processor and controller meet only through messages, which carry numbers,
// not pointers: the processor registers its feed under a random key and
// sends the key; the controller looks it up. Keys are 1 .. 2^63 - 1, so they
// fit the signed 64-bit integer attribute of a message as well.
using TunerFeedKey = std::uint64_t;

std::map<TunerFeedKey, std::shared_ptr<TunerFeed>>& tunerFeedRegistry();

TunerFeedKey registerTunerFeed(std::shared_ptr<TunerFeed> feed);
std::shared_ptr<TunerFeed> findTunerFeed(TunerFeedKey key);
void unregisterTunerFeed(TunerFeedKey key);

}  // namespace OlvarenVesh
