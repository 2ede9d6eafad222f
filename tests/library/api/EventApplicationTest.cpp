// Real use of the compiled event classes: an application block generated on
// top of the core and API blocks, loaded through its stub on a headless
// player's core, builds a dispatcher, adds its listener function, dispatches
// a MouseEvent "click" and prints what the listener saw.
#include "eventapp.ids.h"
#include "tests/library/api/EventClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "player/swf/ScriptPlayer.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tolvane {
namespace event_application_test {

class EventApplication : public EventClassesFixture {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        if (core)
            core->console.setStream(nullptr);
        EventClassesFixture::TearDown();
    }
    static std::vector<uint8_t> stub() { return readApplicationStub(ZINTH_EVENTAPP_STUB); }
};

TEST_F(EventApplication, AListenerPrintsTheMouseEventItReceived)
{
    const AotAbcInfo* const table[] = {&aot::eventapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = stub();
    ASSERT_EQ(bytes.size(), AbcLoader::kStubBytes);
    ScriptEnv* entry = nullptr;
    const Raised loadFailed = raised([&] {
        entry = loadPlayerApplicationBlock(core, toplevel, bytes);
    });
    ASSERT_FALSE(loadFailed.raised) << loadFailed.className << " " << loadFailed.id;
    ASSERT_NE(entry, nullptr);
    CapturedStream captured;
    core->console.setStream(&captured);
    const Raised escaped = raised([&] { core->runScriptEntry(entry); });
    EXPECT_FALSE(escaped.raised) << escaped.className << " " << escaped.id;
    EXPECT_EQ(captured.text,
              "[MouseEvent type=\"click\" bubbles=true cancelable=false eventPhase=2 localX=NaN localY=NaN stageX=NaN "
              "stageY=NaN relatedObject=null ctrlKey=false altKey=false shiftKey=false buttonDown=false delta=0 "
              "commandKey=false controlKey=false clickCount=0]\n");
}

}  // namespace event_application_test
}  // namespace tolvane
