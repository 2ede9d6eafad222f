// The desktop classes whose platform side does nothing on this device: an
// Icon keeps the Array it is given and its platform reference stays empty;
// the file-promise wrapper keeps its promise, its six natives change
// nothing, it asks its promise (a media promise) late-bound and listens to a
// data source while it is open.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/FilePromiseWrapperObject.h"
#include "api/desktop/IconObject.h"
#include "library/api/events/EventPattern.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace desktop_stubs_test {

constexpr int32_t kIconClassIndex = 377;
constexpr int32_t kFilePromiseWrapperClassIndex = 252;

class DesktopStubsTest : public EventClassesFixture {};

TEST_F(DesktopStubsTest, AnIconKeepsTheArrayItIsGiven)
{
    auto* icon = dynamic_cast<IconObject*>(constructNamed("zinth.desktop.Icon", {}));
    ASSERT_NE(icon, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_NE(dynamic_cast<IconObject*>(construct(kIconClassIndex, {})), nullptr) << "by class index too";
    EXPECT_EQ(read(icon, "bitmaps"), kNullObjectAtom);
    EXPECT_EQ(icon->platformReference(), nullptr);
    Atom arrayArgs[] = {toplevel->arrayClass->toAtom()};
    ScriptObject* images = keep(atomToObject(toplevel->arrayClass->construct(0, arrayArgs)));
    toplevel->setPublicProperty(icon, "bitmaps", images->toAtom());
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(read(icon, "bitmaps"), images->toAtom()) << "the same Array, no copy";
    toplevel->setPublicProperty(icon, "bitmaps", kNullObjectAtom);
    EXPECT_EQ(read(icon, "bitmaps"), kNullObjectAtom);
    EXPECT_EQ(icon->platformReference(), nullptr);
    collect();
}

TEST_F(DesktopStubsTest, TheFilePromiseWrapperKeepsItsPromiseAndItsNativesDoNothing)
{
    // A media promise (which only the runtime makes) is a file promise.
    ScriptObject* promise = constructAsRuntime(394);
    ASSERT_NE(promise, nullptr);
    auto* wrapper = dynamic_cast<FilePromiseWrapperObject*>(construct(kFilePromiseWrapperClassIndex, {promise->toAtom()}));
    ASSERT_NE(wrapper, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(read(wrapper, "filePromise"), promise->toAtom());
    const Raised calls = raised([&] {
        wrapper->nativeInitMethodClosures(nullptr, nullptr, nullptr, nullptr, nullptr);
        wrapper->nativeOnDataSourceEvent(nullptr);
        wrapper->nativeOnDataSourceProgress(-1, 0x7FFFFFFF);
        wrapper->nativeOnDataSourceIOError(core->internConstantCString("text"), 2038, nullptr);
        wrapper->nativeOnDataSourceSecurityError(nullptr, 0, nullptr);
        wrapper->nativeOnHTTPStatus(404, nullptr);
    });
    EXPECT_FALSE(calls.raised);
    EXPECT_EQ(read(wrapper, "filePromise"), promise->toAtom()) << "nothing changed";
    EXPECT_EQ(wrapper->openClosure(), nullptr);
    EXPECT_EQ(wrapper->closeClosure(), nullptr);
}

TEST_F(DesktopStubsTest, TheFilePromiseWrapperAsksItsPromiseAndRelaysItsSourceWhileOpen)
{
    ScriptObject* promise = constructAsRuntime(394);
    ASSERT_NE(promise, nullptr);
    auto* wrapper = dynamic_cast<FilePromiseWrapperObject*>(keep(construct(kFilePromiseWrapperClassIndex, {promise->toAtom()})));
    ASSERT_NE(wrapper, nullptr);
    namespace wrapperIds = aot::api::FilePromiseWrapper;
    auto* empty = dynamic_cast<FilePromiseWrapperObject*>(keep(construct(kFilePromiseWrapperClassIndex, {kNullObjectAtom})));
    ASSERT_NE(empty, nullptr);

    // The promise's answers, as the wrapper asks them late-bound; none
    // without a promise.
    using aot::api::apiDirectEnv;
    const Raised asked = raised([&] {
        EXPECT_EQ(wrapperIds::isAsync(wrapper, apiDirectEnv(wrapperIds::method::isAsync)),
                  read(promise, "isAsync") == kTrueAtom);
        String* path = wrapperIds::relativePath(wrapper, apiDirectEnv(wrapperIds::method::relativePath));
        const Atom own = read(promise, "relativePath");
        EXPECT_EQ(path ? path->toAtom() : kNullObjectAtom, atomIsNullOrUndefined(own) ? kNullObjectAtom : own);
        EXPECT_FALSE(wrapperIds::isAsync(empty, apiDirectEnv(wrapperIds::method::isAsync)));
        EXPECT_EQ(wrapperIds::relativePath(empty, apiDirectEnv(wrapperIds::method::relativePath)), nullptr);
        EXPECT_EQ(wrapperIds::open(empty, apiDirectEnv(wrapperIds::method::open)), nullptr);
    });
    EXPECT_FALSE(asked.raised) << asked.className << " " << asked.id;

    // A data source: the wrapper's six listeners while registered, made once
    // (content's code runs: listeners are added under its context).
    MethodFrameGuard running(core, toplevel->codeContext());
    auto* source = dynamic_cast<EventDispatcherObject*>(keep(constructNamed("zinth.events.EventDispatcher", {})));
    ASSERT_NE(source, nullptr);
    const char* types[] = {"open", "complete", "progress", "ioError", "securityError", "httpStatus"};
    const Raised registered = raised([&] { aot::api::callOwnMember(wrapper, wrapperIds::disp::registerEventHandlers, static_cast<ScriptObject*>(source)); });
    ASSERT_FALSE(registered.raised) << registered.className << " " << registered.id;
    for (const char* type : types)
        EXPECT_TRUE(source->hasEventListener(core->internConstantCString(type))) << type;
    std::vector<ScriptObject*> listeners;
    for (int i = 0; i < FilePromiseWrapperObject::kSourceListenerCount; ++i)
        listeners.push_back(wrapper->sourceListener(i));
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), nullptr), 0);
    // The source's events reach the wrapper's relays (the natives then do
    // nothing).
    const Raised relayed = raised([&] {
        for (const char* type : types)
            source->dispatchBasicEvent(core->internConstantCString(type), false, false);
    });
    EXPECT_FALSE(relayed.raised) << relayed.className << " " << relayed.id;
    aot::api::callOwnMember(wrapper, wrapperIds::disp::registerEventHandlers, static_cast<ScriptObject*>(source));
    for (int i = 0; i < FilePromiseWrapperObject::kSourceListenerCount; ++i)
        EXPECT_EQ(wrapper->sourceListener(i), listeners[i]) << "the same closures";
    aot::api::callOwnMember(wrapper, wrapperIds::disp::unregisterEventHandlers, static_cast<ScriptObject*>(source));
    for (const char* type : types)
        EXPECT_FALSE(source->hasEventListener(core->internConstantCString(type))) << type;
    // Not a dispatcher, or none: nothing to listen to.
    EXPECT_FALSE(raised([&] {
        aot::api::callOwnMember(wrapper, wrapperIds::disp::registerEventHandlers, static_cast<ScriptObject*>(nullptr));
        aot::api::callOwnMember(wrapper, wrapperIds::disp::registerEventHandlers, promise);
    }).raised);

    // Opening and closing without a promise opens nothing.
    const Raised opened = raised([&] {
        aot::api::callOwnMember(empty, wrapperIds::disp::open);
        aot::api::callOwnMember(empty, wrapperIds::disp::close);
        aot::api::callOwnMember(empty, wrapperIds::disp::reportError, static_cast<ScriptObject*>(nullptr));
    });
    EXPECT_FALSE(opened.raised) << opened.className << " " << opened.id;
}

TEST_F(DesktopStubsTest, InteractiveIconsAreTheRuntimesAndTheirMembersAreAbstract)
{
    MethodFrameGuard running(core, toplevel->codeContext());
    for (const char* name : {"zinth.desktop.InteractiveIcon", "zinth.desktop.NativeWindowIcon"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(constructNamed(name, {}), nullptr);
        EXPECT_EQ(lastError.className, "ArgumentError");
        EXPECT_EQ(lastError.id, 2012);
    }
    // One the runtime makes: an icon, whose four members refuse.
    ClassClosure* cls = apiClassNamed("zinth.desktop.InteractiveIcon");
    ASSERT_NE(cls, nullptr);
    Atom argv[] = {cls->toAtom()};
    const Atom made = core->constructFromNative(cls, 0, argv);
    auto* icon = isNonNullObject(made) ? dynamic_cast<InteractiveIconObject*>(atomToObject(made)) : nullptr;
    ASSERT_NE(icon, nullptr);
    keep(icon);
    EXPECT_EQ(icon->platformReference(), nullptr);
    const struct Row {
        const char* what;
        std::function<void()> use;
    } rows[] = {
        {"bitmaps", [&] { toplevel->getPublicProperty(icon, "bitmaps"); }},
        {"bitmaps =", [&] { toplevel->setPublicProperty(icon, "bitmaps", kNullObjectAtom); }},
        {"width", [&] { toplevel->getPublicProperty(icon, "width"); }},
        {"height", [&] { toplevel->getPublicProperty(icon, "height"); }},
    };
    for (const Row& row : rows) {
        const Raised r = raised(row.use);
        EXPECT_EQ(r.className, "IllegalOperationError") << row.what;
        EXPECT_EQ(r.id, 2071) << row.what;
    }
}

}  // namespace desktop_stubs_test
}  // namespace tolvane
