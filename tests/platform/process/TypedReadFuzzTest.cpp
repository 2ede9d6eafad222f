// The typed reads over a task's real output as it arrives: a handler writes
// a megabyte of seeded random bytes in random pieces, the main thread makes
// random typed reads in random byte orders over the standard output buffer
// while the I/O thread fills it. Every read either gives the value the
// same bytes decode to (and consumes exactly its size) or raises EOFError
// 2030 and consumes nothing. Bounded in CPU time on the reading thread.
#include "platform/process/CTProcess.h"
#include "platform/process/DataInputBuffer.h"

#include "tests/platform/process/TaskHandlerSupport.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/values/bytes/ByteArray.h"

#include <cstring>
#include <random>
#include <thread>

namespace tolvane {
namespace {

using namespace process_test;

class TypedReadFuzzTest : public ToplevelTest {};

std::vector<uint8_t> seededBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    // Short length prefixes now and then, so that readUTF often fits.
    for (size_t at = 0; at + 2 < count; at += 997)
        bytes[at] = 0;
    return bytes;
}

uint64_t decode(const uint8_t* bytes, int size, bool little)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint64_t{bytes[little ? i : size - 1 - i]} << (8 * i);
    return value;
}

TEST_F(TypedReadFuzzTest, TypedReadsOverArrivingOutputMatchTheBytesOrConsumeNothing)
{
    constexpr size_t kBytes = 1u << 20;
    const std::vector<uint8_t> written = seededBytes(kBytes, 0x167);
    TestHandler handler("random-out", [&](const TaskCall& call) {
        std::mt19937 pieces(7);
        for (size_t at = 0; at < written.size();) {
            const size_t n = std::min<size_t>(written.size() - at, 1 + pieces() % 9000);
            if (!writeAll(call.descriptors[1], written.data() + at, n))
                return 1;
            at += n;
        }
        return 0;
    });

    std::unique_ptr<NativeProcessCore> core(createNativeProcessCore());
    DataInputBuffer output(toplevel, DataInputBuffer::kPipeCapacity);
    DataInputBuffer error(toplevel, DataInputBuffer::kPipeCapacity);
    RecordingCallback callback;
    core->standardOutputPipe()->setBuffer(&output);
    core->standardErrorPipe()->setBuffer(&error);
    ASSERT_TRUE(core->start(ZinthFileString("random-out"), nullptr, 0, ZinthFileString()));
    std::thread loop([&] { core->run(&callback); });
    // A failed assertion leaves early: the loop is detached and joined.
    struct Joiner {
        std::thread& loop;
        NativeProcessCore& core;
        ~Joiner()
        {
            if (loop.joinable()) {
                core.detach();
                loop.join();
            }
        }
    } joiner{loop, *core};
    core->standardInputPipe()->close();

    // The written bytes with room behind them, so that a read past the end
    // (which must be refused) can be decoded as well.
    std::vector<uint8_t> model = written;
    model.resize(kBytes + 0x20000);
    std::mt19937 random(2030);
    size_t cursor = 0;
    size_t readsOf[7] = {};
    size_t endOfFiles = 0;
    const double started = testsupport::threadCpuSeconds();
    for (size_t turn = 0; cursor < kBytes; ++turn) {
        ASSERT_LT(turn, 10u * kBytes) << "no progress at " << cursor;
        const size_t seen = callback.events().size();
        const bool little = random() % 2 == 0;
        output.setEndian(little ? DataIOBase::kLittleEndian : DataIOBase::kBigEndian);
        const int op = static_cast<int>(random() % 7);
        // The I/O thread only adds bytes: a refused read that consumed
        // something would show fewer (and the next values would differ).
        const uint32_t before = output.bytesAvailable();
        const uint8_t* next = model.data() + cursor;
        size_t size = 0;
        const std::optional<CaughtError> raised = catchError([&] {
            switch (op) {
            case 0:
                size = 1;
                EXPECT_EQ(output.readU8(), next[0]);
                break;
            case 1:
                size = 2;
                EXPECT_EQ(output.readU16(), decode(next, 2, little));
                break;
            case 2:
                size = 4;
                EXPECT_EQ(output.readU32(), decode(next, 4, little));
                break;
            case 3: {
                size = 8;
                const uint64_t bits = decode(next, 8, little);
                const double value = output.readDouble();
                EXPECT_EQ(std::memcmp(&value, &bits, 8), 0);
                break;
            }
            case 4: {
                const uint32_t length = 1 + random() % 600;
                size = length;
                ByteArray target(toplevel);
                output.readBytes(&target, 0, length);
                EXPECT_EQ(std::memcmp(target.buffer(), next, length), 0);
                break;
            }
            case 5: {
                // A text longer than the buffer cannot arrive whole while
                // the task runs, nor one past the end of the output.
                if (kBytes - cursor < 2 || kBytes - cursor < 2 + decode(next, 2, little) ||
                    2 + decode(next, 2, little) > DataInputBuffer::kPipeCapacity)
                    return;
                size = 2 + decode(next, 2, little);
                output.readUTF();
                break;
            }
            default: {
                const uint32_t length = static_cast<uint32_t>(random() % 300);
                size = length;
                output.readUTFBytes(length);
                break;
            }
            }
        });
        if (size > kBytes - cursor) {
            // Only the end of the stream can refuse this read now.
            ASSERT_TRUE(raised);
            size = 0;
        }
        if (raised) {
            ASSERT_EQ(raised->id, 2030) << raised->message;
            ASSERT_GE(output.bytesAvailable(), before);
            ++endOfFiles;
            const std::vector<std::string> events = callback.events();
            // After the exit everything is buffered: a smaller read comes.
            if (!events.empty() && events.back().rfind("exit", 0) == 0)
                continue;
            ASSERT_TRUE(callback.waitFor([&](const std::vector<std::string>& e) { return e.size() > seen; }));
            continue;
        }
        cursor += size;
        ++readsOf[op];
    }
    EXPECT_EQ(output.bytesAvailable(), 0u);
    const double spent = testsupport::threadCpuSeconds() - started;
    loop.join();
    // Every kind of read ran (texts whose prefix fits are the rarest).
    for (const size_t reads : readsOf)
        EXPECT_GT(reads, 20u);
    EXPECT_LT(spent, 20.0 * testsupport::kSanitizerSlowdown);
    core.reset();
    RecordProperty("endOfFiles", static_cast<int>(endOfFiles));
}

}  // namespace
}  // namespace tolvane
