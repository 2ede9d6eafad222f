// The PCRE adapter on its own: the recursion limit sized from the stack room
// keeps an interpreted match on a small thread stack from overflowing it, the
// retry on larger stacks finds the deep match, and the name table and group
// counts come from PCRE's own queries.
#include "vm/values/regexp/PcreAdapter.h"

#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>

namespace tolvane {
namespace {

struct DeepMatch {
    bool retry = false;
    int jitResult = 0;
    int interpretedResult = 0;
    // The same with the retry on a larger stack (the interpreter on a
    // tenth of the subject: it takes about a kilobyte per character).
    int deepJitResult = 0;
    int deepInterpretedResult = 0;
    std::vector<int> deepJitOffsets;
    std::vector<int> deepInterpretedOffsets;
};

void* runDeepMatch(void* argument)
{
    auto* out = static_cast<DeepMatch*>(argument);
    std::string subject;
    for (int i = 0; i < (1 << 19); ++i)
        subject += "ab";
    subject += "c";
    std::vector<int> offsets;
    std::unique_ptr<PcrePattern> interpreted(PcrePattern::compile("(a|b)*c", PcrePattern::kUtf8 | PcrePattern::kNoJit));
    out->interpretedResult =
        interpreted->exec(subject.data(), subject.size(), 0, offsets, PcrePattern::recursionLimitAbove(0));
    std::unique_ptr<PcrePattern> jit(PcrePattern::compile("(a|b)*c", PcrePattern::kUtf8));
    out->jitResult = jit->exec(subject.data(), subject.size(), 0, offsets, PcrePattern::recursionLimitAbove(0));
    if (!out->retry)
        return nullptr;
    out->deepJitResult = jit->exec(subject.data(), subject.size(), 0, out->deepJitOffsets,
                                   PcrePattern::recursionLimitAbove(0), /*deepRetry=*/true);
    const std::string shorter = subject.substr(subject.size() - 100001);
    out->deepInterpretedResult = interpreted->exec(shorter.data(), shorter.size(), 0, out->deepInterpretedOffsets,
                                                   PcrePattern::recursionLimitAbove(0), /*deepRetry=*/true);
    return nullptr;
}

TEST(PcreAdapterTest, ADeepMatchOnASmallStackStopsAtTheRecursionLimit)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    DeepMatch result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &runDeepMatch, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_LT(result.interpretedResult, -1) << "a limit error, not a match and not a crash";
    // The JIT matches on a stack of its own: a match or its stack limit.
    EXPECT_TRUE(result.jitResult == 2 || result.jitResult < -1) << result.jitResult;
    EXPECT_FALSE(PcrePattern::isStackExhausted(-1));
}

TEST(PcreAdapterTest, TheRetryOnALargerStackFindsTheDeepMatch)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    DeepMatch result;
    result.retry = true;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &runDeepMatch, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(PcrePattern::isStackExhausted(result.interpretedResult)) << result.interpretedResult;
    ASSERT_EQ(result.deepInterpretedResult, 2);
    EXPECT_EQ(result.deepInterpretedOffsets[0], 0);
    EXPECT_EQ(result.deepInterpretedOffsets[1], 100001);
    ASSERT_EQ(result.deepJitResult, 2);
    EXPECT_EQ(result.deepJitOffsets[0], 0);
    EXPECT_EQ(result.deepJitOffsets[1], (1 << 20) + 1);
}

TEST(PcreAdapterTest, NamesAndGroupsComeFromPcresQueries)
{
    std::unique_ptr<PcrePattern> p(PcrePattern::compile("(?P<year>\\d{4})-(\\d\\d)-(?P<day>\\d\\d)", PcrePattern::kUtf8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->captureCount(), 3);
    const auto names = p->namedGroups();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].name, "day");
    EXPECT_EQ(names[0].number, 3);
    EXPECT_STREQ(names[1].name, "year");
    EXPECT_EQ(names[1].number, 1);
    std::vector<int> offsets;
    const std::string subject = "on 2024-05-17";
    ASSERT_EQ(p->exec(subject.data(), subject.size(), 0, offsets), 4);
    EXPECT_EQ(offsets, (std::vector<int>{3, 13, 3, 7, 8, 10, 11, 13}));
    EXPECT_EQ(p->usesJit(), PcrePattern::jitAvailable());
    const char* error = nullptr;
    EXPECT_EQ(PcrePattern::compile("(", PcrePattern::kUtf8, &error), nullptr);
    EXPECT_NE(error, nullptr);
}

void* failingMalloc(size_t)
{
    return nullptr;
}

TEST(PcreAdapterTest, AShortageOfMemoryRefusesThePatternWithoutRaising)
{
    Krgc::SystemMalloc previous = Krgc::replaceSystemMalloc(&failingMalloc);
    const char* error = nullptr;
    PcrePattern* refused = PcrePattern::compile("(a|b)+c", PcrePattern::kUtf8, &error);
    Krgc::replaceSystemMalloc(previous);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(error, nullptr);
    std::unique_ptr<PcrePattern> fine(PcrePattern::compile("(a|b)+c", PcrePattern::kUtf8));
    EXPECT_NE(fine, nullptr) << "memory back: the pattern compiles";
}

}  // namespace
}  // namespace tolvane
