// The input vocabulary of the API beside the events: the key-location,
// keyboard-type, cursor, input-mode, gesture-phase and soft-keyboard-trigger
// enumerations, the native cursor description MouseCursorData, and the null
// receiver every compiled member refuses.
#include "tests/library/api/EventClassesFixture.h"

#include "library/api/events/EventPattern.h"
#include "library/api/events/KeyboardEventClass.h"
#include "library/api/events/TouchEventClass.h"
#include "library/api/ui/MouseCursorDataClass.h"

#include "api/geom/GeometryClasses.h"
#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace input_vocabulary_test {

// Borrows the event fixture for its property reads, error capture and printing, though most
// classes here are not events. They are looked up by their full names with apiClass and cast to
// ClassClosure where they are to be constructed.
class InputVocabularyTest : public EventClassesFixture {
protected:
    // The number of static slots of a class object: its constants.
    static uint32_t staticSlotCount(ScriptObject* cls) { return cls->vtable->traits->getBindings()->slotCount(); }
};

// Checking the number of static slots together with each name makes the list exact: a constant
// missing from the class fails the read, and an extra one fails the count.
TEST_F(InputVocabularyTest, EnumerationsHoldExactlyTheirConstantsAndConstructEmpty)
{
    // The order of the pairs matters, since the index in the list is used as the slot index. The
    // values are compared as printed, so the numeric key locations appear as "0" to "4".
    const struct Row {
        const char* cls;
        std::vector<std::pair<const char*, const char*>> constants;  // in slot order, printed
    } rows[] = {
        {"zinth.ui.KeyLocation", {{"STANDARD", "0"}, {"LEFT", "1"}, {"RIGHT", "2"}, {"NUM_PAD", "3"}, {"D_PAD", "4"}}},
        {"zinth.ui.KeyboardType", {{"ALPHANUMERIC", "alphanumeric"}, {"KEYPAD", "keypad"}, {"NONE", "none"}}},
        {"zinth.ui.MouseCursor",
         {{"AUTO", "auto"}, {"ARROW", "arrow"}, {"BUTTON", "button"}, {"HAND", "hand"}, {"IBEAM", "ibeam"}}},
        {"zinth.ui.MultitouchInputMode", {{"NONE", "none"}, {"GESTURE", "gesture"}, {"TOUCH_POINT", "touchPoint"}}},
        {"zinth.events.GesturePhase", {{"BEGIN", "begin"}, {"UPDATE", "update"}, {"END", "end"}, {"ALL", "all"}}},
        {"zinth.events.SoftKeyboardTrigger",
         {{"CONTENT_TRIGGERED", "contentTriggered"}, {"USER_TRIGGERED", "userTriggered"}}},
    };
    for (const Row& row : rows) {
        auto* cls = dynamic_cast<ClassClosure*>(apiClass(row.cls));
        ASSERT_NE(cls, nullptr) << row.cls;
        EXPECT_EQ(staticSlotCount(cls), row.constants.size()) << row.cls;
        for (uint32_t i = 0; i < row.constants.size(); ++i) {
            EXPECT_EQ(printed(read(cls, row.constants[i].first)), row.constants[i].second)
                << row.cls << "." << row.constants[i].first;
            // Slot order is declaration order.
            EXPECT_EQ(cls->getSlotAtom(i), read(cls, row.constants[i].first)) << row.cls << " slot " << i + 1;
        }
        Atom argv[] = {cls->toAtom()};
        Atom made = kUndefinedAtom;
        const Raised r = raised([&] { made = cls->construct(0, argv); });
        EXPECT_FALSE(r.raised) << row.cls << ": " << r.className << " " << r.id;
        // The enumerations can be constructed although they hold nothing but static constants, and
        // the result must be a real object, not null.
        EXPECT_TRUE(isNonNullObject(made)) << row.cls;
    }
    // The keyboard type the platform reports is one of these values.
    EXPECT_EQ(printed(read(apiClass("zinth.ui.KeyboardType"), "NONE")), "none");
}

// The hot spot is held as coordinates and not as the Point that was assigned. Setting it copies x
// and y, and each read builds another Point, so content cannot change the cursor through a Point
// it holds.
TEST_F(InputVocabularyTest, MouseCursorDataKeepsItsValuesAndMakesANewHotSpotEachRead)
{
    auto* cls = dynamic_cast<ClassClosure*>(apiClass("zinth.ui.MouseCursorData"));
    ASSERT_NE(cls, nullptr);
    Atom argv[] = {cls->toAtom()};
    Atom made = kUndefinedAtom;
    lastError = raised([&] { made = cls->construct(0, argv); });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    auto* cursor = dynamic_cast<MouseCursorDataObject*>(keep(atomToObject(made)));
    ASSERT_NE(cursor, nullptr);

    // A fresh cursor has no data and a frame rate of 0, read before the first assignment.
    EXPECT_EQ(read(cursor, "data"), kNullObjectAtom);
    EXPECT_EQ(core->atomToNumber(read(cursor, "frameRate")), 0);

    ScriptObject* spot = keep(toplevel->newPoint({3.5, -4}));
    lastError = raised([&] { toplevel->setPublicProperty(cursor, "hotSpot", spot->toAtom()); });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    const Atom first = read(cursor, "hotSpot");
    const Atom second = read(cursor, "hotSpot");
    ASSERT_TRUE(isNonNullObject(first));
    ASSERT_TRUE(isNonNullObject(second));
    // Atoms of objects are equal only for the same object, so this shows two separate Points; the
    // next check shows that neither is the one assigned.
    EXPECT_NE(first, second);
    EXPECT_NE(first, spot->toAtom());
    for (const Atom point : {first, second}) {
        EXPECT_TRUE(toplevel->isPoint(point));
        EXPECT_EQ(printed(read(atomToObject(point), "x")), "3.5");
        EXPECT_EQ(printed(read(atomToObject(point), "y")), "-4");
    }
    // The copy is taken at the assignment: a later change of the Point is
    // not seen.
    lastError = raised([&] { toplevel->setPublicProperty(spot, "x", num(100)); });
    ASSERT_FALSE(lastError.raised);
    // The source Point now has x 100, but the cursor still answers 3.5.
    EXPECT_EQ(printed(read(atomToObject(read(cursor, "hotSpot")), "x")), "3.5");

    // A null hot spot is refused and the old one stays.
    lastError = raised([&] { toplevel->setPublicProperty(cursor, "hotSpot", kNullObjectAtom); });
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 2007);
    // Read from the native field, to show that the refusal comes before the store: x keeps 3.5 and
    // is not cleared by the failed assignment.
    EXPECT_EQ(cursor->hotSpotX, 3.5);

    // The frame rate and the data are stored unchanged, NaN and null included.
    for (const double rate : {12.5, -1.0, std::nan("")}) {
        // No range is enforced: the negative rate must come back as -1, not raised to 0, and NaN
        // must survive, which needs the separate isnan check below.
        lastError = raised([&] { toplevel->setPublicProperty(cursor, "frameRate", num(rate)); });
        ASSERT_FALSE(lastError.raised);
        const double back = core->atomToNumber(read(cursor, "frameRate"));
        if (std::isnan(rate))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, rate);
    }
    lastError = raised([&] { toplevel->setPublicProperty(cursor, "data", kNullObjectAtom); });
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(read(cursor, "data"), kNullObjectAtom);
}

// The compiled functions are called directly with a null receiver, past the property lookup that
// would normally stop such a call. Each must raise 1009 by itself before it touches the object.
TEST_F(InputVocabularyTest, CompiledMembersRefuseANullReceiver)
{
    using namespace aot::api;
    // One instance of each class first: making its VTables gives every
    // method its environment, which a direct call needs.
    for (const int32_t id : {286, 276, 271})
        ASSERT_NE(newEvent(id, {str("x")}), nullptr) << id;
    auto* cursorClass = dynamic_cast<ClassClosure*>(apiClass("zinth.ui.MouseCursorData"));
    ASSERT_NE(cursorClass, nullptr);
    Atom cursorArgs[] = {cursorClass->toAtom()};
    // The instance is not used afterwards. Constructing it is what sets up the method environments
    // that the first row's direct call asks for.
    ASSERT_FALSE(raised([&] { keep(atomToObject(cursorClass->construct(0, cursorArgs))); }).raised);
    // The environments are fetched inside the lambdas, so the lookup happens when a row runs,
    // after the instances above exist. The rows cover a constructor, a getter and two ordinary
    // methods.
    const struct Row {
        const char* what;
        std::function<void()> body;
    } rows[] = {
        {"MouseCursorData constructor",
         [] { MouseCursorData::iinit(nullptr, apiDirectEnv(MouseCursorData::kIinit)); }},
        {"TouchEvent.sizeX", [] { TouchEvent::get_sizeX(nullptr, apiDirectEnv(TouchEvent::method::get_sizeX)); }},
        {"KeyboardEvent.clone", [] { KeyboardEvent::clone(nullptr, apiDirectEnv(KeyboardEvent::method::clone)); }},
        {"FocusEvent.toString",
         [] { FocusEvent::toString(nullptr, apiDirectEnv(FocusEvent::method::toString)); }},
    };
    for (const Row& row : rows) {
        // A direct call brings no calling frame with it, so each row opens its own, and it closes
        // again before the next row starts.
        MethodFrameGuard running(core, toplevel->codeContext());
        const Raised r = raised(row.body);
        EXPECT_EQ(r.className, "TypeError") << row.what;
        EXPECT_EQ(r.id, 1009) << row.what;
    }
}

}  // namespace input_vocabulary_test
}  // namespace tolvane
