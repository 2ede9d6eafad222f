// Real use of the API block: an application block generated on top of the core
// and API blocks, loaded through its stub into a domain over the API block's,
// reads an event type of the API and constructs a NativeWindow without the
// options its constructor requires.
#include "apiapp.ids.h"
#include "tests/library/api/ApiStartedCore.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tolvane {
namespace {

// Loads a compiled application block on top of the started API block and runs its entry script,
// checking both the console output and the error that ends the run. The descriptor table is
// installed first, then the stub is loaded and bound to a new environment, and only then does the
// script run with the console redirected.
class ApiApplication : public ApiStartedCore {
protected:
    void TearDown() override
    {
        // The table and the captured stream are locals of the test body and are gone by now, so
        // both registrations are cleared first, while core is still usable.
        ApplicationDescriptors::install(nullptr, 0);
        core->console.setStream(nullptr);
        ApiStartedCore::TearDown();
    }
    static std::vector<uint8_t> stub()
    {
        // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty
        // vector, which the test's size assertion stops.
        std::ifstream in(ZINTH_APIAPP_STUB, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ApiApplication, PrintsAnEventTypeThenMeetsNativeWindowsArgumentCheck)
{
    const AotAbcInfo* const table[] = {&aot::apiapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = stub();
    ASSERT_EQ(bytes.size(), AbcLoader::kStubBytes);
    ScriptEnv* entry = nullptr;
    const RaisedError loadFailed = raised([&] {
        ScriptBuffer* buffer = ScriptBuffer::create(core->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
        Domain* domain = Domain::create(core, apiDomain);
        PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
        CodeContext* apiContext = apiEntry->abcEnv()->codeContext();
        // The new environment's parent is the API block's, matching the Domain created over
        // apiDomain.
        auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
            CodeContext(core->newDomainEnv(domain, apiContext->domainEnv()), core->newApiVersionSet(0));
        entry = core->createPoolEnvironment(pool, toplevel, context);
    });
    ASSERT_FALSE(loadFailed.raised) << loadFailed.className << " " << loadFailed.message;
    ASSERT_NE(entry, nullptr);
    CapturedStream captured;
    core->console.setStream(&captured);
    RaisedError escaped;
    withDebugger([&] { escaped = raised([&] { core->runScriptEntry(entry); }); });
    // The printed line shows that the script got as far as its output before the constructor call
    // raised.
    EXPECT_EQ(captured.text, "complete\n");
    EXPECT_EQ(escaped.className, "ArgumentError");
    EXPECT_EQ(escaped.id, 1063);
    // The counts leave out the receiver: one required argument, none passed.
    EXPECT_EQ(escaped.message, "Error #1063: Argument count mismatch on zinth.display::NativeWindow. Expected 1, got 0.");
}

}  // namespace
}  // namespace tolvane
