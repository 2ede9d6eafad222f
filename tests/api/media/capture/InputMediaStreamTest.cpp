// Input media streams over sources the tests shape: progress in steps of
// 8192 bytes paced by the main thread, then "complete"; reads that take only
// released bytes; the open, close and reopen rules; the settings; a worker
// over 0 bytes that sleeps instead of spinning; a reopening that never runs
// two workers; hostile read arguments and object data; and many streams
// opened, read, closed and dropped at once while the pump runs.
#include "tests/api/media/capture/PickerFixture.h"

#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sched.h>
#include <sys/resource.h>

namespace tolvane {
namespace picker_test {
namespace {

// Shared helpers for tests that drive a stream from the main thread and compare the exact lines
// its events leave in a log. A log grows while the test pumps, so a test looks at it after
// pumpUntil or pumpFor.
class InputMediaStreamTest : public PickerFixture {
protected:
    // A stream over count pattern bytes, opened, with its events logged.
    InputMediaStreamObject* openedOver(size_t slot, size_t count, std::vector<std::string>* log)
    {
        InputMediaStreamObject* stream = newStream(slot, new BytesMedia(patternBytes(count)));
        // A stream that could not be made comes back as null, with nothing listened to and nothing
        // opened.
        if (!stream)
            return nullptr;
        // The listeners are attached before open, so the first event of the run cannot be missed.
        // They write through the log pointer, so the caller's log has to live for as long as the
        // stream can still raise events.
        logStreamEvents(stream, log);
        asContent([&] { stream->open(); }, m_contexts.application);
        return stream;
    }
    // Matches whole lines: a progress line counts only if both the loaded and the total number are
    // the same, so "progress 8192/8193" is not found by asking for "progress 8192/8192".
    static int count(const std::vector<std::string>& log, const std::string& line)
    {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
    static bool has(const std::vector<std::string>& log, const std::string& line) { return count(log, line) > 0; }
};

TEST_F(InputMediaStreamTest, ProgressComesInStepsThenComplete)
{
    // The totals sit around the step size. 20000 is two full steps and a rest of 3616, 8192 is one
    // exact step with no empty step after it, 8193 leaves a last step of a single byte, and 1
    // never fills a step.
    const struct {
        size_t total;
        std::vector<std::string> expected;
    } rows[] = {
        {20000, {"progress 8192/20000", "progress 16384/20000", "progress 20000/20000", "complete"}},
        {8192, {"progress 8192/8192", "complete"}},
        {8193, {"progress 8192/8193", "progress 8193/8193", "complete"}},
        {1, {"progress 1/1", "complete"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> log;
        InputMediaStreamObject* stream = openedOver(0, row.total, &log);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); })) << row.total;
        EXPECT_EQ(log, row.expected) << row.total;
        // Everything reads back, and nothing more.
        ByteArrayObject* into = newByteArray();
        // A length of 0 asks for everything available, so this one call drains the stream and the
        // readByte after it has to find the end.
        EXPECT_EQ(errorOf([&] { stream->readBytes(into, 0, 0); }), 0);
        EXPECT_EQ(contentOf(into), patternBytes(row.total)) << row.total;
        EXPECT_EQ(errorOf([&] { stream->readByte(); }), 2030) << row.total;
        EXPECT_TRUE(stream->nativeStream()->idle());
    }
}

TEST_F(InputMediaStreamTest, ReadsTakeOnlyTheReleasedBytes)
{
    WorkerGate gate;
    std::vector<std::string> log;
    InputMediaStreamObject* stream = newStream(0, new BytesMedia(patternBytes(30000)));
    ASSERT_NE(stream, nullptr);
    logStreamEvents(stream, &log);
    // Before the bytes exist every read, and bytesAvailable, is 2029.
    EXPECT_EQ(errorOf([&] { stream->get_bytesAvailable(); }), 2029);
    // The gate is set before open because open starts the worker, which could otherwise be past
    // this point before the test looks.
    gate.hold(InputMediaStream::kGateBeforeLoad);
    asContent([&] { stream->open(); }, m_contexts.application);
    ASSERT_TRUE(gate.waitForHeld(InputMediaStream::kGateBeforeLoad, 1, 10000));
    EXPECT_EQ(errorOf([&] { stream->readInt(); }), 2029) << "opened, bytes not produced yet";
    // The wait below succeeds only once the worker has left the load gate and stands at the step
    // gate. There the bytes exist but no step has been released, which is the state in which the
    // error changes from 2029 to 2030.
    gate.hold(InputMediaStream::kGateBeforeStep);
    ASSERT_TRUE(gate.waitForHeld(InputMediaStream::kGateBeforeStep, 1, 10000));
    // Produced, nothing released: bytesAvailable 0 and reads 2030.
    uint32_t available = 1;
    EXPECT_EQ(errorOf([&] { available = stream->get_bytesAvailable(); }), 0);
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(errorOf([&] { stream->readUnsignedByte(); }), 2030);
    gate.releaseAll();
    // In each progress listener: at least the event's bytes less those read
    // are there; taking them all works, one more is 2030 and moves nothing.
    uint32_t readSoFar = 0;
    std::vector<uint8_t> got;
    std::vector<std::string> problems;
    // This listener may be added after the gates are open, because events are raised while the
    // main thread pumps and the pumping starts further down.
    listen(stream, "progress", [&](EventObject* event) {
        const auto loaded = static_cast<uint32_t>(number(read(event, "bytesLoaded")));
        const uint32_t now = stream->get_bytesAvailable();
        // A lower bound, since the worker may have released more than the event reports. With
        // 16384 loaded and 8192 read, at least 8192 must be there. The subtraction is unsigned, so
        // it relies on readSoFar not being ahead of the event's bytesLoaded.
        if (now < loaded - readSoFar)
            problems.push_back("available " + std::to_string(now) + " below " + std::to_string(loaded - readSoFar));
        ByteArrayObject* into = newByteArray();
        stream->readBytes(into, 0, now);
        const std::vector<uint8_t> part = contentOf(into);
        got.insert(got.end(), part.begin(), part.end());
        readSoFar += now;
        // The listener has just taken everything available, so one more byte must fail. The
        // bytesAvailable check after it shows that the failed read left the position at the end of
        // what was released.
        const Raised extra = raised([&] { stream->readByte(); });
        if (!extra.raised || extra.id != 2030)
            problems.push_back("one byte more read");
        if (stream->get_bytesAvailable() != 0)
            problems.push_back("a failed read moved the position");
    });
    ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The parts taken in the separate listeners must join without a gap or a repeat: 30000 bytes
    // are three full steps, 24576 bytes, and a rest of 5424.
    EXPECT_EQ(got, patternBytes(30000));
}

TEST_F(InputMediaStreamTest, ASourceOfNoBytesSleepsUntilClosed)
{
    std::vector<std::string> log;
    InputMediaStreamObject* stream = openedOver(0, 0, &log);
    ASSERT_NE(stream, nullptr);
    InputMediaStream* native = stream->nativeStream();
    // Measuring starts only once the worker reports that it waits, so the cost of starting it is
    // not counted.
    ASSERT_TRUE(pumpUntil([&] { return native->inspect([](const auto& s) { return s.workerWaiting; }); }));
    rusage before{}, after{};
    // RUSAGE_SELF adds up the CPU time of all threads in the process. The main thread sleeps
    // between the two samples, so a spinning worker would show up as nearly two seconds, against a
    // limit of 50000 microseconds.
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    getrusage(RUSAGE_SELF, &after);
    const auto micros = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    EXPECT_LT(micros(after) - micros(before), 50000) << "the worker waits instead of polling";
    EXPECT_TRUE(log.empty()) << "no progress and no complete for 0 bytes";
    // The worker is asleep at this point, so the close has to wake it for the "close" event to
    // arrive.
    asContent([&] { stream->close(); }, m_contexts.application);
    ASSERT_TRUE(pumpUntil([&] { return has(log, "close"); }));
    EXPECT_EQ(log, std::vector<std::string>{"close"});
}

TEST_F(InputMediaStreamTest, CloseOpenAndReopenFollowTheirRules)
{
    WorkerGate gate;
    // close while the bytes are produced: "close", never "complete".
    {
        std::vector<std::string> log;
        // Held before openedOver, which opens the stream itself. The close then surely falls
        // before the source's bytes are produced, whatever the thread timing.
        gate.hold(InputMediaStream::kGateBeforeLoad);
        InputMediaStreamObject* stream = openedOver(0, 50000, &log);
        ASSERT_TRUE(gate.waitForHeld(InputMediaStream::kGateBeforeLoad, 1, 10000));
        asContent([&] { stream->close(); }, m_contexts.application);
        gate.releaseAll();
        ASSERT_TRUE(pumpUntil([&] { return has(log, "close"); }));
        // Keeps pumping after "close" so that a late "progress" or "complete" of the closed run
        // would still reach the log and fail the comparison.
        pumpFor(50);
        EXPECT_EQ(log, std::vector<std::string>{"close"});
    }
    // close on an idle stream raises nothing.
    {
        std::vector<std::string> log;
        InputMediaStreamObject* stream = newStream(1, new BytesMedia(patternBytes(100)));
        logStreamEvents(stream, &log);
        asContent([&] { stream->close(); }, m_contexts.application);
        pumpFor(50);
        EXPECT_TRUE(log.empty());
    }
    // open on a running load is ignored; open after "complete" releases the
    // bytes again from the start, loading the source only once.
    {
        std::vector<std::string> log;
        // The record is shared with the source, so the test can read its counters without touching
        // the source, even after the source is gone.
        auto record = std::make_shared<SourceRecord>();
        InputMediaStreamObject* stream = newStream(2, new BytesMedia(patternBytes(10000), record));
        logStreamEvents(stream, &log);
        // Both calls run in one turn with no pumping between them, so the second open meets a load
        // that is still running. A second run would show as repeated progress lines.
        asContent([&] {
            stream->open();
            stream->open();
        }, m_contexts.application);
        ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
        EXPECT_EQ(log, (std::vector<std::string>{"progress 8192/10000", "progress 10000/10000", "complete"}));
        log.clear();
        asContent([&] { stream->open(); }, m_contexts.application);
        ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
        EXPECT_EQ(log, (std::vector<std::string>{"progress 8192/10000", "progress 10000/10000", "complete"}));
        // The first open and the reopening after "complete" each ask the source once. The ignored
        // open adds nothing, or the count would be 3.
        EXPECT_EQ(record->loads.load(), 2) << "asked twice, produced once by the source";
    }
    // Asked of the class and not of one stream, so it covers the closed, the idle and the reopened
    // stream above together.
    EXPECT_EQ(InputMediaStream::mostWorkersOfOneStream(), 1);
}

TEST_F(InputMediaStreamTest, AFailedLoadRaisesIoErrorAndReleasesTheStream)
{
    std::vector<std::string> log;
    auto record = std::make_shared<SourceRecord>();
    // The last argument makes the source's load fail, although it holds 100 bytes.
    InputMediaStreamObject* stream = newStream(0, new BytesMedia(patternBytes(100), record, false));
    logStreamEvents(stream, &log);
    asContent([&] { stream->open(); }, m_contexts.application);
    ASSERT_TRUE(pumpUntil([&] { return has(log, "ioError 2032"); }));
    EXPECT_EQ(log, std::vector<std::string>{"ioError 2032"});
    EXPECT_EQ(stream->nativeStream(), nullptr) << "the object lets the released stream go";
    EXPECT_EQ(errorOf([&] { stream->readByte(); }), 2029);
    // With the native stream gone, open and close do nothing and raise nothing, while reads raise
    // 2029 as they do before a first open.
    EXPECT_EQ(errorOf([&] { stream->open(); }), 0);
    EXPECT_EQ(errorOf([&] { stream->close(); }), 0);
    ASSERT_TRUE(pumpUntil([&] { return record->deleted.load(); })) << "the pump deletes the released stream";
}

TEST_F(InputMediaStreamTest, CloseAndOpenInOneTurnNeverRunTwoWorkers)
{
    std::vector<std::string> log;
    // 400000 bytes take 49 steps, 48 full ones and a rest of 6784. After the first progress line
    // the run is therefore far from its end when the closing and reopening starts.
    InputMediaStreamObject* stream = openedOver(0, 400000, &log);
    ASSERT_TRUE(pumpUntil([&] { return count(log, "progress 8192/400000") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    asContent([&] {
        for (int i = 0; i < 1000; ++i) {
            stream->close();
            stream->open();
        }
    }, m_contexts.application);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
    pumpFor(50);
    EXPECT_EQ(InputMediaStream::mostWorkersOfOneStream(), 1);
    EXPECT_EQ(log.back(), "complete");
    // Every run but the last was closed, so a second "complete" would have come from a run that
    // should have ended silently.
    EXPECT_EQ(count(log, "complete"), 1);
    // Progress counts up within each run: it falls back only after a close.
    uint32_t last = 0;
    for (const std::string& line : log) {
        if (line == "close") {
            last = 0;
            continue;
        }
        if (line.rfind("progress ", 0) != 0)
            continue;
        // Skips the nine characters of "progress ", and stoul stops at the slash: "progress
        // 16384/400000" gives 16384.
        const uint32_t loaded = static_cast<uint32_t>(std::stoul(line.substr(9)));
        // A close followed by an open in the same turn may leave no "close" line in the log. A
        // fall back to 8192, the first step of a new run, is therefore accepted without one; any
        // other step back is a failure.
        EXPECT_TRUE(loaded > last || loaded == 8192) << line;
        last = loaded;
    }
}

TEST_F(InputMediaStreamTest, AReopenDropsTheUnheardCompletionOfTheClosedRun)
{
    // The worker ends its one-step run before the main thread hears it; the
    // content then closes and reopens in one turn. Only the new run's
    // completion is raised.
    std::vector<std::string> log;
    // 8192 bytes are exactly one step, so the worker can finish without the main thread hearing a
    // first step and letting it go on.
    InputMediaStreamObject* stream = openedOver(0, 8192, &log);
    ASSERT_NE(stream, nullptr);
    InputMediaStream* native = stream->nativeStream();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits by yielding and not with pumpUntil, because pumping would deliver the very completion
    // that must still be unheard when the stream is closed.
    while (!native->inspect([](const auto& s) { return s.loadComplete && !s.workerAlive; }) &&
           std::chrono::steady_clock::now() < deadline)
        sched_yield();
    ASSERT_TRUE(native->inspect([](const auto& s) { return s.loadComplete && !s.workerAlive; }));
    EXPECT_TRUE(log.empty()) << "nothing heard before the pump";
    asContent([&] {
        stream->close();
        stream->open();
    }, m_contexts.application);
    ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
    pumpFor(50);
    // There is no "close" line and no doubled progress: the reopening in the same turn replaces
    // whatever the closed run had left to report.
    EXPECT_EQ(log, (std::vector<std::string>{"progress 8192/8192", "complete"}));
    EXPECT_TRUE(native->idle());
}

TEST_F(InputMediaStreamTest, ByteOrderAndObjectEncodingSettings)
{
    InputMediaStreamObject* stream = newStream(0, new BytesMedia({0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04}));
    String* absent = nullptr;
    // The rows run in order on one stream and each builds on the one before. The refused values
    // must leave "bigEndian" from the second row in place, and the last row leaves "littleEndian"
    // for the reads below. That row passes a newly made string, so the setter has to compare the
    // text and not the pointer.
    const struct {
        const char* label;
        String* value;
        int32_t error;
        const char* readBack;
    } rows[] = {
        {"littleEndian", core->internConstantCString("littleEndian"), 0, "littleEndian"},
        {"bigEndian", core->internConstantCString("bigEndian"), 0, "bigEndian"},
        {"LittleEndian", core->internConstantCString("LittleEndian"), 2008, "bigEndian"},
        {"empty", core->internConstantCString(""), 2008, "bigEndian"},
        {"null", absent, 2007, "bigEndian"},
        {"a copy of littleEndian", core->newStringFromUtf8CString("littleEndian"), 0, "littleEndian"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(errorOf([&] { stream->set_endian(row.value); }), row.error) << row.label;
        EXPECT_EQ(text(stream->get_endian()), row.readBack) << row.label;
    }
    // Set before open (little), reaches the reader at open; a change after
    // open reaches it at once.
    std::vector<std::string> log;
    logStreamEvents(stream, &log);
    asContent([&] { stream->open(); }, m_contexts.application);
    ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
    // The bytes 01 02 03 04 read as little endian give 0x04030201. The next four are the same
    // bytes, so the second read differs only through the byte order set in between.
    EXPECT_EQ(static_cast<uint32_t>(stream->readInt()), 0x04030201u);
    stream->set_endian(core->internConstantCString("bigEndian"));
    EXPECT_EQ(static_cast<uint32_t>(stream->readUnsignedInt()), 0x01020304u);
    // Only 0 and 3 are accepted. The values between them are refused too, so a plain range check
    // would not do.
    const struct {
        uint32_t value;
        int32_t error;
    } encodings[] = {{0, 0}, {3, 0}, {1, 2008}, {2, 2008}, {0xFFFFFFFFu, 2008}};
    for (const auto& row : encodings) {
        EXPECT_EQ(errorOf([&] { stream->set_objectEncoding(row.value); }), row.error) << row.value;
        if (!row.error) {
            EXPECT_EQ(stream->nativeStream()->objectEncoding(), row.value);
        }
    }
}

TEST_F(InputMediaStreamTest, AStreamWithoutANativeStreamRaises2029OnEveryRead)
{
    // A null source gives a stream object that has no native stream behind it.
    InputMediaStreamObject* stream = newStream(0, nullptr);
    ASSERT_NE(stream, nullptr);
    ByteArrayObject* into = newByteArray();
    // The rows with null arguments matter most here. On an open stream the same nulls raise 2007,
    // so getting 2029 shows that the open check runs before the arguments are looked at.
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"bytesAvailable", [&] { stream->get_bytesAvailable(); }},
        {"readBoolean", [&] { stream->readBoolean(); }},
        {"readByte", [&] { stream->readByte(); }},
        {"readBytes", [&] { stream->readBytes(into, 0, 0); }},
        {"readBytes null", [&] { stream->readBytes(nullptr, 0, 0); }},
        {"readDouble", [&] { stream->readDouble(); }},
        {"readFloat", [&] { stream->readFloat(); }},
        {"readInt", [&] { stream->readInt(); }},
        {"readMultiByte null", [&] { stream->readMultiByte(1, nullptr); }},
        {"readObject", [&] { stream->readObject(); }},
        {"readShort", [&] { stream->readShort(); }},
        {"readUnsignedByte", [&] { stream->readUnsignedByte(); }},
        {"readUnsignedInt", [&] { stream->readUnsignedInt(); }},
        {"readUnsignedShort", [&] { stream->readUnsignedShort(); }},
        {"readUTF", [&] { stream->readUTF(); }},
        {"readUTFBytes", [&] { stream->readUTFBytes(1); }},
    };
    for (const auto& [name, body] : reads)
        EXPECT_EQ(errorOf(body), 2029) << name << ": the open check comes first";
    // Calls that do not read are accepted quietly when there is no native stream.
    EXPECT_EQ(errorOf([&] { stream->open(); }), 0);
    EXPECT_EQ(errorOf([&] { stream->close(); }), 0);
    EXPECT_EQ(errorOf([&] { stream->set_objectEncoding(0); }), 0);
}

TEST_F(InputMediaStreamTest, HostileReadArgumentsRaiseTheirErrors)
{
    std::vector<std::string> log;
    InputMediaStreamObject* stream = openedOver(0, 100, &log);
    ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); }));
    ByteArrayObject* into = newByteArray();
    std::string megabyte(1u << 20, 'x');
    String* hugeCharSet = core->newStringFromUtf8CString(megabyte.c_str());
    // The order of the rows matters, as they share one stream of 100 bytes. The failing rows must
    // consume nothing, the readMultiByte of 4 leaves 96, and "readBytes of the rest" takes those,
    // so the last two rows stand at the end. In 32 bits the largest offset plus 1 would wrap to 0
    // and plus 100 to 99, which would look like small valid ends; both must raise 2006 instead.
    const struct {
        const char* label;
        std::function<void()> body;
        int32_t error;
    } rows[] = {
        {"readBytes into null", [&] { stream->readBytes(nullptr, 0, 1); }, 2007},
        {"readBytes at the largest offset", [&] { stream->readBytes(into, 0xFFFFFFFFu, 1); }, 2006},
        {"readBytes of the largest length", [&] { stream->readBytes(into, 0, 0xFFFFFFFFu); }, 2030},
        {"readBytes of all at the largest offset", [&] { stream->readBytes(into, 0xFFFFFFFFu, 0); }, 2006},
        {"readUTFBytes of the largest length", [&] { stream->readUTFBytes(0xFFFFFFFFu); }, 2030},
        {"readMultiByte of the largest length", [&] { stream->readMultiByte(0xFFFFFFFFu, hugeCharSet); }, 2030},
        {"readMultiByte with a null charSet", [&] { stream->readMultiByte(1, nullptr); }, 2007},
        {"readMultiByte with a megabyte charSet", [&] { stream->readMultiByte(4, hugeCharSet); }, 0},
        {"readBytes of the rest", [&] { stream->readBytes(into, 0, 0); }, 0},
        {"readDouble past the end", [&] { stream->readDouble(); }, 2030},
        {"readUTF past the end", [&] { stream->readUTF(); }, 2030},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& row : rows)
        EXPECT_EQ(errorOf(row.body), row.error) << row.label;
    // Bounds the time as well as the errors: neither the largest lengths nor the megabyte charset
    // name may lead to work in proportion to 4 GB.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(contentOf(into).size(), 96u) << "the megabyte charset read 4 bytes, the rest was 96";
}

TEST_F(InputMediaStreamTest, ObjectsDecodeFromRandomAndDeepMediaDataWithoutFault)
{
    // A fixed seed gives the same sources on every run, so a failure can be repeated.
    std::mt19937 random(20261228);
    std::vector<std::vector<uint8_t>> sources;
    for (int i = 0; i < 24; ++i) {
        std::vector<uint8_t> bytes(64 + random() % 4096);
        // About a third of the bytes are drawn from 0 to 0x11, where the AMF type markers lie.
        // Evenly random bytes would mostly stop the decoder at the first marker.
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random() % 3 == 0 ? random() % 0x12 : random());
        sources.push_back(std::move(bytes));
    }
    // Deeply nested AMF3 arrays and AMF0 objects, cut short.
    std::vector<uint8_t> deep3;
    for (int i = 0; i < 100000; ++i) {
        deep3.push_back(0x09);
        deep3.push_back(0x03);
        deep3.push_back(0x01);
    }
    std::vector<uint8_t> deep0;
    for (int i = 0; i < 100000; ++i) {
        deep0.push_back(0x03);
        deep0.push_back(0x00);
        deep0.push_back(0x01);
        deep0.push_back('a');
    }
    // The positions matter: after the 24 random sources these two get the indexes 24 and 25. The
    // loop gives even indexes object encoding 3 and odd ones 0, so each is decoded in its own
    // format. Adding an odd number of sources before them would swap the two.
    sources.push_back(deep3);
    sources.push_back(deep0);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<std::string> log;
        InputMediaStreamObject* stream = newStream(i % 8, new BytesMedia(sources[i]));
        logStreamEvents(stream, &log);
        stream->set_objectEncoding(i % 2 ? 0 : 3);
        asContent([&] { stream->open(); }, m_contexts.application);
        ASSERT_TRUE(pumpUntil([&] { return has(log, "complete"); })) << i;
        // Decode until the data ends or an error stops it.
        for (int calls = 0; calls < 10000; ++calls) {
            if (stream->get_bytesAvailable() == 0)
                break;
            const uint32_t before = stream->get_bytesAvailable();
            const int32_t error = errorOf([&] { stream->readObject(); });
            // An error ends the stream's turn, and so does a call that consumed nothing, which
            // would otherwise repeat until the limit of 10000 calls.
            if (error != 0 || stream->get_bytesAvailable() == before)
                break;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(InputMediaStreamTest, ManyStreamsOpenReadCloseAndDropAtOnce)
{
    const char* configured = std::getenv("ZINTH_CAPTURE_STRESS_MS");
    // The stress time in milliseconds can be set from the environment. A very short time may leave
    // too few events for the check below that more than 100 were heard.
    const int durationMs = configured ? std::atoi(configured) : 3000;
    constexpr size_t kStreams = 50;
    // A "close" event ends a run unless an open came after the close call
    // that it answers; any other event after such an end is a fault.
    struct Watch {
        std::vector<std::string> log;
        int opensSinceClose = 0;
        bool ended = false;
        int afterClose = 0;
    };
    // Dropped streams keep their watches: they may still hear events until
    // they are collected.
    std::vector<std::unique_ptr<Watch>> watches;
    std::vector<Watch*> current(kStreams);
    std::mt19937 random(50);
    // One listener per type for every stream (the fixture holds a few
    // listeners only); each finds its stream's watch by the event's target.
    std::map<ScriptObject*, Watch*> watchOf;
    std::vector<std::pair<const char*, TestListener*>> listeners;
    const auto make = [&](size_t i) {
        watches.push_back(std::make_unique<Watch>());
        Watch* watch = watches.back().get();
        current[i] = watch;
        InputMediaStreamObject* stream = newStream(i, new BytesMedia(patternBytes(1000 + random() % 60000)));
        // A new stream may get the address of a collected one. Assigning replaces the old entry,
        // so its events go to the new watch.
        watchOf[stream] = watch;
        // The first stream creates the four listeners, and the later streams register those same
        // four further down.
        if (listeners.empty()) {
            for (const char* type : {"progress", "complete", "close", "ioError"}) {
                TestListener* listener = listen(stream, type, [&watchOf, type, this](EventObject* event) {
                    const Atom target = read(event, "target");
                    // A target that is no object is looked up as null, which is not a key of the
                    // map, so the event is ignored.
                    auto found = watchOf.find(isNonNullObject(target) ? atomToObject(target) : nullptr);
                    if (found == watchOf.end())
                        return;
                    Watch* heard = found->second;
                    heard->log.push_back(type);
                    if (std::string(type) == "close") {
                        heard->ended = heard->opensSinceClose == 0;
                        return;
                    }
                    if (heard->ended)
                        ++heard->afterClose;
                });
                listeners.emplace_back(type, listener);
            }
            return;
        }
        MethodFrameGuard running(core, toplevel->codeContext());
        for (const auto& [type, listener] : listeners)
            stream->addEventListener(core->internConstantCString(type), listener, false, 0, false);
    };
    for (size_t i = 0; i < kStreams; ++i)
        make(i);
    int afterClose = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
    while (std::chrono::steady_clock::now() < until) {
        const size_t i = random() % kStreams;
        auto* stream = static_cast<InputMediaStreamObject*>(held(i));
        switch (random() % 6) {
        case 0:
        case 1:
            // The watch is updated before the call, so an event that arrives during or after the
            // open is already judged by the new state. The close case below does the same.
            ++current[i]->opensSinceClose;
            current[i]->ended = false;
            asContent([&] { stream->open(); }, m_contexts.application);
            break;
        case 2:
            current[i]->opensSinceClose = 0;
            asContent([&] { stream->close(); }, m_contexts.application);
            break;
        case 3: {
            // A stream that has no bytes yet raises 2029, which counts as nothing available here.
            const uint32_t available = errorOf([&] { stream->get_bytesAvailable(); }) ? 0 : stream->get_bytesAvailable();
            if (available) {
                // Reading, closing and reopening happen on this thread, so the released bytes
                // cannot shrink between the two calls and the read of exactly that many must
                // succeed.
                EXPECT_EQ(errorOf([&] { stream->readUTFBytes(available); }), 0);
            }
            break;
        }
        case 4:
            // The stream may still be loading when it is dropped, so collection and release have
            // to cope with a live worker.
            drop(i);
            make(i);
            break;
        default:
            // Reached in one turn of six and then taken once in 50, so a collection runs about
            // every 300 turns.
            if (random() % 50 == 0)
                collectIgnoringStack();
            break;
        }
        // Each turn delivers waiting events and then deletes finished streams, so both happen
        // while other streams are still loading.
        player->asyncManager()->pump(5);
        player->asyncManager()->deleteFinishedClients(player->backgroundMessagePlayer());
    }
    for (const auto& watch : watches)
        afterClose += watch->afterClose;
    // The streams did real work: events were heard.
    size_t heard = 0;
    for (const auto& watch : watches)
        heard += watch->log.size();
    EXPECT_GT(heard, 100u);
    EXPECT_EQ(afterClose, 0) << "no event follows a close until the next open";
    EXPECT_EQ(InputMediaStream::mostWorkersOfOneStream(), 1);
    // The listeners hold a reference to watchOf, a local of this test. Dropping, collecting and
    // pumping until no stream is live makes sure that none can raise an event into it after the
    // test returns.
    for (size_t i = 0; i < kStreams; ++i)
        drop(i);
    collectIgnoringStack();
    EXPECT_TRUE(pumpUntil([] { return InputMediaStream::liveCount() == 0; }, 30))
        << InputMediaStream::liveCount() << " streams left";
    EXPECT_EQ(InputMediaStream::runningWorkers(), 0);
}

}  // namespace
}  // namespace picker_test
}  // namespace tolvane
