// The file source's reader takes outside bytes: mutated FLV and MP4 files,
// a file of two hundred thousand tags and a 2 GB sparse FLV whose tags claim
// 16 MB each. Every play ends with a status (a failure, or the start and
// the end of the data) within a processor-time bound, and the ring never
// holds more than its byte budget.
#include "FileSourceFixture.h"
#include "tests/media/streams/files/MovieSpecs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>

using namespace filesourcetest;
using filesource::FileStream;

namespace {

constexpr uint32_t kFailureBits =
    FileStream::streamNotFound | FileStream::fileStructureInvalid | FileStream::noSupportedTrack;

// Sanitizers slow the reader down many times over; the bounds grow with them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 8;
#else
constexpr double kSlowdown = 1;
#endif

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int iterations()
{
    const char* text = std::getenv("ZINTH_FILESOURCE_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 150;
}

class FileSourceHostileTest : public FileSourceTest {
protected:
    // Plays the file to its end (draining the ring after every pass, seeking
    // once on the way when asked) and answers the flags seen.
    uint32_t playToTheEnd(const std::string& path, int32_t seekTo = -1, uint64_t* largestRing = nullptr)
    {
        RecordingStream* stream = newRecordingStream();
        auto source = drivenSource(stream, 11);
        source->play(fileUrl(path));
        uint32_t seen = 0;
        bool produced = true;
        bool sought = false;
        for (int k = 0; k < 2000000 && produced; ++k) {
            if (!source->runPass(&produced))
                break;
            seen |= source->currentFlags();
            if (largestRing)
                *largestRing = std::max(*largestRing, source->ringBytes);
            drain(*source);
            if (!produced && seekTo >= 0 && !sought && (seen & FileStream::playStarted)) {
                sought = true;
                source->requestSeek(seekTo);
                produced = true;
            }
        }
        EXPECT_FALSE(produced) << path << ": the reader never came to rest";
        return seen;
    }
    static bool ended(uint32_t flags)
    {
        return (flags & kFailureBits) ||
               ((flags & FileStream::playStarted) && (flags & FileStream::endOfData));
    }
};

Bytes sampleFlv()
{
    Bytes file = flvHeader();
    addTag(file, 18, 0, {0x02, 0x00, 0x0A, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x08, 0, 0, 0, 0});
    addTag(file, 9, 0, avcConfig(1));
    addTag(file, 8, 0, aacConfig(2));
    for (uint32_t t = 0; t < 3000; t += 40) {
        addTag(file, 9, t, t % 1000 == 0 ? avcKey(uint8_t(t)) : avcInter(uint8_t(t)));
        addTag(file, 8, t, aacFrame(uint8_t(t)));
    }
    return file;
}

TEST_F(FileSourceHostileTest, MutatedFilesEachEndWithAStatusWithinTheBound)
{
    const Bytes flv = sampleFlv();
    const Bytes mp4 = boxes::buildMovie({boxes::avcTrack(60), boxes::aacTrack(60)}).file;
    std::mt19937 random(195);
    const double start = cpuSeconds();
    const int rounds = iterations();
    for (int round = 0; round < rounds; ++round) {
        Bytes bytes = round % 2 ? mp4 : flv;
        const int flips = 1 + int(random() % 12);
        for (int f = 0; f < flips; ++f) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] = 0xFF; break;
            case 2: bytes[at] = 0; break;
            default: bytes.resize(std::max<size_t>(at, 9)); break;
            }
        }
        const uint32_t flags = playToTheEnd(saved("mutated.bin", bytes), int32_t(random() % 4000));
        EXPECT_TRUE(ended(flags)) << "round " << round << " flags " << std::hex << flags;
    }
    EXPECT_LT(cpuSeconds() - start, kSlowdown * (0.3 * rounds + 10)) << rounds << " plays";
}

TEST_F(FileSourceHostileTest, TwoHundredThousandTagsAreIndexedAndSoughtInTime)
{
    Bytes file = flvHeader();
    for (uint32_t k = 0; k < 200000; ++k)
        addTag(file, 9, k * 10, k % 100 == 0 ? sorensonKey(uint8_t(k)) : sorensonInter(uint8_t(k)));
    const std::string path = saved("many.flv", file);
    const double start = cpuSeconds();
    const uint32_t flags = playToTheEnd(path, 1500005);
    EXPECT_TRUE(ended(flags));
    EXPECT_TRUE(flags & FileStream::seekNotified);
    EXPECT_LT(cpuSeconds() - start, kSlowdown * 20.0);
}

TEST_F(FileSourceHostileTest, ASparseTwoGigabyteFileOfSixteenMegabyteTagsStaysInItsBudget)
{
    const std::string path = folder.file("sparse.flv");
    const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const int64_t total = int64_t(2) << 30;
    ASSERT_EQ(::ftruncate(fd, total), 0);
    const Bytes header = flvHeader();
    ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
    // Video tags of 0xFFFFFF bytes each whose bodies are holes; the last
    // one's claim runs past the end of the file.
    const uint32_t claim = 0xFFFFFF;
    int tags = 0;
    for (int64_t at = int64_t(header.size()); at + 11 < total; at += 11 + int64_t(claim) + 4, ++tags) {
        uint8_t tag[12] = {9, 0xFF, 0xFF, 0xFF, 0, 0, uint8_t(tags), 0, 0, 0, 0, 0x22};
        ASSERT_EQ(::pwrite(fd, tag, sizeof tag, at), ssize_t(sizeof tag));
    }
    ::close(fd);
    uint64_t largestRing = 0;
    const double start = cpuSeconds();
    const uint32_t flags = playToTheEnd(path, 30, &largestRing);
    EXPECT_TRUE(ended(flags)) << std::hex << flags;
    EXPECT_LE(largestRing, FileStream::kRingByteBudget + claim + 8);
    EXPECT_LT(cpuSeconds() - start, kSlowdown * 30.0) << tags << " tags";
}

}  // namespace
