// The initialising Atom store given only the field's address: it finds the
// collector and the container from the address, counts the value and
// re-queues a container that marking has already scanned.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/tables/AtomWriteBarrier.h"

namespace tolvane {
namespace {

using Krgc::GC;

struct AtomHolder final : Krgc::GCFinalizedObject {
    ~AtomHolder() override
    {
        for (Atom& field : fields)
            clearAtomField(&field);
    }
    Atom fields[4] = {};
};

class AtomWriteBarrierTest : public CoreTest {
protected:
    AtomWriteBarrierTest() : CoreTest(GC::kModeIncremental) {}
    // Objects still alive when the test ends are destroyed with the collector
    // in TearDown, after the test body's frame is gone: their counter lives
    // in the fixture.
    int destroyed = 0;
};

TEST_F(AtomWriteBarrierTest, AnInitialisingStoreByAddressCountsAndRequeuesAScannedContainer)
{
    void* rootWord[1] = {new (gc, GC::kZero | GC::kContainsPointers) AtomHolder};
    auto* holder = static_cast<AtomHolder*>(rootWord[0]);
    Krgc::GCRoot root(gc, rootWord, sizeof rootWord);
    gc->startCycle();
    gc->drainMarkStack(false);
    ASSERT_TRUE(GC::isMarked(holder)) << "the root pass scanned the holder";

    // Objects made during marking and stored into the scanned holder: only
    // the barrier brings the holder back to the marker.
    TestObject* first = TestObject::create(gc, &destroyed);
    writeBarrierAtomInitAtAddress(&holder->fields[2], first->toAtom());
    EXPECT_EQ(*GC::stateByteOf(holder) & Krgc::kItemMarkBits, Krgc::kItemQueued) << "marked became queued";
    EXPECT_EQ(first->refCount(), 1u);
    EXPECT_EQ(holder->fields[2], first->toAtom());

    // Plain values are stored as they are.
    writeBarrierAtomInitAtAddress(&holder->fields[0], integerToAtom(42));
    writeBarrierAtomInitAtAddress(&holder->fields[1], kTrueAtom);
    EXPECT_EQ(holder->fields[0], integerToAtom(42));
    EXPECT_EQ(holder->fields[1], kTrueAtom);

    first = nullptr;
    gc->finishMarking(false);
    EXPECT_EQ(destroyed, 0) << "the stored object survived the cycle";
    gc->reapZCT(false);
    EXPECT_EQ(destroyed, 0) << "and its count keeps it from the reap";
    EXPECT_TRUE(isObjectAtom(holder->fields[2]));
}

}  // namespace
}  // namespace tolvane
