// The slot lookup by name that player natives use to reach the slots of
// their ActionScript objects directly.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"

#include <cstddef>

namespace tolvane {
namespace {

class VTableSlotNameTest : public ToplevelTest {};

TEST_F(VTableSlotNameTest, ASlotNameGivesItsDescriptorWordAlsoFromABaseClass)
{
    VTable* errors = toplevel->builtinClass(Toplevel::kErrorClassIndex)->ivtable();
    VTable* typeErrors = toplevel->builtinClass(Toplevel::kTypeErrorClassIndex)->ivtable();
    for (VTable* vtable : {errors, typeErrors}) {
        const uint32_t message = vtable->slotOffsetByName("message");
        const uint32_t id = vtable->slotOffsetByName("_errorID");
        const SlotDescriptor messageSlot{nullptr, message};
        const SlotDescriptor idSlot{nullptr, id};
        EXPECT_EQ(messageSlot.offset(), offsetof(ErrorObject, message));
        EXPECT_EQ(messageSlot.kind(), kSlotAtom);
        EXPECT_EQ(idSlot.offset(), offsetof(ErrorObject, _errorID));
        EXPECT_EQ(idSlot.kind(), kSlotInt);
    }
}

TEST_F(VTableSlotNameTest, NamesThatBindNoSlotGiveZero)
{
    VTable* errors = toplevel->builtinClass(Toplevel::kErrorClassIndex)->ivtable();
    EXPECT_EQ(errors->slotOffsetByName("nothingHere"), 0u);
    EXPECT_EQ(errors->slotOffsetByName("\xFF\xFE"), 0u) << "invalid UTF-8 finds nothing";
    VTable* strings = toplevel->stringClass->ivtable();
    EXPECT_EQ(strings->slotOffsetByName("indexOf"), 0u) << "a method binds no slot";
}

}  // namespace
}  // namespace tolvane
