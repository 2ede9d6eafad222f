// Tables and lists release their counted values when they are torn down,
// also from a destructor that a sweep runs after the destructors of the
// values themselves (they died in the same collection): the release must
// then leave those values' memory alone. Under the asan preset the memory of
// each finalised value is poisoned before the holder's teardown, so that any
// read of it is reported.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/core/TolvaneScriptableObject.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/GCLayout.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <sanitizer/asan_interface.h>

#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// A counted value that records its own destruction.
class DyingValue final : public TolvaneScriptableObject {
public:
    explicit DyingValue(std::vector<const void*>* finalised) : m_finalised(finalised) {}
    ~DyingValue() override { m_finalised->push_back(this); }
    Atom toAtom() const override { return pointerToAtom(this, kObjectType); }
    uint64_t bytesUsed() const override { return sizeof *this; }
    PrintWriter& printDiagnostic(PrintWriter& out) const override { return out; }

private:
    std::vector<const void*>* m_finalised;
};

// A holder too large for the size classes: a sweep finalises large objects
// after the small ones, so its values are gone when it is torn down.
struct LargeHolder final : Krgc::GCFinalizedObject {
    explicit LargeHolder(std::vector<const void*>* finalised) : finalised(finalised) {}
    ~LargeHolder() override
    {
        *finalisedBefore = finalised->size();
        for (const void* value : *finalised)
            ASAN_POISON_MEMORY_REGION(value, sizeof(DyingValue));
        table.destroy();
        releaseAtom(field);
        field = 0;
        for (const void* value : *finalised)
            ASAN_UNPOISON_MEMORY_REGION(value, sizeof(DyingValue));
    }

    AtomHashtable table;
    Atom field = 0;
    std::vector<const void*>* finalised;
    // How many values were finalised when the holder's teardown began.
    size_t* finalisedBefore = nullptr;
    char padding[Krgc::kLargestSmallItem] = {};
};

class ReleaseOfDeadValuesTest : public CoreTest {};

TEST_F(ReleaseOfDeadValuesTest, AHolderFinalisedAfterItsValuesLeavesTheirMemoryAlone)
{
    std::vector<const void*> finalised;
    size_t finalisedBefore = 0;
    constexpr int kValues = 6;
    {
        auto* holder = new (gc, GC::kZero | GC::kContainsPointers) LargeHolder(&finalised);
        holder->finalisedBefore = &finalisedBefore;
        holder->table.initCapacity(gc, 2);
        for (int i = 0; i < kValues; ++i) {
            auto* value = new (gc, GC::kZero) DyingValue(&finalised);
            if (holder->table.isFull())
                holder->table.grow(nullptr);
            holder->table.add(integerToAtom(i), value->toAtom());
            EXPECT_EQ(value->refCount(), 1u);
        }
        writeBarrierAtom(gc, holder, &holder->field, (new (gc, GC::kZero) DyingValue(&finalised))->toAtom());
    }
    // Nothing refers to the holder: it and all its values die together.
    collectIgnoringStack();
    ASSERT_EQ(finalised.size(), size_t{kValues + 1});
    // The order the test relies on: every value went before the holder.
    EXPECT_EQ(finalisedBefore, size_t{kValues + 1});
}

}  // namespace
}  // namespace tolvane
