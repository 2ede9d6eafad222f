// A Sound's own data: MP3 bytes arriving in blocks (the record follows the
// buffer, the format is detected over first blocks of any size, frames are
// counted and the length follows them, buffering ends at its target, the
// load's last events), megabytes of junk and 0xFF floods within a time
// bound, close without a load, and extract's samples and positions over
// embedded sounds of 44 and 22 kHz, stereo words written in place whatever
// the target holds, and the sample width of compressed sounds.
#include "tests/api/media/SoundFixture.h"

#include "tests/support/media/Mp3Writer.h"
#include "tests/support/sound/AudioFixtures.h"
#include "vm/values/bytes/GlobalMemory.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/bytes/DataIOBase.h"

#include <bit>
#include <cstring>
#include <random>

namespace sound_data_test {

using namespace sound_fixture;
using mediatest::Mp3Frame;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

std::vector<uint8_t> framesOf(const Mp3Frame& frame, size_t count)
{
    return mediatest::writeMp3Frames(frame, count);
}

Mp3Frame mpeg2At22k()
{
    Mp3Frame frame;
    frame.version = mediatest::MpegVersion::Mpeg2;
    frame.sampleRate = 22050;
    frame.bitrateKbps = 64;
    return frame;
}

class SoundDataTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        table()->unbindCharacter(character.get());
    }
    void TearDown() override
    {
        tolvane::TestListener::behaviours().clear();
        SoundFixture::TearDown();
    }
    // A Sound that loads: buffering, incomplete.
    SoundObject* loading(double bufferTime = 1000)
    {
        SoundObject* sound = newSound();
        sound->beginLoad(false, bufferTime);
        return sound;
    }
    static void feed(SoundObject* sound, const std::vector<uint8_t>& bytes, size_t from, size_t to)
    {
        if (to > from)
            sound->receiveData(bytes.data() + from, static_cast<int32_t>(to - from));
    }
};

// The first block may be shorter than a frame header (or empty): nothing is
// read before the buffer, and the next block completes the detection.
TEST_F(SoundDataTest, TheFormatIsDetectedOverFirstBlocksOfAnySize)
{
    struct Case {
        size_t junk;
        size_t firstBlock;
        bool detectedByFirst;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 1, false}, {0, 3, false}, {0, 4, true}, {0, 10, true},
        // Junk before the first header: a 10-byte block ends before it.
        {8, 10, false}, {8, 12, true}, {1000, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "junk " << c.junk << " first " << c.firstBlock);
        std::vector<uint8_t> file(c.junk, 0x11);
        const std::vector<uint8_t> frames = framesOf(Mp3Frame{}, 20);
        file.insert(file.end(), frames.begin(), frames.end());
        SoundObject* sound = loading();
        feed(sound, file, 0, c.firstBlock);
        EXPECT_EQ(sound->record()->flags, c.detectedByFirst ? SoundObject::kMp3SoundFlags : 0);
        EXPECT_EQ(sound->record()->data != nullptr, c.detectedByFirst);
        feed(sound, file, c.firstBlock, file.size());
        EXPECT_EQ(sound->record()->flags, SoundObject::kMp3SoundFlags);
        EXPECT_EQ(sound->fileRate(), 44100);
        EXPECT_EQ(sound->record()->byteLength, static_cast<int32_t>(file.size()));
        EXPECT_EQ(sound->record()->relocatable, 1);
        EXPECT_EQ(sound->countMp3Samples(), 20 * 1152);
    }
}

TEST_F(SoundDataTest, FramesAreCountedAndTheLengthFollowsThemWhileLoadingAndAfter)
{
    struct Case {
        Mp3Frame frame;
        size_t frames;
        int32_t samplesPerFrame;
    };
    const Case cases[] = {{Mp3Frame{}, 40, 1152}, {mpeg2At22k(), 40, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.sampleRate);
        const std::vector<uint8_t> file = framesOf(c.frame, c.frames);
        SoundObject* sound = loading();
        // Blocks of 333 bytes: the record follows the buffer as it grows.
        for (size_t at = 0; at < file.size(); at += 333) {
            feed(sound, file, at, std::min(file.size(), at + 333));
            ASSERT_EQ(sound->record()->byteLength, static_cast<int32_t>(std::min(file.size(), at + 333)));
            ASSERT_EQ(std::memcmp(sound->record()->data, file.data(), sound->record()->byteLength), 0);
        }
        EXPECT_EQ(sound->fileRate(), static_cast<int32_t>(c.frame.sampleRate));
        const double own = double(c.frames) * c.samplesPerFrame;
        const double at44k = std::ceil(own * 44100.0 / c.frame.sampleRate);
        // Loading, content of version 10: 44.1 kHz samples / 44.1.
        EXPECT_DOUBLE_EQ(sound->get_length(), at44k / 44.1);
        EXPECT_EQ(sound->record()->sampleCount, SoundObject::kUnknownSampleCount);
        sound->finishLoad();
        EXPECT_EQ(sound->record()->complete, 1);
        EXPECT_EQ(sound->record()->sampleCount, static_cast<int32_t>(at44k));
        EXPECT_DOUBLE_EQ(sound->get_length(), at44k * 1000.0 / 44100.0);
    }
}

TEST_F(SoundDataTest, BufferingEndsOnceTheSoundReachesItsTarget)
{
    const std::vector<uint8_t> file = framesOf(Mp3Frame{}, 200);
    // 200 ms of buffer: about eight frames (26 ms each).
    SoundObject* sound = loading(200);
    EXPECT_TRUE(sound->get_isBuffering());
    size_t at = 0;
    while (sound->get_isBuffering() && at < file.size()) {
        feed(sound, file, at, at + 100);
        at += 100;
    }
    EXPECT_FALSE(sound->get_isBuffering());
    // Tested every 2,304 bytes: the first tests after the frames reach
    // the target end it.
    EXPECT_GE(sound->get_length(), 200.0);
    EXPECT_LE(at, size_t(2 * SoundObject::kBufferCountdown) + 100);
}

TEST_F(SoundDataTest, TheLoadEndsWithId3ForAnId3v1TagAndThenComplete)
{
    for (bool tagged : {false, true}) {
        std::vector<uint8_t> file = framesOf(Mp3Frame{}, 10);
        if (tagged) {
            std::vector<uint8_t> tag(128, 0);
            tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
            file.insert(file.end(), tag.begin(), tag.end());
        }
        SoundObject* sound = loading();
        std::vector<std::string> heard;
        tolvane::TestListener::Behaviour record = [&](tolvane::EventObject* event) {
            heard.push_back(tolvane::StringUtf8Buffer(event->get_type()).c_str());
        };
        tolvane::TestListener* listener = tolvane::TestListener::make(toplevel, &record);
        keep(listener);
        for (const char* type : {"id3", "complete"})
            ASSERT_EQ(run([&] { sound->addEventListener(str(type), listener, false, 0, false); }), 0);
        feed(sound, file, 0, file.size());
        sound->finishLoad();
        const std::vector<std::string> expected =
            tagged ? std::vector<std::string>{"id3", "complete"} : std::vector<std::string>{"complete"};
        EXPECT_EQ(heard, expected);
    }
}

// Bytes from outside: megabytes without a frame, 0xFF floods and random
// bytes in random splits are scanned once each, within a time bound.
TEST_F(SoundDataTest, JunkAndFloodsOfAnySplitAreScannedWithinATimeBound)
{
    std::mt19937 random(169);
    const size_t megabyte = size_t{1} << 20;
    std::vector<std::vector<uint8_t>> files;
    files.emplace_back(4 * megabyte, 0xFF);
    files.emplace_back(4 * megabyte, 0x00);
    std::vector<uint8_t> noise(2 * megabyte);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    files.push_back(noise);
    // A flood, then frames.
    std::vector<uint8_t> flooded(megabyte, 0xFF);
    const std::vector<uint8_t> frames = framesOf(Mp3Frame{}, 50);
    flooded.insert(flooded.end(), frames.begin(), frames.end());
    files.push_back(flooded);
    for (const std::vector<uint8_t>& file : files) {
        SoundObject* sound = loading();
        const double started = threadCpuSeconds();
        for (size_t at = 0; at < file.size();) {
            const size_t block = 1 + random() % 4096;
            feed(sound, file, at, std::min(file.size(), at + block));
            at += block;
        }
        sound->finishLoad();
        EXPECT_LT(threadCpuSeconds() - started, 1.0 * kSanitizerSlowdown);
        EXPECT_GE(sound->get_length(), 0.0);
        EXPECT_LE(sound->record()->byteLength, static_cast<int32_t>(file.size()));
    }
}

TEST_F(SoundDataTest, CloseWithoutALoadRaises2029AndLengthsOfSoundsWithoutFrames)
{
    SoundObject* empty = newSound();
    EXPECT_EQ(run([&] { empty->close(); }), SoundObject::kNoStreamOpened);
    EXPECT_EQ(messageOf([&] { empty->close(); }, false), "Error #2029");
    EXPECT_EQ(empty->get_length(), 0.0);
    EXPECT_FALSE(empty->get_isBuffering());
    // Junk that never shows a frame: length 0, extract 0.
    SoundObject* junk = loading();
    std::vector<uint8_t> bytes(5000, 0x22);
    feed(junk, bytes, 0, bytes.size());
    junk->finishLoad();
    EXPECT_EQ(junk->get_length(), 0.0);
    tolvane::ByteArrayObject* out = newByteArray();
    double written = -1;
    EXPECT_EQ(run([&] { written = junk->extract(out, 100, 0); }), 0);
    EXPECT_EQ(written, 0.0);
}

// ---- extract over embedded sounds

class SoundExtractTest : public SoundFixture {};

TEST_F(SoundExtractTest, ExtractWritesEachSampleAsFloatPairsRepeatedToFortyFourKilohertz)
{
    struct Case {
        int32_t rateCode;
        double length;
        double startPosition;
        int32_t firstSample;
    };
    // 44 kHz and 22 kHz mono 16-bit; an explicit start counts the sound's
    // own samples.
    const Case cases[] = {{3, 100, 0, 0}, {2, 100, 0, 0}, {3, 64, 1000, 1000}, {2, 101, 500, 500}, {1, 16, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate code " << c.rateCode << " start " << c.startPosition);
        character->u.sound.flags = SoundDataRecord::kFormatPcmLittleEndian | (c.rateCode << SoundDataRecord::kRateShift) |
                                   SoundDataRecord::kFlag16Bit;
        SoundObject* sound = newSound();
        tolvane::ByteArrayObject* out = newByteArray();
        double written = 0;
        ASSERT_EQ(run([&] { written = sound->extract(out, c.length, c.startPosition); }), 0);
        const int32_t repeat = 1 << (3 - c.rateCode);
        const int32_t source = static_cast<int32_t>(c.length) / repeat;
        EXPECT_EQ(written, double(source * repeat));
        tolvane::ByteArray& bytes = out->byteArray();
        ASSERT_EQ(bytes.length(), static_cast<uint32_t>(source * repeat * 8));
        bytes.setPosition(0);
        for (int32_t i = 0; i < source; ++i) {
            const float expected = static_cast<float>(tone[c.firstSample + i] / 32768.0);
            for (int32_t r = 0; r < repeat; ++r) {
                ASSERT_EQ(bytes.readFloat(), expected) << i;
                ASSERT_EQ(bytes.readFloat(), expected) << i;
            }
        }
    }
}

TEST_F(SoundExtractTest, ExtractContinuesWhereItStoppedAndRefusesWhatItCannotDecode)
{
    SoundObject* sound = newSound();
    tolvane::ByteArrayObject* out = newByteArray();
    double first = 0;
    double second = 0;
    ASSERT_EQ(run([&] {
        first = sound->extract(out, 300, -1);
        second = sound->extract(out, 300, -1);
    }), 0);
    EXPECT_EQ(first, 300.0);
    EXPECT_EQ(second, 300.0);
    tolvane::ByteArray& bytes = out->byteArray();
    bytes.setPosition(0);
    for (int32_t i = 0; i < 600; ++i) {
        const float expected = static_cast<float>(tone[i] / 32768.0);
        ASSERT_EQ(bytes.readFloat(), expected) << i;
        ASSERT_EQ(bytes.readFloat(), expected) << i;
    }
    // Past the end: what is left, then nothing.
    double tail = 0;
    ASSERT_EQ(run([&] { tail = sound->extract(out, 1e9, kToneFrames - 10); }), 0);
    EXPECT_EQ(tail, 10.0);
    ASSERT_EQ(run([&] { tail = sound->extract(out, 100, -1); }), 0);
    EXPECT_EQ(tail, 0.0);

    struct Refused {
        const char* name;
        double length;
        bool nullTarget;
    };
    const Refused refused[] = {{"zero length", 0, false}, {"negative", -5, false},
                               {"NaN", std::numeric_limits<double>::quiet_NaN(), false}, {"no target", 10, true}};
    for (const Refused& r : refused) {
        double got = -1;
        ASSERT_EQ(run([&] { got = sound->extract(r.nullTarget ? nullptr : out, r.length, 0); }), 0) << r.name;
        EXPECT_EQ(got, 0.0) << r.name;
    }
}

// The float a 16-bit sample becomes, as the four bytes of a target in the
// byte order asked for.
std::vector<uint8_t> floatBytes(int16_t sample, bool bigEndian)
{
    const float value = static_cast<float>(sample / 32768.0);
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    if (bigEndian != (std::endian::native == std::endian::big))
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// A domain-memory user of a target: only counts what it is told.
class CountingSubscriber final : public tolvane::GlobalMemorySubscriber {
public:
    void notifyGlobalMemoryChanged(uint8_t*, uint32_t) override { ++notifications; }
    int notifications = 0;
};

// A stereo 44 kHz sound's samples go straight into the target: the words
// land at the target's position in its byte order, the length grows only
// as far as they reach (never past them, also when the call asks for more
// than the sound holds), the bytes after them stay, and a target that
// serves as domain memory gets the same words through its data output.
TEST_F(SoundExtractTest, StereoSamplesLandAtTheTargetsPositionWhateverItHolds)
{
    constexpr int32_t kFrames = 5000;
    std::vector<int16_t> stereo(2 * kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        stereo[2 * i] = tone[i];
        stereo[2 * i + 1] = static_cast<int16_t>(-tone[i] / 2 + i % 7);
    }
    SoundDataRecord& record = character->u.sound;
    record.flags = SoundDataRecord::kFormatPcmLittleEndian | (3 << SoundDataRecord::kRateShift) |
                   SoundDataRecord::kFlag16Bit | SoundDataRecord::kFlagStereo;
    record.sampleCount = kFrames;
    record.data = reinterpret_cast<uint8_t*>(stereo.data());
    record.byteLength = static_cast<int32_t>(stereo.size() * sizeof(int16_t));
    struct Case {
        const char* what;
        uint32_t heldBytes;  // 0xA5 bytes in the target before the call
        uint32_t position;
        double length;
        double start;
        bool bigEndian;
        bool domainMemory;
        int32_t written;
    };
    const Case cases[] = {
        {"an empty target", 0, 0, 3000, 0, true, false, 3000},
        {"inside longer content", 40000, 8, 2000, 100, true, false, 2000},
        {"over the end of the content", 1000, 996, 700, 10, true, false, 700},
        {"past the end of the content", 100, 300, 50, 0, true, false, 50},
        {"a little-endian target", 0, 0, 1500, 3, false, false, 1500},
        {"more than the sound holds", 64, 64, 1e9, kFrames - 40, true, false, 40},
        {"a domain-memory target", 4096, 16, 1000, 0, true, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundObject* sound = newSound();
        tolvane::ByteArrayObject* out = newByteArray();
        tolvane::ByteArray& bytes = out->byteArray();
        if (!c.bigEndian)
            bytes.setEndian(tolvane::DataIOBase::kLittleEndian);
        for (uint32_t i = 0; i < c.heldBytes; ++i)
            bytes.writeU8(0xA5);
        CountingSubscriber* subscriber = nullptr;
        if (c.domainMemory) {
            subscriber = new (gc) CountingSubscriber();
            ASSERT_TRUE(bytes.addGlobalMemorySubscriber(subscriber));
        }
        bytes.setPosition(c.position);
        double written = 0;
        ASSERT_EQ(run([&] { written = sound->extract(out, c.length, c.start); }), 0);
        ASSERT_EQ(written, double(c.written));
        const uint32_t end = c.position + static_cast<uint32_t>(c.written) * 8;
        EXPECT_EQ(bytes.position(), end);
        EXPECT_EQ(bytes.length(), std::max(c.heldBytes, end));
        const uint8_t* at = bytes.buffer();
        for (uint32_t i = 0; i < std::min(c.heldBytes, c.position); ++i)
            ASSERT_EQ(at[i], 0xA5) << "before the words, byte " << i;
        for (int32_t f = 0; f < c.written; ++f) {
            for (int side = 0; side < 2; ++side) {
                const int16_t sample = stereo[2 * (static_cast<size_t>(c.start) + f) + side];
                ASSERT_TRUE(std::equal(at + c.position + 8 * f + 4 * side, at + c.position + 8 * f + 4 * side + 4,
                                       floatBytes(sample, c.bigEndian).begin()))
                        << "frame " << f << " side " << side;
            }
        }
        for (uint32_t i = end; i < c.heldBytes; ++i)
            ASSERT_EQ(at[i], 0xA5) << "after the words, byte " << i;
        if (subscriber) {
            EXPECT_GT(subscriber->notifications, 0);
            EXPECT_TRUE(bytes.removeGlobalMemorySubscriber(subscriber));
        }
    }
}

// Only uncompressed sound has 8-bit samples: an MP3 whose sample-size bit
// is clear still decodes to 16-bit samples, and extract reads them so.
TEST_F(SoundExtractTest, ACompressedSoundExtractsItsSixteenBitSamplesWhateverItsSampleSizeBit)
{
    soundtest::EncodedAudio mp3 = soundtest::encodeMp3(soundtest::sineTone(kRate, 1, kRate / 2, 440.0, 12000.0), [] {
        soundtest::Mp3Options options;
        options.channels = 1;
        return options;
    }());
    ASSERT_FALSE(mp3.encoder.empty());
    SoundDataRecord& record = character->u.sound;
    record.data = mp3.bytes.data();
    record.byteLength = static_cast<int32_t>(mp3.bytes.size());
    record.sampleCount = kRate / 2;
    const struct {
        const char* what;
        int32_t flags;
    } kLayouts[] = {
        {"mono", 0},
        {"stereo", SoundDataRecord::kFlagStereo},
    };
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        std::vector<float> extracted[2];
        for (const bool sixteenBit : {true, false}) {
            record.flags = SoundDataRecord::kFormatMp3 | (3 << SoundDataRecord::kRateShift) | layout.flags |
                           (sixteenBit ? SoundDataRecord::kFlag16Bit : 0);
            SoundObject* sound = newSound();
            tolvane::ByteArrayObject* out = newByteArray();
            double written = 0;
            ASSERT_EQ(run([&] { written = sound->extract(out, 8000, 0); }), 0);
            ASSERT_EQ(written, 8000.0);
            tolvane::ByteArray& bytes = out->byteArray();
            bytes.setPosition(0);
            for (int i = 0; i < 2 * 8000; ++i)
                extracted[sixteenBit].push_back(bytes.readFloat());
        }
        EXPECT_EQ(extracted[false], extracted[true]);
        double level = 0;
        for (float v : extracted[true])
            level += double(v) * v;
        EXPECT_GT(std::sqrt(level / extracted[true].size()), 0.1) << "the tone is there";
    }
}

}  // namespace sound_data_test
