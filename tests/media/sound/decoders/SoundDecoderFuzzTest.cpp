// Hostile sound records through the factory: mutated MP3 (layers II and
// III, MPEG-1 and 2), SWF ADPCM and uncompressed data with lying counts,
// truncation, junk, moved data, random skips, decodes and restarts; and
// records of megabytes (junk or false sync words before the first frame,
// frames skipped by 0x7FFFFFFF). No count is negative or larger than asked,
// nothing is written past a request (guard bytes), nothing is read outside
// the data (the sanitizer run), and each record's work ends within 2 s.
// The iteration count is bounded with a fixed seed;
// ZINTH_SOUND_DECODER_FUZZ_ITERATIONS runs longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/DecoderPtr.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Decoder = soundtest::DecoderPtr;

// The limit is in CPU time of the test's thread, so other load on the machine does not count
// against it, and it is stretched by the sanitizer slowdown factor.
const double kSecondsPerRecord = 2.0 * testsupport::kSanitizerSlowdown;
constexpr int32_t kMaxRequest = 5000;
// Four bytes a frame at most (16-bit stereo), then guard bytes.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA7;

// strtoull turns text that does not start with a number into 0, and with 0 the mutation loop runs
// no records.
uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_SOUND_DECODER_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 600;
}

struct Seed {
    FormatCode format;
    Bytes bytes;
};

// Gives well-formed data for mutate() to damage. The tones last a quarter of a second, 11025
// frames at 44100 Hz, which keeps a record cheap while still spanning many compressed frames.
std::vector<Seed> seeds()
{
    std::vector<Seed> out;
    const auto stereo = soundtest::sineTone(44100, 2, 44100 / 4, 440.0, 9000.0);
    out.push_back({0x20, soundtest::encodeMp3(stereo, {}).bytes});
    soundtest::Mp3Options low;
    // 22050 Hz is an MPEG-2 rate, so this seed brings in the 576-sample frames that the 44100 Hz
    // seed lacks.
    low.rate = 22050;
    low.channels = 1;
    low.bitrateKbps = 32;
    const auto mono = soundtest::sineTone(22050, 1, 22050 / 4, 440.0, 9000.0);
    out.push_back({0x20, soundtest::encodeMp3(mono, low).bytes});
    // Layer II data goes under the same format code as layer III, so the decoder has to tell them
    // apart from the frame headers.
    out.push_back({0x20, soundtest::encodeMp2(stereo, 44100, 2, 192).bytes});
    out.push_back({0x10, soundtest::encodeAdpcmSwf(mono, 22050, 1).bytes});
    out.push_back({0x10, soundtest::encodeAdpcmSwf(stereo, 44100, 2).bytes});
    Bytes pcm(9000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 7);
    out.push_back({0x00, pcm});
    out.push_back({0x30, pcm});
    return out;
}

// Applies one to eight random edits to a copy. Truncation at position 0 can empty the data, and
// the loop then stops, because the next position would be taken modulo zero.
Bytes mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = random() % bytes.size();
        switch (random() % 7) {
        case 0: bytes[at] = static_cast<uint8_t>(random()); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2: bytes.resize(at); break;  // truncation
        case 3: {
            Bytes junk(random() % 600);
            for (uint8_t& b : junk)
                b = static_cast<uint8_t>(random());
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), junk.begin(), junk.end());
            break;
        }
        case 4: {
            // A false sync word.
            const uint8_t sync[] = {0xFF, static_cast<uint8_t>(0xE0 | (random() & 0x1F)), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random())};
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), std::begin(sync), std::end(sync));
            break;
        }
        case 5: {
            // A stretch repeated.
            const size_t length = std::min<size_t>(bytes.size() - at, random() % 2000);
            // The stretch is copied out first, since inserting a vector's own range into itself is
            // undefined and growth may move the bytes.
            const Bytes copy(bytes.begin() + static_cast<ptrdiff_t>(at),
                             bytes.begin() + static_cast<ptrdiff_t>(at + length));
            // The modulus is size + 1, so the copy can also land at the very end.
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(random() % (bytes.size() + 1)), copy.begin(), copy.end());
            break;
        }
        default: {
            const size_t length = std::min<size_t>(bytes.size() - at, random() % 64);
            std::fill(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + length),
                      static_cast<uint8_t>(random() & 1 ? 0xFF : 0x00));
        }
        }
    }
    return bytes;
}

// The four choices are zero, a believable count, anything up to 0x7FFFFFFF, and zero or a negative
// down to -999.
int32_t lyingCount(std::mt19937& random)
{
    switch (random() % 4) {
    case 0: return 0;
    case 1: return static_cast<int32_t>(random() % 100000);
    case 2: return static_cast<int32_t>(random() & 0x7FFFFFFF);
    default: return -static_cast<int32_t>(random() % 1000);
    }
}

// A record over its own heap block (so that the sanitizer sees its ends),
// which the test may move between calls.
class Subject {
public:
    Subject(FormatCode format, const Bytes& bytes, int32_t flagBits) : block(bytes)
    {
        record = SoundDataRecord::initial();
        record.flags = format | flagBits;
        point();
    }
    // The copy is made while the old block still exists, so the new address differs. The old bytes
    // are overwritten and then released, so a decoder that held on to the old pointer reads freed
    // memory, which the sanitizer reports.
    void move()
    {
        auto next = std::make_unique<Bytes>(block);
        std::fill(block.begin(), block.end(), 0xEE);
        block = std::move(*next);
        point();
    }
    // Has to run after every change of block. It also sets byteLength back to the full block, so a
    // shorter length chosen by the test lasts only until the next move().
    void point()
    {
        record.setData(block.empty() ? nullptr : block.data());
        record.byteLength = static_cast<int32_t>(block.size());
    }

    // record points into block, so a copied Subject would still refer to the original's bytes.
    Bytes block;
    SoundDataRecord record;
};

// Runs the operations; answers false (with a failure) on a broken promise.
void exercise(CSoundDecomp& decoder, Subject& subject, std::mt19937& random, int operations)
{
    std::vector<uint8_t> out(static_cast<size_t>(kMaxRequest) * 4 + kGuard);
    for (int op = 0; op < operations; ++op) {
        // Half of the draws fall to the default branch and decode; the rest set up again, restart,
        // skip or move the data, in any order.
        switch (random() % 8) {
        case 0: decoder.setup(&subject.record, random() & 1, random() & 1); break;
        case 1: decoder.restart(&subject.record); break;
        case 2: {
            // Two skips in three stay below 200000 and often end inside the record; the others can
            // reach 0x7FFFFFFF, where additions to a position could overflow.
            const int32_t skip = random() % 3 ? static_cast<int32_t>(random() % 200000)
                                              : static_cast<int32_t>(random() & 0x7FFFFFFF);
            // A null output asks the decoder to pass over frames without writing them; the answer
            // is the number passed.
            const int32_t n = decoder.decompress(nullptr, skip);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, skip);
            break;
        }
        case 3:
            // The move is allowed only when the record declares that its data may change place;
            // otherwise the decoder may still be using the earlier pointer.
            if (subject.record.relocatable)
                subject.move();
            break;
        default: {
            const int32_t ask = static_cast<int32_t>(random() % (kMaxRequest + 1));
            const size_t frameBytes = 4;
            // The whole buffer is refilled before each decode, because the check below starts
            // right after the request and would otherwise meet audio from an earlier call.
            std::fill(out.begin(), out.end(), kGuardByte);
            const int32_t n = decoder.decompress(out.data(), ask);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, ask);
            // The guard begins at the end of this request, not of the buffer: for 100 frames,
            // bytes from 400 on must be untouched.
            ASSERT_TRUE(std::all_of(out.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(ask) * frameBytes),
                                    out.end(), [](uint8_t b) { return b == kGuardByte; }))
                << "written past a request of " << ask;
            // The result is ignored; the call is there so that its own reads run on damaged data
            // too.
            decoder.status();
        }
        }
    }
}

TEST(SoundDecoderFuzzTest, MutatedRecords)
{
    const std::vector<Seed> all = seeds();
    for (const Seed& seed : all)
        ASSERT_FALSE(seed.bytes.empty());
    // All records draw from this one generator, so the traced index alone does not recreate a
    // record; the run has to be repeated from the start.
    std::mt19937 random(1234);
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Seed& seed = all[random() % all.size()];
        // The low four flag bits are random, so rate, sample size and channels can disagree with
        // how the data was encoded.
        Subject subject(seed.format, mutate(seed.bytes, random), static_cast<int32_t>(random() & 0x0F));
        SoundDataRecord& r = subject.record;
        // Half of the records get the count lowered to what the data holds, the other half one
        // that may have nothing to do with it.
        if (random() % 2)
            clampSoundSampleCount(&r);
        else
            r.sampleCount = lyingCount(random);
        r.startSkip = random() % 3 ? 0 : lyingCount(random);
        r.complete = random() % 4 ? 1 : 0;
        // Only the MP3 decoder follows data that moves; the others read
        // the pointer taken at set-up.
        r.relocatable = seed.format == 0x20 && random() % 3 == 0;
        r.samplesPerFrame = random() % 5 == 0 ? 1470 : 0;
        if (random() % 8 == 0)
            r.byteLength = lyingCount(random);  // a length that is not the data's
        // Only lengths that are too short survive. A longer or negative one goes back to the block
        // size, since the decoder relies on byteLength to know where the data ends.
        if (r.byteLength > static_cast<int32_t>(subject.block.size()) || r.byteLength < 0)
            r.byteLength = static_cast<int32_t>(subject.block.size());
        // Declared after subject and so destroyed before it, which keeps the data alive for as
        // long as the decoder exists.
        Decoder decoder(createBuiltInSoundDecoder(seed.format));
        ASSERT_NE(decoder, nullptr);
        const double start = testsupport::threadCpuSeconds();
        decoder->setup(&r, true, random() & 1);
        // An ASSERT inside exercise() only leaves that function; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(exercise(*decoder, subject, random, 24));
        EXPECT_LT(testsupport::threadCpuSeconds() - start, kSecondsPerRecord);
    }
}

TEST(SoundDecoderFuzzTest, MegabyteRecords)
{
    std::mt19937 random(77);
    const Bytes frames = mediatest::writeMp3Frames(mediatest::Mp3Frame{}, 200);
    const auto tone = soundtest::sineTone(44100, 2, 44100, 440.0, 9000.0);
    const Bytes toneFrames = soundtest::encodeMp3(tone, {}).bytes;
    struct Case {
        const char* name;
        FormatCode format;
        Bytes bytes;
        int32_t skip;        // a skip before the decodes (0: none)
        // A lower bound on frames decoded after the skip. It is 0 where random bytes or an
        // exhausted record make the amount unpredictable.
        int32_t decodedAtLeast;
    };
    std::vector<Case> cases;
    {
        Bytes junk(1 << 20);
        for (uint8_t& b : junk)
            b = static_cast<uint8_t>(random());
        // A pair of false frames in random junk is likely: the stream then
        // ends where synchronisation is lost.
        Bytes clean = junk;
        junk.insert(junk.end(), toneFrames.begin(), toneFrames.end());
        cases.push_back({"a megabyte of junk before the frames", 0x20, junk, 0, 0});
        // With no 0xFF left, the junk cannot contain a sync word, so the decoder has to reach the
        // tone and return at least its full second, 44100 frames.
        for (uint8_t& b : clean)
            b = b == 0xFF ? 0x7F : b;
        clean.insert(clean.end(), toneFrames.begin(), toneFrames.end());
        cases.push_back({"a megabyte of junk without syncs before the frames", 0x20, clean, 0, 44100});
    }
    {
        Bytes syncs;
        // Each group of four bytes begins with eleven set bits, so about 262144 candidate headers
        // have to be examined before the real frames.
        while (syncs.size() < (1u << 20)) {
            syncs.push_back(0xFF);
            syncs.push_back(static_cast<uint8_t>(0xE0 | (random() & 0x1F)));
            syncs.push_back(static_cast<uint8_t>(random()));
            syncs.push_back(static_cast<uint8_t>(random()));
        }
        syncs.insert(syncs.end(), toneFrames.begin(), toneFrames.end());
        cases.push_back({"a megabyte of false syncs before the frames", 0x20, syncs, 0, 0});
    }
    {
        Bytes many;
        while (many.size() < (4u << 20))
            many.insert(many.end(), frames.begin(), frames.end());
        // Some 10000 frames of 1152 samples make under 12 million, so this skip runs far past the
        // end, while 5000000 in the next case stops near the middle.
        cases.push_back({"4 MB of frames skipped by 0x7FFFFFFF", 0x20, many, 0x7FFFFFFF, 0});
        cases.push_back({"4 MB of frames skipped to the middle", 0x20, many, 5000000, 100000});
    }
    {
        Bytes adpcm(4u << 20);
        for (uint8_t& b : adpcm)
            b = static_cast<uint8_t>(random());
        cases.push_back({"4 MB of ADPCM skipped by 0x7FFFFFFF", 0x10, adpcm, 0x7FFFFFFF, 2048});
        // 1 << 20 frames take 512 full requests, well within the 2000 allowed below.
        cases.push_back({"4 MB of ADPCM decoded", 0x10, adpcm, 0, 1 << 20});
    }
    {
        Bytes pcm(1u << 20, 0x40);
        cases.push_back({"a megabyte of PCM with a lying count", 0x00, pcm, 0x7FFFFFFF, 0});
    }
    double longest = 0.0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject subject(c.format, c.bytes, 0x0F);
        // The largest possible count leaves the end of the data, not the declared count, to stop
        // the decoder.
        subject.record.sampleCount = 0x7FFFFFFF;
        Decoder decoder(createBuiltInSoundDecoder(c.format));
        const double start = testsupport::threadCpuSeconds();
        decoder->setup(&subject.record, true, true);
        if (c.skip) {
            // A skip has to be answered in full here, even where the data holds fewer frames than
            // were asked for.
            EXPECT_EQ(decoder->decompress(nullptr, c.skip), c.skip);
        }
        // One fill is enough, because every request is for 2048 frames and the guard after them
        // must never change.
        std::vector<uint8_t> out(2048 * 4 + kGuard, kGuardByte);
        int64_t decoded = 0;
        // Bounds the loop at 2000 * 2048 = 4096000 frames, so a decoder that never answers 0 still
        // lets the test finish.
        for (int request = 0; request < 2000; ++request) {
            const int32_t n = decoder->decompress(out.data(), 2048);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 2048);
            ASSERT_TRUE(std::all_of(out.end() - kGuard, out.end(), [](uint8_t b) { return b == kGuardByte; }));
            if (n == 0)
                break;
            decoded += n;
        }
        EXPECT_GE(decoded, c.decodedAtLeast);
        // The time covers set-up, skip and decodes together, so a slow search for the first frame
        // counts wherever it happens.
        const double seconds = testsupport::threadCpuSeconds() - start;
        EXPECT_LT(seconds, kSecondsPerRecord);
        longest = std::max(longest, seconds);
    }
    // Stored in the test report, so a slowdown can be noticed while the limit still holds.
    RecordProperty("longest_record_ms", static_cast<int>(longest * 1000));
}

}  // namespace
