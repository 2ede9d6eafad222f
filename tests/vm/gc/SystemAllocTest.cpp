// Memory from the system allocator: retry once under pressure, then abort.
#include "HeapTestSupport.h"

#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

// Failed allocations must come back as null here, also under the
// AddressSanitizer, whose default is to stop the process instead.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace Krgc {
namespace {

// More than any system can give.
constexpr size_t kImpossible = size_t{1} << 60;

class SystemAllocTest : public HeapTest {};

TEST_F(SystemAllocTest, ZeroFlagClears)
{
    auto* dirty = static_cast<unsigned char*>(systemAlloc(256));
    std::memset(dirty, 0xEE, 256);
    systemFree(dirty);
    auto* clean = static_cast<unsigned char*>(systemAlloc(256, kSystemAllocZero));
    EXPECT_TRUE(std::all_of(clean, clean + 256, [](unsigned char c) { return c == 0; }));
    systemFreeIfSet(clean);
    systemFreeIfSet(nullptr);
}

TEST_F(SystemAllocTest, MayFailReturnsNullWithoutAsking)
{
    RecordingCallback callback;
    heap->addOOMCallback(&callback);
    EXPECT_EQ(systemAlloc(kImpossible, kSystemAllocCanFail), nullptr);
    EXPECT_EQ(callback.freeRequests(), 0);
    heap->removeOOMCallback(&callback);
}

TEST_F(SystemAllocTest, FailureAsksTheCallbacksRetriesOnceThenAborts)
{
    struct Case {
        const char* what;
        std::function<void*()> allocate;
    } cases[] = {
        {"systemAlloc", [] { return systemAlloc(kImpossible); }},
        {"allocOrAbort", [] { return tolvane::allocOrAbort(kImpossible); }},
    };
    for (auto& c : cases) {
        restartHeapIfAborted();
        RecordingCallback callback;
        heap->addOOMCallback(&callback);
        auto run = runInFrame([&] { c.allocate(); });
        EXPECT_FALSE(run.completed) << c.what;
        EXPECT_EQ(run.output, "error: out of memory\n") << c.what;
        EXPECT_EQ(callback.freeRequests(), 1) << c.what;
    }
}

TEST_F(SystemAllocTest, FailureWhileAnOwnerIsRecordedAbortsAtOnce)
{
    // The first callback allocates while the heap asks it to free memory,
    // that is while the heap records an owner.
    RecordingCallback first, second;
    first.onFreeRequest = [] { systemAlloc(kImpossible); };
    heap->addOOMCallback(&first);
    heap->addOOMCallback(&second);
    auto run = runInFrame([&] { heap->askCallbacksToFreePages(1); });
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output, "error: out of memory\n");
    EXPECT_EQ(first.freeRequests(), 1) << "not asked again by the failed allocation";
    EXPECT_EQ(second.freeRequests(), 0);
}

// A system allocator that refuses until a callback has given memory back.
bool s_memoryGivenBack = false;
int s_mallocCalls = 0;

void* mallocAfterCallbacks(size_t size)
{
    ++s_mallocCalls;
    return s_memoryGivenBack ? std::malloc(size) : nullptr;
}

TEST_F(SystemAllocTest, SucceedsAfterTheCallbacksFreedMemory)
{
    RecordingCallback callback;
    callback.onFreeRequest = [] { s_memoryGivenBack = true; };
    heap->addOOMCallback(&callback);
    const SystemMalloc previous = replaceSystemMalloc(&mallocAfterCallbacks);
    struct Case {
        const char* what;
        std::function<void*()> allocate;
    } cases[] = {
        {"systemAlloc", [] { return systemAlloc(100, kSystemAllocZero); }},
        {"allocOrAbort", [] { return tolvane::allocOrAbort(100); }},
    };
    int requests = 0;
    for (auto& c : cases) {
        s_memoryGivenBack = false;
        s_mallocCalls = 0;
        void* item = nullptr;
        auto run = runInFrame([&] { item = c.allocate(); });
        EXPECT_TRUE(run.completed) << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        EXPECT_NE(item, nullptr) << c.what;
        EXPECT_EQ(s_mallocCalls, 2) << c.what << ": refused, then retried once";
        EXPECT_EQ(callback.freeRequests(), ++requests) << c.what;
        tolvane::freeIfNonNull(item);
    }
    replaceSystemMalloc(previous);
    heap->removeOOMCallback(&callback);
    tolvane::freeIfNonNull(nullptr);
}

}  // namespace
}  // namespace Krgc
