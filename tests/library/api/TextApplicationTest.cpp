// Real use of the text records: an application block generated on top of the
// core and API blocks, loaded through its stub on a player core, makes a
// TextRun and prints it; then a TextLineMetrics made by class id, the way the
// text natives make one, is handed to it and it prints the fields it reads.
#include "textapp.ids.h"
#include "tests/api/events/EventsFixture.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "player/swf/ScriptPlayer.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/PoolObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace text_application_test {

class TextApplication : public ::tolvane::EventsFixture {
protected:
    static constexpr int32_t kTextLineMetricsId = 66;

    // The descriptor table and the captured stream are locals of the test body, so they are
    // already gone when this runs. Both pointers are withdrawn before the base fixture tears the
    // core down. Doing it here also covers a test that a failed ASSERT ended early.
    void TearDown() override
    {
        ::tolvane::ApplicationDescriptors::install(nullptr, 0);
        core->console.setStream(nullptr);
        EventsFixture::TearDown();
    }
    static std::vector<uint8_t> stub()
    {
        // A file that can't be opened gives an empty vector, which the size check in load()
        // reports.
        std::ifstream in(ZINTH_TEXTAPP_STUB, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The application's entry, loaded in a domain over the API block's.
    ::tolvane::ScriptEnv* load()
    {
        using namespace ::tolvane;
        std::vector<uint8_t> bytes = stub();
        // EXPECT, because an ASSERT can't be used in a function that returns a value. The caller
        // stops on a null entry instead.
        EXPECT_EQ(bytes.size(), AbcLoader::kStubBytes);
        ScriptEnv* entry = nullptr;
        const Raised failed = raised([&] {
            ScriptBuffer* buffer = ScriptBuffer::create(core->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
            Domain* domain = Domain::create(core, toplevel->playerglobalPool()->domain());
            PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
            CodeContext* apiContext = toplevel->playerglobalEnv()->abcEnv()->codeContext();
            auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
                PlayerCodeContext(core->newDomainEnv(domain, apiContext->domainEnv()),
                                  const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, nullptr);
            // The last step of the load, so an error raised anywhere before it leaves entry null.
            entry = core->createPoolEnvironment(pool, toplevel, context);
        });
        EXPECT_FALSE(failed.raised) << failed.className << " " << failed.id;
        return entry;
    }
};

TEST_F(TextApplication, PrintsARunItMadeAndTheMetricsTheNativesWouldMake)
{
    using namespace ::tolvane;
    const AotAbcInfo* const table[] = {&aot::textapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    ScriptEnv* entry = load();
    ASSERT_NE(entry, nullptr);
    CapturedStream captured;
    // Attached after the load, so the text compared below comes from running the entry and from
    // nothing earlier.
    core->console.setStream(&captured);
    const Raised ran = raised([&] { core->runScriptEntry(entry); });
    ASSERT_FALSE(ran.raised) << ran.className << " " << ran.id;
    EXPECT_EQ(captured.text, "TextRun 0..5 null\n");

    // These values are exact in binary and need few digits, so the stream's default formatting and
    // the machine's number-to-string conversion agree: 11.25 is "11.25" and 200.0 is "200" in
    // both.
    const double values[] = {1.5, 200.0, 14.0, 11.25, 2.75, 0.0};
    ::tolvane::ScriptObject* metrics = nullptr;
    const Raised made = raised([&] {
        // The signature has one letter per argument: six 'n' for the six doubles here, one 'o' for
        // the object passed to describe below.
        metrics = toplevel->constructWithSignature(toplevel->resolveClassById(kTextLineMetricsId), "nnnnnn", values[0],
                                                   values[1], values[2], values[3], values[4], values[5]);
    });
    ASSERT_FALSE(made.raised) << made.className << " " << made.id;
    ASSERT_NE(metrics, nullptr);
    Atom answer = kUndefinedAtom;
    const Raised described =
        raised([&] { answer = toplevel->callMethodWithSignature(entry->global(), "describe", "o", metrics); });
    ASSERT_FALSE(described.raised) << described.className << " " << described.id;
    // Builds "x=1.5 width=200 height=14 ascent=11.25 descent=2.75 leading=0". A field read from
    // the wrong slot would put another number behind its label.
    std::ostringstream want;
    const char* const labels[] = {"x=", " width=", " height=", " ascent=", " descent=", " leading="};
    for (size_t i = 0; i < std::size(values); ++i)
        want << labels[i] << values[i];
    EXPECT_EQ(text(core->atomToString(answer)), want.str());
    // describe both returns the line and prints it. The stream is not cleared between the calls,
    // so the first line is still in front.
    EXPECT_EQ(captured.text, "TextRun 0..5 null\n" + want.str() + "\n");
}

}  // namespace text_application_test
