// Hostile voice packets through the factory's Nellymoser and Speex
// decoders: mutated and truncated packets of 0 to 2000 bytes with random
// requests, skips, concealment and rebinding, and packets of 1 MB and
// 16 MB − 1. No count is negative or larger than asked, nothing is written
// past a request (guard samples), nothing is read outside a packet (each is
// its own heap block, for the sanitizer run), and each packet's work ends
// within its time bound (thread CPU time). The iteration count is bounded
// with a fixed seed; ZINTH_SOUND_VOICE_FUZZ_ITERATIONS runs longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/DecoderPtr.h"
#include "tests/support/sound/VoiceFixtures.h"
#include "tests/support/timing/ThreadCpuTime.h"

// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace voice_decoder_fuzz {

using Bytes = std::vector<uint8_t>;

// The bound covers all the work done on one packet, from setup to the last operation, not a single
// call. Builds under a sanitizer get proportionally more time.
const double kSecondsPerPacket = 1.0 * testsupport::kSanitizerSlowdown;
constexpr int32_t kMaxRequest = 3000;
constexpr size_t kGuard = 32;
// Not zero, so silence written past a request is caught as well as sound.
constexpr int16_t kGuardSample = 0x5A5A;

uint64_t iterations()
{
    // Text that does not start with a number parses as 0, and then no packet is run.
    if (const char* text = std::getenv("ZINTH_SOUND_VOICE_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 400;
}

struct Seed {
    FormatCode format;
    Bytes bytes;
};

// The order matters: MegabytePackets takes its repeating patterns by index, 1 for whole Nellymoser
// blocks and 4 for the joined Speex packets. Add new seeds at the end.
std::vector<Seed> seeds()
{
    std::vector<Seed> out;
    const auto chirp8 = soundtest::voiceChirp(8000, 4000, 300.0, 900.0, 12000.0);
    const Bytes nelly = soundtest::encodeNellymoser(chirp8);
    // Cut to at most 16 whole blocks of 64 bytes.
    out.push_back({0x50, Bytes(nelly.begin(), nelly.begin() + std::min<size_t>(nelly.size(), 1024))});
    out.push_back({0x40, nelly});
    out.push_back({0x60, nelly});
    const auto chirp16 = soundtest::voiceChirp(16000, 3200, 250.0, 1200.0, 12000.0);
    const auto packets = soundtest::encodeSpeexWideband(chirp16, 8);
    // 3200 samples at 320 a packet make ten packets, so index 3 exists.
    out.push_back({0xb0, packets[3]});
    Bytes joined;
    for (const auto& p : packets)
        joined.insert(joined.end(), p.begin(), p.end());
    out.push_back({0xb0, joined});
    return out;
}

// Applies one to eight edits in turn, each to the result of the one before, so a packet emptied by
// one edit can be refilled by a later insertion.
Bytes mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
        // An empty packet takes position 0, which avoids a remainder by zero. Otherwise the
        // position is below the size, so the iterators and the subtraction below stay in range.
        const size_t at = bytes.empty() ? 0 : random() % bytes.size();
        switch (random() % 5) {
        case 0:
            if (!bytes.empty())
                bytes[at] = static_cast<uint8_t>(random());
            break;
        case 1:
            if (!bytes.empty())
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        // Keeps the bytes before the position; position 0 leaves an empty packet.
        case 2: bytes.resize(at); break;
        case 3: {
            Bytes junk(random() % 300);
            for (uint8_t& b : junk)
                b = static_cast<uint8_t>(random());
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
            break;
        }
        default: {
            // The run is clipped to the bytes left after the position. With 10 bytes and position
            // 7, a draw of 40 fills 3; an empty packet fills none.
            const size_t length = std::min<size_t>(bytes.size() - at, random() % 64);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length,
                        static_cast<uint8_t>(random() & 1 ? 0xFF : 0x00));
        }
        }
    }
    // Eight insertions of up to 299 bytes could add 2392 bytes to a seed.
    if (bytes.size() > 2000)
        bytes.resize(2000);
    return bytes;
}

// A packet in a heap block of exactly its size.
struct Packet {
    explicit Packet(const Bytes& bytes) : size(bytes.size()), block(new uint8_t[std::max<size_t>(bytes.size(), 1)])
    {
        std::copy(bytes.begin(), bytes.end(), block.get());
    }
    size_t size;
    std::unique_ptr<uint8_t[]> block;
};

// The decoder receives the record's address and reads through it in later calls, so the caller
// owns both record and packet and must keep them alive while it decodes.
void bind(CSoundDecomp& decoder, SoundDataRecord& record, Packet& packet, FormatCode format, bool reset)
{
    record = SoundDataRecord::initial();
    record.flags = format | SoundDataRecord::kFlag16Bit;
    // An empty packet is bound as null data with length 0, not as its one-byte block.
    record.data = packet.size ? packet.block.get() : nullptr;
    record.byteLength = static_cast<int32_t>(packet.size);
    // Four samples a byte is the Nellymoser ratio: a block of 64 bytes holds 256 samples. For
    // Speex it is merely some total that grows with the packet.
    record.sampleCount = static_cast<int32_t>(std::min<size_t>(packet.size * 4, 0x7FFFFFFF));
    decoder.setup(&record, reset, false);
}

// A failed ASSERT returns from this function only, so the caller has to check for fatal failures
// itself.
void exercise(CSoundDecomp& decoder, SoundDataRecord& record, Packet& packet, FormatCode format,
              std::mt19937& random, int operations)
{
    std::vector<int16_t> out(kMaxRequest + kGuard);
    for (int op = 0; op < operations; ++op) {
        switch (random() % 6) {
        case 0: bind(decoder, record, packet, format, random() & 1); break;
        case 1: {
            // Two draws in three skip fewer than 100000 samples; the third may ask for anything up
            // to the largest int32_t.
            const int32_t skip = random() % 3 ? static_cast<int32_t>(random() % 100000)
                                              : static_cast<int32_t>(random() & 0x7FFFFFFF);
            const int32_t n = decoder.decompress(nullptr, skip);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, skip);
            break;
        }
        case 2: {
            // Refilled before each call, because earlier operations left samples here. The check
            // starts at the request's end, so a request of 0 must leave the whole buffer
            // untouched.
            std::fill(out.begin(), out.end(), kGuardSample);
            const int32_t ask = static_cast<int32_t>(random() % 700);
            const int32_t n = decoder.concealFrame(out.data(), ask);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, ask);
            ASSERT_TRUE(std::all_of(out.begin() + ask, out.end(), [](int16_t s) { return s == kGuardSample; }));
            break;
        }
        case 3: {
            const int32_t level = decoder.activityLevel();
            ASSERT_GE(level, 0);
            ASSERT_LE(level, 100);
            break;
        }
        // Draws 4 and 5 both land here, so decoding is twice as likely as any other operation.
        default: {
            std::fill(out.begin(), out.end(), kGuardSample);
            const int32_t ask = static_cast<int32_t>(random() % (kMaxRequest + 1));
            const int32_t n = decoder.decompress(out.data(), ask);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, ask);
            ASSERT_TRUE(std::all_of(out.begin() + ask, out.end(), [](int16_t s) { return s == kGuardSample; }))
                << "written past a request of " << ask;
        }
        }
    }
}

TEST(VoiceDecoderFuzzTest, MutatedAndTruncatedPackets)
{
    const std::vector<Seed> all = seeds();
    for (const Seed& seed : all)
        ASSERT_FALSE(seed.bytes.empty());
    // One generator drives seed choice, mutation and operations, so a packet depends on all the
    // draws before it. To repeat a failure at iteration i, run from the start with at least i + 1
    // iterations.
    std::mt19937 random(92);
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        const Seed& seed = all[random() % all.size()];
        // Declared before the decoder, so the block is destroyed after it.
        Packet packet(mutate(seed.bytes, random));
        soundtest::DecoderPtr decoder(createBuiltInSoundDecoder(seed.format));
        ASSERT_NE(decoder, nullptr);
        SoundDataRecord record{};
        const double start = testsupport::threadCpuSeconds();
        bind(*decoder, record, packet, seed.format, true);
        ASSERT_NO_FATAL_FAILURE(exercise(*decoder, record, packet, seed.format, random, 12)) << "iteration " << i;
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kSecondsPerPacket) << "iteration " << i;
    }
}

TEST(VoiceDecoderFuzzTest, MegabytePackets)
{
    struct Case {
        const char* name;
        FormatCode format;
        size_t size;
        bool junk;
    };
    // 16 MB - 1 is no multiple of 64: the Nellymoser data ends with a block of only 63 bytes.
    const Case cases[] = {
        {"Nellymoser 1 MB of junk", 0x40, size_t{1} << 20, true},
        {"Nellymoser 16 MB - 1 of blocks", 0x50, (size_t{16} << 20) - 1, false},
        {"Speex 1 MB of junk", 0xb0, size_t{1} << 20, true},
        {"Speex 16 MB - 1 of packets", 0xb0, (size_t{16} << 20) - 1, false},
        {"Speex 16 MB - 1 of junk", 0xb0, (size_t{16} << 20) - 1, true},
    };
    const std::vector<Seed> all = seeds();
    std::mt19937 random(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(c.size);
        if (c.junk) {
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random());
        } else {
            // The 0x40 seed also serves the 0x50 case, as the Nellymoser seeds all come from the
            // same encoded bytes.
            const Bytes& pattern = c.format == 0xb0 ? all[4].bytes : all[1].bytes;
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = pattern[i % pattern.size()];
        }
        Packet packet(bytes);
        // Frees the source, since the packet holds its own copy.
        bytes = Bytes();
        soundtest::DecoderPtr decoder(createBuiltInSoundDecoder(c.format));
        SoundDataRecord record{};
        const double start = testsupport::threadCpuSeconds();
        bind(*decoder, record, packet, c.format, true);
        // A long decode, a skip to the end, a decode past it.
        std::vector<int16_t> out(200000 + kGuard, kGuardSample);
        const int32_t first = decoder->decompress(out.data(), 200000);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, 200000);
        EXPECT_TRUE(std::all_of(out.begin() + 200000, out.end(), [](int16_t s) { return s == kGuardSample; }));
        // Asks for the full total although the first decode has already advanced, so the request
        // reaches beyond the total.
        const int32_t skipped = decoder->decompress(nullptr, record.sampleCount);
        EXPECT_GE(skipped, 0);
        const int32_t last = decoder->decompress(out.data(), 5000);
        EXPECT_GE(last, 0);
        EXPECT_LE(last, 5000);
        // Speex is left out because it may return fewer samples instead of padding with silence.
        // Only the delivered samples are checked, as the buffer behind them still holds the first
        // decode.
        if (c.format != 0xb0) {
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + last, [](int16_t s) { return s == 0; }))
                << "past the data is silence";
        }
        // The same bound as for packets of 2000 bytes, here spanning both decodes and the skip.
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kSecondsPerPacket);
    }
}

}  // namespace voice_decoder_fuzz
