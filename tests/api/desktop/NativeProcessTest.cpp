// NativeProcess as content uses it, through the API block's compiled start
// and the natives behind its methods, with test task handlers registered
// for the test's life: "cat" through script writes and readBytes, standard
// error, an exit code after a long output, a forced exit of a handler
// blocked on its input, the edge rows of start, writes and reads (3212,
// 3218, 3219, 2030, 2007, 2008), each stream's close heard once, a
// standard-input job still on the worker when the exit is delivered,
// thirty-two processes at once with random exits and no descriptor left,
// and readObject over mutated AMF output reading as a byte array does.
#include "tests/api/desktop/DesktopFixture.h"

#include "api/desktop/NativeProcessObject.h"
#include "tests/platform/process/TaskHandlerSupport.h"
#include "tests/support/amf/AmfMutation.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace native_process_test {

using process_test::Gate;
using process_test::TaskCall;
using process_test::TestHandler;

constexpr int32_t kNativeProcessClassId = 385;

std::vector<uint8_t> pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    return bytes;
}

int cat(const TaskCall& call)
{
    uint8_t chunk[16384];
    for (;;) {
        const ssize_t got = process_test::readSome(call.descriptors[0], chunk, sizeof chunk);
        if (got <= 0)
            return got == 0 ? 0 : 1;
        if (!process_test::writeAll(call.descriptors[1], chunk, static_cast<size_t>(got)))
            return 1;
    }
}

// One event as heard: its type, the progress count or error id, and for
// data events the bytes read out of the pipe by the listener.
struct Heard {
    std::string type;
    double number = 0;
};

class NativeProcessTest : public DesktopFixture {
protected:
    NativeProcessObject* newProcess()
    {
        NativeProcessObject* made = nullptr;
        const Thrown thrown = runAsApplication([&] {
            made = static_cast<NativeProcessObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kNativeProcessClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    // Starts the process through the compiled start.
    Thrown start(NativeProcessObject* process, const std::string& executable)
    {
        return runAsApplication([&] {
            ScriptObject* info = toplevel->constructWithSignature(
                toplevel->getClassByNameInToplevel(str("zinth.desktop.NativeProcessStartupInfo")), "");
            toplevel->setPublicProperty(info, "executable", file(executable)->toAtom());
            toplevel->callMethodWithSignature(process, "start", "o", info);
        });
    }
    Thrown call(ScriptObject* object, const char* name, const char* signature = "", ...)
    {
        va_list args;
        va_start(args, signature);
        va_list copy;
        va_copy(copy, args);
        const Thrown thrown = runAsApplication(
            [&] { last = toplevel->callMethodWithSignatureV(object, name, signature, copy); });
        va_end(copy);
        va_end(args);
        return thrown;
    }
    ScriptObject* property(ScriptObject* object, const char* name)
    {
        ScriptObject* got = nullptr;
        runAsApplication([&] { got = atomToObject(toplevel->getPublicProperty(object, name)); });
        return got;
    }
    ByteArrayObject* newBytes(const std::vector<uint8_t>& bytes = {})
    {
        auto* made = static_cast<ByteArrayObject*>(keep(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
        if (!bytes.empty())
            made->byteArray().write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return made;
    }
    std::vector<uint8_t> contents(ByteArrayObject* bytes)
    {
        const ByteArray& array = bytes->byteArray();
        return std::vector<uint8_t>(array.buffer(), array.buffer() + array.length());
    }
    // Records every event of the process; data events read the pipe's
    // bytes into the sink of their stream.
    void hearAll(NativeProcessObject* process, std::vector<Heard>* log, ByteArrayObject* output = nullptr,
                 ByteArrayObject* error = nullptr)
    {
        TestListener* l = listener([this, process, log, output, error](EventObject* e) {
            Heard h;
            h.type = text(e->get_type());
            if (h.type == "standardOutputData" || h.type == "standardErrorData" || h.type == "standardInputProgress")
                h.number = core->atomToNumber(toplevel->getPublicProperty(e, "bytesLoaded"));
            else if (h.type == "standardInputIoError")
                h.number = core->atomToNumber(toplevel->getPublicProperty(e, "errorID"));
            else if (h.type == "exit")
                h.number = core->atomToNumber(toplevel->getPublicProperty(e, "exitCode"));
            ByteArrayObject* sink = h.type == "standardOutputData" ? output
                                    : h.type == "standardErrorData" ? error
                                                                    : nullptr;
            if (sink) {
                ScriptObject* pipe = atomToObject(toplevel->getPublicProperty(
                    process, h.type == "standardOutputData" ? "standardOutput" : "standardError"));
                toplevel->callMethodWithSignature(pipe, "readBytes", "oui", sink, sink->byteArray().length(), 0);
            }
            log->push_back(h);
        });
        for (const char* type :
             {"standardOutputData", "standardErrorData", "standardInputProgress", "standardOutputClose",
              "standardErrorClose", "standardInputClose", "standardOutputIoError", "standardErrorIoError",
              "standardInputIoError", "exit"})
            listen(process, type, l);
    }
    // Pumps the player's messages until the predicate holds (false at the
    // bound).
    bool pumpUntil(const std::function<bool()>& holds)
    {
        const auto until = std::chrono::steady_clock::now() + process_test::kWaitBound * 3;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            player->asyncManager()->pump(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static size_t count(const std::vector<Heard>& log, const std::string& type)
    {
        size_t n = 0;
        for (const Heard& h : log)
            n += h.type == type;
        return n;
    }
    static bool heard(const std::vector<Heard>& log, const std::string& type) { return count(log, type) > 0; }

    Atom last = 0;
};

TEST_F(NativeProcessTest, WithoutAHandlerNothingIsAValidExecutableAndTheNativeStartRaises3219)
{
    NativeProcessObject* process = newProcess();
    ASSERT_NE(process, nullptr);
    auto* processClass = static_cast<NativeProcessClass*>(toplevel->resolveClassById(kNativeProcessClassId));
    for (const char* path : {"/bin/cat", "/usr/bin/env", "/opt/none"})
        EXPECT_FALSE(processClass->isValidExecutable(file(path))) << path;
    // The compiled start stops at the executable (3214), through the setter.
    const Thrown viaStart = start(process, "/bin/cat");
    EXPECT_TRUE(viaStart.raised);
    EXPECT_EQ(viaStart.id, NativeProcessObject::kInvalidExecutableError);
    // The native start itself: Error 3219 with the core's reason, nothing
    // running, no handler.
    const Thrown native =
        runAsApplication([&] { process->internalStart(str("/bin/cat"), nullptr, nullptr); });
    EXPECT_TRUE(native.raised);
    EXPECT_EQ(native.id, NativeProcessObject::kStartError);
    EXPECT_EQ(native.className, "Error");
    EXPECT_NE(native.message.find("The NativeProcess could not be started. 'No task handler'"), std::string::npos)
        << native.message;
    EXPECT_FALSE(process->get_running());
    EXPECT_EQ(process->handlerIdForTesting(), -1);
}

TEST_F(NativeProcessTest, BeforeAStartTheMethodsDoNothingOrRaise3212)
{
    NativeProcessObject* process = newProcess();
    std::vector<Heard> log;
    hearAll(process, &log);
    EXPECT_FALSE(call(process, "closeInput").raised);
    EXPECT_FALSE(call(process, "exit", "b", true).raised);
    EXPECT_FALSE(call(process, "exit", "b", false).raised);
    EXPECT_TRUE(log.empty());
    ScriptObject* output = property(process, "standardOutput");
    EXPECT_EQ(property(process, "standardOutput"), output);
    ScriptObject* input = property(process, "standardInput");
    struct Row {
        const char* name;
        ScriptObject* pipe;
        const char* method;
        int32_t id;
    };
    const Row rows[] = {
        {"writeInt before start", input, "writeInt", 3212},
        {"readInt before start", output, "readInt", 3212},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Thrown thrown = std::string(row.method) == "writeInt" ? call(row.pipe, row.method, "i", 7)
                                                                     : call(row.pipe, row.method);
        EXPECT_TRUE(thrown.raised);
        EXPECT_EQ(thrown.id, row.id);
    }
}

TEST_F(NativeProcessTest, TheSettersOfThePipesCheckTheirValues)
{
    NativeProcessObject* process = newProcess();
    struct Row {
        const char* name;
        const char* property;
        std::function<Atom()> value;
        int32_t id;  // 0: accepted
    };
    const std::vector<Row> rows = {
        {"endian null", "endian", [] { return kNullStringAtom; }, 2007},
        {"endian other text", "endian", [this] { return str("middleEndian")->toAtom(); }, 2008},
        {"endian little", "endian", [this] { return str("littleEndian")->toAtom(); }, 0},
        {"objectEncoding 1", "objectEncoding", [this] { return core->uintToAtom(1); }, 2008},
        {"objectEncoding 0", "objectEncoding", [this] { return core->uintToAtom(0); }, 0},
        {"objectEncoding 3", "objectEncoding", [this] { return core->uintToAtom(3); }, 0},
    };
    for (const char* pipeName : {"standardOutput", "standardInput"}) {
        ScriptObject* pipe = property(process, pipeName);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(pipeName) + ": " + row.name);
            const Thrown thrown = runAsApplication([&] { toplevel->setPublicProperty(pipe, row.property, row.value()); });
            EXPECT_EQ(thrown.raised, row.id != 0);
            EXPECT_EQ(thrown.id, row.id);
            if (row.id == 0) {
                EXPECT_EQ(text(toplevel->getPublicProperty(pipe, row.property)), text(row.value()));
            }
        }
    }
}

// "cat": 10 MB written by script in 64 KB writes arrive byte-equal in the
// output data events; the input's close ends the handler with code 0; each
// stream's close is heard once and "exit" comes last.
TEST_F(NativeProcessTest, TenMegabytesThroughCatArriveByteEqual)
{
    TestHandler handler("/opt/cat", cat);
    NativeProcessObject* process = newProcess();
    ByteArrayObject* output = newBytes();
    std::vector<Heard> log;
    hearAll(process, &log, output);
    ASSERT_FALSE(start(process, "/opt/cat").raised) << start(process, "/opt/cat").message;
    EXPECT_TRUE(process->get_running());
    const std::vector<uint8_t> sent = pattern(10u << 20);
    ScriptObject* input = property(process, "standardInput");
    constexpr size_t kWrite = 64 * 1024;
    // One ByteArray for every write, overwritten right after each: the job
    // sends the bytes as they were at the write.
    ByteArrayObject* chunk = newBytes();
    for (size_t at = 0; at < sent.size(); at += kWrite) {
        chunk->byteArray().setLength(0);
        chunk->byteArray().write(sent.data() + at, kWrite);
        ASSERT_FALSE(call(input, "writeBytes", "oui", chunk, 0u, 0).raised);
        std::memset(chunk->byteArray().buffer(), 0xee, kWrite);
    }
    ASSERT_TRUE(pumpUntil([&] { return count(log, "standardInputProgress") == sent.size() / kWrite; }));
    ASSERT_FALSE(call(process, "closeInput").raised);
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
    EXPECT_EQ(contents(output), sent);
    EXPECT_EQ(log.back().type, "exit");
    EXPECT_EQ(log.back().number, 0);
    EXPECT_EQ(count(log, "standardInputClose"), 1u);
    EXPECT_EQ(count(log, "standardOutputClose"), 1u);
    EXPECT_EQ(count(log, "standardErrorClose"), 1u);
    EXPECT_FALSE(process->get_running());
    // Every progress event carries its own job's count.
    for (const Heard& h : log)
        if (h.type == "standardInputProgress") {
            EXPECT_EQ(h.number, kWrite);
        }
}

// "upcase-err" answers on standard error; "count" writes 16 MB and exits 3,
// and all of the output is delivered before "exit".
TEST_F(NativeProcessTest, StandardErrorAndAnExitCodeAfterLongOutput)
{
    TestHandler upcase("/opt/upcase-err", [](const TaskCall& call) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = process_test::readSome(call.descriptors[0], chunk, sizeof chunk);
            if (got <= 0)
                return 0;
            for (ssize_t i = 0; i < got; ++i)
                chunk[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(chunk[i])));
            process_test::writeAll(call.descriptors[2], chunk, static_cast<size_t>(got));
        }
    });
    constexpr size_t kCount = 16u << 20;
    TestHandler counter("/opt/count", [](const TaskCall& call) {
        const std::vector<uint8_t> block = pattern(1u << 20);
        for (size_t sent = 0; sent < kCount; sent += block.size())
            if (!process_test::writeAll(call.descriptors[1], block.data(), block.size()))
                return 1;
        return 3;
    });
    {
        NativeProcessObject* process = newProcess();
        ByteArrayObject* error = newBytes();
        std::vector<Heard> log;
        hearAll(process, &log, nullptr, error);
        ASSERT_FALSE(start(process, "/opt/upcase-err").raised) << start(process, "/opt/upcase-err").message;
        ScriptObject* input = property(process, "standardInput");
        ASSERT_FALSE(call(input, "writeUTFBytes", "s", "quiet words").raised);
        // The input closes once the job has written it.
        ASSERT_TRUE(pumpUntil([&] { return heard(log, "standardInputProgress"); }));
        ASSERT_FALSE(call(process, "closeInput").raised);
        ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
        const std::vector<uint8_t> got = contents(error);
        EXPECT_EQ(std::string(got.begin(), got.end()), "QUIET WORDS");
        EXPECT_TRUE(heard(log, "standardErrorData"));
        EXPECT_FALSE(heard(log, "standardOutputData"));
    }
    {
        NativeProcessObject* process = newProcess();
        ByteArrayObject* output = newBytes();
        std::vector<Heard> log;
        hearAll(process, &log, output);
        ASSERT_FALSE(start(process, "/opt/count").raised) << start(process, "/opt/count").message;
        ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
        EXPECT_EQ(contents(output), [] {
            std::vector<uint8_t> all;
            const std::vector<uint8_t> block = pattern(1u << 20);
            for (size_t sent = 0; sent < kCount; sent += block.size())
                all.insert(all.end(), block.begin(), block.end());
            return all;
        }());
        EXPECT_EQ(log.back().type, "exit");
        EXPECT_EQ(log.back().number, 3);
    }
}

// exit(true) ends a handler blocked on its input within a second; the exit
// code is then unknown (NaN).
TEST_F(NativeProcessTest, AForcedExitEndsAHandlerBlockedOnARead)
{
    TestHandler handler("/opt/cat", cat);
    NativeProcessObject* process = newProcess();
    std::vector<Heard> log;
    hearAll(process, &log);
    ASSERT_FALSE(start(process, "/opt/cat").raised) << start(process, "/opt/cat").message;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_FALSE(call(process, "exit", "b", true).raised);
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::duration<double>(testsupport::kSanitizerSlowdown));
    EXPECT_TRUE(std::isnan(log.back().number));
    EXPECT_FALSE(process->get_running());
}

// The edge rows of a running process's streams.
TEST_F(NativeProcessTest, WritesAndReadsOfARunningProcess)
{
    Gate release;
    TestHandler handler("/opt/two-bytes", [&](const TaskCall& call) {
        process_test::writeAll(call.descriptors[1], "\x01\x02", 2);
        release.wait();
        return 0;
    });
    NativeProcessObject* process = newProcess();
    std::vector<Heard> log;
    hearAll(process, &log);
    ASSERT_FALSE(start(process, "/opt/two-bytes").raised) << start(process, "/opt/two-bytes").message;
    // A second start while running: 3213 from the compiled start.
    const Thrown twice = start(process, "/opt/two-bytes");
    EXPECT_EQ(twice.id, NativeProcessObject::kAlreadyRunningError);
    ScriptObject* output = property(process, "standardOutput");
    ScriptObject* input = property(process, "standardInput");
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "standardOutputData"); }));
    // readInt with two bytes buffered: EOFError 2030, the two bytes stay.
    const Thrown eof = call(output, "readInt");
    EXPECT_EQ(eof.id, 2030);
    EXPECT_EQ(process->inboundPipe(1)->get_bytesAvailable(), 2u);
    // writeUTF of three characters is one job of five bytes; an empty
    // writeBytes queues nothing.
    ASSERT_FALSE(call(input, "writeUTF", "s", "abc").raised);
    ASSERT_FALSE(call(input, "writeBytes", "oui", newBytes(), 0u, 0).raised);
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "standardInputProgress") || heard(log, "standardInputIoError"); }));
    ASSERT_TRUE(finishBackgroundWork());
    ASSERT_EQ(count(log, "standardInputProgress"), 1u);
    EXPECT_EQ(log.back().number, 5);
    // Null arguments are named.
    EXPECT_EQ(call(input, "writeUTF", "S", nullptr).id, 2007);
    EXPECT_EQ(call(output, "readBytes", "oui", nullptr, 0u, 0).id, 2007);
    // After closeInput a write raises nothing and the 3218 event comes at
    // once, inside the write.
    ASSERT_FALSE(call(process, "closeInput").raised);
    const size_t before = log.size();
    ASSERT_FALSE(call(input, "writeInt", "i", 1).raised);
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().type, "standardInputIoError");
    EXPECT_EQ(log.back().number, NativeProcessObject::kStandardInputWriteError);
    release.open();
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
    // After the exit the buffered bytes can still be read, then 3212.
    EXPECT_FALSE(call(output, "readShort").raised);
    EXPECT_EQ(core->atomToNumber(last), 0x0102);
    EXPECT_EQ(call(output, "readByte").id, NativeProcessObject::kNotRunningError);
    EXPECT_EQ(call(input, "writeInt", "i", 1).id, NativeProcessObject::kNotRunningError);
}

// writeObject and an over-long writeUTF encode into one job: the object
// comes back through "cat" and readObject; the failed encoding (RangeError
// 2006) throws and writes nothing. A null argument of the native start is
// TypeError 2007 before any core exists.
TEST_F(NativeProcessTest, BufferedWritesAreOneJobAndAFailedEncodingWritesNothing)
{
    TestHandler handler("/opt/cat", cat);
    NativeProcessObject* process = newProcess();
    {
        auto* arguments = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(2);
        const Atom values[] = {str("one")->toAtom(), kNullStringAtom};
        arguments->push(values, 2);
        const Thrown nullArgument =
            runAsApplication([&] { process->internalStart(str("/opt/cat"), arguments, nullptr); });
        EXPECT_EQ(nullArgument.id, 2007);
        EXPECT_EQ(process->processCore(), nullptr);
    }
    std::vector<Heard> log;
    Atom read = 0;
    TestListener* onData = listener([&](EventObject*) {
        read = toplevel->callMethodWithSignature(property(process, "standardOutput"), "readObject", "");
        if (ScriptObject* object = atomToObject(read))
            keep(object);
    });
    listen(process, "standardOutputData", onData);
    hearAll(process, &log);
    ASSERT_FALSE(start(process, "/opt/cat").raised) << start(process, "/opt/cat").message;
    ScriptObject* input = property(process, "standardInput");
    const std::string tooLong(70000, 'x');
    const Thrown range = call(input, "writeUTF", "s", tooLong.c_str());
    EXPECT_EQ(range.id, 2006);
    auto* value = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(2));
    const Atom items[] = {core->intToAtom(1), str("two")->toAtom()};
    value->push(items, 2);
    ASSERT_FALSE(call(input, "writeObject", "a", value->toAtom()).raised);
    ASSERT_TRUE(pumpUntil([&] { return read != 0; }));
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(count(log, "standardInputProgress"), 1u);
    EXPECT_EQ(text(read), "1,two");
    EXPECT_FALSE(heard(log, "standardInputIoError"));
    call(process, "exit", "b", true);
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
}

// A handler that exits without reading its input, with output nobody
// listens for: the output is thrown away at delivery, later listeners see
// only later output, and "exit" still comes.
TEST_F(NativeProcessTest, OutputNobodyHearsIsDiscardedAndAnUnreadInputDoesNotHold)
{
    Gate second;
    TestHandler handler("/opt/talker", [&](const TaskCall& call) {
        process_test::writeText(call.descriptors[1], "early");
        // Standard error after the output: the loop reads output first, so
        // once the error's data is heard the output's message is delivered.
        process_test::writeText(call.descriptors[2], "!");
        second.wait();
        process_test::writeText(call.descriptors[1], "late");
        return 0;
    });
    NativeProcessObject* process = newProcess();
    std::vector<Heard> exits;
    bool marker = false;
    listen(process, "exit", listener([&](EventObject*) { exits.push_back({"exit", 0}); }));
    TestListener* onError = listener([&](EventObject*) { marker = true; });
    listen(process, "standardErrorData", onError);
    ASSERT_FALSE(start(process, "/opt/talker").raised) << start(process, "/opt/talker").message;
    ASSERT_FALSE(call(property(process, "standardInput"), "writeUTFBytes", "s", "never read").raised);
    InboundPipeObject* output = process->inboundPipe(1);
    // Nobody listens: the first data message clears the buffer.
    ASSERT_TRUE(pumpUntil([&] { return marker; }));
    EXPECT_EQ(output->get_bytesAvailable(), 0u);
    ByteArrayObject* late = newBytes();
    std::vector<Heard> log;
    hearAll(process, &log, late);
    second.open();
    ASSERT_TRUE(pumpUntil([&] { return !exits.empty(); }));
    const std::vector<uint8_t> got = contents(late);
    EXPECT_EQ(std::string(got.begin(), got.end()), "late");
}

// A standard-input job held on the worker while the exit is delivered:
// the process lets its core go, the job still runs on it afterwards and
// reports 3218, and nothing is freed under it.
TEST_F(NativeProcessTest, AnInputJobStillOnTheWorkerAtTheExitFailsSafely)
{
    Gate worker;
    player->backgroundWork()->setBeforeRun([&] { worker.wait(); });
    TestHandler handler("/opt/quick", [](const TaskCall&) { return 0; });
    NativeProcessObject* process = newProcess();
    std::vector<Heard> log;
    hearAll(process, &log);
    ASSERT_FALSE(start(process, "/opt/quick").raised) << start(process, "/opt/quick").message;
    // The job may be queued before or after the handler ends; either way it
    // waits at the gate.
    ASSERT_FALSE(call(property(process, "standardInput"), "writeInt", "i", 42).raised);
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "exit"); }));
    EXPECT_EQ(process->processCore(), nullptr);
    worker.open();
    ASSERT_TRUE(pumpUntil([&] { return heard(log, "standardInputIoError"); }));
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(log.back().number, NativeProcessObject::kStandardInputWriteError);
}

// A player that goes away while a process runs stops it: the handler is
// told first, the core is detached, the I/O thread finishes before the
// manager lets the handler go, and no "exit" comes.
TEST_F(NativeProcessTest, APlayerThatGoesAwayStopsARunningProcess)
{
    TestHandler handler("/opt/cat", cat);
    NativeProcessObject* process = newProcess();
    std::vector<Heard> log;
    hearAll(process, &log);
    ASSERT_FALSE(start(process, "/opt/cat").raised) << start(process, "/opt/cat").message;
    const std::shared_ptr<NativeProcessCore> core = process->processCore();
    NativeProcessASyncHandler* live = process->findHandler();
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->isDeletable());
    player->asyncManager()->shutdownPlayer(player.get());
    EXPECT_TRUE(core->isDetached());
    EXPECT_EQ(process->handlerIdForTesting(), -1);
    EXPECT_EQ(process->findHandler(), nullptr);
    EXPECT_TRUE(process->get_running());
    EXPECT_FALSE(heard(log, "exit"));
}

// Thirty-two processes at once, each "cat" fed a little and ended by a
// random exit (forced or not) or by its input's close; every one delivers
// "exit" and no descriptor is left open.
TEST_F(NativeProcessTest, ThirtyTwoProcessesWithRandomExitsLeaveNoDescriptor)
{
    TestHandler handler("/opt/cat", cat);
    const int descriptors = process_test::openDescriptorCount();
    {
        constexpr int kProcesses = 32;
        std::mt19937 random(167);
        std::vector<NativeProcessObject*> processes;
        std::map<ScriptObject*, int> exits;
        TestListener* onExit = listener([&](EventObject* e) { ++exits[atomToObject(e->get_target())]; });
        for (int i = 0; i < kProcesses; ++i) {
            NativeProcessObject* process = newProcess();
            processes.push_back(process);
            listen(process, "exit", onExit);
            ASSERT_FALSE(runAsApplication([&] { process->internalStart(str("/opt/cat"), nullptr, nullptr); }).raised);
            ASSERT_FALSE(call(property(process, "standardInput"), "writeUTFBytes", "s", "some input").raised);
        }
        for (int i = 0; i < kProcesses; ++i) {
            switch (random() % 3) {
            case 0: call(processes[i], "exit", "b", true); break;
            case 1: call(processes[i], "exit", "b", false); break;
            default: call(processes[i], "closeInput"); break;
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return exits.size() == kProcesses; }));
        ASSERT_TRUE(finishBackgroundWork());
        for (NativeProcessObject* process : processes) {
            EXPECT_EQ(exits[process], 1);
            EXPECT_FALSE(process->get_running());
            EXPECT_EQ(process->processCore(), nullptr);
        }
    }
    EXPECT_EQ(process_test::openDescriptorCount(), descriptors);
}

// readObject over a process's standard output reads as it reads over a byte
// array holding the same bytes. A handler writes a batch of mutated AMF
// values (the readers' fuzz mutations, fixed seed) in random pieces and
// exits; once its output has closed, readObject is called until the bytes
// run out or the end of the data is met, and each call's outcome (the value
// read or the error id) and the bytes left after it match the byte array's,
// within the time bound. Both encodings, twenty processes each.
TEST_F(NativeProcessTest, ReadObjectOverMutatedOutputReadsAsOverAByteArray)
{
    constexpr int kBatches = 20;
    constexpr size_t kBatchBytes = 30000;  // under the pipe buffer's room
    constexpr int kCallsPerBatch = 400;
    const double kBound = 1.0 * testsupport::kSanitizerSlowdown;
    const uint32_t perBatch = std::max<uint32_t>(1, testsupport::amfFuzzIterations() / kBatches);

    std::vector<uint8_t> batch;
    uint32_t pieceSeed = 0;
    TestHandler handler("/opt/amf-out", [&](const TaskCall& call) {
        std::mt19937 pieces(pieceSeed);
        for (size_t at = 0; at < batch.size();) {
            const size_t n = std::min<size_t>(batch.size() - at, 1 + pieces() % 700);
            if (!process_test::writeAll(call.descriptors[1], batch.data() + at, n))
                return 1;
            at += n;
        }
        return 0;
    });
    std::vector<std::string>* heardTypes = nullptr;
    TestListener* onEvent = listener([&](EventObject* e) { heardTypes->push_back(text(e->get_type())); });
    const auto heardType = [&](const std::string& type) {
        return std::find(heardTypes->begin(), heardTypes->end(), type) != heardTypes->end();
    };

    struct Outcome {
        int32_t id;      // 0 when a value was read
        uint32_t left;   // bytes available after the call
        bool object;     // the value read is an object
        bool operator==(const Outcome& other) const
        {
            return id == other.id && left == other.left && object == other.object;
        }
    };
    // readObject on the stream until nothing is left or the data ends.
    const auto readAll = [&](ScriptObject* stream, double* slowest) {
        std::vector<Outcome> outcomes;
        for (int i = 0; i < kCallsPerBatch; ++i) {
            if (core->atomToNumber(toplevel->getPublicProperty(stream, "bytesAvailable")) == 0)
                break;
            Atom value = kUndefinedAtom;
            const double start = testsupport::threadCpuSeconds();
            const Thrown thrown =
                runAsApplication([&] { value = toplevel->callMethodWithSignature(stream, "readObject", ""); });
            *slowest = std::max(*slowest, testsupport::threadCpuSeconds() - start);
            EXPECT_TRUE(!thrown.raised || thrown.id > 0) << "raised something not an Error: " << thrown.className;
            const auto left =
                    static_cast<uint32_t>(core->atomToNumber(toplevel->getPublicProperty(stream, "bytesAvailable")));
            outcomes.push_back({thrown.raised ? thrown.id : 0, left, !thrown.raised && isNonNullObject(value)});
            if (thrown.id == 2030)
                break;
        }
        return outcomes;
    };

    // The fixture keeps a few dozen objects: the byte arrays are made once.
    ByteArrayObject* writer = newBytes();
    ByteArrayObject* reference = newBytes();
    ByteArrayObject* threeBytes = newBytes({1, 2, 3});
    std::mt19937 rng(1682);
    uint32_t values = 0;
    std::map<int32_t, uint32_t> errors;
    for (const uint32_t encoding : {0u, 3u}) {
        // Seeds: values of the common kinds in the encoding.
        std::vector<std::vector<uint8_t>> seeds;
        {
            auto* items = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(4);
            ScriptObject* member = toplevel->constructWithSignature(toplevel->objectClass, "");
            toplevel->setPublicProperty(member, "name", str("text")->toAtom());
            toplevel->setPublicProperty(member, "n", core->doubleToAtom(2.5));
            toplevel->setPublicProperty(member, "self", member->toAtom());
            const Atom list[] = {core->intToAtom(1), str("two")->toAtom(), member->toAtom(), member->toAtom(),
                                 kNullObjectAtom, kTrueAtom};
            items->push(list, 6);
            const Atom all[] = {items->toAtom(), member->toAtom(), str("a string")->toAtom(), core->intToAtom(-7),
                                core->doubleToAtom(1e300), threeBytes->toAtom()};
            for (const Atom value : all) {
                writer->byteArray().setLength(0);
                writer->byteArray().setObjectEncoding(encoding);
                ASSERT_FALSE(runAsApplication([&] { writer->byteArray().writeObject(value); }).raised);
                seeds.push_back(contents(writer));
            }
        }
        for (int round = 0; round < kBatches; ++round) {
            batch.clear();
            for (uint32_t i = 0; i < perBatch; ++i) {
                const std::vector<uint8_t> input = testsupport::mutateAmf(seeds[rng() % seeds.size()], seeds, rng);
                if (batch.size() + input.size() > kBatchBytes)
                    break;
                batch.insert(batch.end(), input.begin(), input.end());
            }
            pieceSeed = static_cast<uint32_t>(rng());
            const std::string where = "encoding " + std::to_string(encoding) + ", batch " + std::to_string(round);

            std::vector<std::string> types;
            heardTypes = &types;
            NativeProcessObject* process = newProcess();
            ASSERT_NE(process, nullptr);
            for (const char* type : {"standardOutputData", "standardOutputClose", "exit"})
                listen(process, type, onEvent);
            ASSERT_FALSE(start(process, "/opt/amf-out").raised) << where;
            ASSERT_TRUE(pumpUntil([&] { return heardType("exit") && heardType("standardOutputClose"); })) << where;
            ScriptObject* output = property(process, "standardOutput");
            ASSERT_EQ(core->atomToNumber(toplevel->getPublicProperty(output, "bytesAvailable")), batch.size()) << where;
            toplevel->setPublicProperty(output, "objectEncoding", core->intToAtom(static_cast<int32_t>(encoding)));

            reference->byteArray().setLength(0);
            reference->byteArray().write(batch.data(), static_cast<uint32_t>(batch.size()));
            reference->byteArray().setPosition(0);
            reference->byteArray().setObjectEncoding(encoding);
            double slowest = 0;
            const std::vector<Outcome> expected = readAll(reference, &slowest);
            const std::vector<Outcome> got = readAll(output, &slowest);
            ASSERT_EQ(got.size(), expected.size()) << where;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].id, expected[i].id) << where << ", call " << i;
                EXPECT_EQ(got[i].left, expected[i].left) << where << ", call " << i;
                EXPECT_EQ(got[i].object, expected[i].object) << where << ", call " << i;
                if (got[i].id)
                    ++errors[got[i].id];
                else
                    ++values;
            }
            EXPECT_LT(slowest, kBound) << where;
            heardTypes = nullptr;
        }
    }
    // The fuzz reached both outcomes.
    EXPECT_GT(values, 20u);
    EXPECT_GT(errors.size(), 1u);
    std::string seen;
    for (const auto& [id, n] : errors)
        seen += " " + std::to_string(id) + ":" + std::to_string(n);
    std::printf("%d batches an encoding, %u values read, errors%s\n", kBatches, values, seen.c_str());
}

}  // namespace native_process_test
}  // namespace tolvane
