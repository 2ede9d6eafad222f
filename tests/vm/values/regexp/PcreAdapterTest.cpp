// The PCRE adapter on its own: the recursion limit sized from the stack room
// (by default the calling thread's) keeps an interpreted match on a small
// thread stack from overflowing it, the retry finds the deep match within its
// limits and gives up past them the same way in both engines, and the name
// table and group counts come from PCRE's own queries.
#include "vm/values/regexp/PcreAdapter.h"

#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

struct DeepMatch {
    bool retry = false;
    int jitResult = 0;
    int interpretedResult = 0;
    // The retry of each engine within the deep retry's span limit, and past
    // it.
    int deepJitResult = 0;
    int deepInterpretedResult = 0;
    std::vector<int> deepJitOffsets;
    std::vector<int> deepInterpretedOffsets;
    int tooDeepJitResult = 0;
    int tooDeepInterpretedResult = 0;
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
    const std::string shorter = subject.substr(subject.size() - 100001);
    out->deepJitResult = jit->exec(shorter.data(), shorter.size(), 0, out->deepJitOffsets,
                                   PcrePattern::recursionLimitAbove(0), /*deepRetry=*/true);
    out->deepInterpretedResult = interpreted->exec(shorter.data(), shorter.size(), 0, out->deepInterpretedOffsets,
                                                   PcrePattern::recursionLimitAbove(0), /*deepRetry=*/true);
    // The whole subject reaches past the span limit from its first start.
    out->tooDeepJitResult = jit->exec(subject.data(), subject.size(), 0, offsets, PcrePattern::recursionLimitAbove(0),
                                      /*deepRetry=*/true);
    out->tooDeepInterpretedResult = interpreted->exec(subject.data(), subject.size(), 0, offsets,
                                                      PcrePattern::recursionLimitAbove(0), /*deepRetry=*/true);
    return nullptr;
}

DeepMatch runOnSmallThread(bool retry)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    DeepMatch result;
    result.retry = retry;
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attributes, &runDeepMatch, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return result;
}

TEST(PcreAdapterTest, ADeepMatchOnASmallStackStopsAtTheRecursionLimit)
{
    const DeepMatch result = runOnSmallThread(false);
    EXPECT_TRUE(PcrePattern::isLimitHit(result.interpretedResult)) << "a limit error, not a match and not a crash";
    // The JIT matches on a stack of its own, too small for this subject.
    EXPECT_TRUE(PcrePattern::isLimitHit(result.jitResult)) << result.jitResult;
    EXPECT_FALSE(PcrePattern::isLimitHit(-1));
    EXPECT_FALSE(PcrePattern::isStackExhausted(-1));
}

TEST(PcreAdapterTest, TheRetryFindsTheDeepMatchWithinItsLimitsInBothEngines)
{
    const DeepMatch result = runOnSmallThread(true);
    EXPECT_TRUE(PcrePattern::isStackExhausted(result.interpretedResult)) << result.interpretedResult;
    ASSERT_EQ(result.deepInterpretedResult, 2);
    EXPECT_EQ(result.deepInterpretedOffsets[0], 0);
    EXPECT_EQ(result.deepInterpretedOffsets[1], 100001);
    ASSERT_EQ(result.deepJitResult, 2);
    EXPECT_EQ(result.deepJitOffsets, result.deepInterpretedOffsets);
    EXPECT_TRUE(PcrePattern::isLimitHit(result.tooDeepInterpretedResult)) << result.tooDeepInterpretedResult;
    EXPECT_EQ(result.tooDeepJitResult, result.tooDeepInterpretedResult) << "the same limit in both engines";
}

// Callers that name no recursion limit get the one their thread's stack
// allows: on a small worker stack an interpreted match that would need more
// ends at the limit instead of overflowing.
TEST(PcreAdapterTest, TheDefaultRecursionLimitFollowsTheCallingThreadsStack)
{
    struct Run {
        int result = 0;
    } run;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      // 2000 repetitions take about 2 MB of machine stack in
                      // the interpreter: far past this thread's.
                      const std::string subject = std::string(2000, 'a') + "c";
                      std::unique_ptr<PcrePattern> p(
                          PcrePattern::compile("(a|b)*c", PcrePattern::kUtf8 | PcrePattern::kNoJit));
                      std::vector<int> offsets;
                      static_cast<Run*>(argument)->result = p->exec(subject.data(), subject.size(), 0, offsets);
                      return nullptr;
                  },
                  &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(PcrePattern::isStackExhausted(run.result)) << run.result;

    // The same match on this thread's stack, which has the room, is found.
    const std::string subject = std::string(2000, 'a') + "c";
    std::unique_ptr<PcrePattern> p(PcrePattern::compile("(a|b)*c", PcrePattern::kUtf8 | PcrePattern::kNoJit));
    std::vector<int> offsets;
    EXPECT_EQ(p->exec(subject.data(), subject.size(), 0, offsets), 2);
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
