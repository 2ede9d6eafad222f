// The automation classes: the action records keep what they are given, the
// generator and the stage capture accept every request and keep nothing, and
// a stage-capture event made by content carries its url and checksum.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace automation_classes_test {

// The classes have no pinned class ids: content finds them by name.
constexpr const char* kAutomationAction = "zinth.automation.AutomationAction";
constexpr const char* kMouseAction = "zinth.automation.MouseAutomationAction";
constexpr const char* kKeyboardAction = "zinth.automation.KeyboardAutomationAction";
constexpr const char* kActionGenerator = "zinth.automation.ActionGenerator";
constexpr const char* kStageCapture = "zinth.automation.StageCapture";
constexpr const char* kConfiguration = "zinth.automation.Configuration";
constexpr const char* kStageCaptureEvent = "zinth.automation.StageCaptureEvent";

class AutomationClassesTest : public EventClassesFixture {
protected:
    double number(ScriptObject* object, const char* name) { return core->atomToNumber(read(object, name)); }
    Atom classConstant(const char* qualifiedName, const char* name)
    {
        // The check is EXPECT because a fatal gtest ASSERT cannot be used in a function that
        // returns a value. A missing class therefore gives undefined, and the caller's comparison
        // fails as well instead of reading through null.
        ClassClosure* cls = apiClassNamed(qualifiedName);
        EXPECT_NE(cls, nullptr) << qualifiedName;
        return cls ? read(cls, name) : kUndefinedAtom;
    }
};

TEST_F(AutomationClassesTest, ActionRecordsKeepTheirValues)
{
    ScriptObject* plain = constructNamed(kAutomationAction, {});
    ASSERT_NE(plain, nullptr) << lastError.className << " " << lastError.id;
    // A type left out becomes an empty string, not null; the untyped record further down shows
    // null being kept as null.
    EXPECT_EQ(printed(read(plain, "type")), "");

    ScriptObject* move = constructNamed(kMouseAction, {str("mouseMove")});
    ASSERT_NE(move, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(printed(read(move, "type")), "mouseMove");
    EXPECT_EQ(number(move, "stageX"), 0);
    EXPECT_EQ(number(move, "stageY"), 0);
    EXPECT_EQ(number(move, "delta"), 0);

    ScriptObject* wheel = constructNamed(kMouseAction, {str("mouseWheel"), num(12.5), num(-3), integer(-2)});
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(number(wheel, "stageX"), 12.5);
    EXPECT_EQ(number(wheel, "stageY"), -3);
    EXPECT_EQ(number(wheel, "delta"), -2);

    ScriptObject* untyped = constructNamed(kMouseAction, {kNullStringAtom});
    ASSERT_NE(untyped, nullptr) << "a null type is stored unchecked";
    // Compared as an atom and not as printed text, so that null cannot be mistaken for a string.
    EXPECT_EQ(read(untyped, "type"), kNullStringAtom);

    ScriptObject* key = constructNamed(kKeyboardAction, {str("keyDown"), integer(65)});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(printed(read(key, "type")), "keyDown");
    EXPECT_EQ(number(key, "keyCode"), 65);

    // Every write uses a value the field does not hold yet, such as keyCode going from 65 to 70,
    // so a setter that did nothing would fail.
    const struct Write {
        ScriptObject* object;
        const char* property;
        Atom value;
        double expected;
    } writes[] = {
        {key, "keyCode", integer(70), 70},
        {move, "stageX", num(1.25), 1.25},
        {move, "stageY", num(-7), -7},
        {move, "delta", integer(3), 3},
    };
    for (const Write& w : writes) {
        toplevel->setPublicProperty(w.object, w.property, w.value);
        EXPECT_EQ(number(w.object, w.property), w.expected) << w.property;
    }
    toplevel->setPublicProperty(move, "type", str("mouseUp"));
    EXPECT_EQ(printed(read(move, "type")), "mouseUp");

    const struct Constant {
        const char* className;
        const char* name;
        const char* value;
    } constants[] = {
        {kMouseAction, "MOUSE_DOWN", "mouseDown"},
        {kMouseAction, "MOUSE_WHEEL", "mouseWheel"},
        {kMouseAction, "MIDDLE_MOUSE_UP", "middleMouseUp"},
        {kMouseAction, "RIGHT_MOUSE_UP", "rightMouseUp"},
        {kKeyboardAction, "KEY_DOWN", "keyDown"},
        {kKeyboardAction, "KEY_UP", "keyUp"},
        {kStageCapture, "CURRENT", "current"},
        {kStageCapture, "NEXT", "next"},
        {kStageCapture, "MULTIPLE", "multiple"},
    };
    for (const Constant& c : constants)
        EXPECT_EQ(printed(classConstant(c.className, c.name)), c.value) << c.name;
}

TEST_F(AutomationClassesTest, TheGeneratorAndTheStageCaptureAcceptEverythingAndKeepNothing)
{
    ScriptObject* generator = constructNamed(kActionGenerator, {});
    ASSERT_NE(generator, nullptr) << lastError.className << " " << lastError.id;
    ScriptObject* key = constructNamed(kKeyboardAction, {str("keyUp"), integer(13)});
    ASSERT_NE(key, nullptr);
    // The args lists refer to backing arrays that live as long as calls itself, since the rows are
    // initialised in place with braces. A row copied to somewhere longer-lived would be left with
    // a dangling list.
    const struct Call {
        ScriptObject* object;
        const char* method;
        std::initializer_list<Atom> args;
    } calls[] = {
        {generator, "generateAction", {kNullObjectAtom}},
        {generator, "generateAction", {key->toAtom()}},
        {generator, "generateActions", {kNullObjectAtom}},
    };
    for (const Call& c : calls) {
        // Both methods return nothing, which a script call answers as undefined; null is accepted
        // as readily as a real action.
        EXPECT_EQ(call(c.object, c.method, c.args), kUndefinedAtom) << c.method;
        EXPECT_FALSE(lastError.raised) << c.method << ": " << lastError.className << " " << lastError.id;
    }

    auto* capture = dynamic_cast<EventDispatcherObject*>(constructNamed(kStageCapture, {}));
    ASSERT_NE(capture, nullptr) << lastError.className << " " << lastError.id;
    // Listening starts before the first request: four modes with a capture and a cancel each make
    // eight calls, and the count must still be 0 at the end.
    int heard = 0;
    listen(capture, "capture", [&](EventObject*) { ++heard; });
    // The last mode matches none of the constants tested above and must pass all the same, since
    // the argument is not checked.
    for (const char* mode : {"current", "next", "multiple", "bogus"}) {
        call(capture, "capture", {str(mode)});
        EXPECT_FALSE(lastError.raised) << mode;
        call(capture, "cancel");
        EXPECT_FALSE(lastError.raised) << mode;
    }
    // The setter takes the text without complaint and drops it, so the read that follows gives
    // null and not shot.
    toplevel->setPublicProperty(capture, "fileNameBase", str("shot"));
    EXPECT_EQ(read(capture, "fileNameBase"), kNullStringAtom);
    toplevel->setPublicProperty(capture, "clipRect", kNullObjectAtom);
    EXPECT_EQ(read(capture, "clipRect"), kNullObjectAtom);
    EXPECT_EQ(heard, 0);
}

TEST_F(AutomationClassesTest, AStageCaptureEventCarriesItsUrlAndChecksum)
{
    EXPECT_EQ(printed(classConstant(kStageCaptureEvent, "CAPTURE")), "capture");
    const struct Row {
        const char* what;
        std::initializer_list<Atom> args;
        bool bubbles;
        bool cancelable;
        const char* url;
        // Stored as an unsigned 32-bit integer, so values are taken modulo 2^32 = 4294967296:
        // 4294967297 becomes 1 and -1 becomes 4294967295, while 4000000000 fits as it is, though
        // it is beyond the signed maximum of 2147483647.
        double checksum;
    } rows[] = {
        {"the type alone", {str("capture")}, false, false, "", 0},
        {"every value", {str("capture"), kTrueAtom, kTrueAtom, str("file:///shots/1.png"), num(4000000000.0)}, true, true,
         "file:///shots/1.png", 4000000000.0},
        {"a checksum past uint wraps", {str("capture"), kFalseAtom, kFalseAtom, str("u"), num(4294967297.0)}, false,
         false, "u", 1},
        {"a negative checksum as uint", {str("x"), kFalseAtom, kFalseAtom, str(""), integer(-1)}, false, false, "",
         4294967295.0},
    };
    for (const Row& row : rows) {
        ScriptObject* made = constructNamed(kStageCaptureEvent, row.args);
        ASSERT_NE(made, nullptr) << row.what << ": " << lastError.className << " " << lastError.id;
        auto* event = dynamic_cast<EventObject*>(made);
        ASSERT_NE(event, nullptr) << row.what << ": an event record";
        EXPECT_EQ(read(event, "bubbles"), boolean(row.bubbles)) << row.what;
        EXPECT_EQ(read(event, "cancelable"), boolean(row.cancelable)) << row.what;
        EXPECT_EQ(printed(read(event, "url")), row.url) << row.what;
        EXPECT_EQ(number(event, "checksum"), row.checksum) << row.what;
        // The phase is 2 although the event has not been dispatched. The type and the checksum are
        // printed from the event itself, so the number has the runtime's own form, while the flags
        // and the url come from the row.
        const std::string expected = "[StageCaptureEvent type=\"" + printed(read(event, "type")) + "\" bubbles=" +
                                     (row.bubbles ? "true" : "false") + " cancelable=" +
                                     (row.cancelable ? "true" : "false") + " eventPhase=2 url=\"" + row.url +
                                     "\" checksum=" + printed(read(event, "checksum")) + "]";
        EXPECT_EQ(printed(event), expected) << row.what;

        // clone is called by name, as content would. The copy's text has to match in full, class
        // name included, so a copy made as a plain base event, or one that lost the url or
        // checksum, would fail.
        ScriptObject* copy = keep(atomToObject(call(event, "clone")));
        ASSERT_NE(copy, nullptr) << row.what;
        EXPECT_NE(copy, event) << row.what;
        EXPECT_EQ(printed(copy), expected) << row.what << " (clone)";
        EXPECT_EQ(printed(read(copy, "url")), row.url) << row.what << " (clone)";

        // Content reads the two fields and cannot assign them.
        for (const char* field : {"url", "checksum"}) {
            // Assigning either field raises ReferenceError 1074; raised catches it, so the loop
            // goes on to the next field.
            const Raised r = raised([&] { toplevel->setPublicProperty(event, field, str("9")); });
            EXPECT_EQ(r.className, "ReferenceError") << row.what << " " << field;
            EXPECT_EQ(r.id, 1074) << row.what << " " << field;
        }
        EXPECT_EQ(printed(read(event, "url")), row.url) << row.what;
    }

    // Content may dispatch one like any event; the player never raises one.
    auto* capture = dynamic_cast<EventDispatcherObject*>(constructNamed(kStageCapture, {}));
    ASSERT_NE(capture, nullptr);
    std::string heardUrl;
    // The listener hears the event because the event's type equals the name listened for. The url
    // is copied into a std::string inside it, so the later check does not depend on the event
    // object.
    listen(capture, "capture", [&](EventObject* e) { heardUrl = printed(read(e, "url")); });
    ScriptObject* event = constructNamed(kStageCaptureEvent, {str("capture"), kFalseAtom, kFalseAtom, str("a.png")});
    ASSERT_NE(event, nullptr);
    call(capture, "dispatchEvent", {event->toAtom()});
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(heardUrl, "a.png");
}

TEST_F(AutomationClassesTest, ConfigurationReadsTheGlobalsTextAndIsNeverConstructed)
{
    ClassClosure* configuration = apiClassNamed(kConfiguration);
    ASSERT_NE(configuration, nullptr);
    // Null, not an empty string, stands for a configuration that was never set.
    EXPECT_EQ(read(configuration, "testAutomationConfiguration"), kNullStringAtom) << "no text in the globals";
    EXPECT_FALSE(lastError.raised);

    // Text beyond ASCII comes back from its UTF-8 bytes; an embedded
    // percent sign is data.
    const std::string text = "run=smoke; caf\xC3\xA9 %s";
    globals.setTestAutomationConfiguration(text.c_str());
    Atom first = read(configuration, "testAutomationConfiguration");
    // Unset text reads as kNullStringAtom, so null has to be ruled out before the pointer is
    // followed.
    ASSERT_TRUE(isStringAtom(first) && !atomIsNull(first));
    const auto* read1 = static_cast<const String*>(atomPointer(first));
    // 19 bytes of UTF-8 make 18 characters: C3 A9 decodes to the single E9, which sits at index
    // 14, after the 14 characters of "run=smoke; caf".
    ASSERT_EQ(read1->length(), 18) << "é is one character";
    EXPECT_EQ(read1->charCodeAt(int32_t(14)), 0xE9);
    // The printed form has one byte E9 for the character, not the two UTF-8 bytes, and %s comes
    // out unchanged, so the text is not used as a format string.
    EXPECT_EQ(printed(first), "run=smoke; caf\xE9 %s");
    Atom second = read(configuration, "testAutomationConfiguration");
    // Equal atoms here mean the same String object, not just equal text, so the second read makes
    // no new string.
    EXPECT_EQ(second, first) << "two reads answer the same interned string";

    globals.setTestAutomationConfiguration(nullptr);
    EXPECT_EQ(read(configuration, "testAutomationConfiguration"), kNullStringAtom);

    EXPECT_EQ(constructNamed(kConfiguration, {}), nullptr);
    EXPECT_EQ(lastError.className, "ArgumentError");
    EXPECT_EQ(lastError.id, 2012);
}

}  // namespace automation_classes_test
}  // namespace tolvane
