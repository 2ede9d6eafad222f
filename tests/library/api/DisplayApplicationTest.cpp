// Content's classes extending the abstract display classes directly, loaded
// from an application block on a player's core: constructing one is refused
// with ArgumentError 2012, as constructing the API class itself is.
#include "displayapp.ids.h"
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/errors/ErrorObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane {
namespace display_application_test {

class DisplayApplication : public EventClassesFixture {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        EventClassesFixture::TearDown();
    }
    // The block loaded and its script run; its global.
    ScriptObject* loadBlock()
    {
        static const AotAbcInfo* const table[] = {&aot::displayapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_DISPLAYAPP_STUB);
        ScriptEnv* entry = nullptr;
        const Raised failed = raised([&] {
            entry = loadPlayerApplicationBlock(core, toplevel, bytes);
            core->runScriptEntry(entry);
        });
        EXPECT_FALSE(failed.raised) << failed.className << " " << failed.id;
        return entry ? entry->global() : nullptr;
    }
};

TEST_F(DisplayApplication, AClassExtendingAnAbstractDisplayClassDirectlyIsRefused)
{
    ScriptObject* global = loadBlock();
    ASSERT_NE(global, nullptr);
    for (const char* name : {"PlainDisplay", "PlainInteractive"}) {
        SCOPED_TRACE(name);
        Atom cls = 0;
        ASSERT_FALSE(raised([&] { cls = toplevel->getPublicProperty(global, name); }).raised);
        ASSERT_TRUE(isNonNullObject(cls));
        Atom made = kUndefinedAtom;
        const std::optional<Atom> thrown = catchRaise(core, [&] {
            Atom argv[] = {cls};
            made = atomToObject(cls)->construct(0, argv);
        });
        ASSERT_TRUE(thrown.has_value()) << "constructed";
        EXPECT_EQ(made, kUndefinedAtom);
        ASSERT_TRUE(isNonNullObject(*thrown));
        auto* error = dynamic_cast<ErrorObject*>(atomToObject(*thrown));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(text(error->traits()->name()), "ArgumentError");
        EXPECT_EQ(error->errorID(), 2012);
        // Without a debugger the message is the number alone.
        EXPECT_EQ(text(core->atomToString(error->messageAtom())), "Error #2012");
    }
}

}  // namespace display_application_test
}  // namespace tolvane
