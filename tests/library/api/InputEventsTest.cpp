// The touch, gesture, keyboard, focus, soft-keyboard and context-menu events
// and the event classes built on mouse, text, activity and gesture events, as
// content and the player build them: printed forms, clones, the computed
// stage positions, the accessors, the redraw request and the errors of their
// constructors.
#include "tests/library/api/EventClassesFixture.h"

#include "library/api/events/GestureEventClass.h"
#include "library/api/events/KeyboardEventClass.h"
#include "library/api/events/TouchEventClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace input_events_test {

// The tests reach each event class by these numbers, through resolveClassById or the fixture's
// newEvent, and not by name. The printed texts begin with the class name, so a number that points
// at another class shows up in the first test. The last two belong to display classes and only
// supply targets for the stage position test.
constexpr int32_t kFocusEventId = 271;
constexpr int32_t kSoftKeyboardEventId = 275;
constexpr int32_t kKeyboardEventId = 276;
constexpr int32_t kContextMenuEventId = 277;
constexpr int32_t kTouchEventId = 286;
constexpr int32_t kGestureEventId = 287;
constexpr int32_t kFullScreenEventId = 396;
constexpr int32_t kNativeDragEventId = 397;
constexpr int32_t kScreenMouseEventId = 398;
constexpr int32_t kIMEEventId = 401;
constexpr int32_t kPressAndTapGestureEventId = 402;
constexpr int32_t kTransformGestureEventId = 403;
constexpr int32_t kInteractiveObjectId = 406;
constexpr int32_t kDisplayObjectId = 345;

// Adds short conversions and a checked property write to the event fixture. The inherited
// lastError is shared by the helpers and the test bodies: a later write or call replaces it, so a
// test has to look at it before its next step. Events are made in three ways here, by calling
// construct on the class, through newEvent, and through constructWithSignature as native code
// does.
class InputEventsTest : public EventClassesFixture {
protected:
    // The null of object parameters such as relatedObject. A null String is a different atom,
    // kNullStringAtom, and the rows about a null type or phase need that one.
    Atom null() const { return kNullObjectAtom; }
    Atom uint(uint32_t value) { return core->uintToAtom(value); }
    // Reads through the public getter and converts afterwards, so a NaN property arrives as NaN
    // and can still be told apart from 0.
    double number(ScriptObject* object, const char* name) { return core->atomToNumber(read(object, name)); }
    // Goes through the public setter, as an assignment in content would. A raised error fails the
    // test but does not stop it, so the checks after it still run with the old value in place.
    void write(ScriptObject* object, const char* name, Atom value)
    {
        lastError = raised([&] { toplevel->setPublicProperty(object, name, value); });
        EXPECT_FALSE(lastError.raised) << name << ": " << lastError.className << " " << lastError.id;
    }
    // substr cuts at the end of the text, so a printed form shorter than the prefix comes back
    // whole and the comparison fails instead of throwing. For the prefix "[IMEEvent " ten
    // characters are compared.
    static std::string startOf(const std::string& text, const std::string& prefix)
    {
        return text.substr(0, prefix.size());
    }
};

// The whole text is compared, so the order of the properties, the quotes around Strings and the
// bare null are all fixed. The order differs between classes: KeyboardEvent prints controlKey
// before commandKey, TouchEvent the other way round, and gesture events show phase where others
// show eventPhase.
TEST_F(InputEventsTest, EventsBuiltWithTheirDefaultsPrintTheirListsInOrder)
{
    // The args leave out the receiver. Most rows give only the type; the soft-keyboard row gives
    // all five values because that constructor has no defaults, and the full-screen row sets its
    // last flag so that a value other than the default is printed.
    const struct Row {
        int32_t classId;
        std::vector<Atom> args;
        const char* printed;
    } rows[] = {
        {kTouchEventId, {str("touchBegin")},
         "[TouchEvent type=\"touchBegin\" bubbles=true cancelable=false eventPhase=2 touchPointID=0 "
         "isPrimaryTouchPoint=false localX=NaN localY=NaN stageX=NaN stageY=NaN sizeX=NaN sizeY=NaN pressure=NaN "
         "relatedObject=null ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false]"},
        {kGestureEventId, {str("gestureTwoFingerTap")},
         "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=null localX=0 localY=0 "
         "stageX=0 stageY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false controlKey=false]"},
        {kKeyboardEventId, {str("keyDown")},
         "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=0 keyCode=0 "
         "keyLocation=0 ctrlKey=false altKey=false shiftKey=false controlKey=false commandKey=false]"},
        {kFocusEventId, {str("focusIn")},
         "[FocusEvent type=\"focusIn\" bubbles=true cancelable=false eventPhase=2 relatedObject=null shiftKey=false "
         "keyCode=0 direction=\"none\"]"},
        {kSoftKeyboardEventId, {str("softKeyboardActivate"), kFalseAtom, kFalseAtom, null(), str("userTriggered")},
         "[SoftKeyboardEvent type=\"softKeyboardActivate\" bubbles=false cancelable=false relatedObject=null "
         "triggerType=\"userTriggered\"]"},
        {kContextMenuEventId, {str("menuSelect")},
         "[ContextMenuEvent type=\"menuSelect\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null "
         "contextMenuOwner=null]"},
        {kTransformGestureEventId, {str("gestureZoom")},
         "[TransformGestureEvent type=\"gestureZoom\" bubbles=true cancelable=false phase=null localX=0 localY=0 "
         "stageX=0 stageY=0 scaleX=1 scaleY=1 rotation=0 offsetX=0 offsetY=0 ctrlKey=false altKey=false "
         "shiftKey=false commandKey=false controlKey=false]"},
        {kPressAndTapGestureEventId, {str("gesturePressAndTap")},
         "[PressAndTapGestureEvent type=\"gesturePressAndTap\" bubbles=true cancelable=false phase=null localX=0 "
         "localY=0 tapLocalX=0 tapLocalY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false "
         "controlKey=false]"},
        {kNativeDragEventId, {str("nativeDragOver")},
         "[NativeDragEvent type=\"nativeDragOver\" bubbles=false cancelable=true localX=NaN localY=NaN stageX=NaN "
         "stageY=NaN relatedObject=null clipboard=null allowedActions=null dropAction=null controlKey=false "
         "altKey=false shiftKey=false commandKey=false]"},
        {kScreenMouseEventId, {str("click")},
         "[ScreenMouseEvent type=\"click\" bubbles=false cancelable=false screenX=NaN screenY=NaN ctrlKey=false "
         "altKey=false shiftKey=false buttonDown=false commandKey=false controlKey=false]"},
        {kIMEEventId, {str("imeComposition")},
         "[IMEEvent type=\"imeComposition\" bubbles=false cancelable=false eventPhase=2 text=\"\" imeClient=null]"},
        {kFullScreenEventId, {str("fullScreen"), kFalseAtom, kFalseAtom, kTrueAtom},
         "[FullScreenEvent type=\"fullScreen\" bubbles=false cancelable=false eventPhase=2 fullScreen=true]"},
    };
    for (const Row& row : rows) {
        ClassClosure* cls = toplevel->resolveClassById(row.classId);
        ASSERT_NE(cls, nullptr) << row.printed;
        // Slot 0 of argv is the receiver, here the class itself, and the count passed to construct
        // leaves it out. For the soft-keyboard row argv holds six atoms and the count is 5;
        // counting the receiver too would make the call read one atom past the end.
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(row.args.size()), argv.data()); });
        // This has to come before made is used: after a raise it still holds null, and
        // atomToObject would be given no event. A failure here ends the test, so the rows behind
        // it are not tried.
        ASSERT_FALSE(lastError.raised) << row.printed << ": " << lastError.className << " " << lastError.id;
        EXPECT_EQ(printed(keep(atomToObject(made))), row.printed);
    }
}

// Two different refusals are told apart by their numbers: 2007 for a null type, which the
// constructor meets while running, and 1063 for too few arguments, which is decided from the
// declared parameters.
TEST_F(InputEventsTest, ConstructorsRefuseANullTypeAndSoftKeyboardEventsNeedEveryArgument)
{
    // The two soft-keyboard rows each isolate one cause. The first gives all five arguments, so
    // the count is right and only the null type can raise; the second has a good type but four
    // arguments, so only the count can.
    const struct Row {
        int32_t classId;
        std::vector<Atom> args;
        const char* errorClass;
        int32_t id;
    } rows[] = {
        {kTouchEventId, {kNullStringAtom}, "TypeError", 2007},
        {kGestureEventId, {kNullStringAtom}, "TypeError", 2007},
        {kKeyboardEventId, {kNullStringAtom}, "TypeError", 2007},
        {kFocusEventId, {kNullStringAtom}, "TypeError", 2007},
        {kContextMenuEventId, {kNullStringAtom}, "TypeError", 2007},
        {kTransformGestureEventId, {kNullStringAtom}, "TypeError", 2007},
        {kPressAndTapGestureEventId, {kNullStringAtom}, "TypeError", 2007},
        {kNativeDragEventId, {kNullStringAtom}, "TypeError", 2007},
        {kScreenMouseEventId, {kNullStringAtom}, "TypeError", 2007},
        {kIMEEventId, {kNullStringAtom}, "TypeError", 2007},
        {kFullScreenEventId, {kNullStringAtom}, "TypeError", 2007},
        {kSoftKeyboardEventId, {kNullStringAtom, kFalseAtom, kFalseAtom, null(), str("x")}, "TypeError", 2007},
        {kSoftKeyboardEventId, {str("softKeyboardActivate"), kFalseAtom, kFalseAtom, null()}, "ArgumentError", 1063},
    };
    for (const Row& row : rows) {
        ClassClosure* cls = toplevel->resolveClassById(row.classId);
        ASSERT_NE(cls, nullptr) << row.classId;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // The error goes into a local and the checks are EXPECT, so one wrong class does not hide
        // the results of the remaining rows.
        const Raised r = raised([&] { cls->construct(static_cast<int32_t>(row.args.size()), argv.data()); });
        EXPECT_EQ(r.className, row.errorClass) << row.classId;
        EXPECT_EQ(r.id, row.id) << row.classId;
    }
}

// A clone is built from the values the event has at the time of the call, not from those it was
// constructed with: the transform gesture starts with rotation 90, is changed to 45, and its clone
// must read 45. Properties that are no constructor arguments start afresh in the clone, so the
// drag event's delta of 4 becomes 0 again, its ctrlKey false, and the inaccessibility flags go
// back to false.
TEST_F(InputEventsTest, ClonesCarryTheConstructorValuesButNotTheInaccessibilityFlags)
{
    // The arguments mostly differ from the defaults and from their neighbours (localX 1.5, localY
    // 2.5, sizeX 3, sizeY 4), so that a clone which drops a value or swaps two of them gives a
    // wrong text. The flags alternate for the same reason. Keep that when adding a row.
    const struct Row {
        const char* className;
        int32_t classId;
        std::vector<Atom> args;
        // Written after construction, before the clone.
        std::vector<std::pair<const char*, Atom>> changes;
        // Read from the clone, printed.
        std::vector<std::pair<const char*, const char*>> expected;
    } rows[] = {
        {"TouchEvent", kTouchEventId,
         {str("touchEnd"), kTrueAtom, kTrueAtom, integer(7), kTrueAtom, num(1.5), num(2.5), num(3), num(4),
          num(0.5), null(), kTrueAtom, kFalseAtom, kTrueAtom, kFalseAtom, kTrueAtom},
         {{"isRelatedObjectInaccessible", kTrueAtom}},
         {{"cancelable", "true"}, {"touchPointID", "7"}, {"isPrimaryTouchPoint", "true"}, {"localX", "1.5"},
          {"localY", "2.5"}, {"sizeX", "3"}, {"sizeY", "4"}, {"pressure", "0.5"}, {"ctrlKey", "true"},
          {"altKey", "false"}, {"shiftKey", "true"}, {"commandKey", "false"}, {"controlKey", "true"},
          {"isRelatedObjectInaccessible", "false"}}},
        {"GestureEvent", kGestureEventId,
         {str("gestureTwoFingerTap"), kFalseAtom, kTrueAtom, str("begin"), num(3), num(4), kTrueAtom, kFalseAtom,
          kFalseAtom, kTrueAtom, kFalseAtom},
         {{"shiftKey", kTrueAtom}},
         {{"bubbles", "false"}, {"cancelable", "true"}, {"phase", "begin"}, {"localX", "3"}, {"localY", "4"},
          {"ctrlKey", "true"}, {"shiftKey", "true"}, {"commandKey", "true"}, {"controlKey", "false"}}},
        {"TransformGestureEvent", kTransformGestureEventId,
         {str("gesturePan"), kTrueAtom, kFalseAtom, str("update"), num(1), num(2), num(1.5), num(0.5), num(90),
          num(7), num(-7), kFalseAtom, kTrueAtom, kFalseAtom, kFalseAtom, kTrueAtom},
         {{"rotation", num(45)}},
         {{"phase", "update"}, {"localX", "1"}, {"localY", "2"}, {"scaleX", "1.5"}, {"scaleY", "0.5"},
          {"rotation", "45"}, {"offsetX", "7"}, {"offsetY", "-7"}, {"altKey", "true"}, {"controlKey", "true"}}},
        {"PressAndTapGestureEvent", kPressAndTapGestureEventId,
         {str("gesturePressAndTap"), kTrueAtom, kFalseAtom, str("end"), num(1), num(2), num(30), num(40), kTrueAtom,
          kFalseAtom, kFalseAtom, kFalseAtom, kFalseAtom},
         {{"tapLocalY", num(41)}},
         {{"phase", "end"}, {"localX", "1"}, {"localY", "2"}, {"tapLocalX", "30"}, {"tapLocalY", "41"},
          {"ctrlKey", "true"}}},
        {"KeyboardEvent", kKeyboardEventId,
         {str("keyUp"), kTrueAtom, kFalseAtom, uint(65), uint(66), uint(3), kTrueAtom, kFalseAtom, kTrueAtom,
          kTrueAtom, kFalseAtom},
         {{"commandKey", kTrueAtom}},
         {{"charCode", "65"}, {"keyCode", "66"}, {"keyLocation", "3"}, {"ctrlKey", "true"}, {"altKey", "false"},
          {"shiftKey", "true"}, {"controlKey", "true"}, {"commandKey", "true"}}},
        {"FocusEvent", kFocusEventId,
         {str("keyFocusChange"), kTrueAtom, kTrueAtom, null(), kTrueAtom, uint(9), str("bottom")},
         {{"isRelatedObjectInaccessible", kTrueAtom}},
         {{"cancelable", "true"}, {"shiftKey", "true"}, {"keyCode", "9"}, {"direction", "bottom"},
          {"isRelatedObjectInaccessible", "false"}}},
        {"SoftKeyboardEvent", kSoftKeyboardEventId,
         {str("softKeyboardDeactivate"), kTrueAtom, kFalseAtom, null(), str("contentTriggered")},
         {},
         {{"bubbles", "true"}, {"triggerType", "contentTriggered"}, {"relatedObject", "null"}}},
        {"ContextMenuEvent", kContextMenuEventId,
         {str("menuItemSelect"), kTrueAtom, kTrueAtom, null(), null()},
         {{"isMouseTargetInaccessible", kTrueAtom}},
         {{"bubbles", "true"}, {"cancelable", "true"}, {"isMouseTargetInaccessible", "false"}}},
        {"NativeDragEvent", kNativeDragEventId,
         {str("nativeDragDrop"), kTrueAtom, kFalseAtom, num(5), num(6), null(), null(), null(), str("copy"),
          kTrueAtom, kTrueAtom, kFalseAtom, kTrueAtom},
         {{"delta", integer(4)}, {"ctrlKey", kTrueAtom}},
         {{"localX", "5"}, {"localY", "6"}, {"dropAction", "copy"}, {"buttonDown", "false"}, {"controlKey", "true"},
          {"altKey", "true"}, {"shiftKey", "false"}, {"commandKey", "true"}, {"delta", "0"}, {"ctrlKey", "false"}}},
        {"ScreenMouseEvent", kScreenMouseEventId,
         {str("rightClick"), kTrueAtom, kTrueAtom, num(100), num(200), kTrueAtom, kFalseAtom, kTrueAtom, kTrueAtom,
          kFalseAtom, kTrueAtom},
         {},
         {{"screenX", "100"}, {"screenY", "200"}, {"ctrlKey", "true"}, {"shiftKey", "true"}, {"buttonDown", "true"},
          {"controlKey", "true"}, {"localX", "0"}, {"localY", "0"}}},
        {"IMEEvent", kIMEEventId,
         {str("imeStartComposition"), kFalseAtom, kFalseAtom, str("abc"), null()},
         {},
         {{"text", "abc"}, {"imeClient", "null"}}},
        {"FullScreenEvent", kFullScreenEventId,
         {str("fullScreen"), kTrueAtom, kFalseAtom, kTrueAtom},
         {},
         {{"bubbles", "true"}, {"fullScreen", "true"}, {"activating", "false"}}},
    };
    for (const Row& row : rows) {
        ClassClosure* cls = toplevel->resolveClassById(row.classId);
        ASSERT_NE(cls, nullptr) << row.className;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(row.args.size()), argv.data()); });
        ASSERT_FALSE(lastError.raised) << row.className << ": " << lastError.className << " " << lastError.id;
        ScriptObject* e = keep(atomToObject(made));
        // The changes must be written before the clone is made; this is what separates a clone
        // that reads the current properties from one that repeats the first arguments.
        for (const auto& [name, value] : row.changes)
            write(e, name, value);
        ScriptObject* copy = keep(atomToObject(call(e, "clone")));
        // Checked ahead of the null test below, so that an error raised inside clone is reported
        // with its class and number and not merely as a missing copy.
        ASSERT_FALSE(lastError.raised) << row.className << ": " << lastError.className << " " << lastError.id;
        ASSERT_NE(copy, nullptr) << row.className;
        // Returning the event itself would satisfy the value checks in the rows without resetting
        // properties, such as the IMEEvent row, so identity is ruled out separately.
        ASSERT_NE(copy, e) << row.className;
        // The opening bracket and the closing space make the class name match as a whole. A
        // TransformGestureEvent whose clone came out as its base class would print "[GestureEvent
        // " and fail here.
        const std::string prefix = std::string("[") + row.className + " ";
        EXPECT_EQ(startOf(printed(copy), prefix), prefix);
        for (const auto& [name, value] : row.expected)
            EXPECT_EQ(printed(read(copy, name)), value) << row.className << "." << name;
    }
}

TEST_F(InputEventsTest, StagePositionsFollowTheLocalPointInWholeTwips)
{
    // Both objects serve only as targets and are made without running their constructors. The
    // second is a display object that is not interactive, which must give 0 just as a missing
    // target does. The first has no transformation of its own in the expected values: the stage
    // point equals the local point apart from the cut to twips.
    ScriptObject* interactive = instanceWithoutConstructor(kInteractiveObjectId);
    ScriptObject* plainDisplay = instanceWithoutConstructor(kDisplayObjectId);
    const double nan = std::nan("");
    // The property names are part of the row because the press-and-tap event computes a second
    // point, from tapLocalX and tapLocalY to tapStageX and tapStageY, by the same rules. In the
    // saturating row 1e12 pixels are 2e13 twips, far outside 32 bits, so the twips stop at the
    // int32 limits, and the expected values are those limits divided by 20.0.
    const struct Row {
        const char* what;
        int32_t classId;
        const char* type;
        const char* xName;  // the local point's properties
        const char* yName;
        const char* stageXName;
        const char* stageYName;
        double x;
        double y;
        ScriptObject* target;
        double stageX;  // NaN: expected NaN
        double stageY;
    } rows[] = {
        {"touch: 201 twips", kTouchEventId, "touchMove", "localX", "localY", "stageX", "stageY", 10.07, -0.07,
         interactive, 10.05, -0.05},
        {"touch: localY NaN", kTouchEventId, "touchMove", "localX", "localY", "stageX", "stageY", 10, nan, interactive,
         nan, nan},
        {"touch: undispatched", kTouchEventId, "touchMove", "localX", "localY", "stageX", "stageY", 10, 20, nullptr,
         0, 0},
        {"touch: not interactive", kTouchEventId, "touchTap", "localX", "localY", "stageX", "stageY", 10, 20,
         plainDisplay, 0, 0},
        {"touch: saturating", kTouchEventId, "touchTap", "localX", "localY", "stageX", "stageY", -1e12, 1e12,
         interactive, -2147483648.0 / 20.0, 2147483647 / 20.0},
        {"gesture: 20.8 twips truncate", kGestureEventId, "gestureTwoFingerTap", "localX", "localY", "stageX",
         "stageY", 1.04, 2, interactive, 1, 2},
        {"gesture: localX NaN", kGestureEventId, "gestureTwoFingerTap", "localX", "localY", "stageX", "stageY", nan,
         2, interactive, nan, nan},
        {"transform gesture inherits them", kTransformGestureEventId, "gestureZoom", "localX", "localY", "stageX",
         "stageY", 3.5, 4.5, interactive, 3.5, 4.5},
        {"press and tap: the tap point", kPressAndTapGestureEventId, "gesturePressAndTap", "tapLocalX", "tapLocalY",
         "tapStageX", "tapStageY", 0.07, 7, interactive, 0.05, 7},
        {"press and tap: tapLocalX NaN", kPressAndTapGestureEventId, "gesturePressAndTap", "tapLocalX",
         "tapLocalY", "tapStageX", "tapStageY", nan, 7, interactive, nan, nan},
        {"press and tap: undispatched", kPressAndTapGestureEventId, "gesturePressAndTap", "tapLocalX", "tapLocalY",
         "tapStageX", "tapStageY", 5, 7, nullptr, 0, 0},
    };
    for (const Row& row : rows) {
        // Only the type is given, so the local point begins with the class's defaults, NaN for
        // touch and 0 for gestures. Both coordinates are therefore written for each row, even
        // where one of them looks unimportant.
        EventObject* e = newEvent(row.classId, {str(row.type)});
        ASSERT_NE(e, nullptr) << row.what;
        write(e, row.xName, num(row.x));
        write(e, row.yName, num(row.y));
        // The native field is set directly, in place of a dispatch. It must be set before the
        // stage properties are read, since they are computed from the target and the local point
        // at the moment of reading.
        e->target = row.target;
        const double x = number(e, row.stageXName);
        const double y = number(e, row.stageYName);
        // NaN does not compare equal to itself, so the rows that expect NaN could not pass a plain
        // equality check; the fixture's helper gets the row's name for its message.
        expectStagePosition(x, y, row.stageX, row.stageY, row.what);
    }
}

// Native code builds events from a signature string with one letter for each argument. The test
// pins that letters, arguments and constructor parameters line up, first in the native fields and
// then in the printed text, where the slots show as well.
TEST_F(InputEventsTest, TheSignaturesOfTheRaisingHelpersFillEveryValue)
{
    ClassClosure* touch = toplevel->resolveClassById(kTouchEventId);
    ClassClosure* gesture = toplevel->resolveClassById(kGestureEventId);
    ClassClosure* keyboard = toplevel->resolveClassById(kKeyboardEventId);
    ScriptObject* t = nullptr;
    ScriptObject* g = nullptr;
    ScriptObject* k = nullptr;
    lastError = raised([&] {
        // Sixteen letters stand for sixteen values: S a String, b a Boolean, i an integer, n a
        // Number, o an object. The Numbers are written with a decimal point, 8.0 and not 8, to be
        // doubles as the letter n says. The five closing flags are ctrl, alt, shift, command,
        // control.
        t = toplevel->constructWithSignature(touch, "Sbbibnnnnnobbbbb", core->internConstantCString("touchBegin"), 1,
                                             0, 3, 1, 1.25, 2.5, 8.0, 9.0, 0.75, nullptr, 0, 1, 0, 1, 0);
        // The fourth letter is a second S, for the phase, between the Booleans and the local
        // point. The closing flags follow the touch event's order, so 1, 1, 0, 0, 1 sets ctrl, alt
        // and control.
        g = toplevel->constructWithSignature(gesture, "SbbSnnbbbbb", core->internConstantCString("gestureTwoFingerTap"),
                                             1, 0, core->internConstantCString("all"), 6.0, 7.0, 1, 1, 0, 0, 1);
        // The last two flags are swapped against the touch and gesture events: control comes
        // before command here. Both are 1 in this call, so the values alone would not reveal an
        // exchange of the two.
        k = toplevel->constructWithSignature(keyboard, "Sbbiiibbbbb", core->internConstantCString("keyDown"), 1, 0,
                                             97, 65, 1, 0, 1, 0, 1, 1);
    });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    keep(t);
    keep(g);
    keep(k);
    // The native fields hold the local positions and the keyboard's flags.
    auto* touchEvent = dynamic_cast<TouchEventObject*>(t);
    auto* gestureEvent = dynamic_cast<GestureEventObject*>(g);
    auto* keyEvent = dynamic_cast<KeyboardEventObject*>(k);
    // The casts show that the generic construction made objects of the native event types. They
    // are asserted because the checks below go straight to the fields.
    ASSERT_NE(touchEvent, nullptr);
    ASSERT_NE(gestureEvent, nullptr);
    ASSERT_NE(keyEvent, nullptr);
    // Read from the field and not through the getter, so a wrong value points at the constructor.
    // Exact comparison is fine, as 1.25 and 2.5 have exact binary forms.
    EXPECT_EQ(touchEvent->localX, 1.25);
    EXPECT_EQ(touchEvent->localY, 2.5);
    EXPECT_EQ(gestureEvent->localX, 6.0);
    EXPECT_EQ(gestureEvent->localY, 7.0);
    EXPECT_EQ(keyEvent->charCode, 97u);
    EXPECT_TRUE(keyEvent->altKey);
    EXPECT_FALSE(keyEvent->ctrlKey);
    EXPECT_TRUE(keyEvent->commandKey);
    // stageX and stageY print 0 because the event has no target. In the test of the defaults the
    // same undispatched event prints NaN for them, since its local point is NaN and that is
    // decided first.
    EXPECT_EQ(printed(t),
              "[TouchEvent type=\"touchBegin\" bubbles=true cancelable=false eventPhase=2 touchPointID=3 "
              "isPrimaryTouchPoint=true localX=1.25 localY=2.5 stageX=0 stageY=0 sizeX=8 sizeY=9 pressure=0.75 "
              "relatedObject=null ctrlKey=false altKey=true shiftKey=false commandKey=true controlKey=false]");
    EXPECT_EQ(printed(g),
              "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=\"all\" localX=6 "
              "localY=7 stageX=0 stageY=0 ctrlKey=true altKey=true shiftKey=false commandKey=false controlKey=true]");
    EXPECT_EQ(printed(k),
              "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 keyCode=65 "
              "keyLocation=1 ctrlKey=false altKey=true shiftKey=false controlKey=true commandKey=true]");
}

// Each row writes one property, reads it back and then looks at a neighbour. sizeX and sizeY are
// tried both ways round, so a setter that stores into the other field cannot pass.
TEST_F(InputEventsTest, AccessorsStoreTheirValueAndTouchNothingElse)
{
    // The values also probe the types behind the properties. touchPointID takes -5 and so is
    // signed, while keyCode must return 4294967295, the largest unsigned 32-bit value, which a
    // signed field would give back as -1.
    const struct Row {
        int32_t classId;
        const char* type;
        const char* name;
        double value;
        const char* other;  // a neighbouring property that keeps its value
        const char* otherPrinted;
    } rows[] = {
        {kTouchEventId, "touchTap", "sizeX", 12, "sizeY", "NaN"},
        {kTouchEventId, "touchTap", "sizeY", 13, "sizeX", "NaN"},
        {kTouchEventId, "touchTap", "touchPointID", -5, "pressure", "NaN"},
        {kKeyboardEventId, "keyDown", "charCode", 65, "keyCode", "0"},
        {kKeyboardEventId, "keyDown", "keyLocation", 4, "keyCode", "0"},
        {kKeyboardEventId, "keyDown", "keyCode", 4294967295.0, "charCode", "0"},
        {kTransformGestureEventId, "gestureSwipe", "offsetX", -3, "offsetY", "0"},
        {kTransformGestureEventId, "gestureSwipe", "scaleY", 2, "scaleX", "1"},
        {kFocusEventId, "focusOut", "keyCode", 300, "shiftKey", "false"},
    };
    for (const Row& row : rows) {
        EventObject* e = newEvent(row.classId, {str(row.type)});
        ASSERT_NE(e, nullptr) << row.name;
        // The value is handed over as a Number whatever the property's type, so the setter's own
        // conversion to int or uint is part of what is tested.
        write(e, row.name, num(row.value));
        EXPECT_EQ(number(e, row.name), row.value) << row.name;
        EXPECT_EQ(printed(read(e, row.other)), row.otherPrinted) << row.name;
    }
    // A gesture's phase takes any String, null included, unchecked.
    EventObject* g = newEvent(kGestureEventId, {str("gestureTwoFingerTap")});
    ASSERT_NE(g, nullptr);
    write(g, "phase", str("sideways"));
    EXPECT_EQ(printed(read(g, "phase")), "sideways");
    write(g, "phase", kNullStringAtom);
    // The atoms are compared, not the printed text, because a String holding the word "null" would
    // print the same as a null String.
    EXPECT_EQ(read(g, "phase"), kNullStringAtom);
}

// buttonDown follows from the type alone in the constructor. Only the two listed types give false;
// an unknown type gives true, so the rule is a pair of exceptions and not a list of known drag
// types.
TEST_F(InputEventsTest, NativeDragEventsHoldTheButtonDownExceptOnDropAndComplete)
{
    const struct Row {
        const char* type;
        bool buttonDown;
    } rows[] = {{"nativeDragDrop", false},  {"nativeDragComplete", false}, {"nativeDragOver", true},
                {"nativeDragStart", true},  {"nativeDragEnter", true},     {"somethingElse", true}};
    for (const Row& row : rows) {
        EventObject* e = newEvent(kNativeDragEventId, {str(row.type)});
        ASSERT_NE(e, nullptr) << row.type;
        EXPECT_EQ(read(e, "buttonDown"), boolean(row.buttonDown)) << row.type;
        // These defaults are peculiar to the drag event: built from its type alone it is
        // cancelable and does not bubble, the reverse of the touch, gesture and keyboard events
        // above.
        EXPECT_TRUE(e->get_cancelable()) << row.type;
        EXPECT_FALSE(e->get_bubbles()) << row.type;
    }
}

// The method sets a flag on the player and returns; the test asks for no redraw to have happened.
// The classes listed include the two gesture subclasses, which must reach the same behaviour.
TEST_F(InputEventsTest, UpdateAfterEventOnlyRaisesThePlayersRequest)
{
    const struct Row {
        int32_t classId;
        const char* type;
    } rows[] = {{kTouchEventId, "touchTap"},
                {kGestureEventId, "gestureTwoFingerTap"},
                {kTransformGestureEventId, "gestureRotate"},
                {kPressAndTapGestureEventId, "gesturePressAndTap"},
                {kKeyboardEventId, "keyUp"}};
    for (const Row& row : rows) {
        EventObject* e = newEvent(row.classId, {str(row.type)});
        ASSERT_NE(e, nullptr) << row.type;
        // The flag lives on the player and outlasts the event. Without this reset the first row's
        // request would still be standing and the later rows would pass whatever their method did.
        player->m_updateAfterEvent = false;
        call(e, "updateAfterEvent");
        EXPECT_FALSE(lastError.raised) << row.type << ": " << lastError.className << " " << lastError.id;
        EXPECT_TRUE(player->m_updateAfterEvent) << row.type;
    }
}

TEST_F(InputEventsTest, AWeakListenerReceivesADispatchedTouchEvent)
{
    // The weak wrappers' classes refuse construction from script.
    // WeakMethodClosure and WeakFunctionClosure, internal to their package.
    for (const int32_t id : {257, 258}) {
        ClassClosure* cls = toplevel->resolveClassById(id);
        ASSERT_NE(cls, nullptr) << id;
        Atom argv[] = {cls->toAtom()};
        // Starts as undefined so that the null checked below can only come from construct:
        // refusing here means returning null without raising an error.
        Atom made = kUndefinedAtom;
        const Raised r = raised([&] { made = cls->construct(0, argv); });
        EXPECT_FALSE(r.raised) << id;
        EXPECT_EQ(made, kNullObjectAtom) << id;
    }

    EventDispatcherObject* d = newDispatcher();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> seen;
    // The lambda refers to the local list, and the listener is made from a pointer to this
    // variable, so both must stay alive until the dispatch is over. That is why it is a named
    // variable and not a temporary.
    TestListener::Behaviour behaviour = [&](EventObject* event) { seen.push_back(printed(read(event, "type"))); };
    TestListener::Behaviour* kept = &behaviour;
    // The registration below is weak and is not meant to hold the listener itself, so the test
    // keeps its own hold on it until the event has been delivered.
    TestListener* f = keep(TestListener::make(toplevel, kept));
    {
        // The listener is added and the event dispatched inside one method frame, as if content
        // were running. The braces end the frame before the result is checked.
        MethodFrameGuard running(core, toplevel->codeContext());
        // The arguments after the listener are useCapture false, priority 0 and useWeakReference
        // true. The last one selects the weak path; with false the test would pass without
        // touching it.
        call(d, "addEventListener", {str("touchTap"), f->toAtom(), kFalseAtom, integer(0), kTrueAtom});
        ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        EventObject* e = newEvent(kTouchEventId, {str("touchTap")});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(call(d, "dispatchEvent", {e->toAtom()}), kTrueAtom);
        ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    }
    // Comparing the whole list checks the count too: a listener called twice would leave two
    // entries, and one that was lost would leave none.
    EXPECT_EQ(seen, std::vector<std::string>{"touchTap"});
}

}  // namespace input_events_test
}  // namespace tolvane

namespace tolvane {
namespace input_events_test {

// The configured version decides which members content can see, but the classes' own constructor,
// clone and toString must not depend on it. The test therefore follows the versioned values
// through all three.
TEST_F(InputEventsTest, OlderContentStillGetsEveryValueOfTheVersionedMembers)
{
    // Content of the first version does not see controlKey, commandKey or
    // imeClient; the classes' own code sets and reads them all the same.
    core->setConfiguredApiVersion(660);
    // Looked up after the version is set, so that the class, the construction and the clone are
    // all met under the older version.
    ClassClosure* keyboard = toplevel->resolveClassById(kKeyboardEventId);
    ScriptObject* made = nullptr;
    lastError = raised([&] {
        made = toplevel->constructWithSignature(keyboard, "Sbbiiibbbbb", core->internConstantCString("keyDown"), 1, 0,
                                                97, 65, 1, 0, 0, 0, 1, 1);
    });
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    auto* k = dynamic_cast<KeyboardEventObject*>(keep(made));
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->commandKey);
    // The two versioned flags are stored in different places, commandKey in a native field and
    // controlKey in a slot, so each has to be checked on its own. The slot holds a Boolean as 0 or
    // 1.
    EXPECT_EQ(k->slots.m_controlKey, 1u);
    ScriptObject* copy = keep(atomToObject(call(k, "clone")));
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    auto* c = dynamic_cast<KeyboardEventObject*>(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->commandKey);
    // If clone looked controlKey up with the older content's view, the copy would lose the value
    // and hold 0 here.
    EXPECT_EQ(c->slots.m_controlKey, 1u);
    EXPECT_EQ(printed(k),
              "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 keyCode=65 "
              "keyLocation=1 ctrlKey=false altKey=false shiftKey=false controlKey=true commandKey=true]");

    EventObject* ime = newEvent(kIMEEventId, {str("imeComposition"), kFalseAtom, kFalseAtom, str("t"), null()});
    ASSERT_NE(ime, nullptr);
    ScriptObject* imeCopy = keep(atomToObject(call(ime, "clone")));
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(printed(imeCopy),
              "[IMEEvent type=\"imeComposition\" bubbles=false cancelable=false eventPhase=2 text=\"t\" imeClient=null]");
}

}  // namespace input_events_test
}  // namespace tolvane
