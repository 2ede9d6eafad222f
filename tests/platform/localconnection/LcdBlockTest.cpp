// The block's operations on a buffer of their own: the block's names, the
// registry's visibility rules per caller type, bare and damaged
// registrations, posting and its version rules, expiry on the lock time,
// and message lengths another writer left.
#include "tests/platform/localconnection/LcdTestSupport.h"

#include "player/security/SandboxType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lcd_block_test {

using lctest::BufferAccessor;

// In the per-user case the semaphore's name is the segment key written in decimal: uid 501 gives
// "59918130" and 59918130. Users of one block have to arrive at the same pair, so a change to the
// hash would part them from others that still use the old one.
TEST(LcdNamingTest, PerUserAndGlobalNamesAndKeys)
{
    char name[lcd::kSemaphoreNameSize];
    lcd::semaphoreName(true, 501, name);
    EXPECT_STREQ(name, "59918130");
    EXPECT_EQ(lcd::segmentKey(true, 501), 59918130);
    lcd::semaphoreName(false, 501, name);
    EXPECT_STREQ(name, "QuillanovaSemaphoreDig");
    EXPECT_EQ(lcd::segmentKey(false, 501), 0x53414E44);
    // The hash never gives 0 (a 0 would be read as no key): every uid of a
    // wide sample maps above 0.
    for (uint32_t uid = 0; uid < 200000; ++uid)
        ASSERT_NE(lcd::perUserHash(uid), 0u) << uid;
}

// The accessor's buffer is already set up when it is constructed. A length of 0 marks the message
// slot as empty, so a new block is ready for a post.
TEST(LcdBlockTest, SetUpWritesMarkersAndAnEmptyRegistry)
{
    BufferAccessor block;
    EXPECT_EQ(block.word(lcd::kMarkerOffset), 1u);
    EXPECT_EQ(block.word(lcd::kSecondMarkerOffset), 1u);
    EXPECT_EQ(block.word(lcd::kTimeStampOffset), 0u);
    EXPECT_EQ(block.word(lcd::kLengthOffset), 0u);
    EXPECT_TRUE(block.registryStrings().empty());
}

// One registration, then a lookup or a second registration by another
// caller type.
struct RegistryCase {
    // The label is also the gtest name. In each row the two expectations go together: a caller
    // that finds the name (3) can't register it again (0), and a caller that doesn't find it (0)
    // can (1).
    const char* label;
    int32_t registrant;
    int32_t caller;
    int32_t expectedVersion;  // findVersion by the caller
    int32_t expectedSecond;   // registerName of the same name by the caller
};

class LcdRegistryTest : public ::testing::TestWithParam<RegistryCase> {};

// One registration is made, then looked up and repeated by the caller type of the row. The lookup
// uses other letter case to show that names are compared without regard to it.
TEST_P(LcdRegistryTest, VisibilityFollowsTheSandboxDigit)
{
    const RegistryCase& c = GetParam();
    BufferAccessor block;
    ASSERT_EQ(block.registerName("localhost:chat", c.registrant, c.registrant, '3'), 1);
    EXPECT_EQ(block.findVersion("LOCALHOST:Chat", c.caller), c.expectedVersion);
    EXPECT_EQ(block.registerName("localhost:chat", c.caller, c.caller, '3'), c.expectedSecond);
    // A registration is three strings: the name, the version and the sandbox. An accepted second
    // one makes 6, a refused one leaves 3.
    const size_t strings = c.expectedSecond ? 6 : 3;
    EXPECT_EQ(block.registryStrings().size(), strings);
}

// Local-with-file and the remote or local-with-network types don't see each other's names, so both
// can hold the same one. Trusted and application callers do see the names registered by the other
// types listed here, and are therefore refused a second registration.
INSTANTIATE_TEST_SUITE_P(
    Rules, LcdRegistryTest,
    ::testing::Values(RegistryCase{"RemoteThenRemote", kSandboxRemote, kSandboxRemote, 3, 0},
                      RegistryCase{"RemoteThenLocalWithFile", kSandboxRemote, kSandboxLocalWithFile, 0, 1},
                      RegistryCase{"LocalWithNetworkThenLocalWithFile", kSandboxLocalWithNetwork,
                                   kSandboxLocalWithFile, 0, 1},
                      RegistryCase{"LocalWithFileThenRemote", kSandboxLocalWithFile, kSandboxRemote, 0, 1},
                      RegistryCase{"LocalWithFileThenLocalWithNetwork", kSandboxLocalWithFile,
                                   kSandboxLocalWithNetwork, 0, 1},
                      RegistryCase{"LocalWithFileThenLocalWithFile", kSandboxLocalWithFile, kSandboxLocalWithFile,
                                   3, 0},
                      RegistryCase{"RemoteThenTrusted", kSandboxRemote, kSandboxLocalTrusted, 3, 0},
                      RegistryCase{"LocalWithFileThenApplication", kSandboxLocalWithFile, kSandboxApplication, 3, 0}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.label); });

TEST(LcdBlockTest, RegistrationsCarryVersionAndSandboxStrings)
{
    BufferAccessor block;
    // The second argument is the caller type used for the visibility check; the third is the
    // sandbox that gets stored, as its value plus one. Remote registering for application
    // therefore leaves "::6", and trusted registering for local-with-file leaves "::2".
    ASSERT_EQ(block.registerName("a.test:x", kSandboxRemote, kSandboxApplication, '3'), 1);
    EXPECT_EQ(block.registryStrings(), (std::vector<std::string>{"a.test:x", "::3", "::6"}));
    ASSERT_EQ(block.registerName("_y", kSandboxLocalTrusted, kSandboxLocalWithFile, '5'), 1);
    EXPECT_EQ(block.findVersion("_Y", kSandboxLocalTrusted), 5);
    // The name leaves together with its two "::" strings and the next registration becomes the
    // first. Removing it again finds nothing and answers 0.
    EXPECT_EQ(block.unregisterName("a.test:x", kSandboxRemote), 1);
    EXPECT_EQ(block.registryStrings(), (std::vector<std::string>{"_y", "::5", "::2"}));
    EXPECT_EQ(block.unregisterName("a.test:x", kSandboxRemote), 0);
}

TEST(LcdBlockTest, ABareNameIsSeenByEveryCallerAndRemovedAlone)
{
    for (int32_t caller : {kSandboxRemote, kSandboxLocalWithFile, kSandboxLocalWithNetwork, kSandboxLocalTrusted}) {
        BufferAccessor block;
        // The length is given because the string would otherwise end at the first NUL, after
        // "chat". The 21 bytes are 5 for "chat", 6 for "other", 4 for each tag, one NUL that ends
        // the registry and the literal's own. With no "::" string behind it, "chat" has no sandbox
        // to hide it from a caller and counts as version 1.
        block.setRegistry(std::string("chat\0other\0::3\0::1\0\0", 21));
        EXPECT_EQ(block.findVersion("chat", caller), 1) << caller;
        EXPECT_EQ(block.unregisterName("chat", caller), 1);
        EXPECT_EQ(block.registryStrings(), (std::vector<std::string>{"other", "::3", "::1"}));
    }
}

// The 9 bytes beyond a name are its NUL and two tags of 4 bytes each, "::3" and "::1" with their
// NULs. The first registration thus fills kRegistrySize - 25 + 9, leaving 16. "sixsix" needs 6 + 9
// and the final NUL, exactly 16; "sevense" needs 17.
TEST(LcdBlockTest, ARegistrationThatWouldEndBeyondTheRegistryIsRefused)
{
    BufferAccessor block;
    // One long registration leaves 16 bytes after its terminating NUL's
    // position: a 6-byte name needs 6 + 9 + 1, a 7-byte name one more.
    const std::string fits(lcd::kRegistrySize - 25, 'f');
    ASSERT_EQ(block.registerName(fits.c_str(), kSandboxRemote, kSandboxRemote, '3'), 1);
    const std::vector<uint8_t> before = block.bytes;
    EXPECT_EQ(block.registerName("sevense", kSandboxRemote, kSandboxRemote, '3'), 0);
    // A refusal has to come before the first write: a half-written record would damage the list
    // for the others that share the block.
    EXPECT_EQ(block.bytes, before);
    EXPECT_EQ(block.registerName("sixsix", kSandboxRemote, kSandboxRemote, '3'), 1);
    EXPECT_EQ(block.registryStrings().size(), 6u);
}

// The walk can't rely on finding a NUL, so the block's end has to stop it. The run of letters
// never ends as a string and matches no name, and a new name is refused because there is no end of
// the list to append at.
TEST(LcdBlockTest, ARegistryWithoutItsEndIsWalkedToTheBlockEndOnly)
{
    BufferAccessor block;
    // Every registry byte nonzero: a foreign or damaged registry.
    std::fill(block.bytes.begin() + lcd::kRegistryOffset, block.bytes.end(), 'z');
    EXPECT_EQ(block.findVersion("z", kSandboxLocalTrusted), 0);
    EXPECT_EQ(block.registerName("chat", kSandboxRemote, kSandboxRemote, '3'), 0);
    EXPECT_EQ(block.unregisterName("z", kSandboxLocalTrusted), 0);
    // Null filters would let any name through, so the 0 means that no complete name was found.
    std::unique_ptr<const char*[]> names;
    EXPECT_EQ(block.listNames(nullptr, nullptr, &names), 0);
}

TEST(LcdBlockTest, ListNamesMatchesPrefixAndSuffixIgnoringCase)
{
    BufferAccessor block;
    for (const char* name : {"one.test:chat", "two.test:chat", "one.test:game", "_chat"})
        ASSERT_EQ(block.registerName(name, kSandboxRemote, kSandboxRemote, '3'), 1);
    // The array is replaced by each call, so entries are read before the next listing. They come
    // in the order of registration.
    std::unique_ptr<const char*[]> names;
    ASSERT_EQ(block.listNames("ONE.", nullptr, &names), 2);
    EXPECT_STREQ(names[0], "one.test:chat");
    EXPECT_STREQ(names[1], "one.test:game");
    // "_chat" has no colon and so fails the suffix ":CHAT", which leaves two names. A null filter
    // places no condition, so two nulls list all four.
    ASSERT_EQ(block.listNames(nullptr, ":CHAT", &names), 2);
    EXPECT_STREQ(names[1], "two.test:chat");
    EXPECT_EQ(block.listNames(nullptr, nullptr, &names), 4);
    EXPECT_EQ(block.listNames("x", nullptr, &names), 0);
}

// The receiver is registered with version 3, so a message built for 1 stands for a receiver that
// changed after the message was built. Sender version 8 skips that comparison; from 9 on a
// mismatch is refused.
TEST(LcdBlockTest, PostingFollowsTheSlotAndTheReceiversVersion)
{
    struct PostCase {
        const char* label;
        bool registered;
        int32_t senderVersion;
        int32_t builtFor;
        int32_t expected;
        bool staysInSlot;
    };
    // After the mismatch, versions 9 and 10 are answered with a refusal while the message stays in
    // the slot; version 11 leaves the slot empty. Code that reads the answer can't conclude from a
    // refusal alone that the slot is free.
    const PostCase cases[] = {
        {"not registered", false, 8, 3, ILcdAccessor::kPostRefused, false},
        {"version 8 and below", true, 8, 1, ILcdAccessor::kPostAccepted, true},
        {"built for the receiver's version", true, 11, 3, ILcdAccessor::kPostAccepted, true},
        {"receiver changed, version 9", true, 9, 1, ILcdAccessor::kPostRefused, true},
        {"receiver changed, version 10", true, 10, 1, ILcdAccessor::kPostRefused, true},
        {"receiver changed, version 11", true, 11, 1, ILcdAccessor::kPostRefused, false},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.label);
        BufferAccessor block;
        if (c.registered) {
            ASSERT_EQ(block.registerName("a.test:chat", kSandboxRemote, kSandboxRemote, '3'), 1);
        }
        const std::vector<uint8_t> message = lctest::targetOnly("a.test:chat");
        EXPECT_EQ(block.postMessage(message.data(), uint32_t(message.size()), c.senderVersion, c.builtFor,
                                    kSandboxRemote),
                  c.expected);
        EXPECT_EQ(block.word(lcd::kLengthOffset), c.staysInSlot ? message.size() : 0u);
        // The stamp is the accessor's lock time and is set together with the length, since
        // expireMessage measures the age from it.
        EXPECT_EQ(block.word(lcd::kTimeStampOffset), c.staysInSlot ? block.now : 0u);
    }
}

// A nonzero length means the slot is taken, and the answer is then 0, so the sender can try again
// later. The clock moves on by 50, so that a rewritten time stamp would show in the comparison;
// that is still well short of the 300 after which a message is stale.
TEST(LcdBlockTest, APostIntoABusySlotLeavesItUntouched)
{
    BufferAccessor block;
    ASSERT_EQ(block.registerName("a.test:chat", kSandboxRemote, kSandboxRemote, '3'), 1);
    const std::vector<uint8_t> first = lctest::targetOnly("a.test:chat");
    ASSERT_EQ(block.postMessage(first.data(), uint32_t(first.size()), 8, 3, kSandboxRemote), 1);
    const std::vector<uint8_t> before = block.bytes;
    block.now += 50;
    const std::vector<uint8_t> second = lctest::targetOnly("a.test:other");
    EXPECT_EQ(block.postMessage(second.data(), uint32_t(second.size()), 8, 3, kSandboxRemote), 0);
    EXPECT_EQ(block.bytes, before);
}

// Nothing is registered here, and version 11 is refused for an unknown target, yet this post is
// accepted: without a readable string target there is no name to look up.
TEST(LcdBlockTest, AMessageWithoutAStringTargetIsAcceptedAndHasNoTarget)
{
    BufferAccessor block;
    std::vector<uint8_t> message;
    lctest::amfNumber(message, 1);
    ASSERT_EQ(block.postMessage(message.data(), uint32_t(message.size()), 11, 3, kSandboxRemote), 1);
    char target[lcd::kTargetNameBufferSize];
    EXPECT_EQ(block.readTargetName(target, sizeof target), 0);
}

// The messages are written straight into the slot, not posted, so the reader meets lengths that
// postMessage never had a say in.
TEST(LcdBlockTest, TargetNamesAreReadWithinTheMessageAndTheBuffer)
{
    struct TargetCase {
        const char* label;
        std::vector<uint8_t> message;
        size_t buffer;
        const char* expected;  // null: no target
    };
    std::vector<uint8_t> longForm;
    lctest::amfLongString(longForm, "_long");
    // The string declares 6 letters and only 5 are left.
    std::vector<uint8_t> cut = lctest::targetOnly("abcdef");
    cut.pop_back();
    // Adding the 5 bytes of marker and length to 0xFFFFFFFF in 32 bits would wrap to 4, which
    // looks as if it fits in this 6-byte message. The bound has to be checked in a way that can't
    // wrap.
    std::vector<uint8_t> hugeLength = {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    const TargetCase cases[] = {
        {"16-bit length", lctest::targetOnly("a:b"), 1024, "a:b"},
        {"32-bit length", longForm, 1024, "_long"},
        {"one byte", {0x02}, 1024, nullptr},
        {"other marker", {0x03, 0x00, 0x01, 'a'}, 1024, nullptr},
        {"name past the message", cut, 1024, nullptr},
        {"32-bit length past the message", hugeLength, 1024, nullptr},
        {"name and NUL fill the buffer", lctest::targetOnly("abc"), 4, "abc"},
        {"name larger than the buffer", lctest::targetOnly("abcd"), 4, nullptr},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.label);
        BufferAccessor block;
        block.setWord(lcd::kLengthOffset, uint32_t(c.message.size()));
        std::copy(c.message.begin(), c.message.end(), block.bytes.begin() + lcd::kMessageOffset);
        // Filled with 'x' so that a missing NUL can't go unnoticed. "abc" and its NUL take exactly
        // 4 bytes; "abcd" would need 5 and is refused, not shortened.
        std::vector<char> buffer(c.buffer, 'x');
        const int32_t read = block.readTargetName(buffer.data(), buffer.size());
        EXPECT_EQ(read, c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_STREQ(buffer.data(), c.expected);
        }
    }
}

// The limit is inclusive: kMaxMessageLength posts and one byte more answers 2. The refused message
// leaves the length at 0, so a later peek finds nothing.
TEST(LcdBlockTest, MessagesUpToTheSlotSizePostAndLongerOnesAreRefused)
{
    for (uint32_t length : {lcd::kMaxMessageLength, lcd::kMaxMessageLength + 1}) {
        SCOPED_TRACE(length);
        BufferAccessor block;
        ASSERT_EQ(block.registerName("_big", kSandboxRemote, kSandboxRemote, '3'), 1);
        std::vector<uint8_t> message = lctest::targetOnly("_big");
        // Padding after the target brings the message to the exact length under test.
        message.resize(length, 0x05);
        // Copied after the registration, so the comparison below covers a registry with a real
        // entry in it.
        const std::vector<uint8_t> registry(block.bytes.begin() + lcd::kRegistryOffset, block.bytes.end());
        const int32_t posted = block.postMessage(message.data(), length, 8, 3, kSandboxRemote);
        EXPECT_EQ(posted, length <= lcd::kMaxMessageLength ? 1 : 2);
        EXPECT_EQ(block.word(lcd::kLengthOffset), length <= lcd::kMaxMessageLength ? length : 0u);
        // The registry behind the slot is never written by a post.
        EXPECT_TRUE(std::equal(registry.begin(), registry.end(), block.bytes.begin() + lcd::kRegistryOffset));
        const uint8_t* bytes = nullptr;
        uint32_t held = 0;
        EXPECT_EQ(block.peekMessage(&bytes, &held), length <= lcd::kMaxMessageLength ? 1 : 0);
        EXPECT_EQ(held, length <= lcd::kMaxMessageLength ? length : 0u);
    }
}

// The length word is shared memory and can hold anything, so each reader checks it before touching
// the message. Both peekMessage and readTargetName clear a length that is too large, which frees
// the slot for the next post.
TEST(LcdBlockTest, ALengthAboveTheSlotLeftByAnotherWriterIsClearedAndRefused)
{
    for (uint32_t length : {0xFFFFFFFFu, lcd::kMaxMessageLength + 1}) {
        SCOPED_TRACE(length);
        BufferAccessor block;
        // A target the reader would otherwise match.
        const std::vector<uint8_t> message = lctest::targetOnly("_x");
        std::copy(message.begin(), message.end(), block.bytes.begin() + lcd::kMessageOffset);
        // A stamp other than 0, so that its clearing can be seen.
        block.setWord(lcd::kTimeStampOffset, 7);
        block.setWord(lcd::kLengthOffset, length);
        // Both outputs start with values that a refusal has to overwrite; a caller must not be
        // left with an old pointer or length.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(1);
        uint32_t held = 1;
        EXPECT_EQ(block.peekMessage(&bytes, &held), 0);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(held, 0u);
        EXPECT_EQ(block.word(lcd::kLengthOffset), 0u);
        EXPECT_EQ(block.word(lcd::kTimeStampOffset), 0u);
        // The peek has cleared the length, so it is put back to show that readTargetName refuses
        // and clears it by itself.
        block.setWord(lcd::kLengthOffset, length);
        char target[lcd::kTargetNameBufferSize];
        EXPECT_EQ(block.readTargetName(target, sizeof target), 0);
        EXPECT_EQ(block.word(lcd::kLengthOffset), 0u);
    }
}

// The age is the lock time minus the stamp, taken as a signed 32-bit number, and has to be above
// 300. Across the wrap, 0x40 - 0xFFFFFF00 is 0x140, or 320, and expires. 0x80000020 - 0x10 is
// 0x80000010, negative when signed, and does not.
TEST(LcdBlockTest, AStaleMessageIsRemovedWithEveryRegistrationOfItsTarget)
{
    struct ExpiryCase {
        const char* label;
        uint32_t stamp;
        uint32_t now;
        bool expires;
    };
    const ExpiryCase cases[] = {
        {"300 ms is not stale", 1000, 1300, false},
        {"301 ms is stale", 1000, 1301, true},
        {"a stamp after the lock time", 2000, 1000, false},
        {"across the 32-bit wrap", 0xFFFFFF00u, 0x40u, true},
        {"far before, read as a negative difference", 0x10u, 0x80000020u, false},
    };
    for (const ExpiryCase& c : cases) {
        SCOPED_TRACE(c.label);
        BufferAccessor block;
        ASSERT_EQ(block.registerName("a.test:chat", kSandboxRemote, kSandboxRemote, '3'), 1);
        // The same name can be registered twice because local-with-file doesn't see the remote
        // entry. Expiry has to remove both, whatever their sandbox.
        ASSERT_EQ(block.registerName("a.test:chat", kSandboxLocalWithFile, kSandboxLocalWithFile, '3'), 1);
        ASSERT_EQ(block.registerName("_keep", kSandboxRemote, kSandboxRemote, '3'), 1);
        // postMessage stamps with the current lock time, so the clock is set to the wanted stamp
        // before the post and moved to the case's time after it.
        block.now = c.stamp;
        const std::vector<uint8_t> message = lctest::targetOnly("A.TEST:CHAT");
        ASSERT_EQ(block.postMessage(message.data(), uint32_t(message.size()), 8, 3, kSandboxRemote), 1);
        block.now = c.now;
        EXPECT_EQ(block.expireMessage(), c.expires ? 1 : 0);
        EXPECT_EQ(block.word(lcd::kLengthOffset), c.expires ? 0u : message.size());
        // Three registrations make 9 strings. Expiry drops the two of the target, matched in other
        // letter case, and leaves the 3 strings of "_keep".
        EXPECT_EQ(block.registryStrings().size(), c.expires ? 3u : 9u);
        EXPECT_EQ(block.findVersion("_keep", kSandboxRemote), 3);
    }
}

// With no block attached the calls answer 0 and don't follow the null pointer. The length starts
// at 9 to show that peekMessage still resets its output.
TEST(LcdBlockTest, WithoutABlockEveryOperationAnswersEmpty)
{
    BufferAccessor block;
    block.setBlock(nullptr);
    char target[8];
    const uint8_t* bytes = nullptr;
    uint32_t length = 9;
    EXPECT_EQ(block.registerName("a", 0, 0, '3'), 0);
    EXPECT_EQ(block.findVersion("a", 0), 0);
    EXPECT_EQ(block.readTargetName(target, sizeof target), 0);
    EXPECT_EQ(block.postMessage(reinterpret_cast<const uint8_t*>("x"), 1, 8, 3, 0), 0);
    EXPECT_EQ(block.expireMessage(), 0);
    EXPECT_EQ(block.peekMessage(&bytes, &length), 0);
    EXPECT_EQ(length, 0u);
}

}  // namespace lcd_block_test
