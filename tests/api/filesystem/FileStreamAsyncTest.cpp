// The asynchronous stream: a worker of its own, held before it opens the
// file by a gate where a case needs the queue as script left it. Events
// arrive in their order ("ioError", "progress", "outputProgress",
// "complete", "close"): a missing file gives one "ioError" and nothing
// after; reads rise to the file's size and end with "complete"; a
// read-ahead limit stops the worker after one block until script consumes;
// contiguous writes share a request; a 1 MB write is written in rounds with
// "outputProgress" between them before "close"; 200 MB go out through
// "outputProgress" handlers and come back through "progress" handlers; and
// 64 streams with random closes and collections end at a player shut-down
// with no event after it.
#include "tests/api/filesystem/FileStreamFixture.h"

#include "player/foundation/platform/ASyncManager.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace file_stream_async_test {

// Holds every worker before it opens its file until released.
struct Gate {
    // Guards open and waiting, which the test and the worker threads share. One condition serves
    // both directions: workers announce that they have arrived, and the test announces the
    // release. Neither value ever goes back, so a gate serves one release.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    // Runs on the worker's thread. It is static and takes an untyped context because the stream's
    // hook is a plain function with a pointer; useGate passes the Gate as that pointer.
    static void hold(void* context)
    {
        auto* gate = static_cast<Gate*>(context);
        std::unique_lock<std::mutex> lock(gate->mutex);
        ++gate->waiting;
        // notify_all, since the test and other workers wait on the same condition and a single
        // wake-up could go to the wrong one.
        gate->changed.notify_all();
        // The wait gives up the mutex, so waitForWorkers and release can get in. A worker that
        // arrives after the release finds open already true and goes straight on.
        gate->changed.wait(lock, [&] { return gate->open; });
    }
    void waitForWorkers(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Counts arrivals since the gate was made, not workers held at this moment.
        changed.wait(lock, [&] { return waiting >= n; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex: otherwise a worker that has just found open false, but does not
        // sleep yet, could miss the notification and wait for good.
        open = true;
        changed.notify_all();
    }
};

// Events reach script only while the test pumps the async manager, so the cases alternate between
// queueing operations through run(), letting the worker go on, and pumping until an expected event
// is logged. The gate, where used, makes the state of the queue certain before the worker touches
// it.
class FileStreamAsyncTest : public FileStreamFixture {
protected:
    void TearDown() override
    {
        // The hook is a static setting that outlives the fixture. Left in place, it would send the
        // workers of later tests to a Gate that no longer exists.
        FileStreamAsync::setWorkerGate(nullptr, nullptr);
        FileStreamFixture::TearDown();
    }
    // To be called before openAsync, as the worker passes the gate on its way to opening the file.
    void useGate() { FileStreamAsync::setWorkerGate(&Gate::hold, &gate); }
    // Null once the stream has been detached, so tests fetch the pointer while the stream is still
    // attached.
    FileStreamAsync* asyncOf(FileStreamObject* s) { return dynamic_cast<FileStreamAsync*>(s->stream()); }
    // Records the events; each "progress" handler reads every byte
    // available onto the text.
    void recordReadingOnProgress(FileStreamObject* s, std::vector<StreamEvent>* log, std::string* read)
    {
        ByteArrayObject* into = bytes();
        record(s, log, [this, s, into, read](const StreamEvent& e) {
            if (e.type != "progress")
                return;
            // The one ByteArray serves all events and is emptied first; otherwise the bytes of
            // earlier events would be appended again.
            fill(into, "");
            ASSERT_FALSE(run([&] { s->readBytes(into, 0, 0); }).raised);
            *read += contentOf(into);
        });
    }

    // A member, so that it is destroyed only after TearDown has removed the hook that points to
    // it.
    Gate gate;
};

TEST_F(FileStreamAsyncTest, AMissingFileGivesOneIoErrorAndNothingAfter)
{
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] { s->openAsync(fileIn("missing.bin"), nullptr); }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
    // More pumps bring nothing more.
    for (int i = 0; i < 20; ++i)
        player->asyncManager()->pump(10);
    // The comparison covers the whole log: one "ioError", and neither a "complete" nor a "close"
    // after it. The stream has also let go of its worker side without a call to close().
    ASSERT_EQ(typesOf(log), std::vector<std::string>{"ioError"});
    EXPECT_EQ(log[0].first, 3003);
    EXPECT_EQ(s->stream(), nullptr);
}

TEST_F(FileStreamAsyncTest, ReadsRiseToTheSizeThenComplete)
{
    const std::string data = pattern(20000, 11);
    writeFile("r.bin", data);
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    std::string read;
    recordReadingOnProgress(s, &log, &read);
    ASSERT_FALSE(run([&] { s->openAsync(fileIn("r.bin"), str("read")); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "complete") == 1; }));
    EXPECT_EQ(read, data);
    double lastLoaded = 0;
    for (const StreamEvent& e : log) {
        if (e.type != "progress")
            continue;
        // Not strictly rising: two "progress" events may report the same number of loaded bytes.
        EXPECT_GE(e.first, lastLoaded);
        EXPECT_EQ(e.second, 20000);
        lastLoaded = e.first;
    }
    EXPECT_EQ(lastLoaded, 20000);
    EXPECT_EQ(log.back().type, "complete");
    // Reading more than is buffered: EOFError at once, nothing consumed.
    const Thrown past = run([&] { s->readInt(); });
    EXPECT_EQ(past.id, 2030);
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
    EXPECT_EQ(log.back().type, "close");
}

TEST_F(FileStreamAsyncTest, AReadAheadLimitStopsTheWorkerUntilScriptConsumes)
{
    writeFile("ahead.bin", pattern(50000, 12));
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] {
        // Set before the open, so that the limit holds from the worker's first read.
        s->set_readAhead(100);
        s->openAsync(fileIn("ahead.bin"), str("read"));
    }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "progress") == 1; }));
    FileStreamAsync* a = asyncOf(s);
    // The worker waits on its condition: one block and no more.
    ASSERT_TRUE(pumpUntil([&] { return a->inspect([](const FileStreamAsync::State& st) { return !st.notifyPending; }); }));
    // A limit of 100 bytes still lets a whole block in: the limit decides whether another block is
    // read, not how large it is.
    EXPECT_EQ(a->bytesAvailable(), FileStreamAsync::kReadBlock);
    // Leaves 99 bytes, one less than the limit, which is just enough for the worker to read again.
    // One block is added to the 99, and with the limit passed the worker stops once more.
    ASSERT_FALSE(run([&] { s->readBytes(bytes(), 0, FileStreamAsync::kReadBlock - 99); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return a->bytesAvailable() > 99; }));
    EXPECT_EQ(a->bytesAvailable(), 99u + FileStreamAsync::kReadBlock);
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
}

TEST_F(FileStreamAsyncTest, ContiguousWritesShareARequestWhileItHoldsEightKilobytes)
{
    useGate();
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] { s->openAsync(fileIn("merge.bin"), str("write")); }).raised);
    // From here the worker is held in front of the file, so no request can leave the queue while
    // the test looks at it.
    gate.waitForWorkers(1);
    FileStreamAsync* a = asyncOf(s);
    // Copies position and size of each request into a vector, so that nothing refers to the queue
    // once inspect has returned.
    const auto requests = [&] {
        return a->inspect([](const FileStreamAsync::State& st) {
            std::vector<std::pair<uint64_t, uint64_t>> out;
            for (auto* r = st.writeQueue.first; r; r = r->next)
                out.emplace_back(r->position, r->data.bytesAvailable());
            return out;
        });
    };
    const std::string data = pattern(9000, 13);
    ASSERT_FALSE(run([&] {
        s->writeBytes(bytes(data.substr(0, 10)), 0, 0);
        s->writeBytes(bytes(data.substr(10, 10)), 0, 0);
    }).raised);
    // The second write begins at 10, where the first one ends, so both lie in one request of 20
    // bytes.
    EXPECT_EQ(requests(), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 20}}));
    // Elsewhere: a new request.
    ASSERT_FALSE(run([&] {
        // The last request ends at 20; a write at 100 does not continue it.
        s->set_position(100);
        s->writeBytes(bytes(data.substr(20, 8200)), 0, 0);
    }).raised);
    // Past 8192 bytes the last request takes no more.
    ASSERT_FALSE(run([&] { s->writeBytes(bytes(data.substr(8220, 780)), 0, 0); }).raised);
    EXPECT_EQ(requests(), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 20}, {100, 8200}, {8300, 780}}));
    // 20 + 8200 + 780 bytes.
    EXPECT_EQ(a->inspect([](const FileStreamAsync::State& st) { return st.writeQueue.pendingBytes; }), 9000u);
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    // The worker is still held and the queue full, so the refusal comes from the close() call
    // itself and not from the file being closed.
    const Thrown afterClose = run([&] { s->writeInt(1); });
    EXPECT_EQ(afterClose.id, 2029) << "closed at once for script";
    gate.release();
    ASSERT_TRUE(pumpUntilEnded(log));
    // The positions 20 to 99 were never written and read back as 80 zero bytes. The file is 9080
    // bytes long for 9000 bytes written.
    std::string expected = data.substr(0, 20) + std::string(80, '\0') + data.substr(20);
    EXPECT_EQ(readFile("merge.bin"), expected);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().type, "close");
}

TEST_F(FileStreamAsyncTest, AMegabyteWriteThenCloseGoesOutInRoundsBeforeClose)
{
    useGate();
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    const std::string data = pattern(1 << 20, 14);
    ASSERT_FALSE(run([&] {
        // Open, write and close are all queued before the release, so the worker meets the close
        // request with the whole megabyte still to write.
        s->openAsync(fileIn("mega.bin"), str("write"));
        s->writeBytes(bytes(data), 0, 0);
        s->close();
    }).raised);
    gate.release();
    ASSERT_TRUE(pumpUntilEnded(log));
    EXPECT_EQ(readFile("mega.bin"), data);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().type, "close");
    EXPECT_EQ(countOf(log, "close"), 1u);
    // 16 rounds of 64 KiB, at most five per handled notification.
    const size_t rounds = data.size() / FileStreamAsync::kWriteRound;
    // A division rounded up, and only a lower bound, because one event may stand for several
    // rounds. With 16 rounds and at most five to an event, it asks for (16 + 4) / 5 = 4 events.
    EXPECT_GE(countOf(log, "outputProgress"), (rounds + FileStreamAsync::kMaxUnacknowledged + 1) /
                                                      (FileStreamAsync::kMaxUnacknowledged + 2));
    // One more than the size, so that the strict comparison would also accept a first event with
    // everything pending. From there the pending count has to fall with each event.
    double lastPending = static_cast<double>(data.size()) + 1;
    for (const StreamEvent& e : log) {
        if (e.type != "outputProgress")
            continue;
        EXPECT_LT(e.first, lastPending);
        EXPECT_EQ(e.second, static_cast<double>(data.size()));
        lastPending = e.first;
    }
    EXPECT_EQ(lastPending, 0) << "the last outputProgress before close has nothing pending";
}

TEST_F(FileStreamAsyncTest, PositionChangesSkipBufferedBytesOrReadAgain)
{
    const std::string data = pattern(20000, 16);
    writeFile("moves.bin", data);
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] { s->openAsync(fileIn("moves.bin"), nullptr); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "complete") == 1; }));
    // Forward inside the buffered bytes: skipped, and a "progress" says so;
    // the worker, no longer at the end, finds the end again.
    const size_t progressBefore = countOf(log, "progress");
    ASSERT_FALSE(run([&] { s->set_position(100); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "complete") == 2; }));
    EXPECT_GT(countOf(log, "progress"), progressBefore);
    // The second number stays the size of the file, whatever position the reading started from.
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].type == "progress") {
            EXPECT_EQ(log[i].second, 20000) << i;
        }
    }
    uint32_t available = 0;
    ASSERT_FALSE(run([&] { available = s->get_bytesAvailable(); }).raised);
    // 20000 bytes buffered less the 100 skipped.
    EXPECT_EQ(available, 19900u);
    // Backward: the buffer is emptied and read again from there.
    ASSERT_FALSE(run([&] { s->set_position(50); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "complete") == 3; }));
    ByteArrayObject* into = bytes();
    ASSERT_FALSE(run([&] { s->readBytes(into, 0, 0); }).raised);
    EXPECT_EQ(contentOf(into), data.substr(50));
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
}

TEST_F(FileStreamAsyncTest, UpdateModeReadsOnlyOnceQueuedWritesAreWritten)
{
    useGate();
    const std::string data = pattern(20000, 17);
    writeFile("update.bin", data);
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    std::string read;
    recordReadingOnProgress(s, &log, &read);
    ASSERT_FALSE(run([&] {
        s->openAsync(fileIn("update.bin"), str("update"));
        // Queued while the worker is held, so that both a write and reading ahead are waiting when
        // it starts.
        s->writeUTFBytes(str("0123456789"));
    }).raised);
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return countOf(log, "complete") == 1; }));
    const std::vector<std::string> types = typesOf(log);
    const auto firstOutput = std::find(types.begin(), types.end(), "outputProgress");
    const auto firstProgress = std::find(types.begin(), types.end(), "progress");
    ASSERT_NE(firstOutput, types.end());
    EXPECT_LT(firstOutput, firstProgress) << "no read before the queued write went out";
    // Reading begins after the ten digits, since the write moved the position to 10. Had the
    // worker read first, the old first ten bytes would show up here.
    EXPECT_EQ(read, data.substr(10));
    ASSERT_FALSE(run([&] { s->close(); }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
    EXPECT_EQ(readFile("update.bin"), "0123456789" + data.substr(10));
}

TEST_F(FileStreamAsyncTest, AfterCloseScriptIsRefusedWhileQueuedWritesComplete)
{
    useGate();
    writeFile("closing.bin", "");
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    const std::string data = pattern(300000, 20);
    ASSERT_FALSE(run([&] {
        s->openAsync(fileIn("closing.bin"), str("update"));
        s->writeBytes(bytes(data), 0, 0);
        s->close();
    }).raised);
    // The gate is still closed, so the refusal does not depend on any progress of the worker.
    const Thrown available = run([&] { s->get_bytesAvailable(); });
    EXPECT_EQ(available.className, "IOError");
    EXPECT_EQ(available.id, 2029) << "refused at once, the worker not even started";
    // Closed for script and detached are two states: the stream stays attached while the worker
    // has 300000 bytes to write and events to deliver, and is let go after "close".
    EXPECT_NE(s->stream(), nullptr) << "attached until its last events";
    gate.release();
    ASSERT_TRUE(pumpUntilEnded(log));
    EXPECT_EQ(log.back().type, "close");
    EXPECT_EQ(readFile("closing.bin"), data);
    EXPECT_EQ(s->stream(), nullptr);
}

TEST_F(FileStreamAsyncTest, TruncateAloneTakesEffectOnClose)
{
    writeFile("cut.bin", pattern(5000, 15));
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] {
        s->openAsync(fileIn("cut.bin"), str("update"));
        s->set_position(1234);
        // No write is queued, so the cut at 1234 has to be carried out by the close alone.
        s->truncate();
        s->close();
    }).raised);
    ASSERT_TRUE(pumpUntilEnded(log));
    EXPECT_EQ(readFile("cut.bin"), pattern(5000, 15).substr(0, 1234));
}

// The last two seconds of a player's shut-down stop the worker at its next
// check: queued writes are dropped and nothing is heard.
TEST_F(FileStreamAsyncTest, TheShutdownsLastSecondsStopTheWorkerAtOnce)
{
    useGate();
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    ASSERT_FALSE(run([&] {
        s->openAsync(fileIn("stopped.bin"), str("write"));
        s->writeBytes(bytes(pattern(1 << 20, 18)), 0, 0);
    }).raised);
    gate.waitForWorkers(1);
    FileStreamAsync* a = asyncOf(s);
    // One millisecond less than the threshold, which puts the call inside the last stretch of the
    // shut-down. It is made while the worker is held, so that the worker meets the order to stop
    // before it has written anything.
    a->asyncHook(FileStreamAsync::kAbortWhenRemainingMs - 1);
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return a->canDelete(); })) << "the worker ended";
    for (int i = 0; i < 10; ++i)
        player->asyncManager()->pump(5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(readFile("stopped.bin").size(), 0u) << "nothing of the queue was written";
    // The dropped bytes are still counted as pending, which shows that the worker left the queue
    // alone and did not write it elsewhere.
    EXPECT_EQ(a->inspect([](const FileStreamAsync::State& st) { return st.writeQueue.pendingBytes; }), 1u << 20);
}

// Earlier in the wait the worker is only silenced: it still writes what is
// queued, and no event is heard.
TEST_F(FileStreamAsyncTest, ASilencedWorkerStillWritesTheQueue)
{
    useGate();
    FileStreamObject* s = stream();
    std::vector<StreamEvent> log;
    record(s, &log);
    const std::string data = pattern(1 << 20, 19);
    ASSERT_FALSE(run([&] {
        s->openAsync(fileIn("silenced.bin"), str("write"));
        s->writeBytes(bytes(data), 0, 0);
    }).raised);
    gate.waitForWorkers(1);
    FileStreamAsync* a = asyncOf(s);
    // Unlike the hook call in the test above, this cuts off the events but leaves the queue to the
    // worker.
    a->abort();
    EXPECT_EQ(s->stream(), nullptr) << "the script object let go at once";
    gate.release();
    // With the events silenced, the content of the file is the only sign that the worker has
    // finished.
    ASSERT_TRUE(pumpUntil([&] { return readFile("silenced.bin") == data; }));
    for (int i = 0; i < 10; ++i)
        player->asyncManager()->pump(5);
    EXPECT_TRUE(log.empty());
}

// 200 MB written in 1 MB writes from "outputProgress" handlers (one more
// whenever less than 2 MB is pending), then read back in "progress"
// handlers.
TEST_F(FileStreamAsyncTest, TwoHundredMegabytesGoOutAndComeBack)
{
    constexpr size_t kBlock = 1 << 20;
    constexpr size_t kBlocks = 200;
    FileStreamObject* out = stream();
    std::vector<StreamEvent> written;
    size_t queued = 0;
    ByteArrayObject* source = bytes();
    // Queues the next block, and closes the stream with the last one; further calls do nothing.
    // The block's number is the seed of its pattern, so a lost or swapped block is noticed when
    // the file is read back. The one ByteArray is refilled for the next block at once, so
    // writeBytes must have taken the bytes when it returns.
    const auto queueNext = [&] {
        if (queued == kBlocks)
            return;
        fill(source, pattern(kBlock, static_cast<uint32_t>(queued)));
        ASSERT_FALSE(run([&] { out->writeBytes(source, 0, 0); }).raised);
        if (++queued == kBlocks) {
            ASSERT_FALSE(run([&] { out->close(); }).raised);
        }
    };
    record(out, &written, [&](const StreamEvent& e) {
        // Two blocks are queued for each event with less than 2 MB pending; queueNext ignores
        // calls beyond the last block.
        if (e.type == "outputProgress" && e.first < 2.0 * kBlock) {
            queueNext();
            queueNext();
        }
    });
    ASSERT_FALSE(run([&] { out->openAsync(fileIn("big.bin"), str("write")); }).raised);
    // The first block is queued by hand: without a write there is no "outputProgress", and the
    // handlers would never begin.
    queueNext();
    ASSERT_TRUE(pumpUntilEnded(written, 600));
    ASSERT_EQ(written.back().type, "close");
    EXPECT_EQ(countOf(written, "ioError"), 0u);
    EXPECT_EQ(queued, kBlocks);
    // Everything before the final "close" is "outputProgress". Written as i + 1 < size() so that
    // an empty log can't make the unsigned count wrap.
    for (size_t i = 0; i + 1 < written.size(); ++i)
        EXPECT_EQ(written[i].type, "outputProgress");

    FileStreamObject* in = stream();
    std::vector<StreamEvent> readLog;
    size_t verified = 0;
    std::string pending;
    ByteArrayObject* into = bytes();
    bool equal = true;
    record(in, &readLog, [&](const StreamEvent& e) {
        if (e.type != "progress")
            return;
        fill(into, "");
        ASSERT_FALSE(run([&] { in->readBytes(into, 0, 0); }).raised);
        // The events don't keep to block borders, so the bytes are gathered here until a whole
        // block can be compared.
        pending += contentOf(into);
        while (pending.size() >= kBlock) {
            // The number of blocks verified so far is the seed of the one due next. Once false,
            // equal stays false.
            equal = equal && pending.compare(0, kBlock, pattern(kBlock, static_cast<uint32_t>(verified))) == 0;
            pending.erase(0, kBlock);
            ++verified;
        }
    });
    ASSERT_FALSE(run([&] { in->openAsync(fileIn("big.bin"), str("read")); }).raised);
    ASSERT_TRUE(pumpUntil([&] { return countOf(readLog, "complete") > 0; }, 600));
    EXPECT_TRUE(equal);
    EXPECT_EQ(verified, kBlocks);
    // Nothing is left over, so the file holds no bytes beyond the 200 blocks.
    EXPECT_TRUE(pending.empty());
}

// 64 streams reading and writing, closed at random, with collections
// between pumps; then the player shuts down while workers still write:
// every worker ends and no event follows.
TEST_F(FileStreamAsyncTest, SixtyFourStreamsEndAtAPlayerShutdown)
{
    constexpr int kStreams = 64;
    // A constant seed gives the same sequence of streams to close in each run; how far the workers
    // have got by then still varies.
    std::mt19937 random(99);
    // The streams are held by a root of the test's own and counted; one
    // listener, one File and one ByteArray serve them all.
    struct Held {
        // Zeroed at the start, because the collector reads the whole array and the listener walks
        // it while streams are still being added.
        FileStreamObject* streams[kStreams];
    } held = {};
    Krgc::GCRoot root(gc, &held, sizeof held);
    std::vector<std::vector<StreamEvent>> logs(kStreams);
    TestListener* l = listener([&](EventObject* e) {
        // A single listener hears all streams, so it finds the right log by comparing the event's
        // target with the held streams.
        const Atom target = toplevel->getPublicProperty(e, "target");
        for (int i = 0; i < kStreams; ++i) {
            if (held.streams[i] && held.streams[i]->toAtom() == target)
                logs[i].push_back({text(e->get_type())});
        }
    });
    FileObject* f = fileIn("many/0.bin");
    ByteArrayObject* source = bytes();
    static const char* const kModes[] = {"read", "write", "update", "append"};
    for (int i = 0; i < kStreams; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".bin";
        writeFile(name, pattern(30000, static_cast<uint32_t>(i)));
        // The same File is pointed at a new path for each stream, so openAsync must have taken the
        // path by the time it returns.
        f->setFileInfo(str(path(name)), kProgrammatic, 0);
        fill(source, pattern(200000, static_cast<uint32_t>(i)));
        const Thrown thrown = run([&] {
            auto* s = static_cast<FileStreamObject*>(
                    toplevel->constructWithSignature(toplevel->resolveClassById(kFileStreamClassId), ""));
            // Counted as well as rooted, as the root alone does not count; the last loop gives
            // this count back.
            s->incrementRef();
            held.streams[i] = s;
            for (const char* type : {"ioError", "progress", "outputProgress", "complete", "close"})
                s->addEventListener(core->internConstantCString(type), l, false, 0, false);
            s->openAsync(f, str(kModes[i % 4]));
            // A quarter of the streams are opened with "read" and must not write; the other 48
            // each queue 200000 bytes.
            if (i % 4 != 0)
                s->writeBytes(source, 0, 0);
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
    }
    for (int round = 0; round < 30; ++round) {
        player->asyncManager()->pump(5);
        const int which = static_cast<int>(random() % kStreams);
        // The same stream may be drawn twice, so closing a closed stream must not raise. Thirty
        // rounds close at most 30 of the 64 streams, which leaves at least 34 that the shut-down
        // has to end.
        ASSERT_FALSE(run([&] { held.streams[which]->close(); }).raised);
        // Collects in rounds 0, 10 and 20, while workers are busy.
        if (round % 10 == 0)
            gc->collect();
    }
    // Taken before the shut-down, so that events sent during it count as failures as well as those
    // in the pumps after it.
    std::vector<size_t> heard;
    for (const auto& log : logs)
        heard.push_back(log.size());
    player->asyncManager()->shutdownPlayer(player->backgroundMessagePlayer());
    for (int i = 0; i < 20; ++i)
        player->asyncManager()->pump(5);
    for (int i = 0; i < kStreams; ++i) {
        EXPECT_EQ(logs[i].size(), heard[i]) << "stream " << i << " heard an event after the shut-down";
        EXPECT_EQ(held.streams[i]->stream(), nullptr) << i;
        // The count goes back before the slot is cleared, and the slots are empty when the root is
        // destroyed at the end of the test.
        held.streams[i]->decrementRef();
        held.streams[i] = nullptr;
    }
}

}  // namespace file_stream_async_test
}  // namespace tolvane
