// The teardown a final native class takes when its destructor has released
// its own counted fields (ScriptObject::tearDownAsSealed): Traits that lay out
// more than the native object (here a plain Object's, whose dynamic table
// lies where the class keeps two scalar words) take their full teardown, so
// that what the table holds and the delegate are released all the same.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

int g_destroyed = 0;

// A final class of the size of a plain Object: the header and two words of
// its own that hold no references.
class SealedObject final : public ScriptObject {
public:
    SealedObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~SealedObject() override
    {
        ++g_destroyed;
        tearDownAsSealed<sizeof(SealedObject)>();
    }

    uint64_t words[2];
};

class SealedTeardownTest : public ToplevelTest {};

TEST_F(SealedTeardownTest, TraitsThatLayOutMoreTakeTheirFullTeardown)
{
    VTable* vtable = toplevel->objectVTable();
    const Traits* traits = vtable->traits;
    // The size alone would pass for the class's own: the dynamic table is
    // what the Traits lay out more.
    ASSERT_EQ(traits->instanceSize(), sizeof(SealedObject));
    ASSERT_EQ(traits->dynamicTableOffset(), sizeof(ScriptObject));
    ASSERT_NE(traits->teardown(), Traits::kTeardownRun);

    ScriptObject* held[3];
    for (ScriptObject*& object : held) {
        object = newObject();
        object->incrementRef();
    }
    ScriptObject* proto = held[0];
    auto* sealed = new (gc, size_t{0}, Krgc::GC::kZero) SealedObject(vtable, proto);
    sealed->setAtomProperty(key("first"), held[1]->toAtom());
    sealed->setAtomProperty(key("second"), held[2]->toAtom());
    ASSERT_EQ(sealed->getAtomProperty(key("second")), held[2]->toAtom());
    uint32_t before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = held[i]->refCount();
    // Counted once and let go: the object is at zero in the table, and the
    // reap (which scans no stack here) deletes it.
    sealed->incrementRef();
    sealed->decrementRef();
    g_destroyed = 0;
    gc->reapZCT(false);
    ASSERT_EQ(g_destroyed, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(held[i]->refCount(), before[i] - 1) << "held object " << i;
    for (ScriptObject* object : held)
        object->decrementRef();
}

// A final class of the same size whose destructor leaves the clearing of its
// own fields to the teardown, and counts the calls of the step that clears
// them before a full teardown.
int g_clearedBeforeFullTeardown = 0;
class ClearingSealedObject final : public ScriptObject {
public:
    ClearingSealedObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ClearingSealedObject(Krgc::GC* gc, VTable* vtable, SealedLayoutChecked checked) : ScriptObject(gc, vtable, checked)
    {
    }
    ~ClearingSealedObject() override
    {
        ++g_destroyed;
        tearDownAsSealed<sizeof(ClearingSealedObject)>([this] {
            ++g_clearedBeforeFullTeardown;
            words[0] = words[1] = 0;
        });
    }

    uint64_t words[2];
};

// The clearing step runs exactly when the Traits' full teardown follows: for
// Traits that lay out more than the native object or less, not for Traits
// that lay out the native object alone, nor for an object its maker marked
// after checking its Traits. Every case releases the delegate once.
TEST_F(SealedTeardownTest, TheClearingStepRunsOnlyBeforeAFullTeardown)
{
    constexpr uint16_t kSize = sizeof(ClearingSealedObject);
    auto runtimeVTable = [&](uint16_t nativeSize, uint16_t slotsOffset) {
        Traits* traits = Traits::newTraits(core->builtinPool, nullptr, nativeSize, slotsOffset, nullptr,
                                           Traits::kRuntime);
        traits->checkOverridesInHierarchy(toplevel);
        return core->newVTable(traits, nullptr, toplevel);
    };
    struct Case {
        const char* name;
        VTable* vtable;
        bool marked;
        bool fits;
    };
    const Case cases[] = {
        {"Traits of a smaller object", runtimeVTable(sizeof(ScriptObject), sizeof(ScriptObject)), false, false},
        {"a plain Object's Traits (a table)", toplevel->objectVTable(), false, false},
        {"Traits of the native object alone", runtimeVTable(kSize, kSize), false, true},
        {"the same, marked by a maker that checked them", runtimeVTable(kSize, kSize), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ScriptObject::fitsSealedTeardown(c.vtable->traits, kSize), c.fits);
        ScriptObject* proto = newObject();
        proto->incrementRef();
        ClearingSealedObject* sealed;
        if (c.marked) {
            sealed = new (gc, size_t{0}, Krgc::GC::kZero)
                ClearingSealedObject(gc, c.vtable, ScriptObject::SealedLayoutChecked{});
            sealed->setDelegate(proto);
        } else {
            sealed = new (gc, size_t{0}, Krgc::GC::kZero) ClearingSealedObject(c.vtable, proto);
        }
        EXPECT_EQ(sealed->sealedLayoutChecked(), c.marked);
        const uint32_t protoBefore = proto->refCount();
        sealed->words[0] = 0x1234;
        sealed->words[1] = 0x5678;
        sealed->incrementRef();
        sealed->decrementRef();
        g_destroyed = 0;
        g_clearedBeforeFullTeardown = 0;
        gc->reapZCT(false);
        ASSERT_EQ(g_destroyed, 1);
        EXPECT_EQ(g_clearedBeforeFullTeardown, c.fits ? 0 : 1);
        EXPECT_EQ(proto->refCount(), protoBefore - 1) << "the delegate is released once";
        proto->decrementRef();
    }
}

}  // namespace
}  // namespace tolvane
