// Shared pieces of the collector tests: a fixture that starts a page heap and
// one collector in a chosen mode, small heap object types that record their
// destruction, and a clock the tests move by hand.
#pragma once

#include "GCTestAccess.h"
#include "HeapTestSupport.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCClock.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace Krgc {

// A scanned object with pointer fields (plain words: no barrier needed while
// no marking runs).
struct Node : GCObject {
    Node* link[3] = {};
};

// A finalised object that counts its destructions in a shared counter.
struct Finalized : GCFinalizedObject {
    explicit Finalized(int* counter) : destroyed(counter) {}
    ~Finalized() override { ++*destroyed; }
    int* destroyed;
};

// A counted object with one counted child.
struct Counted : RCObject {
    explicit Counted(std::vector<Counted*>* log = nullptr) : destroyed(log) {}
    ~Counted() override
    {
        if (destroyed)
            destroyed->push_back(this);
    }
    WriteBarrierRC<Counted*> child;
    std::vector<Counted*>* destroyed;
};

// A policy clock that stands still unless moved, or that advances by a fixed
// step at every reading.
class ManualClock : public GCClock {
public:
    uint64_t now() override
    {
        ++reads;
        time += step;
        return time;
    }
    void advanceMilliseconds(uint64_t milliseconds) { time += milliseconds * kTicksPerMillisecond; }

    uint64_t time = 0;
    uint64_t step = 0;
    uint64_t reads = 0;
};

class GCTest : public HeapTest {
protected:
    explicit GCTest(int mode = GC::kModeDisabled) : m_mode(mode) {}

    void SetUp() override
    {
        HeapTest::SetUp();
        ASSERT_NE(heap, nullptr);
        pagesBefore = GCHeapTestAccess::clientPagesInUse(*heap);
        gc = new GC(heap, m_mode);
    }
    void TearDown() override
    {
        delete gc;
        gc = nullptr;
        EXPECT_EQ(GCHeapTestAccess::clientPagesInUse(*heap), pagesBefore) << "the collector gives back every page";
        EXPECT_EQ(consistency(), "");
        HeapTest::TearDown();
    }

    // A cycle by hand: marking starts (roots are pushed by the final phase),
    // the body may mark or store, and the final phase sweeps without looking
    // at the stack.
    template <class Body>
    void cycle(Body&& body)
    {
        gc->startCycle();
        body();
        gc->finishMarking(false);
    }
    void fullCycle()
    {
        cycle([] {});
    }

    // A destruction counter owned by the fixture. Objects a test leaves alive
    // are finalised in TearDown, after the test body's frame is gone, so a
    // counter on that frame would be written after its end.
    int& counter() { return m_counters.emplace_back(0); }

    std::deque<int> m_counters;
    GC* gc = nullptr;
    uint64_t pagesBefore = 0;
    int m_mode;
};

}  // namespace Krgc
