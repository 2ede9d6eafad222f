// The receiver's poll over message slots another writer left: random slots
// (fixed seed, ZINTH_LC_FUZZ_ITERATIONS) are written straight into the
// global block, as a foreign process would, and the receiver polls. Each
// one is delivered or refused within a second of the thread's time, the
// block's registry is left intact and nothing is read past the block (the
// sanitizer build checks the reads). Deep and megabyte values are fed to
// the reader too.
#include "tests/platform/localconnection/ClassicLcFixture.h"

#include "platform/localconnection/SharedMemory.h"
#include "player/security/SandboxType.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>

namespace classic_lc_fuzz_test {

using lctest::ClassicLcTest;
using Calls = std::vector<std::vector<std::string>>;

int iterations()
{
    const char* text = std::getenv("ZINTH_LC_FUZZ_ITERATIONS");
    return text ? std::atoi(text) : 3000;
}

// The global block, attached as another user of the segment.
class AttachedBlock {
public:
    AttachedBlock()
    {
        m_id = lcd::getSegment(lcd::kGlobalSegmentKey, static_cast<int32_t>(lcd::kBlockSize), 0);
        m_block = lcd::attachSegment(m_id, 0);
    }
    ~AttachedBlock()
    {
        if (m_block)
            lcd::detachSegment(m_block);
    }
    uint8_t* bytes() const { return m_block; }
    void write(const std::vector<uint8_t>& message, uint32_t lengthField)
    {
        std::copy(message.begin(), message.end(), m_block + lcd::kMessageOffset);
        lcd::writeWord(m_block, lcd::kTimeStampOffset, lctest::virtualNow().load());
        lcd::writeWord(m_block, lcd::kLengthOffset, lengthField);
    }
    uint32_t length() const { return lcd::readWord(m_block, lcd::kLengthOffset); }

private:
    int32_t m_id = 0;
    uint8_t* m_block = nullptr;
};

class ClassicLcFuzzTest : public ClassicLcTest {
protected:
    void SetUp() override
    {
        ClassicLcTest::SetUp();
        receiver = a->newConnection(a->context("http://www.a.test/chat.swf"));
        a->method(receiver, "say", &said);
        ASSERT_TRUE(a->connect(receiver, "_fuzz"));
        block = std::make_unique<AttachedBlock>();
        ASSERT_NE(block->bytes(), nullptr);
    }
    void TearDown() override
    {
        block.reset();
        ClassicLcTest::TearDown();
    }
    // A message to the receiver from localhost, form 6, its arguments' bytes
    // as given.
    static std::vector<uint8_t> toReceiver(const std::vector<uint8_t>& arguments)
    {
        std::vector<uint8_t> out;
        lctest::amfString(out, "_fuzz");
        lctest::amfString(out, "localhost");
        lctest::amfString(out, "say");
        out.insert(out.end(), arguments.begin(), arguments.end());
        return out;
    }
    // Polls once and answers the thread's time it took.
    double pollTimed()
    {
        const double start = testsupport::threadCpuSeconds();
        a->poll();
        return testsupport::threadCpuSeconds() - start;
    }

    ScriptObject* receiver = nullptr;
    Calls said;
    std::unique_ptr<AttachedBlock> block;
};

TEST_F(ClassicLcFuzzTest, RandomSlotsAreDeliveredOrRefused)
{
    std::mt19937 random(0x1C166);
    const int count = iterations();
    int delivered = 0;
    int refused = 0;
    // Fragments a hostile writer strings together: every AMF0 marker, with
    // and without plausible bodies.
    const std::vector<std::vector<uint8_t>> pieces = {
        {0x00, 0x40, 0x45, 0, 0, 0, 0, 0, 0}, {0x01, 0x01}, {0x02, 0x00, 0x02, 'h', 'i'}, {0x02, 0xFF, 0xFF},
        {0x03}, {0x00, 0x01, 'k'}, {0x00, 0x00, 0x09}, {0x05}, {0x06}, {0x07, 0x00, 0x00}, {0x07, 0xFF, 0xFF},
        {0x08, 0x7F, 0xFF, 0xFF, 0xFF}, {0x0A, 0x00, 0x00, 0x00, 0x03}, {0x0A, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x0C, 0x00, 0x00, 0x00, 0x01, 'x'}, {0x0C, 0xFF, 0xFF, 0xFF, 0xF0},
        {0x0D}, {0x0F, 0x00, 0x00, 0x00, 0x02, '<', '>'}, {0x10, 0x00, 0x01, 'T'}, {0x11, 0x04, 0x01}, {0x1F},
    };
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> arguments;
        const int parts = static_cast<int>(random() % 24);
        for (int p = 0; p < parts; ++p) {
            const auto& piece = pieces[random() % pieces.size()];
            arguments.insert(arguments.end(), piece.begin(), piece.end());
        }
        std::vector<uint8_t> message = toReceiver(arguments);
        // Damage: a byte flipped in the header, bytes cut from the end, or a
        // length field that is not the message's.
        const uint32_t damage = random() % 8;
        if (damage == 0)
            message[random() % message.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        if (damage == 1)
            message.resize(message.size() - std::min<size_t>(message.size(), random() % 8));
        uint32_t lengthField = static_cast<uint32_t>(message.size());
        if (damage == 2)
            lengthField = random();
        if (damage == 3)
            lengthField = lcd::kMaxMessageLength + 1 + random() % 64;
        const size_t before = said.size();
        block->write(message, lengthField);
        const double seconds = pollTimed();
        ASSERT_LT(seconds, 1.0 * testsupport::kSanitizerSlowdown) << "case " << i;
        said.size() > before ? ++delivered : ++refused;
        // A slot whose target did not read stays for others until it goes
        // stale: the next case writes over it as a foreign writer would.
        ASSERT_LE(block->length(), lcd::kMaxMessageLength) << "case " << i;
        lcd::writeWord(block->bytes(), lcd::kLengthOffset, 0);
        ASSERT_EQ(a->manager()->findVersionLocked("_fuzz", kSandboxRemote), 3) << "case " << i;
    }
    EXPECT_GT(delivered, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(delivered + refused, count);
}

TEST_F(ClassicLcFuzzTest, DeepAndHugeValuesAreReadWithoutRecursionInTime)
{
    // As deep as the slot holds, never closed: refused.
    std::vector<uint8_t> deep = {0x03};
    while (deep.size() + 4 < lcd::kMaxMessageLength - 32)
        deep.insert(deep.end(), {0x00, 0x01, 'k', 0x03});
    std::vector<uint8_t> message = toReceiver(deep);
    ASSERT_LE(message.size(), lcd::kMaxMessageLength);
    block->write(message, static_cast<uint32_t>(message.size()));
    EXPECT_LT(pollTimed(), 1.0 * testsupport::kSanitizerSlowdown);
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(block->length(), 0u);

    struct DirectCase {
        const char* label;
        std::vector<uint8_t> arguments;
        bool delivered;
    };
    // 100,000 levels, unclosed and closed; a megabyte string.
    std::vector<uint8_t> unclosed = {0x03};
    for (int level = 1; level < 100000; ++level)
        unclosed.insert(unclosed.end(), {0x00, 0x01, 'k', 0x03});
    std::vector<uint8_t> closed = unclosed;
    for (int level = 0; level < 100000; ++level)
        closed.insert(closed.end(), {0x00, 0x00, 0x09});
    std::vector<uint8_t> huge;
    lctest::amfLongString(huge, std::string(1 << 20, 'm'));
    const DirectCase cases[] = {
        {"100,000 levels unclosed", unclosed, false},
        {"100,000 levels closed", closed, true},
        {"a megabyte string", huge, true},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = said.size();
        const double start = testsupport::threadCpuSeconds();
        invokeLocalConnectionMethod(a->classic, receiver, "say", c.arguments.data(),
                                    static_cast<uint32_t>(c.arguments.size()));
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(said.size(), before + (c.delivered ? 1 : 0));
    }
    // The header reader stops at its first wrong value however deep the
    // value is.
    LocalConnectionHeader header;
    std::vector<uint8_t> deepHeader;
    lctest::amfString(deepHeader, "_fuzz");
    deepHeader.insert(deepHeader.end(), unclosed.begin(), unclosed.end());
    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(parseLocalConnectionHeader(a->classic, deepHeader.data(), uint32_t(deepHeader.size()), &header), 0u);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace classic_lc_fuzz_test
