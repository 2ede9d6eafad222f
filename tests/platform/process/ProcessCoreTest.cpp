// The process core over real pipes with task handlers the tests register:
// the handler list's lookups and the call a handler gets, the select loop's
// reports and their order, the full buffer that holds the task's output
// back until the main thread reads, the final drain, exit and detach while
// the task runs, the wake pipe, and many processes at once with every
// thread ended and every descriptor given back. Task threads are held at
// gates; the loop runs on a thread of the test's own.
#include "platform/process/CTProcess.h"
#include "platform/process/DataInputBuffer.h"

#include "tests/platform/process/TaskHandlerSupport.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/values/strings/String.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cctype>
#include <future>
#include <memory>
#include <random>
#include <thread>

namespace tolvane {
namespace {

using namespace process_test;

// One started core with its two output buffers, its loop thread and the
// reports.
struct Process {
    // Declared before the buffers, so by member order alone it would be destroyed after them; the
    // destructor resets it by hand for that reason.
    std::unique_ptr<NativeProcessCore> core{createNativeProcessCore()};
    // The buffers get no toplevel. The tests read from them only bytes that bytesAvailable has
    // counted or that the core is expected to have stored, so no short read is meant to happen
    // here.
    DataInputBuffer output{nullptr, DataInputBuffer::kPipeCapacity};
    DataInputBuffer error{nullptr, DataInputBuffer::kPipeCapacity};
    RecordingCallback callback;
    std::thread loop;

    // The cast needs a core that really is an OSXProcess; the pointer form gives null for another
    // type, which must not be dereferenced.
    OSXProcess& osx() { return *dynamic_cast<OSXProcess*>(core.get()); }

    // Attaches both buffers before the launch, so the core has somewhere to store output from its
    // first read. The loop thread captures this, so a Process must stay at one address and outlive
    // the thread; the destructor's join sees to the second.
    bool start(const char* path, const std::vector<String*>& arguments = {}, const char* directory = "")
    {
        core->standardOutputPipe()->setBuffer(&output);
        core->standardErrorPipe()->setBuffer(&error);
        const bool started = core->start(ZinthFileString(path), arguments.data(),
                                         static_cast<uint32_t>(arguments.size()), ZinthFileString(directory));
        // A refused launch starts no thread, which leaves loop not joinable and makes the later
        // join a no-op.
        if (started)
            loop = std::thread([this] { core->run(&callback); });
        return started;
    }
    // May be called again after a first join, or with no loop started: a joined or empty thread is
    // not joinable. Tests join early to read results, and the destructor then calls it once more.
    void join()
    {
        if (loop.joinable())
            loop.join();
    }
    // Reads the output as it comes until the exit is reported (or the loop
    // ended without one).
    std::vector<uint8_t> readOutputToEnd()
    {
        std::vector<uint8_t> all;
        for (;;) {
            // Counted before the buffer is looked at, so that a report arriving in between is not
            // slept through. With seen at 3 and an empty buffer, a fourth report makes the size 4,
            // and the wait below returns at once.
            const size_t seen = callback.events().size();
            const uint32_t n = output.bytesAvailable();
            // Taking the bytes gives the loop room to store more. The buffer is then looked at
            // again before the events, so the exit is looked for only after a look that found no
            // bytes.
            if (n != 0) {
                const size_t at = all.size();
                all.resize(at + n);
                output.readRaw(all.data() + at, n);
                continue;
            }
            const std::vector<std::string> events = callback.events();
            // Searching backwards from position 0 makes rfind a prefix test, so "exit 0" and "exit
            // 3" both match whatever the status. The empty check comes first because back() needs
            // an element.
            if (!events.empty() && events.back().rfind("exit", 0) == 0)
                return all;
            // A failed wait is recorded with ADD_FAILURE because the ASSERT macros cannot be used
            // in a function that returns a value. The bytes read so far still go back to the
            // caller.
            if (!callback.waitFor([&](const std::vector<std::string>& e) { return e.size() > seen; })) {
                ADD_FAILURE() << "no report after " << all.size() << " bytes";
                return all;
            }
        }
    }
    // The core lets the buffers go before they are destroyed.
    ~Process()
    {
        // The loop thread uses the core and the callback, so it has to end before either goes.
        // Destroying a thread that is still joinable would also terminate the program.
        join();
        core.reset();
    }
};

// Makes bytes in which a lost or swapped block shows. The first term repeats every 256 bytes, and
// the second adds one every 512: index 256 gives 0, as index 0 does, but index 512 gives 3584 + 1,
// which is 1 in a byte. The whole pattern repeats after 131072 bytes.
std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return bytes;
}

// Copies standard input to standard output until the end of input or a
// cancel.
int cat(const TaskCall& call)
{
    uint8_t chunk[8192];
    for (;;) {
        const ssize_t got = readSome(call.descriptors[0], chunk, sizeof chunk);
        // Zero is the end of input and becomes exit status 0; a negative result becomes 1. Only
        // the bytes actually read are written on, so the sizes of the reads do not affect the
        // output.
        if (got <= 0)
            return got == 0 ? 0 : 1;
        if (!writeAll(call.descriptors[1], chunk, static_cast<size_t>(got)))
            return 1;
    }
}

class ProcessCoreTest : public ToplevelTest {};

TEST_F(ProcessCoreTest, WithNoHandlerTheLaunchFailsWithNoTaskHandlerAndNoThread)
{
    // Taken before the core exists and compared after the inner scope has destroyed it, so a
    // descriptor kept by the failed launch would show as a higher count.
    const int descriptors = openDescriptorCount();
    EXPECT_FALSE(hasTaskHandler("/bin/cat"));
    EXPECT_FALSE(hasTaskHandler(""));
    EXPECT_EQ(findTaskHandler("/usr/bin/anything"), nullptr);
    {
        Process process;
        EXPECT_FALSE(process.start("/bin/cat"));
        EXPECT_STREQ(process.core->errorMessage()->utf8(), "No task handler");
        EXPECT_FALSE(process.core->isRunning());
        // A launch that fails must also leave the pipes closed, not open with no task at their
        // other end.
        EXPECT_TRUE(process.core->standardOutputPipe()->isClosed());
        EXPECT_TRUE(process.core->standardInputPipe()->isClosed());
        // The failed start detached the buffers it had been given.
        EXPECT_EQ(process.osx().wakeReadDescriptor(), -1);
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST_F(ProcessCoreTest, AHandlerGetsThePathArgumentsDirectoryAndDescriptors)
{
    struct Case {
        const char* name;
        const char* directory;
        bool hasDirectory;
    };
    // An empty directory string must reach the handler as no directory at all, not as a directory
    // with an empty name.
    const Case cases[] = {{"no directory", "", false}, {"a directory", "/tmp/work", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TaskCall seen;
        // The handler runs on the task's thread and fills seen, which the test reads only after
        // the exit report and the join. The status 4 then shows that the handler's return value is
        // what gets reported.
        TestHandler handler("/opt/tool", [&](const TaskCall& call) {
            seen = call;
            return 4;
        });
        EXPECT_TRUE(hasTaskHandler("/opt/tool"));
        // The longer path shares the whole of the registered one as a prefix and must still be
        // refused.
        EXPECT_FALSE(hasTaskHandler("/opt/tool2"));
        Process process;
        // The literal is split after the two UTF-8 bytes of the accented letter: a hex escape
        // takes every hex digit that follows, so the "c" of "cond" would otherwise become part of
        // it.
        ASSERT_TRUE(process.start("/opt/tool", {name("first"), core->newStringFromUtf8CString("s\xc3\xa9" "cond")}, test.directory));
        ASSERT_TRUE(process.callback.waitForCount("exit 4", 1));
        process.join();
        // The path itself comes first in argv, ahead of the two arguments given to start, and the
        // accented letter arrives as the same two bytes.
        EXPECT_EQ(seen.argv, (std::vector<std::string>{"/opt/tool", "first", "s\xc3\xa9" "cond"}));
        EXPECT_EQ(seen.hasDirectory, test.hasDirectory);
        EXPECT_EQ(seen.workingDirectory, test.hasDirectory ? test.directory : "");
        for (int descriptor : seen.descriptors)
            EXPECT_GE(descriptor, 0);
        EXPECT_FALSE(process.core->isRunning());
    }
}

TEST_F(ProcessCoreTest, TheHandlerNearerTheHeadServesAPathBothAccept)
{
    TestHandler older("/opt/both", [](const TaskCall&) { return 1; });
    // Registered last and with an empty path, this handler is found first and also takes
    // "/opt/both". The differing statuses tell which one ran: 2 here, 1 for the older.
    TestHandler newer("", [](const TaskCall&) { return 2; });
    EXPECT_EQ(findTaskHandler("/opt/both"), newer.handler());
    Process process;
    ASSERT_TRUE(process.start("/opt/both"));
    EXPECT_TRUE(process.callback.waitForCount("exit 2", 1));
}

TEST_F(ProcessCoreTest, CatCopiesInputToOutputInOrderAndReportsTheExitLast)
{
    TestHandler handler("cat", cat);
    Process process;
    ASSERT_TRUE(process.start("cat"));
    // Far more than the output buffer holds, so the input has to be written on another thread
    // while this one reads. On a single thread the write could wait for room that only the later
    // reads would make.
    const std::vector<uint8_t> input = pattern(300000);
    // The standard input's writer, as the background worker runs it.
    std::thread writer([&] {
        EXPECT_TRUE(process.core->standardInputPipe()->write(input.data(), 100000));
        EXPECT_TRUE(process.core->standardInputPipe()->write(input.data() + 100000, 200000));
        // Closing gives cat its end of input. Without it the task would go on waiting for more and
        // no exit would be reported.
        process.core->standardInputPipe()->close();
    });
    const std::vector<uint8_t> output = process.readOutputToEnd();
    writer.join();
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300000 bytes.
    EXPECT_TRUE(output == input) << output.size() << " bytes";
    const std::vector<std::string> events = process.callback.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "exit 0");
    // At least one and not exactly one, since a stream that ends before the task does is reported
    // closed again at the drain.
    EXPECT_GE(process.callback.count("out-close"), 1u);
    EXPECT_GE(process.callback.count("err-close"), 1u);
    EXPECT_TRUE(process.core->standardInputPipe()->isClosed());
    EXPECT_FALSE(process.core->standardInputPipe()->write(input.data(), 1));
}

// The three handlers of real use: "cat" (input to output), "upcase-err"
// (its input in upper case to standard error) and "count" (100 MB of
// output, then exit 3), each read by the main thread as its reports come.
TEST_F(ProcessCoreTest, RealUseHandlersDeliverEveryByteAndTheirExitStatus)
{
    constexpr size_t kCount = 100u << 20;
    TestHandler catHandler("cat", cat);
    TestHandler upcase("upcase-err", [](const TaskCall& call) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = readSome(call.descriptors[0], chunk, sizeof chunk);
            if (got <= 0)
                return got == 0 ? 0 : 1;
            // The value goes through unsigned char first because toupper is undefined for negative
            // values other than EOF.
            for (ssize_t i = 0; i < got; ++i)
                chunk[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(chunk[i])));
            if (!writeAll(call.descriptors[2], chunk, static_cast<size_t>(got)))
                return 1;
        }
    });
    TestHandler count("count", [](const TaskCall& call) {
        std::vector<uint8_t> block(1 << 16);
        // The total of 104857600 bytes is exactly 1600 blocks of 65536, so no partial block is
        // needed. Since 251 does not divide the block size, neighbouring blocks differ: the second
        // starts at 65536 % 251 = 25, so a dropped or repeated block shows.
        for (size_t sent = 0; sent < kCount; sent += block.size()) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<uint8_t>((sent + i) % 251);
            if (!writeAll(call.descriptors[1], block.data(), block.size()))
                return 1;
        }
        return 3;
    });

    struct Case {
        const char* path;
        std::vector<uint8_t> input;
        bool toError;
        std::string exit;
    };
    std::vector<uint8_t> expectedCount(kCount);
    for (size_t i = 0; i < kCount; ++i)
        expectedCount[i] = static_cast<uint8_t>(i % 251);
    const std::string lower = "native processes write to standard error\n";
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The fields also choose the check below: toError looks at the error buffer, an empty input
    // means the counted output, and the rest must come back unchanged.
    const Case cases[] = {
        {"cat", pattern(10u << 20), false, "exit 0"},
        {"upcase-err", std::vector<uint8_t>(lower.begin(), lower.end()), true, "exit 0"},
        {"count", {}, false, "exit 3"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        Process process;
        ASSERT_TRUE(process.start(test.path));
        // Runs for "count" as well, where it writes nothing and only closes the input.
        std::thread writer([&] {
            if (!test.input.empty()) {
                EXPECT_TRUE(process.core->standardInputPipe()->write(test.input.data(),
                                                                     static_cast<uint32_t>(test.input.size())));
            }
            process.core->standardInputPipe()->close();
        });
        const std::vector<uint8_t> output = process.readOutputToEnd();
        writer.join();
        // Once the loop has ended nothing more is stored, so the size asked of the error buffer
        // and the read that follows agree.
        process.join();
        EXPECT_EQ(process.callback.events().back(), test.exit);
        if (test.toError) {
            EXPECT_TRUE(output.empty());
            EXPECT_GE(process.callback.count("err-data"), 1u);
            std::vector<uint8_t> error(process.error.bytesAvailable());
            process.error.readRaw(error.data(), static_cast<uint32_t>(error.size()));
            EXPECT_EQ(std::string(error.begin(), error.end()), upper);
        } else if (test.input.empty()) {
            EXPECT_TRUE(output == expectedCount) << output.size() << " bytes";
        } else {
            EXPECT_TRUE(output == test.input) << output.size() << " bytes";
        }
    }
}

TEST_F(ProcessCoreTest, AFullBufferHoldsTheOutputInThePipeUntilTheMainThreadReads)
{
    Gate written;
    Gate finish;
    // More than the buffer's capacity, yet the remainder must fit in the system's pipe: the
    // handler opens its gate only after the whole write, and the test waits for that before it
    // reads anything.
    const std::vector<uint8_t> bytes = pattern(40000);
    TestHandler handler("burst", [&](const TaskCall& call) {
        writeAll(call.descriptors[1], bytes.data(), bytes.size());
        // Opened after the last byte is written. With that and a full buffer, the count left in
        // the pipe is exact and no longer changing.
        written.open();
        return finish.wait() ? 0 : 9;
    });
    Process process;
    ASSERT_TRUE(process.start("burst"));
    ASSERT_TRUE(written.wait());
    ASSERT_TRUE(process.callback.waitFor([&](const std::vector<std::string>&) {
        return process.output.bytesAvailable() == DataInputBuffer::kPipeCapacity;
    }));
    // The rest waits in the pipe: the loop no longer reads it.
    int inPipe = 0;
    const auto* pipe = dynamic_cast<OSXProcess::InboundPipe*>(process.core->standardOutputPipe());
    ASSERT_EQ(ioctl(pipe->descriptor(), FIONREAD, &inPipe), 0);
    EXPECT_EQ(inPipe, 40000 - static_cast<int>(DataInputBuffer::kPipeCapacity));
    // One byte read wakes the loop, which reads the stream again.
    const size_t reports = process.callback.count("out-data");
    uint8_t first = 0;
    process.output.readRaw(&first, 1);
    EXPECT_EQ(first, bytes[0]);
    ASSERT_TRUE(process.callback.waitForCount("out-data", reports + 1));
    // One byte went out and one came in from the pipe, so the buffer is exactly full again and not
    // beyond its capacity.
    EXPECT_EQ(process.output.bytesAvailable(), DataInputBuffer::kPipeCapacity);
    // After the task's end the drain appends the rest whatever the room.
    finish.open();
    ASSERT_TRUE(process.callback.waitForCount("exit 0", 1));
    process.join();
    // All but the one byte read earlier. This is more than kPipeCapacity, so the buffer must have
    // been enlarged by the drain.
    EXPECT_EQ(process.output.bytesAvailable(), 40000u - 1);
    std::vector<uint8_t> rest(40000 - 1);
    process.output.readRaw(rest.data(), static_cast<uint32_t>(rest.size()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + 1));
}

TEST_F(ProcessCoreTest, AStreamEndingWhileTheTaskRunsReportsItsCloseThenAgainAtTheDrain)
{
    Gate finish;
    TestHandler handler("early", [&](const TaskCall& call) {
        writeText(call.descriptors[1], "hi");
        // Ends the output while the handler goes on to wait at its gate, so the close cannot be a
        // result of the task's end.
        closeCurrentTaskStream(1);
        return finish.wait() ? 5 : 9;
    });
    Process process;
    ASSERT_TRUE(process.start("early"));
    ASSERT_TRUE(process.callback.waitForCount("out-close", 1));
    // Certain at this point and not a matter of timing: the gate is still shut, so the handler
    // cannot have returned 5.
    EXPECT_EQ(process.callback.count("exit 5"), 0u);
    finish.open();
    ASSERT_TRUE(process.callback.waitForCount("exit 5", 1));
    process.join();
    const std::vector<std::string> events = process.callback.events();
    EXPECT_GE(process.callback.count("out-close"), 2u);
    EXPECT_EQ(events.front(), "out-data");
    EXPECT_EQ(events.back(), "exit 5");
    EXPECT_EQ(process.output.bytesAvailable(), 2u);
}

TEST_F(ProcessCoreTest, ExitOrDetachWhileTheTaskRunsEndsTheLoopWithoutAnExitReport)
{
    enum class Stop { kTerminate, kInterrupt, kDetach };
    struct Case {
        const char* name;
        Stop stop;
    };
    const Case cases[] = {{"exit(true)", Stop::kTerminate}, {"exit(false)", Stop::kInterrupt}, {"detach", Stop::kDetach}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Gate reading;
        // Written on the task's thread and read on the test's, hence atomic, like the time below.
        std::atomic<bool> cancelled{false};
        std::atomic<std::chrono::steady_clock::time_point> readEnded{};
        // Held after the read, so that the task is still running while the
        // test looks at the core.
        std::promise<void> release;
        // Captured by the handler in place of a Gate; the wait on it is bounded, so a test that
        // stops early does not hold the task for good.
        std::shared_future<void> released = release.get_future().share();
        // Blocked on a read of its input that never comes.
        TestHandler handler("reader", [&](const TaskCall& call) {
            // Opened just before the read, so it shows that the handler is running, not that it is
            // already blocked.
            reading.open();
            uint8_t byte;
            const ssize_t got = readSome(call.descriptors[0], &byte, 1);
            readEnded = std::chrono::steady_clock::now();
            cancelled = currentTaskIsCancelled();
            released.wait_for(kWaitBound);
            return got < 0 ? 7 : 0;
        });
        Process process;
        ASSERT_TRUE(process.start("reader"));
        ASSERT_TRUE(reading.wait());
        // The loop is past its start (it listens to the output buffer): an
        // exit asked before it began would end it at once, and the core
        // would then take a new start.
        const auto looping = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls, since no report marks this moment. The limit of ten seconds turns a loop that
        // never starts into a failure at the assertion below.
        while (process.output.listener() == nullptr && std::chrono::steady_clock::now() < looping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(process.output.listener(), nullptr);
        const auto asked = std::chrono::steady_clock::now();
        if (test.stop == Stop::kDetach) {
            // Released before the detach, so that nothing but the read can hold the task while the
            // loop is joined. This case makes no claim about cancellation.
            release.set_value();
            process.core->detach();
            process.join();
            EXPECT_TRUE(process.core->isDetached());
            EXPECT_EQ(process.output.listener(), nullptr);
            EXPECT_EQ(process.error.listener(), nullptr);
        } else {
            process.core->exit(test.stop == Stop::kTerminate);
            EXPECT_TRUE(process.core->isExitRequested());
            // A second request changes nothing; a start is refused.
            process.core->exit(true);
            // Refused because of the exit already asked for, with the task still held. The error
            // message stays empty, unlike the one for a missing handler.
            EXPECT_FALSE(process.core->start(ZinthFileString("reader"), nullptr, 0, ZinthFileString()));
            EXPECT_STREQ(process.core->errorMessage()->utf8(), "");
            release.set_value();
            process.join();
            EXPECT_TRUE(cancelled);
            // The request has to break into the blocked read: no input is ever written, so the
            // read cannot end through data.
            EXPECT_LT(readEnded.load() - asked, std::chrono::seconds(1));
        }
        for (const std::string& event : process.callback.events())
            EXPECT_NE(event.rfind("exit", 0), 0u) << event;
        EXPECT_FALSE(process.core->isRunning());
        // Destroys the core here while its buffers are still alive; the destructor's own join and
        // reset then find nothing to do.
        process.core.reset();
    }
}

// A process that holds many files gives its pipes descriptors past
// select's set size; the loop still waits on them and reads them.
TEST_F(ProcessCoreTest, PipesWithDescriptorsPastOneThousandTwentyFourStillFlow)
{
    std::vector<int> held;
    // The system hands out the lowest free descriptor, so filling the numbers up to 1100 forces
    // those of the pipes above it. The limit on open files must allow this, or the assertion in
    // the loop fails.
    while (held.empty() || held.back() < 1100) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        held.push_back(descriptor);
    }
    TestHandler handler("cat", cat);
    {
        Process process;
        ASSERT_TRUE(process.start("cat"));
        // Checks the premise of the test: with a lower number the rest would pass without trying
        // the case at all.
        EXPECT_GE(process.osx().wakeReadDescriptor(), 1024);
        const std::string text = "past the set size";
        // Written on the test's own thread, which works because 17 bytes fit in the pipe with
        // nobody reading the output yet.
        ASSERT_TRUE(process.core->standardInputPipe()->write(text.data(), static_cast<uint32_t>(text.size())));
        process.core->standardInputPipe()->close();
        const std::vector<uint8_t> output = process.readOutputToEnd();
        EXPECT_EQ(std::string(output.begin(), output.end()), text);
        EXPECT_EQ(process.callback.events().back(), "exit 0");
    }
    for (const int descriptor : held)
        ::close(descriptor);
}

TEST_F(ProcessCoreTest, WakeUpsNeverBlockWhileTheLoopIsNotReading)
{
    Gate finish;
    TestHandler handler("idle", [&](const TaskCall&) { return finish.wait() ? 0 : 9; });
    Process process;
    // Launches by hand and not through Process::start, which would also start the loop that this
    // test has to keep away.
    process.core->standardOutputPipe()->setBuffer(&process.output);
    process.core->standardErrorPipe()->setBuffer(&process.error);
    ASSERT_TRUE(process.core->start(ZinthFileString("idle"), nullptr, 0, ZinthFileString()));
    // Far more wake bytes than a pipe holds, with no loop to take them.
    for (int i = 0; i < 200000; ++i)
        process.osx().wake();
    finish.open();
    // Stored in the Process so that its destructor joins it. The loop must get past the piled-up
    // wake bytes and still report the exit.
    process.loop = std::thread([&] { process.core->run(&process.callback); });
    EXPECT_TRUE(process.callback.waitForCount("exit 0", 1));
}

TEST_F(ProcessCoreTest, ManyProcessesAtOnceEndEveryThreadAndGiveBackEveryDescriptor)
{
    constexpr int kProcesses = 32;
    std::atomic<int> liveHandlers{0};
    TestHandler handler("cat", [&](const TaskCall& call) {
        ++liveHandlers;
        const int status = cat(call);
        --liveHandlers;
        return status;
    });
    // Taken before any process starts; the inner scope then destroys all 32 before the count is
    // compared.
    const int descriptors = openDescriptorCount();
    // A fixed seed gives the same mix of forced and normal ends on each run.
    std::mt19937 random(167);
    {
        std::vector<std::unique_ptr<Process>> processes;
        for (int i = 0; i < kProcesses; ++i) {
            // Held by pointer because a Process cannot be copied or moved, and its loop thread
            // keeps its address.
            processes.push_back(std::make_unique<Process>());
            ASSERT_TRUE(processes.back()->start("cat"));
        }
        std::vector<bool> forced(kProcesses);
        for (int i = 0; i < kProcesses; ++i) {
            Process& process = *processes[static_cast<size_t>(i)];
            const std::string text = "process " + std::to_string(i);
            // Every process gets its text before its end is chosen, so a forced exit may come
            // while cat is still copying.
            ASSERT_TRUE(process.core->standardInputPipe()->write(text.data(), static_cast<uint32_t>(text.size())));
            forced[static_cast<size_t>(i)] = random() % 2 == 0;
            if (forced[static_cast<size_t>(i)])
                process.core->exit(random() % 2 == 0);
            else
                process.core->standardInputPipe()->close();
        }
        for (int i = 0; i < kProcesses; ++i) {
            Process& process = *processes[static_cast<size_t>(i)];
            // A forced process gives no exit report to wait for, and how much of its text came
            // through depends on timing, so it is only joined.
            if (!forced[static_cast<size_t>(i)]) {
                const std::vector<uint8_t> output = process.readOutputToEnd();
                EXPECT_EQ(std::string(output.begin(), output.end()), "process " + std::to_string(i));
                EXPECT_EQ(process.callback.events().back(), "exit 0");
            }
            process.join();
        }
    }
    // Zero means that each handler which began also returned, the cancelled ones included.
    EXPECT_EQ(liveHandlers.load(), 0);
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace tolvane
