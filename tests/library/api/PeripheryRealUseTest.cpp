// The periphery classes used together as a content block uses them: the
// classic capability read and the default user agent with the languages
// ["es", "en"], an InvokeEvent and a StageOrientationEvent dispatched to a
// listener that prints them, and an item added to a ContextMenu that keeps
// none; the printed lines are compared with the expected list.
#include "tests/library/api/EventClassesFixture.h"

#include "api/system/ClassicCapabilities.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/foundation/text/ZinthString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace periphery_real_use_test {

// Runs one short scenario from start to end and records a line of text at each step, then compares
// the whole list at once. The language list comes from the LANGUAGE environment variable, which is
// shared by the process, so set-up replaces it and tear-down restores it. Each change is followed
// by a release of the cached languages, because the cache would otherwise keep answering with the
// former list.
class PeripheryRealUseTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        const char* saved = std::getenv("LANGUAGE");
        // Remembers whether the variable existed at all, since getenv gives null for an unset
        // variable but an empty text for one set to nothing. The text is copied because setenv may
        // invalidate the pointer.
        m_savedLanguage = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("LANGUAGE", "es:en", 1);
        releasePreferredLanguagesCache();
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again, not left behind as an empty one.
        if (m_savedLanguage)
            setenv("LANGUAGE", m_savedLanguage->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        // Without this, tests that run later in the same process could still see Spanish as the
        // first language.
        releasePreferredLanguagesCache();
        EventClassesFixture::TearDown();
    }

private:
    std::optional<std::string> m_savedLanguage;
};

TEST_F(PeripheryRealUseTest, ContentReadsTheHelpersDispatchesEventsAndAddsAMenuItem)
{
    std::vector<std::string> lines;
    MethodFrameGuard running(core, toplevel->codeContext());

    ClassClosure* capabilities = apiClassNamed("zinth.system.Capabilities");
    ASSERT_NE(capabilities, nullptr);
    // The number goes through the script's own printing, so zero appears as a plain 0.
    lines.push_back("screenDPI " + printed(num(readClassicCapability(capabilities, "screenDPI"))));
    ZinthString agent;
    toplevel->defaultUserAgent(agent);
    lines.emplace_back(agent.buffer(), static_cast<size_t>(agent.length()));

    EventDispatcherObject* dispatcher = newDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    // Both listeners append to the same list, so the order of the lines shows the order of the
    // dispatches.
    for (const char* type : {"invoke", "orientationChange"})
        listen(dispatcher, type, [&](EventObject* e) { lines.push_back(printed(e)); });
    ClassClosure* invokeClass = apiClassNamed("zinth.events.InvokeEvent");
    ClassClosure* orientationClass = apiClassNamed("zinth.events.StageOrientationEvent");
    ASSERT_NE(invokeClass, nullptr);
    ASSERT_NE(orientationClass, nullptr);
    // The type is read from the class constant while the listener was registered with a literal.
    // If the two differed, no line would be added and the final comparison would fail.
    ScriptObject* invoke = constructNamed("zinth.events.InvokeEvent", {read(invokeClass, "INVOKE")});
    ScriptObject* orientation = constructNamed(
        "zinth.events.StageOrientationEvent",
        {read(orientationClass, "ORIENTATION_CHANGE"), kFalseAtom, kFalseAtom, str("default"), str("rotatedLeft")});
    ASSERT_NE(invoke, nullptr);
    ASSERT_NE(orientation, nullptr);
    // A true result means that no listener cancelled the event.
    EXPECT_EQ(call(dispatcher, "dispatchEvent", {invoke->toAtom()}), kTrueAtom);
    EXPECT_EQ(call(dispatcher, "dispatchEvent", {orientation->toAtom()}), kTrueAtom);

    ScriptObject* menu = constructNamed("zinth.ui.ContextMenu", {});
    ScriptObject* item = constructNamed("zinth.ui.ContextMenuItem", {str("Go")});
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item, nullptr);
    call(menu, "addItemAt", {item->toAtom(), integer(0)});
    // The count is read after the add, and 0 is the expected answer: the call is accepted but the
    // menu keeps nothing.
    lines.push_back("numItems " + printed(read(menu, "numItems")));

    const std::vector<std::string> expected = {
        "screenDPI 0",
        "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; es) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6",
        "[Event type=\"invoke\" bubbles=false cancelable=false eventPhase=2]",
        "[StageOrientationEvent type=\"orientationChange\" bubbles=false cancelable=false "
        "beforeOrientation=\"default\" afterOrientation=\"rotatedLeft\"]",
        "numItems 0",
    };
    // Comparing whole vectors also catches a missing, extra or misplaced line. The es in the user
    // agent is the first entry of es:en.
    EXPECT_EQ(lines, expected);
}

}  // namespace periphery_real_use_test
}  // namespace tolvane
