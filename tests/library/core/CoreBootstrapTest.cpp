// The entry script of the core block run by the core's start: its classes in
// order, its constants, Object's prototype functions, and the other scripts
// run at the first use of one of their names.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

using Bootstrap = StartedCore;

// Ties three views of a class together: the slot of the entry script's global, the class index,
// and the named toplevel field must all lead to the same object.
TEST_F(Bootstrap, TheEntryGlobalHoldsTheCoreClassesInTheirSlots)
{
    ScriptObject* entry = toplevel->builtinScriptEnv()->global();
    ASSERT_NE(entry, nullptr);
    namespace script = aot::builtin::script8::slot;
    // slot -> class index, in the order the initialiser creates them.
    const std::vector<std::pair<uint32_t, uint32_t>> classes = {
        {script::Object, 0}, {script::Class, 1}, {script::Function, 2}, {script::MethodClosure, 15},
        {script::Namespace, 3}, {script::Boolean, 4}, {script::Number, 5}, {script::int_, 6},
        {script::uint, 7}, {script::String, 8}, {script::Array, 9}, {script::Vector, 10},
        {script::Vector_object, 11}, {script::Vector_int, 12}, {script::Vector_uint, 13},
        {script::Vector_double, 14}};
    // Slot order and class index differ: MethodClosure is fourth in the list yet has index 15, so
    // neither number can be worked out from the other.
    for (const auto& [slot, index] : classes) {
        // The generated slot ids count from one and getSlotAtom from zero, hence the subtraction
        // here and in the template test.
        const Atom value = entry->getSlotAtom(slot - 1);
        ASSERT_TRUE(isNonNullObject(value)) << "slot " << slot;
        auto* cls = dynamic_cast<ClassClosure*>(atomToObject(value));
        ASSERT_NE(cls, nullptr) << "slot " << slot;
        // Compares pointers, so a second class object with equal content would fail.
        EXPECT_EQ(cls, toplevel->builtinClass(index)) << "slot " << slot;
    }
    // Each class object, placeholders included, is in its toplevel field.
    const std::vector<std::pair<ClassClosure*, uint32_t>> fields = {
        {toplevel->objectClass, 0}, {toplevel->classClass, 1}, {toplevel->functionClass, 2},
        {toplevel->methodClosureClass, 15}, {toplevel->namespaceClass, 3}, {toplevel->booleanClass, 4},
        {toplevel->numberClass, 5}, {toplevel->intClass, 6}, {toplevel->uintClass, 7}, {toplevel->stringClass, 8},
        {toplevel->arrayClass, 9}, {toplevel->vectorClass, 10}, {toplevel->vectorObjectClass, 11},
        {toplevel->vectorIntClass, 12}, {toplevel->vectorUIntClass, 13}, {toplevel->vectorDoubleClass, 14}};
    // Two null pointers would compare equal here, but the loop above has already shown that
    // indices 0 to 15 hold class objects.
    for (const auto& [field, index] : fields)
        EXPECT_EQ(field, toplevel->builtinClass(index)) << "class " << index;
}

TEST_F(Bootstrap, ConstantsReadThroughTheGlobal)
{
    // Compared as atoms, so the constant must be held as an integer and not merely have an equal
    // numeric value.
    EXPECT_EQ(global("ZINTH10_FLAGS", "tolvane"), integerToAtom(0x05FF));
    EXPECT_EQ(global("USE_ITRAITS", "tolvane"), integerToAtom(0x0200));
    // NaN is unequal to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(core->atomToNumber(global("NaN"))));
    const double infinity = core->atomToNumber(global("Infinity"));
    // isinf accepts either sign; the second condition rules out negative infinity.
    EXPECT_TRUE(std::isinf(infinity) && infinity > 0);
    EXPECT_EQ(global("undefined"), kUndefinedAtom);
    // Called as a plain function value with undefined as its receiver, so it must work without an
    // object.
    EXPECT_EQ(call(global("isNaN"), kUndefinedAtom, {global("NaN")}), kTrueAtom);
    EXPECT_EQ(call(global("isNaN"), kUndefinedAtom, {integerToAtom(1)}), kFalseAtom);
    // The AS3 constant is the builtin namespace.
    const Atom as3Value = global("AS3");
    // Checked first because a string holding the same URI would also pass the text comparison
    // below.
    ASSERT_TRUE(isNamespaceAtom(as3Value));
    EXPECT_EQ(text(as3Value), aot::builtin::kAS3NamespaceUri);
}

TEST_F(Bootstrap, TemplateSlotsHoldEmptyXmlElements)
{
    ScriptObject* entry = toplevel->builtinScriptEnv()->global();
    namespace script = aot::builtin::script8::slot;
    // Listed in slot order, since the loop below picks a name by its distance from the first
    // template slot.
    const char* const names[] = {"extendsClass", "implementsInterface", "constructor", "constant",
                                 "variable",     "accessor",            "method",      "parameter",
                                 "metadata",     "arg",                 "type",        "factory"};
    // Relies on the twelve template slots being consecutive, last one included. "accessor", at
    // position 5, belongs to slot extendsXml + 5; a slot added in between needs a name at the same
    // place, or the later names shift and the last read runs past the array.
    for (uint32_t slot = script::extendsXml; slot <= script::factoryXml; ++slot) {
        // The answer is null when the slot does not hold an XML object, which the assertion
        // catches before the node is read.
        const XMLObject* element = asXMLObject(entry->getSlotAtom(slot - 1));
        ASSERT_NE(element, nullptr) << "slot " << slot;
        const E4XNode* node = element->getNode();
        EXPECT_EQ(node->kind(), E4XNodeBase::kElement);
        EXPECT_EQ(displayText(node->localName()), names[slot - script::extendsXml]);
        EXPECT_EQ(node->numAttributes(), 0u);
        EXPECT_EQ(node->numChildren(), 0u);
    }
}

TEST_F(Bootstrap, ObjectsPrototypeHasItsFunctionsOnceTheEntryScriptRan)
{
    const Atom prototype = prototypeOf("Object");
    for (const char* property : {"hasOwnProperty", "propertyIsEnumerable", "setPropertyIsEnumerable",
                                 "isPrototypeOf", "toString", "toLocaleString", "valueOf"}) {
        // Only the name is looked up; the functions are not called here.
        const Atom function = get(prototype, property);
        ASSERT_TRUE(isNonNullObject(function)) << property;
        // The function's own traits are compared with those that instances of Function get from
        // the class's instance vtable, so an object of some other callable type would fail.
        EXPECT_EQ(toplevel->vtableOfAtom(function)->traits, toplevel->functionClass->ivtable()->traits) << property;
    }
}

TEST_F(Bootstrap, AnotherScriptRunsAtTheFirstUseOfOneOfItsNamesAndOnlyOnce)
{
    // Pairs of local name and package; an empty package means the unnamed one. The list mixes both
    // kinds, as a script is found by the two together.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Math", ""}, {"RangeError", ""}, {"Date", ""}, {"ByteArray", "zinth.utils"}, {"IOError", "zinth.errors"}};
    for (const auto& [local, package] : names) {
        const Atom first = global(local, package);
        // Without this, two lookups that both answered undefined would pass the comparison that
        // follows.
        ASSERT_TRUE(isNonNullObject(first)) << local;
        // A second run would have made a new class object.
        EXPECT_EQ(global(local, package), first) << local;
    }
    // The classes of one script share its run: Error was made with RangeError.
    EXPECT_EQ(global("Error"), toplevel->builtinClass(Toplevel::kErrorClassIndex)->toAtom());
}

}  // namespace
}  // namespace tolvane
