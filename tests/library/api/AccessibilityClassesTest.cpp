// The accessibility classes without an accessibility service, and the event
// phases: the records' initial values, the empty answers and the two errors
// of AccessibilityImplementation, and EventPhase's constants.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace accessibility_classes_test {

// Builds script classes by their qualified names and checks what script code would read from them.
// newOf looks a name up in the playerglobal domain, constructs the class without arguments and
// keeps the instance; the tests then read properties or call methods on it through the fixture's
// helpers. The outcome of the latest guarded step sits in lastError, so it has to be examined
// before the next construction or call replaces it.
class AccessibilityClassesTest : public EventClassesFixture {
protected:
    ScriptObject* newOf(const char* qualifiedName)
    {
        // Stays null when the lookup or the constructor raises, which is what the callers'
        // ASSERT_NE catches.
        ScriptObject* made = nullptr;
        lastError = raised([&] {
            const Atom found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                                 core->internConstantCString(qualifiedName));
            auto* cls = dynamic_cast<ClassClosure*>(atomToObject(found));
            // Slot 0 carries the receiver and is not counted: argc is 0 although the array has one
            // element.
            Atom argv[] = {cls->toAtom()};
            made = atomToObject(cls->construct(0, argv));
        });
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded here and each caller must still check for null.
        EXPECT_FALSE(lastError.raised) << qualifiedName << ": " << lastError.className << " " << lastError.id;
        return keep(made);
    }
};

TEST_F(AccessibilityClassesTest, ImplementationAnswersEmptyValuesAndRaisesForRoleAndState)
{
    ScriptObject* impl = newOf("zinth.accessibility.AccessibilityImplementation");
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(read(impl, "stub"), kFalseAtom);
    EXPECT_EQ(printed(read(impl, "errno")), "0");
    const Atom one = integer(1);
    const struct Row {
        const char* method;
        int argc;
        const char* result;  // null: raises
        int32_t errorID;
    } rows[] = {
        {"get_accRole", 1, nullptr, 2143},   {"get_accState", 1, nullptr, 2144}, {"get_accName", 1, "null", 0},
        {"get_accValue", 1, "null", 0},      {"get_accDefaultAction", 1, "null", 0},
        {"accDoDefaultAction", 1, "undefined", 0}, {"getChildIDArray", 0, "null", 0},
        {"accLocation", 1, "null", 0},       {"get_accSelection", 0, "null", 0}, {"get_accFocus", 0, "0", 0},
        {"accSelect", 2, "undefined", 0},    {"isLabeledBy", 1, "false", 0},
    };
    for (const Row& row : rows) {
        // The argument count picks the call form. isLabeledBy alone receives a null object; the
        // other one-argument methods receive the integer 1.
        const Atom result = row.argc == 0   ? call(impl, row.method)
                            : row.argc == 1 ? call(impl, row.method, {row.method == std::string("isLabeledBy") ? kNullObjectAtom : one})
                                            : call(impl, row.method, {one, one});
        // A null pointer and the text "null" mean different things: get_accRole has the pointer
        // and must raise Error 2143, while get_accName has the text and must return a null that
        // prints so.
        if (!row.result) {
            EXPECT_EQ(lastError.className, "Error") << row.method;
            EXPECT_EQ(lastError.id, row.errorID) << row.method;
        } else {
            EXPECT_FALSE(lastError.raised) << row.method << ": " << lastError.className << " " << lastError.id;
            EXPECT_EQ(printed(result), row.result) << row.method;
        }
    }
}

TEST_F(AccessibilityClassesTest, PropertiesStartEmptyAndPhasesNameTheEventPhases)
{
    ScriptObject* properties = newOf("zinth.accessibility.AccessibilityProperties");
    ASSERT_NE(properties, nullptr);
    // The atoms are compared directly, so a property left null or undefined fails here.
    for (const char* text : {"name", "description", "shortcut"})
        EXPECT_EQ(read(properties, text), core->kEmptyString->toAtom()) << text;
    for (const char* flag : {"silent", "forceSimple", "noAutoLabeling"})
        EXPECT_EQ(read(properties, flag), kFalseAtom) << flag;

    ScriptObject* phases = newOf("zinth.events.EventPhase");
    ASSERT_NE(phases, nullptr);
    const Atom phaseClass = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                             core->internConstantCString("zinth.events.EventPhase"));
    // The constants are static, so they are read from the class object; the instance above only
    // shows that the class can be constructed.
    ScriptObject* cls = atomToObject(phaseClass);
    EXPECT_EQ(printed(read(cls, "CAPTURING_PHASE")), "1");
    EXPECT_EQ(printed(read(cls, "BUBBLING_PHASE")), "3");
    EventObject* e = newEvent(kEventId, {str("x")});
    // The expected number comes from a native event that has not been dispatched, which ties the
    // script constant to the native phase value.
    EXPECT_EQ(core->atomToNumber(read(cls, "AT_TARGET")), e->get_eventPhase());
}

}  // namespace accessibility_classes_test
}  // namespace tolvane
