// Behaviour that ends or configures a whole process, each run in a child.
// The heap's trace output goes to standard output; the child sends it to
// standard error, where the death-test machinery matches it.
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace Krgc {
namespace {

void traceToStandardError()
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Starts a heap under the given "KRGC_HEAP_LIMIT" and allocates 32-page runs
// inside an entry frame until 4000 pages are taken or the heap aborts.
[[noreturn]] void allocateUnderLimit(const char* limit)
{
    traceToStandardError();
    setenv("KRGC_HEAP_LIMIT", limit, 1);
    GCHeapConfig config;
    if (!GCHeap::initInstance(config))
        std::exit(2);
    GCHeap* heap = GCHeap::instance();
    std::printf("limit %llu\n", static_cast<unsigned long long>(heap->config().heapLimit));
    size_t pages = 0;
    HeapEntryFrame frame;
    const bool completed = frame.run([&] {
        while (pages < 4000) {
            heap->alloc(32);
            pages += 32;
        }
    });
    std::printf("%s after %zu pages\n", completed ? "completed" : "unwound to entry frame", pages);
    std::fflush(stdout);
    std::exit(0);
}

TEST(GCHeapChildProcess, SmallHardLimitFromTheEnvironmentAbortsToTheEntryFrame)
{
    EXPECT_EXIT(allocateUnderLimit("1000"), ::testing::ExitedWithCode(0),
                "^limit 1000\nerror: out of memory\nunwound to entry frame after [0-9]+ pages\n$");
}

TEST(GCHeapChildProcess, InvalidLimitFromTheEnvironmentIsIgnored)
{
    for (const char* limit : {"", "0", "abc", "12pages", "-1"}) {
        EXPECT_EXIT(allocateUnderLimit(limit), ::testing::ExitedWithCode(0),
                    "^limit 4294967295\ncompleted after 4000 pages\n$")
            << '"' << limit << '"';
    }
}

TEST(GCHeapChildProcess, ConfiguredExitStatusEndsTheProcess)
{
    auto child = [] {
        traceToStandardError();
        GCHeapConfig config;
        config.OOMExitCode = 7;
        GCHeap::initInstance(config);
        HeapEntryFrame frame;
        frame.run([] { GCHeap::instance()->abortOutOfMemory(); });
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(7), "^error: out of memory\n$");
}

TEST(GCHeapChildProcess, AbortWithoutAnEntryFrameEndsTheProcess)
{
    auto child = [] {
        traceToStandardError();
        GCHeapConfig config;
        GCHeap::initInstance(config);
        GCHeap::instance()->alloc(size_t{1} << 21);
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGABRT), "error: out of memory\n");
}

TEST(GCHeapChildProcess, HeapDoesNotStartWithoutItsThreadLocalKey)
{
    auto child = [] {
        traceToStandardError();
        pthread_key_t key;
        while (pthread_key_create(&key, nullptr) == 0) {
        }
        GCHeapConfig config;
        const bool started = GCHeap::initInstance(config);
        std::printf("%s, %s\n", started ? "started" : "did not start",
                    GCHeap::instance() || FixedHeap::instance() ? "published" : "not published");
        std::fflush(stdout);
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "^did not start, not published\n$");
}

}  // namespace
}  // namespace Krgc
