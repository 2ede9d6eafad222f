// The file source's hand-over structures and main-thread side: the seek
// searches, the big-endian reads through a byte source, the ring's counts,
// downloads into a temporary file or memory with their failure rows, and
// the order of the status reports.
#include "FileSourceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace filesourcetest;
using filesource::FileStream;

namespace {

// ---- The searches

struct SearchCase {
    std::vector<int32_t> times;
    // Position where the search starts. The answer is still counted from the start of the index:
    // starting at 2 with target 3000 gives 3, not 1.
    int32_t first;
    int32_t target;
    int32_t expected;
};

// Both searches run over the same times and must agree, although their record types differ. Each
// answers a position in the index, not a time: target 1500 over 0, 1000, 2000 gives 1, the record
// at 1000. A target before the first record still gives a valid position, 0, rather than a
// negative one, so callers of either search see the same answer at the low end.
TEST(FileInputSearch, LastRecordAtOrBeforeTheTargetAtBothEndsOfTheIndex)
{
    const SearchCase cases[] = {
        {{0, 1000, 2000}, 0, 1500, 1},
        {{0, 1000, 2000}, 0, 2000, 2},
        {{0, 1000, 2000}, 0, 0, 0},
        {{0, 1000, 2000}, 0, 999, 0},
        {{0, 1000, 2000}, 0, 1000, 1},
        {{500, 1000, 2000}, 0, 100, 0},   // before the first record
        {{500, 1000, 2000}, 0, 500, 0},   // at the first record
        {{0, 1000, 2000}, 0, 2001, 2},    // beyond the last: the last
        {{700}, 0, 700, 0},               // one record
        {{0, 40, 40, 40, 80}, 0, 40, 3},  // equal times: the last of them
        {{0, 1000, 2000, 3000}, 2, 2500, 2},
        {{0, 1000, 2000, 3000}, 2, 3000, 3},
    };
    for (const SearchCase& c : cases) {
        std::vector<FlvIndexEntry> flv;
        std::vector<Mp4IndexRecord> mp4;
        for (int32_t t : c.times) {
            // Only the time is filled in and the other fields stay zero, so the answers can depend
            // on nothing but the times.
            flv.push_back({t, 0, 0, 0});
            mp4.push_back({t, 0, 0, 0, 0, 0, 0});
        }
        // The count is the length of the whole index, even for rows that start at 2; it is not the
        // number of records left after the start.
        const int32_t count = int32_t(c.times.size());
        EXPECT_EQ(findSeekPoint(flv.data(), c.first, count, c.target), c.expected) << c.target;
        EXPECT_EQ(findSampleIndex(mp4.data(), c.first, count, c.target), c.expected) << c.target;
    }
}

// Compares the search with a plain walk on an index far too long for a search that would go one
// call deeper for each record.
TEST(FileInputSearch, AMillionRecordIndexAgreesWithAWalkAndNeedsNoDepth)
{
    std::vector<FlvIndexEntry> index;
    // Times rise by about 40 with small offsets: 0, 41, 81, 120 and so on. Target 40 therefore
    // still belongs to record 0 and 41 is the first to give record 1. The last record, 999999,
    // divides by 3 and has time 39999960.
    for (int32_t k = 0; k < 1000000; ++k)
        index.push_back({k * 40 + (k % 3 == 0 ? 0 : 1), uint64_t(k), 0, 0});
    // The last two targets, 39999961 and 39999999, lie past the final time of 39999960, so both
    // must give the last position, 999999.
    for (int32_t target : {0, 1, 39, 40, 41, 123457, 20000000, 39999961, 39999999}) {
        // The walk has no early exit and keeps the last match, the same rule as the search; it
        // would stay at 0 if no time matched.
        int32_t walk = 0;
        for (int32_t k = 0; k < int32_t(index.size()); ++k)
            if (index[k].time <= target)
                walk = k;
        EXPECT_EQ(findSeekPoint(index.data(), 0, int32_t(index.size()), target), walk) << target;
    }
}

// ---- Big-endian reads and writes through a source

TEST(FileInputBytes, ReadsAndWritesMostSignificantFirstAndFlagTheEnd)
{
    MemIO io;
    ASSERT_TRUE(io.open());
    ASSERT_TRUE(writeBigEndian(&io, 0x123456, 3));
    ASSERT_TRUE(writeBigEndian(&io, 0xA1B2C3D4, 4));
    // A value wider than its byte count is cut to its low bytes: 0x1FF written as one byte leaves
    // 0xFF, the last of the eight bytes compared below.
    ASSERT_TRUE(writeBigEndian(&io, 0x1FF, 1));
    // Widths 0 and 5 are refused. That they also add no bytes shows further down, where exactly
    // one byte must be left after reading 3 and 4.
    EXPECT_FALSE(writeBigEndian(&io, 1, 0));
    EXPECT_FALSE(writeBigEndian(&io, 1, 5));
    ASSERT_TRUE(io.seekTo(0, BaseIO::kFromStart));
    uint8_t raw[8] = {};
    bool failed = false;
    readExact(&io, raw, 8, &failed);
    EXPECT_FALSE(failed);
    const uint8_t expected[8] = {0x12, 0x34, 0x56, 0xA1, 0xB2, 0xC3, 0xD4, 0xFF};
    EXPECT_EQ(0, std::memcmp(raw, expected, 8));

    ASSERT_TRUE(io.seekTo(0, BaseIO::kFromStart));
    EXPECT_EQ(readBigEndianFrom(&io, 3, &failed), 0x123456u);
    EXPECT_EQ(readBigEndianFrom(&io, 4, &failed), 0xA1B2C3D4u);
    // A read of width 0 succeeds with the value 0, while a write of width 0 is refused.
    EXPECT_EQ(readBigEndianFrom(&io, 0, &failed), 0u);
    EXPECT_FALSE(failed);
    // One byte left: a 2-byte read fails and answers 0.
    EXPECT_EQ(readBigEndianFrom(&io, 2, &failed), 0u);
    EXPECT_TRUE(failed);

    // The flag is still set from the short read, so it is cleared by hand; otherwise the check
    // after the zero-length read would say nothing about that read.
    failed = false;
    // Eight bytes were written, so position 6 leaves two: enough for a read of none, too few for a
    // read of four.
    ASSERT_TRUE(io.seekTo(6, BaseIO::kFromStart));
    readExact(&io, raw, 0, &failed);
    EXPECT_FALSE(failed);
    readExact(&io, raw, 4, &failed);  // two bytes remain
    EXPECT_TRUE(failed);
}

// ---- The ring and the main-thread side

class FileSourceMainTest : public FileSourceTest {};

// The free count is the read index less the write index, wrapped at 256, with equal indexes
// meaning an empty ring. Write 4 and read 250 give 246; write 250 and read 4 give -246 + 256 = 10.
// An empty ring reports 256 although it can hold 255 messages.
TEST_F(FileSourceMainTest, FreeSlotsOverTheRingIndexes)
{
    RecordingStream* stream = newRecordingStream();
    auto source = drivenSource(stream, 11);
    const struct {
        uint32_t write, read;
        int32_t free;
    } cases[] = {{0, 0, 256}, {4, 250, 246}, {250, 4, 10}, {255, 0, 1}, {0, 1, 1}, {17, 17, 256}};
    for (const auto& c : cases) {
        // The indexes are set directly with no messages behind them, so these cases check the
        // arithmetic alone and must not drain the ring.
        source->ringWrite = c.write;
        source->ringRead = c.read;
        EXPECT_EQ(source->freeMessageSlots(), c.free) << c.write << "/" << c.read;
        EXPECT_EQ(source->hasQueuedMessages(), c.write != c.read);
    }
    source->ringWrite = source->ringRead = 0;
    // The ring keeps one slot free: a message that finds none is not kept.
    for (int k = 0; k < 300; ++k) {
        WKMessage* message = WKMessage::create(1);
        message->setType(8);
        message->setTimestamp(uint32_t(k));
        source->postMessage(message);
    }
    // Of the 300 messages posted, 255 were kept. One free slot has to remain, because a completely
    // full ring would have equal indexes and look empty.
    EXPECT_EQ(source->freeMessageSlots(), 1);
    const std::vector<Seen> seen = drain(*source);
    ASSERT_EQ(seen.size(), 255u);
    // The times run from 0 to 254, so a full ring turns away the newest messages and does not
    // overwrite the oldest.
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k].time, k);
    EXPECT_FALSE(source->hasQueuedMessages());
}

// Each row chooses which kinds of storage can be made and whether any byte arrives before the end,
// then checks the fallback from temporary file to memory and the status code when the download
// cannot go on.
TEST_F(FileSourceMainTest, DownloadFailureRows)
{
    struct Row {
        const char* name;
        bool temporaryWorks;
        bool memoryWorks;
        bool sendsBytes;
        const char* code;  // null: none
        // Compared only in rows without a code, since a failed row has no source to queue for.
        bool queued;
    };
    const Row rows[] = {
        {"temporary file", true, true, true, nullptr, true},
        {"memory when no temporary file", false, true, true, nullptr, false},
        {"neither", false, false, true, "NetStream.Play.Failed", false},
        {"end before any byte", true, true, false, "NetStream.Play.StreamNotFound", false},
    };
    for (const Row& row : rows) {
        RecordingStream* stream = newRecordingStream();
        auto source = drivenSource(stream, 11);
        // Slot 1 counts requests for a temporary file and slot 0 requests for memory.
        int made[2] = {0, 0};
        source->makeDownloadSource = [&](bool temporary) -> BaseIO* {
            made[temporary ? 1 : 0] += 1;
            if (temporary)
                return row.temporaryWorks ? static_cast<BaseIO*>(new TempFileIO(&files->files)) : nullptr;
            return row.memoryWorks ? new MemIO() : nullptr;
        };
        const uint8_t bytes[] = {'F', 'L', 'V', 1};
        // The first push announces a total of 100 but carries 4 bytes, so the total and the
        // available count can be told apart. A null push of length 0 marks the end of the
        // download.
        if (row.sendsBytes)
            source->pushData(bytes, sizeof bytes, 100);
        else
            source->pushData(nullptr, 0, 0);
        if (row.code) {
            ASSERT_EQ(stream->statuses.size(), 1u) << row.name;
            EXPECT_EQ(stream->statuses[0].code, row.code) << row.name;
            EXPECT_EQ(stream->statuses[0].level, "error") << row.name;
            EXPECT_EQ(source->source, nullptr) << row.name;
        } else {
            EXPECT_TRUE(stream->statuses.empty()) << row.name;
            ASSERT_NE(source->source, nullptr) << row.name;
            EXPECT_EQ(source->queuedMode, row.queued) << row.name;
            EXPECT_EQ(source->totalSize, 100) << row.name;
            // Queued bytes reach the source on the worker's drain; memory
            // takes them at once.
            EXPECT_EQ(source->queuedDownloadBytes(), row.queued ? 4 : 0) << row.name;
            // Does the worker's part on this thread. In the memory row nothing is queued and the 4
            // bytes are already available, so the count must not change.
            source->drainDownloadQueue(false);
            EXPECT_EQ(source->available, 4) << row.name;
        }
        if (row.sendsBytes) {
            // The temporary file is asked for once in each of these rows, also when it cannot be
            // made; memory is the fallback and not the first choice.
            EXPECT_EQ(made[1], 1) << row.name;
        }
        // The factory holds references to the row and the counters. The counters were declared
        // after the source and would be destroyed before it, so the source is ended here while
        // they still exist.
        source.reset();
    }
}

// Small blocks wait in a queue for the worker, but a very large one is written during the push.
// The queue must be emptied first, or the file would have its bytes out of order.
TEST_F(FileSourceMainTest, ABlockOfSeventyMegabytesIsWrittenAtOnceAfterTheQueue)
{
    RecordingStream* stream = newRecordingStream();
    auto source = drivenSource(stream, 11);
    source->makeDownloadSource = [&](bool temporary) -> BaseIO* {
        // The cast gives both branches a common type; pointers to the two classes do not convert
        // to each other.
        return temporary ? static_cast<BaseIO*>(new TempFileIO(&files->files)) : new MemIO();
    };
    const Bytes first(1000, 0x11), second(2000, 0x22);
    source->pushData(first.data(), uint32_t(first.size()), -1);
    source->pushData(second.data(), uint32_t(second.size()), -1);
    EXPECT_EQ(source->queuedDownloadBytes(), 3000);
    EXPECT_EQ(source->available, 0);
    Bytes large(70u * 1024 * 1024, 0x33);
    // The block's first byte differs from the rest, so finding 0x44 at offset 3000 proves that the
    // start of the block landed there.
    large.front() = 0x44;
    source->pushData(large.data(), uint32_t(large.size()), -1);
    // No worker ran: the queue went first, then the block, in order.
    EXPECT_EQ(source->queuedDownloadBytes(), 0);
    // 3000 + 73400320 = 73403320 bytes, all available without a drain call from the test.
    EXPECT_EQ(source->available, int64_t(3000 + large.size()));
    BaseIO* io = source->source;
    // A seek and the read after it depend on one shared position, so the source stays locked
    // across both pairs.
    io->lock(false);
    uint8_t probe[4] = {};
    bool failed = false;
    // The probes straddle the two joins. Offsets 999 and 1000 hold the end of the first block and
    // the start of the second; 2999 and 3000 hold the end of the second and the start of the large
    // one.
    io->seekTo(999, BaseIO::kFromStart);
    readExact(io, probe, 2, &failed);
    io->seekTo(2999, BaseIO::kFromStart);
    readExact(io, probe + 2, 2, &failed);
    io->unlock(false);
    EXPECT_FALSE(failed);
    const uint8_t expected[4] = {0x11, 0x22, 0x22, 0x44};
    EXPECT_EQ(0, std::memcmp(probe, expected, 4));
}

TEST_F(FileSourceMainTest, ServiceReportsEachFlagOnceInItsFixedOrder)
{
    RecordingStream* stream = newRecordingStream();
    auto source = drivenSource(stream, 11);
    source->validSeekTime = 12500;
    // The flags are set together and listed in another order than the reports, so the order seen
    // below comes from the service itself.
    source->setFlags(FileStream::noSupportedTrack | FileStream::fileStructureInvalid | FileStream::seekNotified |
                     FileStream::seekInvalidTime | FileStream::streamNotFound | FileStream::playStarted);
    stream->playback.dataWhilePaused = 0;
    source->service();
    const std::vector<std::string> expected = {
        "NetStream.Play.Start",        "NetStream.Play.StreamNotFound",       "NetStream.Seek.InvalidTime",
        "NetStream.Seek.Notify",       "NetStream.Play.FileStructureInvalid", "NetStream.Play.NoSupportedTrackFound"};
    EXPECT_EQ(stream->codes(), expected);
    const std::vector<std::string> levels = {"status", "error", "error", "status", "status", "status"};
    // Also bounded by the reports that arrived, because the comparison of codes above does not
    // stop the test when it fails.
    for (size_t k = 0; k < levels.size() && k < stream->statuses.size(); ++k)
        EXPECT_EQ(stream->statuses[k].level, levels[k]) << k;
    // The valid seek time of 12500 ms is reported in seconds, as text.
    EXPECT_EQ(stream->statuses[2].details, "12.5");
    EXPECT_EQ(stream->playback.dataWhilePaused, 1);
    source->service();
    EXPECT_EQ(stream->statuses.size(), expected.size());
}

TEST_F(FileSourceMainTest, WhileASeekIsPendingServiceReportsButMovesNothing)
{
    RecordingStream* stream = newRecordingStream();
    // The five messages span 160 ms, far below the 3000 ms wanted, so the buffer time cannot be
    // what holds them back.
    stream->setBufferTime(3000, true);
    auto source = drivenSource(stream, 11);
    for (uint32_t k = 0; k < 5; ++k) {
        WKMessage* message = WKMessage::create(3);
        message->setType(9);
        message->setTimestamp(k * 40);
        message->data()[0] = 0x12;
        message->setDataSize(3);
        source->postMessage(message);
    }
    source->setFlags(FileStream::seekPending | FileStream::seekNotified);
    source->service();
    EXPECT_EQ(stream->codes(), std::vector<std::string>{"NetStream.Seek.Notify"});
    // 256 - 5 = 251: the five messages are still in the ring.
    EXPECT_EQ(source->freeMessageSlots(), 251);
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 0u);
    // Once the seek is done the messages move.
    source->clearFlags(FileStream::seekPending);
    source->service();
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 5u);
    EXPECT_FALSE(source->hasQueuedMessages());
}

TEST_F(FileSourceMainTest, TheEndOfTheFileStopsThePlayWithTheVersionsOwnCodes)
{
    const struct {
        int32_t version;
        std::vector<std::string> codes;
    } rows[] = {{10, {"NetStream.Buffer.Flush", "NetStream.Play.Stop"}}, {11, {"NetStream.Play.Stop"}}};
    for (const auto& row : rows) {
        RecordingStream* stream = newRecordingStream();
        stream->setBufferTime(1000, true);
        auto source = drivenSource(stream, row.version);
        // Nothing is in the ring or the queue, so the end flag alone is enough to stop the play.
        source->setFlags(FileStream::endOfData);
        source->service();
        EXPECT_EQ(stream->codes(), row.codes) << row.version;
        // The service clears the flag once it has reported the stop, which is why a second service
        // adds no code.
        EXPECT_FALSE(source->currentFlags() & FileStream::endOfData);
        source->service();
        EXPECT_EQ(stream->codes(), row.codes) << row.version;
    }
}

// The worker's last message still in the ring: each service pumps only
// what the buffer time wants, so the queue's data is complete (and its one
// "NetStream.Buffer.Flush" due) only once the ring gave up its last
// message; before, every pump cleared the mark and the next service set it
// again, a flush per service.
TEST_F(FileSourceMainTest, TheDataIsCompleteOnceTheRingIsEmptyAndFlushesOnce)
{
    RecordingStream* stream = newRecordingStream();
    // The 100 messages reach 3960 ms, nearly four times the buffer time, so one service cannot
    // take them all.
    stream->setBufferTime(1000, true);
    auto source = drivenSource(stream, 11);
    for (uint32_t k = 0; k < 100; ++k) {
        WKMessage* message = WKMessage::create(3);
        message->setType(9);
        message->setTimestamp(k * 40);
        message->data()[0] = k % 25 == 0 ? 0x12 : 0x22;
        message->setDataSize(3);
        source->postMessage(message);
    }
    // Set before the first service, as if the worker had already posted everything: the end is
    // known while the ring is still full.
    source->setFlags(FileStream::endOfData);
    int flushes = 0;
    int services = 0;
    // The limit of 200 makes a ring that never empties fail the checks below instead of looping
    // forever.
    for (; services < 200 && !(stream->playback.dataComplete && !source->hasQueuedMessages()); ++services) {
        source->service();
        if (source->hasQueuedMessages()) {
            EXPECT_FALSE(stream->playback.dataComplete) << "service " << services;
        }
        // The mark is added up and then cleared, so each pass counts only a flush raised by its
        // own service.
        flushes += stream->playback.flushPending;
        stream->playback.flushPending = 0;
        // The player plays the queue's oldest frames.
        for (int k = 0; k < 5 && stream->playback.lists[WKMessage::kKindVideo].head; ++k)
            stream->playback.popHead(WKMessage::kKindVideo);
    }
    EXPECT_GT(services, 3) << "the ring gave its messages over several services";
    EXPECT_TRUE(stream->playback.dataComplete);
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(source->currentFlags() & FileStream::endOfData) << "media still queued: no stop yet";
}

TEST_F(FileSourceMainTest, PumpMovesMediaAndDataButDropsOtherTypes)
{
    RecordingStream* stream = newRecordingStream();
    stream->setBufferTime(3000, true);
    auto source = drivenSource(stream, 11);
    const int8_t types[] = {8, 20, 9, 4, 18, 15};
    // The size in bytes equals the number of types because each is one byte wide.
    for (size_t k = 0; k < sizeof types; ++k) {
        WKMessage* message = WKMessage::create(2);
        message->setType(types[k]);
        message->setTimestamp(uint32_t(k * 10));
        message->data()[0] = types[k] == 8 ? 0x2F : 0x12;
        message->setDataSize(2);
        source->postMessage(message);
    }
    source->pump();
    // Six messages go in and four come out: one audio, one video and two data. The empty ring
    // shows that the other two were removed as well and do not block those behind them.
    EXPECT_FALSE(source->hasQueuedMessages());
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindAudio), 1u);
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindVideo), 1u);
    EXPECT_EQ(stream->playback.countOfKind(WKMessage::kKindData), 2u);
}

}  // namespace
