// The player's collector hooks over the script stacks, the pinning of atom
// arrays around a reap, and the render allocators of the thread slots.
#include "tests/player/core/CoreTest.h"

#include "render/software/RasterGlobals.h"
#include "vm/gc/RCObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A counted object that logs its destruction.
class Logged final : public Krgc::RCObject {
public:
    // The log is borrowed and written to from the destructor, so it must outlive the object.
    explicit Logged(std::vector<const void*>* log) : m_log(log) {}
    // Only the address is kept; once logged it points at freed memory and may be compared but not
    // read through.
    ~Logged() override { m_log->push_back(this); }

private:
    std::vector<const void*>* m_log;
};

// Kept out of line, so the temporaries of the allocation stay in a stack frame that has ended by
// the time a test reaps.
__attribute__((noinline)) Logged* makeLogged(Krgc::GC* gc, std::vector<const void*>* log)
{
    return new (gc) Logged(log);
}

class MemoryHooksTest : public CoreTest {
protected:
    // Compares addresses and never reads the object, so it can be asked about one that is already
    // gone.
    bool destroyed(const void* object) const
    {
        for (const void* gone : log) {
            if (gone == object)
                return true;
        }
        return false;
    }
    std::vector<const void*> log;
};

TEST_F(MemoryHooksTest, APinnedArrayKeepsItsObjectsThroughAReap)
{
    Logged* object = makeLogged(gc, &log);
    // An array the collector does not scan: only the pin keeps the object.
    std::vector<ScriptAtom> atoms = {ScriptAtom::fromWord(ScriptAtom::kUndefinedWord),
                                     ScriptAtom::ofPointer(object, ScriptAtom::kObject)};
    // The last argument pins with 1 and unpins with -1; both calls must cover the same atoms. Here
    // the undefined atom at index 0 holds no object and only index 1 has one to pin.
    CorePlayer::pinAtomArray(atoms.data(), static_cast<int32_t>(atoms.size()), 1);
    EXPECT_TRUE(object->isPinned());
    gc->reapZCT(false);
    EXPECT_FALSE(destroyed(object)) << "pinned objects survive the reap";
    CorePlayer::pinAtomArray(atoms.data(), static_cast<int32_t>(atoms.size()), -1);
    EXPECT_FALSE(object->isPinned());
    // Taking one reference and giving it back returns the count to zero, the state in which the
    // next reap frees an unpinned object.
    object->incrementRef();
    object->decrementRef();
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed(object)) << "unpinned, the object goes with the next reap";
}

TEST_F(MemoryHooksTest, TheStackHooksPinForTheReapAndUnpinAfterIt)
{
    Logged* object = makeLogged(gc, &log);
    // A classic call has pushed the new object on the argument stack.
    player->pushArgument(ScriptAtom::ofPointer(object, ScriptAtom::kObject));
    const int32_t collections = player->collections();
    // The local pointer above lies on the machine stack. Leaving that stack out of the collection
    // means the object survives through the player's argument stack alone.
    collectIgnoringStack();
    EXPECT_FALSE(destroyed(object));
    EXPECT_FALSE(object->isPinned()) << "unpinned after the reap";
    EXPECT_EQ(player->pinnedStacks(), 0);
    EXPECT_EQ(player->collections(), collections + 1);
    // Takes the atom off the argument stack, so the stack hooks no longer find the object at the
    // next reap.
    player->popResult();
    object->incrementRef();
    object->decrementRef();
    gc->reapZCT(false);
    EXPECT_TRUE(destroyed(object));
}

TEST_F(MemoryHooksTest, EachThreadSlotHasItsOwnAllocatorsUntilThePlayerFreesThem)
{
    // Must come before the first request for allocators below, since that request makes the
    // globals.
    EXPECT_EQ(globals.renderGlobals(), nullptr) << "made on first use";
    const RasterThreadAllocators main = player->rasterThreadAllocators(0);
    const RasterThreadAllocators worker = player->rasterThreadAllocators(15);
    ASSERT_NE(main.runs, nullptr);
    ASSERT_NE(main.temp, nullptr);
    ASSERT_NE(main.activeEdges, nullptr);
    EXPECT_NE(main.runs, worker.runs);
    EXPECT_EQ(player->rasterThreadAllocators(0).runs, main.runs) << "the same slot answers the same allocators";
    // Slots run from 0 to 15: 15 was answered above, while -1, 16 and a huge index give null
    // allocators.
    for (int32_t slot : {-1, 16, 1 << 30}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(player->rasterThreadAllocators(slot).runs, nullptr);
    }
    ASSERT_NE(globals.renderGlobals(), nullptr);
    EXPECT_EQ(globals.renderGlobals()->services(), static_cast<RasterPlayerServices*>(player.get()));
    player->freeRenderAllocators();
    EXPECT_EQ(globals.renderGlobals(), nullptr);
}

}  // namespace
