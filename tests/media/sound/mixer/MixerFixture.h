#pragma once

// The fixture of the mixer tests: a collector, a mixer on the null device
// with its globals and a player, records over sample vectors, and a fake
// ActionScript channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "media/sound/mixer/SoundScriptChannel.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace soundtest {

// A record over bytes the test keeps.
struct OwnedRecord {
    OwnedRecord(int32_t flags, std::vector<uint8_t> bytes, int32_t sampleCount)
        : bytes(std::move(bytes)), record(SoundDataRecord::initial())
    {
        record.flags = flags;
        record.sampleCount = sampleCount;
        record.data = this->bytes.data();
        record.byteLength = static_cast<int32_t>(this->bytes.size());
    }
    std::vector<uint8_t> bytes;
    SoundDataRecord record;
};

// 16-bit samples as record bytes.
inline std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Flags of uncompressed records: rate code, 16-bit, stereo.
constexpr int32_t pcmFlags(int rateCode, bool wide, bool stereo)
{
    return (rateCode << 2) | (wide ? 2 : 0) | (stereo ? 1 : 0);
}

// Samples the device has played before its buffer `first` since the output
// opened: the two silent buffers it opens with are a whole one and the
// 128-byte start of the second; every later one is whole.
inline size_t samplesBefore(int first)
{
    constexpr size_t whole = PlatformSoundMix::kOutputBufferBytes / 2;
    constexpr size_t start = PlatformSoundMix::kFirstBufferBytes / 2;
    if (first <= 1)
        return static_cast<size_t>(std::max(first, 0)) * whole;
    return whole + start + static_cast<size_t>(first - 2) * whole;
}

class FakeScriptChannel : public SoundScriptChannel {
public:
    void retainScriptChannel() override { ++references; }
    void releaseScriptChannel() override { --references; }
    void requestFirstSamples() override { ++firstRequests; }
    void requestMoreSamples() override { ++moreRequests; }
    bool belongsToPlayer(SoundPlayerServices* player) override { return player == owner; }
    const void* scriptOwner() override { return this; }
    bool scriptSoundEnded() override { return ended; }

    int references = 0;
    int firstRequests = 0;
    int moreRequests = 0;
    bool ended = false;
    SoundPlayerServices* owner = nullptr;
};

class MixerTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        harness = std::make_unique<MixerHarness>(gc);
    }
    void TearDown() override
    {
        harness.reset();
        CollectorTest::TearDown();
    }

    PlatformSoundMix& mixer() { return harness->mixer; }
    FakeSoundPlayer& player() { return harness->player; }
    NullAudioOutput& device() { return *harness->device; }
    // The recording's samples from buffer `first` on.
    std::vector<int16_t> recorded(int first = 0)
    {
        std::vector<int16_t> all = device().recording();
        const size_t from = std::min(all.size(), samplesBefore(first));
        return std::vector<int16_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }
    // Adds a channel and drops the test's reference (the mixer keeps its own
    // while it plays); answers what addChannel answered.
    bool play(CSoundChannel* channel, int32_t version = 10)
    {
        const bool added = mixer().addChannel(channel, version);
        channel->release();
        return added;
    }

    std::unique_ptr<MixerHarness> harness;
};

}  // namespace soundtest
