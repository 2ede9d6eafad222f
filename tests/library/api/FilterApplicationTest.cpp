// Content's subclass of a filter class, loaded from an application block over
// the API block: its getter override is what the filter's clone reads, and
// the clone is a plain ConvolutionFilter.
#include "filterapp.ids.h"
#include "tests/library/api/ApiStartedCore.h"

#include "api/filters/FilterObjects.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScriptObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tolvane {
namespace filter_application_test {

// Loads one application block into a domain created over the API domain and runs its entry script,
// so that a test can take content classes off the returned global. A test calls loadBlock first,
// checks the global for null, then reads a class from it and constructs it like any other script
// value. The installed descriptor table lasts from loadBlock until TearDown.
class FilterApplication : public ApiStartedCore {
protected:
    void TearDown() override
    {
        // install takes no core, so the table is not tied to this test's core; clearing it here,
        // before the base fixture tears down, keeps it from outlasting the test.
        ApplicationDescriptors::install(nullptr, 0);
        ApiStartedCore::TearDown();
    }
    // The block loaded and its script run; its global.
    ScriptObject* loadBlock()
    {
        // The array is static because install receives a pointer to it, and TearDown clears that
        // only after loadBlock has returned.
        static const AotAbcInfo* const table[] = {&aot::filterapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::ifstream in(ZINTH_FILTERAPP_STUB, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Stays null when loading raises before the environment is created; the function then
        // returns null and the caller's ASSERT_NE ends the test.
        ScriptEnv* entry = nullptr;
        const RaisedError failed = raised([&] {
            ScriptBuffer* buffer = ScriptBuffer::create(core->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
            Domain* domain = Domain::create(core, apiDomain);
            PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
            CodeContext* apiContext = apiEntry->abcEnv()->codeContext();
            // The domain environment is chained to the API's one, parallel to the domain itself
            // being created over apiDomain.
            auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
                CodeContext(core->newDomainEnv(domain, apiContext->domainEnv()), core->newApiVersionSet(0));
            entry = core->createPoolEnvironment(pool, toplevel, context);
            core->runScriptEntry(entry);
        });
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_FALSE(failed.raised) << failed.className << " " << failed.message;
        return entry ? entry->global() : nullptr;
    }
};

TEST_F(FilterApplication, CloneOfASubclassReadsItsGettersAndIsPlain)
{
    ScriptObject* global = loadBlock();
    ASSERT_NE(global, nullptr);
    const Atom cls = get(global->toAtom(), "ColumnsDivisor");
    ASSERT_TRUE(isNonNullObject(cls));
    Atom filter = 0;
    RaisedError failed = raised([&] {
        // Slot 0 carries the class and is not counted, so a call without arguments passes a count
        // of 0 and still needs this one-element array.
        Atom argv[] = {cls};
        filter = atomToObject(cls)->construct(0, argv);
    });
    ASSERT_FALSE(failed.raised) << failed.className << " " << failed.message;
    auto* own = dynamic_cast<ConvolutionFilterObject*>(atomToObject(filter));
    ASSERT_NE(own, nullptr);
    // matrixX is written as an ordinary property that the test does not expect to be overridden,
    // so the clone can be checked for a plain value beside the overridden divisor.
    const Multiname matrixX = apiName("matrixX", "");
    toplevel->setProperty(filter, &matrixX, number(3), toplevel->vtableOfAtom(filter));
    // The override answers, the record keeps the constructor's divisor.
    EXPECT_EQ(core->atomToNumber(get(filter, apiName("divisor", ""))), 13);
    EXPECT_EQ(own->record()->divisor, 1.0f);

    Atom cloned = 0;
    failed = raised([&] { cloned = callMethod(filter, apiName("clone", "")); });
    ASSERT_FALSE(failed.raised) << failed.className << " " << failed.message;
    auto* copy = dynamic_cast<ConvolutionFilterObject*>(atomToObject(cloned));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text(copy->traits()->name()->toAtom()), "ConvolutionFilter");
    EXPECT_NE(copy->traits(), own->traits());
    // 13 can only have come through the getter, because the source's own record still holds 1.
    EXPECT_EQ(copy->record()->divisor, 13.0f);
    EXPECT_EQ(copy->record()->matrixX, 3);
}

}  // namespace filter_application_test
}  // namespace tolvane
