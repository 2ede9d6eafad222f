// The globalization, SQL, external-interface, authoring and process classes of
// the API block as content meets them before their natives land: the
// enumerations and the class constants read as declared and only from the API
// version of their class on, the class objects with a slot block are exactly
// their native size, and the pipes and dispatchers answer interface calls
// like their peers. (Constructing the static-only ExternalInterface and
// CustomActions is refused: DragAndActionsTest.)
#include "api.ids.h"
#include "tests/library/api/ApiStartedCore.h"

#include "api/ui/ExternalInterfaceClass.h"

#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::aot::api {
namespace {

class ServiceClassesRun : public ApiStartedCore {};

TEST_F(ServiceClassesRun, ConstantsReadAsDeclaredFromTheirClassesVersionOn)
{
    // The globalization package belongs to version 667 as a whole, the SQL
    // classes to 661: one version earlier the class name is not defined.
    const struct {
        const char* cls;
        const char* package;
        int32_t version;
        const char* constant;
        const char* value;
    } cases[] = {{"LocaleID", "zinth.globalization", 667, "DEFAULT", "i-default"},
                 {"LastOperationStatus", "zinth.globalization", 667, "PLATFORM_API_FAILED", "platformAPIFailed"},
                 {"LastOperationStatus", "zinth.globalization", 667, "INVALID_ATTR_VALUE", "invalidAttrValue"},
                 {"CollatorMode", "zinth.globalization", 667, "MATCHING", "matching"},
                 {"DateTimeStyle", "zinth.globalization", 667, "MEDIUM", "medium"},
                 {"DateTimeNameContext", "zinth.globalization", 667, "STANDALONE", "standalone"},
                 {"SQLMode", "zinth.data", 661, "UPDATE", "update"},
                 {"SQLColumnNameStyle", "zinth.data", 661, "SHORT", "short"},
                 {"SQLTransactionLockType", "zinth.data", 661, "IMMEDIATE", "immediate"},
                 {"SQLCollationType", "zinth.data", 661, "NO_CASE", "noCase"}};
    for (const auto& c : cases) {
        const RaisedError missing = raised([&] { apiGlobal(c.cls, c.package, c.version - 1); });
        EXPECT_EQ(missing.className, "ReferenceError") << c.cls << " at " << c.version - 1;
        const Atom cls = apiGlobal(c.cls, c.package, c.version);
        EXPECT_EQ(text(get(cls, apiName(c.constant, "", c.version))), c.value) << c.cls << "." << c.constant;
    }
    // Digit zeros above the 16-bit range stay whole uints.
    const Atom digits = apiGlobal("NationalDigitsType", "zinth.globalization", 667);
    EXPECT_EQ(get(digits, apiName("OSMANYA", "", 667)), core->uintToAtom(0x104A0));
    EXPECT_EQ(get(digits, apiName("EUROPEAN", "", 667)), core->uintToAtom(0x30));
}

TEST_F(ServiceClassesRun, CapabilitiesInternalGetterIsPublic)
{
    // Capabilities' last getter is public like the others: found, and
    // answering the reader's default where no classic member sets it.
    const Atom capabilities = apiGlobal("Capabilities", "zinth.system");
    Atom internal = kUndefinedAtom;
    EXPECT_FALSE(raised([&] { internal = get(capabilities, apiName("_internal", "")); }).raised);
    EXPECT_EQ(internal, core->uintToAtom(0));
}

TEST_F(ServiceClassesRun, ClassObjectsWithASlotBlockAreTheirIndicesAndExactlyTheirNativeSize)
{
    const struct {
        const char* cls;
        const char* package;
        uint32_t index;
        size_t size;
    } cases[] = {{"LocaleID", "zinth.globalization", LocaleID::kClassIndex, sizeof(::tolvane::LocaleIDClass)},
                 {"SQLConnection", "zinth.data", SQLConnection::kClassIndex, sizeof(::tolvane::SQLConnectionClass)},
                 {"ExternalInterface", "zinth.external", ExternalInterface::kClassIndex,
                  sizeof(::tolvane::ExternalInterfaceClass)}};
    for (const auto& c : cases) {
        auto* cls = static_cast<ClassClosure*>(atomPointer(apiGlobal(c.cls, c.package)));
        const Traits* traits = cls->vtable->traits;
        EXPECT_EQ(traits, apiPool->classAt(c.index)) << c.cls;
        EXPECT_EQ(traits->nativeSize(), c.size) << c.cls;
        EXPECT_EQ(traits->instanceSize(), traits->nativeSize() + ObjectLayout::kDynamicTableSize) << c.cls;
    }
}

TEST(ServiceClassesInterfaces, PipesMapTheDataInterfacesLikeTheObjectCodersWithTheirOwnCopies)
{
    // The inbound pipe declares the data input as ObjectInput does, the
    // outbound pipe the data output as ObjectOutput does: every number, in
    // range or not, answers alike, from a function of the pipe's own.
    const struct {
        uint32_t pipe;
        uint32_t peer;
        int32_t first;
        int32_t disp;
    } cases[] = {{InboundPipe::kClassIndex, ObjectInput::kClassIndex, 0, InboundPipe::disp::readBytes},
                 {OutboundPipe::kClassIndex, ObjectOutput::kClassIndex, 19, OutboundPipe::disp::writeBytes}};
    for (const auto& c : cases) {
        const AotClassHook pipe = kAbcInfo.classHooks[c.pipe];
        const AotClassHook peer = kAbcInfo.classHooks[c.peer];
        ASSERT_NE(pipe, nullptr) << c.pipe;
        ASSERT_NE(peer, nullptr) << c.peer;
        EXPECT_NE(pipe, peer);
        EXPECT_EQ(pipe(c.first), c.disp) << c.pipe;
        EXPECT_EQ(pipe(c.first), 4) << c.pipe;
        for (int32_t number = -1; number <= 64; ++number)
            EXPECT_EQ(pipe(number), peer(number)) << c.pipe << " " << number;
        EXPECT_EQ(pipe(static_cast<int32_t>(0xFFFFFFFFu)), -1);
    }
    EXPECT_EQ(kAbcInfo.classHooks[InboundPipe::kClassIndex](14), InboundPipe::disp::readObject);
    EXPECT_EQ(kAbcInfo.classHooks[OutboundPipe::kClassIndex](34), OutboundPipe::disp::set_endian);
    // The process and the SQL classes implement the dispatcher alone.
    for (const uint32_t index : {NativeProcess::kClassIndex, SQLConnection::kClassIndex, SQLStatement::kClassIndex}) {
        const AotClassHook binding = kAbcInfo.classHooks[index];
        ASSERT_NE(binding, nullptr) << index;
        for (int32_t number = 35; number <= 39; ++number)
            EXPECT_EQ(binding(number), number - 29) << index;
        for (const int32_t other : {0, 19, 34, 40, 63, -1})
            EXPECT_EQ(binding(other), -1) << index << " " << other;
    }
}

}  // namespace
}  // namespace tolvane::aot::api
