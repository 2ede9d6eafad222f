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

}  // namespace
}  // namespace tolvane
