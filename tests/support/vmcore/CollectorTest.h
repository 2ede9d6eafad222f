// The base fixture of the virtual machine's tests: a page heap and one
// collector in a chosen mode, torn down after each test. Helpers run
// collections that scan the stack or ignore it, and run code that is
// expected to end in the collector's abort.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {

class CollectorTest : public ::testing::Test {
protected:
    explicit CollectorTest(int mode = Krgc::GC::kModeNonIncremental) : m_mode(mode) {}

    // Starts the page heap and the collector (limits come from the test,
    // never from the environment; ZINTH_GC_GREEDY=1 turns the ordinary mode
    // into the greedy one from the start).
    void SetUp() override;
    // Deletes the collector and the page heap; a derived fixture deletes
    // what it built on them first.
    void TearDown() override;

    // Whether the greedy entries want fixtures that build a large state
    // first (a started core) to turn the collector greedy after it
    // (ZINTH_GC_GREEDY=after-start): start-up itself then runs in the
    // ordinary mode, and only the test's own work collects at every
    // allocation.
    static bool greedyAfterStartUp();

    // A full collection that keeps what the stack refers to.
    void collect() { gc->collect(true); }
    // A full collection that keeps only what roots and heap objects refer to.
    void collectIgnoringStack() { gc->collect(false); }

    // Runs body in an entry frame that an abort unwinds to; answers whether
    // body returned and what the heap printed. The heap outlives an abort so
    // that the fixture can tear it down; the test should end afterwards.
    struct AbortRun {
        bool completed;
        std::string output;
    };
    template <class Body>
    AbortRun runExpectingAbort(Body&& body);

    Krgc::GCHeap* heap = nullptr;
    Krgc::GC* gc = nullptr;

private:
    AbortRun runInFrame(void (*body)(void*), void* context);

    int m_mode;
};

template <class Body>
CollectorTest::AbortRun CollectorTest::runExpectingAbort(Body&& body)
{
    return runInFrame([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace tolvane
