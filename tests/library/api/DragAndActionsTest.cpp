// The classes with fixed answers on this device: ExternalInterface and
// CustomActions refuse construction, CustomActions checks its
// arguments and then refuses outside the authoring tool, NativeDragManager
// never starts a drag and cannot be constructed, NativeDragOptions is plain
// data with its printed form.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace drag_and_actions_test {

// Calls static methods and properties of the classes by name and checks the fixed value or the
// exact error that comes back. The helper callStatic fetches a method and calls it with the class
// as receiver, handing back what was raised, if anything. Tests that compare a message use
// catchRaise instead, since they need the thrown error object itself.
class DragAndActionsTest : public EventClassesFixture {
protected:
    // The tests compare whole messages, such as the one naming the null parameter; without a
    // debugger a message is the error number alone.
    bool vmCoreWithDebugger() const override { return true; }

    Raised callStatic(ClassClosure* cls, const char* name, std::vector<Atom> args)
    {
        // The lookup sits inside the guarded lambda too, so an error raised while fetching the
        // property is reported the same way as one raised by the call.
        return raised([&] {
            const Atom function = toplevel->getPublicProperty(cls, name);
            // A property that holds no object is not called, and the result then reads as nothing
            // raised.
            if (!isNonNullObject(function))
                return;
            // The receiver goes in front of the arguments and is not counted: installActions with
            // "n" and "d" gives three atoms and a count of 2. The vector is taken by value, so the
            // insertion leaves the caller's list as it was.
            args.insert(args.begin(), cls->toAtom());
            atomToObject(function)->call(static_cast<int32_t>(args.size() - 1), args.data());
        });
    }
};

TEST_F(DragAndActionsTest, CustomActionsChecksItsArgumentsThenRefuses)
{
    ClassClosure* cls = apiClassNamed("telvo.utils.CustomActions");
    ASSERT_NE(cls, nullptr);
    // Null arguments raise 2007 even though the call would be refused anyway, so the argument
    // check comes before the refusal with 2013. The two null rows of installActions cover the name
    // and the data separately.
    const struct {
        const char* method;
        std::vector<Atom> args;
        int32_t id;
        const char* className;
    } cases[] = {{"installActions", {kNullObjectAtom, str("d")}, 2007, "TypeError"},
                 {"installActions", {str("n"), kNullObjectAtom}, 2007, "TypeError"},
                 {"installActions", {str("n"), str("d")}, 2013, "IllegalOperationError"},
                 {"uninstallActions", {kNullObjectAtom}, 2007, "TypeError"},
                 {"uninstallActions", {str("n")}, 2013, "IllegalOperationError"},
                 {"getActions", {kNullObjectAtom}, 2007, "TypeError"},
                 {"getActions", {str("n")}, 2013, "IllegalOperationError"}};
    for (const auto& c : cases) {
        const Raised error = callStatic(cls, c.method, c.args);
        EXPECT_EQ(error.id, c.id) << c.method;
        EXPECT_EQ(error.className, c.className) << c.method;
    }
    // The null data is named after the name passed its check.
    const std::optional<Atom> thrown = catchRaise(core, [&] {
        // Called by hand because the message is needed here, and callStatic gives just the class
        // name and id.
        Atom argv[] = {cls->toAtom(), str("n"), kNullObjectAtom};
        atomToObject(toplevel->getPublicProperty(cls, "installActions"))->call(2, argv);
    });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(printed(dynamic_cast<ErrorObject*>(atomToObject(*thrown))->messageAtom()),
              "Error #2007: Parameter data must be non-null.");
    // The property has no argument to check, so the mere read raises the refusal.
    EXPECT_EQ(raised([&] { toplevel->getPublicProperty(cls, "actionsList"); }).id, 2013);
}

TEST_F(DragAndActionsTest, StaticOnlyNativeClassesRefuseConstructionNamingTheClass)
{
    for (const char* name : {"zinth.external.ExternalInterface", "telvo.utils.CustomActions"}) {
        ClassClosure* cls = apiClassNamed(name);
        ASSERT_NE(cls, nullptr) << name;
        const std::optional<Atom> thrown = catchRaise(core, [&] {
            Atom argv[] = {cls->toAtom()};
            cls->construct(0, argv);
        });
        ASSERT_TRUE(thrown.has_value()) << name;
        auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown));
        ASSERT_NE(error, nullptr);
        std::string qualified = name;
        // The message uses the qualified form, with the last dot replaced:
        // telvo.utils.CustomActions becomes telvo.utils::CustomActions.
        qualified.replace(qualified.rfind('.'), 1, "::");
        EXPECT_EQ(printed(error->messageAtom()), "Error #2012: " + qualified + " class cannot be instantiated.");
    }
}

TEST_F(DragAndActionsTest, NativeDragManagerAnswersFixedValuesAndIsNeverConstructed)
{
    ClassClosure* cls = apiClassNamed("zinth.desktop.NativeDragManager");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(printed(toplevel->getPublicProperty(cls, "dropAction")), "none");
    // The setter accepts the value without raising, and the getter still answers "none"
    // afterwards.
    ASSERT_FALSE(raised([&] { toplevel->setPublicProperty(cls, "dropAction", str("copy")); }).raised);
    EXPECT_EQ(printed(toplevel->getPublicProperty(cls, "dropAction")), "none") << "the write changes nothing";
    EXPECT_EQ(toplevel->getPublicProperty(cls, "isDragging"), kFalseAtom);
    EXPECT_EQ(toplevel->getPublicProperty(cls, "isSupported"), kFalseAtom);
    EXPECT_TRUE(atomIsNull(toplevel->getPublicProperty(cls, "dragInitiator")));
    // Null arguments raise nothing here, unlike in CustomActions.
    EXPECT_FALSE(callStatic(cls, "doDrag", {kNullObjectAtom, kNullObjectAtom}).raised);
    EXPECT_FALSE(callStatic(cls, "acceptDragDrop", {kNullObjectAtom}).raised);

    const std::optional<Atom> thrown = catchRaise(core, [&] {
        Atom argv[] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    ASSERT_TRUE(thrown.has_value());
    auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), 2012);
    // This message carries the bare class name, without the package that the two classes in the
    // test above print.
    EXPECT_EQ(printed(error->messageAtom()), "Error #2012: NativeDragManager class cannot be instantiated.");
}

TEST_F(DragAndActionsTest, NativeDragOptionsStartPermittingEverythingAndPrintThemselves)
{
    ScriptObject* options = constructNamed("zinth.desktop.NativeDragOptions", {});
    ASSERT_NE(options, nullptr);
    // No arguments were passed, so these are the values a new object starts with.
    for (const char* name : {"allowCopy", "allowMove", "allowLink"})
        EXPECT_EQ(read(options, name), kTrueAtom) << name;
    EXPECT_EQ(printed(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]");
    // One flag is changed and printed again, which shows that toString reads the current values
    // and puts each under its own name; changing the middle one would also expose a swapped order.
    toplevel->setPublicProperty(options, "allowMove", kFalseAtom);
    EXPECT_EQ(printed(call(options, "toString")),
              "[NativeDragOptions allowCopy=true,allowMove=false,allowLink=true]");
}

}  // namespace drag_and_actions_test
}  // namespace tolvane
