// Shared pieces of the page-heap tests: a fixture that starts a heap of a
// chosen size, a recording out-of-memory callback, and helpers that run code
// inside an entry frame and capture the trace output.
#pragma once

#include "GCHeapTestAccess.h"

#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/OOMCallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Krgc {

inline constexpr size_t roundUpTo(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

// A callback that records every call and can act when asked to free memory.
class RecordingCallback : public OOMCallback {
public:
    // Fixtures hold these as members; their own destructors stay noexcept.
    ~RecordingCallback() noexcept override = default;

    void memoryStatusChange(int oldStatus, int newStatus) override
    {
        calls.emplace_back(oldStatus, newStatus);
        if (oldStatus == 0 && newStatus == 0 && onFreeRequest)
            onFreeRequest();
    }

    // When asked to free memory, gives the run back to the heap (once).
    void giveBackWhenAsked(GCHeap* heap, void* run)
    {
        onFreeRequest = [heap, run]() mutable {
            if (run) {
                heap->free(run);
                run = nullptr;
            }
        };
    }

    int freeRequests() const
    {
        int count = 0;
        for (auto& call : calls)
            count += call == std::pair{0, 0};
        return count;
    }
    bool saw(int oldStatus, int newStatus) const
    {
        for (auto& call : calls) {
            if (call == std::pair{oldStatus, newStatus})
                return true;
        }
        return false;
    }

    std::vector<std::pair<int, int>> calls;
    std::function<void()> onFreeRequest;
};

// Starts a heap with the given initial size (limits from the test, never
// from the environment) and tears it down after the test.
class HeapTest : public ::testing::Test {
protected:
    explicit HeapTest(uint64_t initialSize = 32) : m_initialSize(initialSize) {}

    void SetUp() override
    {
        GCHeapConfig config;
        config.initialSize = m_initialSize;
        config.heapLimit = kNoHardLimit;
        config.heapSoftLimit = 0;
        configure(config);
        ASSERT_TRUE(GCHeap::initInstance(config));
        heap = GCHeap::instance();
    }
    void TearDown() override
    {
        if (GCHeap::instance())
            GCHeap::destroyInstance();
    }
    virtual void configure(GCHeapConfig&) {}

    std::string consistency() { return GCHeapTestAccess::check(*heap); }

    // An abort destroys the heap when its frame leaves; tests that go on
    // afterwards start a fresh one.
    void restartHeapIfAborted()
    {
        if (GCHeap::instance())
            return;
        GCHeapConfig config;
        config.initialSize = m_initialSize;
        config.heapLimit = kNoHardLimit;
        config.heapSoftLimit = 0;
        ASSERT_TRUE(GCHeap::initInstance(config));
        heap = GCHeap::instance();
    }

    // Takes every free committed block (largest first), so that the heap
    // has no free pages and the next request must grow it.
    void fill()
    {
        for (;;) {
            size_t largest = 0;
            for (auto& block : GCHeapTestAccess::freeBlocks(*heap))
                largest = std::max(largest, block.committed ? block.pages : 0);
            if (largest == 0)
                return;
            held.push_back(heap->alloc(largest));
        }
    }

    GCHeap* heap = nullptr;
    uint64_t m_initialSize;
    std::vector<void*> held;
};

// Runs body inside a registered entry frame with the trace output captured;
// answers whether the body completed and what was printed.
struct FrameRun {
    bool completed;
    std::string output;
};

template <class Body>
FrameRun runInFrame(Body&& body)
{
    ::testing::internal::CaptureStdout();
    bool completed;
    {
        HeapEntryFrame frame;
        EXPECT_TRUE(frame.isRegistered());
        completed = frame.run(std::forward<Body>(body));
    }
    return {completed, ::testing::internal::GetCapturedStdout()};
}

inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace Krgc
