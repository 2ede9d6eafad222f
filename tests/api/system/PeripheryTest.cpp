// The periphery classes that answer without a service: the API block's error
// classes with their names, Updater, XMLUI and Accessibility refusing as
// their Parts fix, and their refused constructions.
#include "tests/api/system/SystemTestSupport.h"

#include "api/utils/ProductManagerObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace periphery_test {

// Each test names a class by its qualified name, constructs it or calls it with remoteCode as the
// running code, and compares the error's class name and id. A call that returned shows an empty
// class name and id 0; id 0 alone proves nothing, since some errors here carry it too. Property
// values are compared as printed text, so a null property reads "null". Refused constructions are
// compared by their whole message.
class PeripheryTest : public SystemClassesFixture {
protected:
    std::string property(ScriptObject* object, const char* name)
    {
        return printed(toplevel->getPublicProperty(object, name));
    }
    std::string constructionMessage(const char* cls)
    {
        return messageOf(remoteCode, [&] {
            ClassClosure* owner = apiClassNamed(cls);
            // The first slot is the receiver, here the class itself, and the count passed to
            // construct leaves it out: one element, zero arguments.
            Atom argv[] = {owner->toAtom()};
            owner->construct(0, argv);
        });
    }
};

TEST_F(PeripheryTest, TheErrorClassesCarryTheirNamesMessagesAndIds)
{
    for (const char* name : {"IllegalOperationError", "StackOverflowError", "ScriptTimeoutError", "InvalidSWFError"}) {
        const std::string cls = std::string("zinth.errors.") + name;
        ScriptObject* full = nullptr;
        ASSERT_FALSE(constructAs(remoteCode, cls.c_str(), {str("x"), integer(5)}, &full).raised) << name;
        EXPECT_EQ(property(full, "message"), "x") << name;
        EXPECT_EQ(property(full, "errorID"), "5") << name;
        EXPECT_EQ(property(full, "name"), name);
        // For StackOverflowError this is "StackOverflowError: x", so a class that kept a base
        // class's name would fail here.
        EXPECT_EQ(printed(full), std::string(name) + ": x") << "the string form starts with the name";
        ScriptObject* bare = nullptr;
        // Without arguments the message must be the empty string, not null, and the id 0.
        ASSERT_FALSE(constructAs(remoteCode, cls.c_str(), {}, &bare).raised) << name;
        EXPECT_EQ(property(bare, "message"), "") << name;
        EXPECT_EQ(property(bare, "errorID"), "0") << name;
    }
}

TEST_F(PeripheryTest, UpdaterIsUnsupportedAndRefusesEveryUpdate)
{
    EXPECT_EQ(staticGet(remoteCode, "zinth.desktop.Updater", "isSupported"), kFalseAtom);
    ScriptObject* updater = nullptr;
    // Construction must succeed although isSupported is false; only the update call refuses.
    ASSERT_FALSE(constructAs(remoteCode, "zinth.desktop.Updater", {}, &updater).raised);
    ASSERT_NE(updater, nullptr);
    // Both arguments are null, yet the unsupported error is expected rather than a TypeError about
    // a null argument.
    const Raised r = runAs(remoteCode, [&] { invoke(updater, "update", {kNullObjectAtom, kNullStringAtom}); });
    EXPECT_EQ(r.className, "IllegalOperationError");
    EXPECT_EQ(r.id, 0);
    // The error has id 0, and its text carries no "Error #" prefix, unlike the numbered refusals.
    EXPECT_EQ(messageOf(remoteCode, [&] { invoke(updater, "update", {kNullObjectAtom, kNullStringAtom}); }),
              "This method is not supported in this profile.");
}

TEST_F(PeripheryTest, XMLUIAndAccessibilityRefuseWithTheirErrors)
{
    const struct Row {
        const char* cls;
        const char* method;
        std::vector<Atom> args;
        int32_t id;
    } rows[] = {
        {"telvo.utils.XMLUI", "getProperty", {kNullStringAtom}, 2013},
        {"telvo.utils.XMLUI", "setProperty", {str("a"), str("b")}, 2013},
        {"telvo.utils.XMLUI", "accept", {}, 2013},
        {"telvo.utils.XMLUI", "cancel", {}, 2013},
        // A null display object is refused like any other, not as a TypeError.
        {"zinth.accessibility.Accessibility", "sendEvent", {kNullObjectAtom, integer(0), integer(1)}, 2014},
        {"zinth.accessibility.Accessibility", "updateProperties", {}, 2014},
    };
    // The id tells the two classes apart, because both raise the same error class.
    for (const Row& row : rows) {
        const Raised r = staticCall(remoteCode, row.cls, row.method, row.args);
        EXPECT_EQ(r.className, "IllegalOperationError") << row.method;
        EXPECT_EQ(r.id, row.id) << row.method;
    }
    // Reading active does not refuse; it answers false.
    EXPECT_EQ(staticGet(remoteCode, "zinth.accessibility.Accessibility", "active"), kFalseAtom);
    // The two messages differ in form: XMLUI appears without its package, Accessibility with its
    // package and "::".
    EXPECT_EQ(constructionMessage("telvo.utils.XMLUI"), "Error #2012: XMLUI class cannot be instantiated.");
    EXPECT_EQ(constructionMessage("zinth.accessibility.Accessibility"),
              "Error #2012: zinth.accessibility::Accessibility class cannot be instantiated.");
    EXPECT_EQ(messageOf(remoteCode, [&] { invoke(apiClassNamed("telvo.utils.XMLUI"), "accept"); }),
              "Error #2013: Feature can only be used in Zinth Authoring.");
}

TEST_F(PeripheryTest, ProductManagerAnswersNotAvailableAfterItsDownloadChecks)
{
    ScriptObject* made = nullptr;
    ASSERT_FALSE(constructAs(remoteCode, "telvo.utils.ProductManager", {str("product"), kTrueAtom}, &made).raised);
    auto* manager = dynamic_cast<ProductManagerObject*>(made);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->shared());
    EXPECT_EQ(property(manager, "running"), "false");
    EXPECT_EQ(property(manager, "installed"), "false");
    EXPECT_EQ(property(manager, "installedVersion"), "null");
    // Starts as true so that the false expected below can only come from the call.
    Atom launched = kTrueAtom;
    ASSERT_FALSE(runAs(remoteCode, [&] { launched = invoke(manager, "launch", {str("--any")}); }).raised);
    EXPECT_EQ(launched, kFalseAtom);

    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    const Atom xy[] = {str("x"), str("y")};
    ArrayObject* path = keep(arrays->newArrayFromValues(xy, 2));
    // Used at two lengths: both elements give the array with a null, while length 1 takes only "x"
    // and leads to "x/f".
    const Atom withNull[] = {str("x"), kNullObjectAtom};
    ArrayObject* holed = keep(arrays->newArrayFromValues(withNull, 2));
    const struct Row {
        const char* what;
        std::vector<Atom> args;
        const char* errorClass;
        int32_t id;
        const char* path;  // what the native was asked for
    } rows[] = {
        {"no arguments: no check, no path", {}, "", 0, "null"},
        {"two elements and a file", {kNullStringAtom, str("f"), path->toAtom()}, "", 0, "x/y/f"},
        {"a file name with a space", {kNullStringAtom, str("a b")}, "ArgumentError", 0, nullptr},
        {"one element", {kNullStringAtom, str("f"), keep(arrays->newArrayFromValues(withNull, 1))->toAtom()},
         "", 0, "x/f"},
        {"a null element", {kNullStringAtom, str("f"), holed->toAtom()}, "TypeError", 1009, nullptr},
    };
    // The rows share one manager, so each accepted download must replace the path before it:
    // "null", then "x/y/f", then "x/f".
    for (const Row& row : rows) {
        Atom answer = kTrueAtom;
        const Raised r = runAs(remoteCode, [&] { answer = invoke(manager, "download", row.args); });
        EXPECT_EQ(r.className, row.errorClass) << row.what;
        EXPECT_EQ(r.id, row.id) << row.what;
        // A null pointer marks a row that raises, where answer was never assigned; the text "null"
        // is instead an expected path.
        if (row.path) {
            EXPECT_EQ(answer, kFalseAtom) << row.what;
            EXPECT_EQ(manager->lastDownloadPath(), row.path) << row.what;
        }
    }
    // The file name "f" passes in the rows above, so the refusal comes from the dot in the path
    // element.
    const Atom dotted[] = {str("a.b")};
    const Raised dot = runAs(remoteCode, [&] {
        invoke(manager, "download", {kNullStringAtom, str("f"), keep(arrays->newArrayFromValues(dotted, 1))->toAtom()});
    });
    EXPECT_EQ(dot.className, "ArgumentError");
}

}  // namespace periphery_test
}  // namespace tolvane
