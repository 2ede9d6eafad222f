// The slot lookup by name that player natives use to reach the slots of
// their ActionScript objects directly.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorObject.h"


namespace tolvane {
namespace {

// Checks slotOffsetByName, which answers with a descriptor word that packs a slot's offset and
// kind, or with 0 when the name binds no slot. The first case decodes the words and compares them
// with the real field addresses of a live ErrorObject; the second tries an unknown name, malformed
// text and a method.
class VTableSlotNameTest : public ToplevelTest {};

TEST_F(VTableSlotNameTest, ASlotNameGivesItsDescriptorWordAlsoFromABaseClass)
{
    VTable* errors = toplevel->builtinClass(Toplevel::kErrorClassIndex)->ivtable();
    VTable* typeErrors = toplevel->builtinClass(Toplevel::kTypeErrorClassIndex)->ivtable();
    Atom argv[] = {kNullObjectAtom};
    auto* error = static_cast<ErrorObject*>(atomToObject(toplevel->errorClass()->construct(0, argv)));
    // Measures the distance in bytes from the start of the object to a field, the unit that the
    // decoded offset uses.
    const auto offsetOf = [&](const void* field) {
        return static_cast<uint32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(error));
    };
    // TypeError must give the same offsets as Error: inherited slots keep their place, so one
    // Error instance serves to measure both.
    for (VTable* vtable : {errors, typeErrors}) {
        const uint32_t message = vtable->slotOffsetByName("message");
        const uint32_t id = vtable->slotOffsetByName("_errorID");
        // The word is wrapped in a SlotDescriptor just to decode it, with null for the other
        // member.
        const SlotDescriptor messageSlot{nullptr, message};
        const SlotDescriptor idSlot{nullptr, id};
        EXPECT_EQ(messageSlot.offset(), offsetOf(&error->message));
        EXPECT_EQ(messageSlot.kind(), kSlotAtom);
        EXPECT_EQ(idSlot.offset(), offsetOf(&error->_errorID));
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
