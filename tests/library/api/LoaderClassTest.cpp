// The compiled Loader and LoaderInfo: the child-list changes a Loader refuses,
// the uncaught-error dispatcher made once, unload without content, and the
// LoaderInfo's refused dispatchEvent.
#include "tests/library/api/EventClassesFixture.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace loader_class_test {

constexpr int32_t kLoaderId = 432;
constexpr int32_t kShapeId = 410;
constexpr int32_t kLoaderInfoId = 352;

class LoaderClassTest : public EventClassesFixture {};

TEST_F(LoaderClassTest, ChildListChangesAreRefused)
{
    ScriptObject* loader = construct(kLoaderId, {});
    ASSERT_NE(loader, nullptr) << lastError.className << " " << lastError.id;
    // A Shape is made by running code (it takes that code's movie).
    ScriptObject* shape = nullptr;
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        shape = construct(kShapeId, {});
    }
    ASSERT_NE(shape, nullptr) << lastError.className << " " << lastError.id;
    struct Row {
        const char* method;
        std::initializer_list<Atom> args;
    };
    const Row rows[] = {
        {"addChild", {shape->toAtom()}},
        {"addChildAt", {shape->toAtom(), integer(0)}},
        {"removeChild", {shape->toAtom()}},
        {"removeChildAt", {integer(0)}},
        {"setChildIndex", {shape->toAtom(), integer(0)}},
    };
    for (const Row& row : rows) {
        call(loader, row.method, row.args);
        EXPECT_TRUE(lastError.raised) << row.method;
        EXPECT_EQ(lastError.id, LoaderObject::kNotImplemented) << row.method;
        EXPECT_EQ(lastError.className, "IllegalOperationError") << row.method;
    }
    EXPECT_EQ(static_cast<LoaderObject*>(loader)->get_numChildren(), 0);
}

TEST_F(LoaderClassTest, UncaughtErrorEventsIsMadeOnceAndUnloadNeedsNoContent)
{
    ScriptObject* loader = construct(kLoaderId, {});
    ASSERT_NE(loader, nullptr) << lastError.className << " " << lastError.id;
    const Atom first = read(loader, "uncaughtErrorEvents");
    EXPECT_TRUE(isNonNullObject(first));
    EXPECT_EQ(read(loader, "uncaughtErrorEvents"), first);
    for (const char* method : {"unload", "unloadAndStop"}) {
        call(loader, method);
        EXPECT_FALSE(lastError.raised) << method << ": " << lastError.id;
        EXPECT_EQ(static_cast<LoaderObject*>(loader)->state(), LoaderObject::kIdle) << method;
    }
    const Atom info = read(loader, "contentLoaderInfo");
    ASSERT_TRUE(isNonNullObject(info));
    ScriptObject* event = construct(EventDispatcherObject::kEventClassId, {str("complete")});
    ASSERT_NE(event, nullptr);
    call(atomToObject(info), "dispatchEvent", {event->toAtom()});
    EXPECT_EQ(lastError.id, 2118);
    EXPECT_EQ(lastError.className, "IllegalOperationError");
}

TEST_F(LoaderClassTest, ScriptCannotConstructLoaderInfo)
{
    EXPECT_EQ(construct(kLoaderInfoId, {}), nullptr);
    EXPECT_EQ(lastError.id, 2012);
    EXPECT_EQ(lastError.className, "ArgumentError");
    // The runtime's own LoaderInfo of a new Loader.
    ScriptObject* loader = construct(kLoaderId, {});
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(isNonNullObject(read(loader, "contentLoaderInfo")));
}

}  // namespace loader_class_test
}  // namespace tolvane

namespace tolvane {
namespace loader_class_test {

// LoaderInfo.parameters: every read is a new shallow copy of the loader's
// arguments: equal contents, different objects, and a change to one read
// reaches neither the next read nor the arguments.
TEST_F(LoaderClassTest, EachReadOfParametersIsItsOwnCopy)
{
    ScriptObject* loader = construct(kLoaderId, {});
    ASSERT_NE(loader, nullptr) << lastError.className << " " << lastError.id;
    auto* info = static_cast<LoaderObject*>(loader)->get_contentLoaderInfo();
    ASSERT_NE(info, nullptr);
    ScriptObject* arguments = toplevel->objectClass->newScriptObjectInstance();
    toplevel->setPublicProperty(arguments, "a", integer(1));
    toplevel->setPublicProperty(arguments, "b", str("x"));
    info->setContextParameters(arguments);
    // The context's arguments count for content of version 11 on.
    rootWithPeriod(1000.0 / 24)->m_version = 11;
    const Atom source = info->_getArgs();
    ASSERT_EQ(source, arguments->toAtom());
    const Atom first = read(info, "parameters");
    const Atom second = read(info, "parameters");
    ASSERT_TRUE(isNonNullObject(first));
    ASSERT_TRUE(isNonNullObject(second));
    EXPECT_NE(first, second);
    EXPECT_NE(first, source);
    // The arguments the loader holds are copied name by name.
    for (const char* name : {"a", "b"})
        EXPECT_EQ(read(atomToObject(first), name), read(arguments, name)) << name;
    toplevel->setPublicProperty(atomToObject(first), "a", integer(2));
    EXPECT_NE(read(atomToObject(second), "a"), integer(2));
    EXPECT_NE(read(atomToObject(read(info, "parameters")), "a"), integer(2));
    EXPECT_EQ(read(arguments, "a"), integer(1));
}

}  // namespace loader_class_test
}  // namespace tolvane
