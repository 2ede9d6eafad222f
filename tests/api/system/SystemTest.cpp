// System and IME as content uses them: the clipboard's checks in their order
// and the text reaching the player's clipboard, the memory figures, the
// code-page switch, exit with and without its switch (in a child process),
// collection requests by sandbox, the native-construction guard, XML
// disposal of a chain of any depth, and the one IME object System.ime makes.
#include "tests/api/system/SystemTestSupport.h"

#include "host/ui/Clipboard.h"
#include "library/api/system/SystemClasses.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tolvane {
namespace system_test {

constexpr const char* kSystem = "zinth.system.System";

// A class object whose construction runs a body, as a natively made class's
// constructor would. It adds no member to a class object, so it stands on
// the vtable of a class object that adds none either (Capabilities').
class ProbeClass final : public ClassClosure {
public:
    explicit ProbeClass(VTable* cvtable) : ClassClosure(cvtable) {}
    Atom construct(int32_t, Atom*) override
    {
        (*s_body)();
        return kUndefinedAtom;
    }
    static inline const std::function<void()>* s_body = nullptr;
};
static_assert(sizeof(ProbeClass) == sizeof(ClassClosure));

class SystemTest : public SystemClassesFixture {
protected:
    void SetUp() override
    {
        SystemClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        player->setClipboard(&clipboard);
    }
    void TearDown() override
    {
        player->setClipboard(nullptr);
        core->gc->policy().fullCollectionQueued = false;
        SystemClassesFixture::TearDown();
    }

    host::MemoryClipboard clipboard;
};

TEST_F(SystemTest, SetClipboardChecksNullFirstThenTrustThenWritesThePlayersClipboard)
{
    const struct Row {
        const char* what;
        bool application;
        Atom text;
        const char* errorClass;
        int32_t id;
    } rows[] = {
        // Null is refused before the trust check, also where trust fails.
        {"null from remote content", false, kNullStringAtom, "TypeError", 2007},
        {"null from application content", true, kNullStringAtom, "TypeError", 2007},
        {"text from untrusted content", false, str("remote"), "IllegalOperationError", 2176},
        {"text from application content", true, text("copied \xc3\xa9"), "", 0},
    };
    for (const Row& row : rows) {
        clipboard.setText("before");
        const Raised r = staticCall(row.application ? applicationCode : remoteCode, kSystem, "setClipboard", {row.text});
        EXPECT_EQ(r.className, row.errorClass) << row.what;
        EXPECT_EQ(r.id, row.id) << row.what;
        EXPECT_EQ(clipboard.text().value_or("none"), row.id ? "before" : "copied \xc3\xa9") << row.what;
    }
    EXPECT_EQ(messageOf(remoteCode, [&] { invoke(apiClassNamed(kSystem), "setClipboard", {kNullStringAtom}); }),
              "Error #2007: Parameter text must be non-null.");
}

TEST_F(SystemTest, MemoryFiguresAreThePagesOfTheHeapAndTheProcess)
{
    const double total = core->atomToNumber(staticGet(remoteCode, kSystem, "totalMemoryNumber"));
    const double free = core->atomToNumber(staticGet(remoteCode, kSystem, "freeMemory"));
    const double privateBytes = core->atomToNumber(staticGet(remoteCode, kSystem, "privateMemory"));
    EXPECT_GT(total, 0);
    EXPECT_EQ(std::fmod(total, SystemClass::kPageBytes), 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    EXPECT_GT(privateBytes, 0);
    // totalMemory is the same figure as a uint while it fits.
    const double asUint = core->atomToNumber(staticGet(remoteCode, kSystem, "totalMemory"));
    ASSERT_LT(total, 4294967296.0);
    EXPECT_EQ(asUint, total);
}

TEST_F(SystemTest, UseCodePageIsThePlayersSwitchAndVmVersionIsFixed)
{
    ClassClosure* system = apiClassNamed(kSystem);
    for (const bool value : {true, false}) {
        ASSERT_FALSE(runAs(remoteCode, [&] { toplevel->setPublicProperty(system, "useCodePage", boolean(value)); }).raised);
        EXPECT_EQ(player->useCodePage(), value);
        EXPECT_EQ(staticGet(remoteCode, kSystem, "useCodePage"), boolean(value));
    }
    EXPECT_EQ(utf8(staticGet(remoteCode, kSystem, "vmVersion")), "1.4 cyclone");
}

TEST_F(SystemTest, ExitNeedsItsSwitchAndThenEndsTheProcessAtOnce)
{
    unsetenv("ZINTH_ENABLE_EXIT");
    const Raised refused = staticCall(remoteCode, kSystem, "exit", {integer(3)});
    EXPECT_EQ(refused.className, "SecurityError");
    EXPECT_EQ(refused.id, 2018);
    // Defined with the empty value: the process ends with the code, before
    // anything after the call runs.
    EXPECT_EXIT(
        {
            setenv("ZINTH_ENABLE_EXIT", "", 1);
            staticCall(remoteCode, kSystem, "exit", {integer(7)});
            std::exit(99);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(SystemTest, GcRequestsACollectionOnlyWhereItIsAllowed)
{
    Krgc::CollectionPolicy& policy = core->gc->policy();
    const struct Row {
        const char* what;
        bool application;
        bool debugger;
        bool requested;
    } rows[] = {
        {"remote content without a debugger", false, false, false},
        {"application content", true, false, true},
        {"remote content under a debugger", false, true, true},
    };
    for (const Row& row : rows) {
        policy.fullCollectionQueued = false;
        DesktopTextsDebugger debugger;
        core->debugger = row.debugger ? &debugger : nullptr;
        EXPECT_FALSE(staticCall(row.application ? applicationCode : remoteCode, kSystem, "gc").raised) << row.what;
        core->debugger = nullptr;
        EXPECT_EQ(policy.fullCollectionQueued, row.requested) << row.what;
    }
}

TEST_F(SystemTest, NativeConstructionOnlyConsumesTheCoresPermit)
{
    ScriptObject* object = constructNamed("zinth.events.EventDispatcher", {});
    ASSERT_NE(object, nullptr);
    const Raised none = staticCall(remoteCode, kSystem, "nativeConstructionOnly", {kNullObjectAtom});
    EXPECT_EQ(none.className, "ArgumentError");
    EXPECT_EQ(none.id, 1508);
    // Without the permit, the call is refused naming the object's class.
    const Raised script = staticCall(remoteCode, kSystem, "nativeConstructionOnly", {object->toAtom()});
    EXPECT_EQ(script.className, "ArgumentError");
    EXPECT_EQ(script.id, 2012);
    // Inside one native construction: the first call consumes the permit,
    // the second is refused.
    std::vector<Raised> calls;
    const std::function<void()> constructor = [&] {
        for (int i = 0; i < 2; ++i)
            calls.push_back(staticCall(remoteCode, kSystem, "nativeConstructionOnly", {object->toAtom()}));
    };
    ProbeClass::s_body = &constructor;
    ClassClosure* plainClass = apiClassNamed("zinth.system.Capabilities");
    auto* probe = keep(ClassClosure::createSized<ProbeClass>(plainClass->vtable));
    Atom argv[] = {probe->toAtom()};
    EXPECT_FALSE(runAs(remoteCode, [&] { core->constructFromNative(probe, 0, argv); }).raised);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].raised);
    EXPECT_EQ(calls[1].id, 2012);
}

TEST_F(SystemTest, DisposeXMLOfAMillionDeepChainReturnsAndFreesTheChainBelow)
{
    EXPECT_FALSE(staticCall(remoteCode, kSystem, "disposeXML", {kNullObjectAtom}).raised);

    constexpr int kDepth = 1000000;
    auto* rootNode = ElementE4XNode::create(core->gc, nullptr);
    XMLObject* root = keep(XMLObject::create(toplevel, rootNode));
    struct Watched {
        Krgc::GCWeakRef* grandchild = nullptr;
        Krgc::GCWeakRef* deepest = nullptr;
    } watched;
    Krgc::GCRoot watchedRoot(core->gc, &watched, sizeof watched);
    E4XNode* last = rootNode;
    for (int depth = 1; depth <= kDepth; ++depth) {
        auto* node = ElementE4XNode::create(core->gc, nullptr);
        last->appendNode(node);
        last = node;
        if (depth == 2)
            watched.grandchild = core->gc->weakRefFor(node);
    }
    watched.deepest = core->gc->weakRefFor(last);
    last = nullptr;

    EXPECT_FALSE(staticCall(remoteCode, kSystem, "disposeXML", {root->toAtom()}).raised);
    // The value itself stays valid with its first child; everything below
    // no longer hangs from it.
    EXPECT_EQ(root->getNode(), rootNode);
    ASSERT_EQ(rootNode->numChildren(), 1u);
    EXPECT_EQ(rootNode->childAt(0)->numChildren(), 0u);
    core->gc->collect(false);
    EXPECT_EQ(watched.grandchild->get(), nullptr);
    EXPECT_EQ(watched.deepest->get(), nullptr);
}

TEST_F(SystemTest, ImeIsMadeOnceThroughItsFlagAndAnswersOff)
{
    const Atom first = staticGet(remoteCode, kSystem, "ime");
    ASSERT_TRUE(isNonNullObject(first));
    auto* ime = dynamic_cast<IMEObject*>(atomToObject(first));
    ASSERT_NE(ime, nullptr);
    EXPECT_EQ(toplevel->imeObject(), ime) << "registered with its toplevel";
    EXPECT_EQ(staticGet(remoteCode, kSystem, "ime"), first);
    // The flag closed after the one construction: script cannot make more.
    const Raised again = constructAs(remoteCode, "zinth.system.IME");
    EXPECT_EQ(again.className, "ArgumentError");
    EXPECT_EQ(again.id, 2012);

    constexpr const char* kIME = "zinth.system.IME";
    ClassClosure* imeClass = apiClassNamed(kIME);
    ASSERT_FALSE(runAs(remoteCode, [&] { toplevel->setPublicProperty(imeClass, "enabled", kTrueAtom); }).raised);
    EXPECT_EQ(staticGet(remoteCode, kIME, "enabled"), kFalseAtom);
    EXPECT_EQ(staticGet(remoteCode, kIME, "isSupported"), kFalseAtom);
    EXPECT_EQ(printed(staticGet(remoteCode, kIME, "conversionMode")), "null");
    for (const char* name : {"doConversion", "compositionAbandoned"})
        EXPECT_FALSE(staticCall(remoteCode, kIME, name).raised) << name;
    EXPECT_FALSE(staticCall(remoteCode, kIME, "setCompositionString", {kNullStringAtom}).raised);
    EXPECT_FALSE(staticCall(remoteCode, kIME, "compositionSelectionChanged", {integer(1), integer(2)}).raised);
}

TEST_F(SystemTest, SystemCannotBeConstructed)
{
    EXPECT_EQ(messageOf(remoteCode,
                        [&] {
                            ClassClosure* owner = apiClassNamed(kSystem);
                            Atom argv[] = {owner->toAtom()};
                            owner->construct(0, argv);
                        }),
              "Error #2012: zinth.system::System class cannot be instantiated.");
    // TouchscreenType.FINGER is the value the touch-screen kind 1 gives.
    EXPECT_EQ(utf8(staticGet(remoteCode, "zinth.system.TouchscreenType", "FINGER")), "finger");
}

}  // namespace system_test
}  // namespace tolvane
