// The classic system natives through "ASnative" on a built movie: the
// input-method object over the window link (this host has no input method),
// host-name resolution answered through "onResolveSuccess" and
// "onResolveFailure", the redraw-region switch with its colour, the
// clipboard refused to untrusted content, and the native lookup itself.
#include "tests/player/core/ClassicNativesMovie.h"

#include "host/ui/Clipboard.h"
#include "player/core/classic/ClassicSystemNatives.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/list/DisplayList.h"
#include "tests/support/coreplayer/SizedStageView.h"

#include <gtest/gtest.h>

#include <optional>

namespace classic_system_natives_test {

constexpr int32_t kImeClass = 13;
constexpr int32_t kResolveClass = 15;
constexpr int32_t kRedrawClass = 1021;
constexpr int32_t kClipboardClass = 1066;

class ClassicSystemNativesTest : public ClassicNativesMovieTest {
protected:
    void TearDown() override
    {
        player->setStageViewClient(nullptr);
        host::processClipboard().clear();
        ClassicNativesMovieTest::TearDown();
    }
    // What a value reads as: "undefined", "false"/"true" or the text of a
    // string.
    std::string shown(ScriptAtom value)
    {
        if (value.isUndefined())
            return "undefined";
        if (value.effective().typeCode() == ScriptAtom::kTypeBoolean)
            return value.boolValue() ? "true" : "false";
        if (value.effective().isStringType())
            return "'" + text(value) + "'";
        return "other";
    }
};

// Every request, with and without a view client behind the link: false,
// and the conversion mode "UNKNOWN"; the setters also refuse a mistyped
// argument (a number for the boolean, a number for the mode).
TEST_F(ClassicSystemNativesTest, TheInputMethodAnswersFalseAndUnknownAndChecksItsArguments)
{
    coreplayer_test::SizedStageView view;
    ASSERT_TRUE(view.isIMEEnabled()) << "the view client itself reports a live input method";
    const struct {
        int32_t index;
        std::vector<ScriptAtom> args;
        const char* expected;
    } cases[] = {
        {0, {}, "false"},
        {1, {ScriptAtom::boolean(true)}, "false"},
        {1, {i(1)}, "false"},
        {1, {}, "false"},
        {2, {}, "'UNKNOWN'"},
        {3, {str("ALPHANUMERIC_HALF")}, "false"},
        {3, {i(3)}, "false"},
        {4, {str("ka")}, "false"},
        {4, {}, "false"},
        {5, {}, "false"},
        {6, {}, "undefined"},
    };
    for (const bool withClient : {false, true}) {
        player->setStageViewClient(withClient ? &view : nullptr);
        ViewWindowLink* link = player->getWindowLink();
        ASSERT_EQ(link != nullptr, withClient);
        if (link) {
            EXPECT_EQ(link->viewClient(), &view);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "client " << withClient << " index " << c.index);
            EXPECT_EQ(shown(native(kImeClass, c.index, nullptr, c.args)), c.expected);
        }
    }
}

// The answer comes back to the asking object; without a string, a receiver
// with a security context, or index 0, nothing is asked.
TEST_F(ClassicSystemNativesTest, ResolutionTellsTheReceiverTheAnswerWithTheUrl)
{
    ScriptObject* receiver = newObject();
    receiver->setSecurityContext(own);
    std::vector<std::string> told;
    for (const char* method : {"onResolveSuccess", "onResolveFailure"}) {
        const std::string name = method;
        set(receiver, method, ScriptAtom::object(function([this, &told, name](NativeCallInfo& c) {
                EXPECT_EQ(c.argc, 1u);
                told.push_back(name + " " + (c.argc ? text(c.argv[0]) : ""));
                return ScriptAtom::undefined();
            })));
    }
    ScriptObject* stranger = newObject();
    stranger->setSecurityContext(nullptr);
    set(stranger, "onResolveSuccess", get(receiver, "onResolveSuccess"));
    const struct {
        ScriptObject* receiver;
        int32_t index;
        std::vector<ScriptAtom> args;
        const char* expected;
    } cases[] = {
        {receiver, 0, {str("http://one.test/data.txt")}, "onResolveSuccess http://one.test/data.txt"},
        {receiver, 0, {str("file:///tmp/secret.txt")}, "onResolveFailure file:///tmp/secret.txt"},
        {receiver, 0, {i(7)}, nullptr},
        {receiver, 0, {}, nullptr},
        {receiver, 1, {str("http://one.test/data.txt")}, nullptr},
        {stranger, 0, {str("http://one.test/data.txt")}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "nothing asked");
        told.clear();
        EXPECT_TRUE(native(kResolveClass, c.index, c.receiver, c.args).isUndefined()) << "no direct result";
        if (c.expected) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], c.expected);
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

// Each row starts from the outlines off in black: the switch and the
// colour (opaque, its low 24 bits) only where debugging is allowed.
TEST_F(ClassicSystemNativesTest, RedrawRegionsTakeTheSwitchAndAnOpaqueColour)
{
    DisplayList* list = player->mainDisplayList();
    ASSERT_NE(list, nullptr);
    const struct {
        bool debugger;
        int32_t index;
        std::vector<ScriptAtom> args;
        uint8_t shows;
        uint32_t color;
    } cases[] = {
        {true, 1, {ScriptAtom::boolean(true)}, 1, 0xFFFF0000u},
        {true, 1, {ScriptAtom::boolean(true), i(0x00FF00)}, 1, 0xFF00FF00u},
        {true, 1, {i(1), i(0x12345678)}, 1, 0xFF345678u},
        {true, 1, {ScriptAtom::boolean(true), str("255")}, 1, 0xFF0000FFu},
        {true, 1, {ScriptAtom::boolean(true), num(-1.0)}, 1, 0xFFFFFFFFu},
        {true, 1, {ScriptAtom::boolean(false)}, 0, 0xFFFF0000u},
        {true, 0, {ScriptAtom::boolean(true)}, 0, 0u},
        {true, 1, {}, 0, 0u},
        {false, 1, {ScriptAtom::boolean(true), i(0x00FF00)}, 0, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "debugger " << c.debugger << " colour " << std::hex << c.color);
        globals.setDebuggerPlayer(c.debugger);
        player->m_showRedrawRegions = 0;
        list->redrawRegionsColor = 0;
        native(kRedrawClass, c.index, nullptr, c.args);
        EXPECT_EQ(player->m_showRedrawRegions, c.shows);
        EXPECT_EQ(list->redrawRegionsColor, c.color);
    }
    globals.setDebuggerPlayer(false);
}

// Trusted content puts the text on the process's clipboard; untrusted
// content (or a call without a calling timeline) is refused with one log
// line per call; a call without exactly one argument does nothing at all.
TEST_F(ClassicSystemNativesTest, TheClipboardTakesTextOnlyFromTrustedContent)
{
    player->m_policyFileLogging = true;
    player->localizedStrings = {{59, "Error: "}, {101, "Clipboard access refused"}};
    const struct {
        bool trusted;
        int32_t index;
        std::vector<ScriptAtom> args;
        std::optional<std::string> clipboard;
        size_t logLines;
    } cases[] = {
        {true, 0, {str("copied text")}, "copied text", 0},
        {true, 0, {i(12)}, "12", 0},
        {true, 0, {str("a"), str("b")}, std::nullopt, 0},
        {true, 0, {}, std::nullopt, 0},
        {true, 1, {str("x")}, std::nullopt, 0},
        {false, 0, {str("stolen")}, std::nullopt, 1},
        {false, 0, {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "trusted " << c.trusted << " argc " << c.args.size());
        host::processClipboard().clear();
        player->securityLog.clear();
        player->m_platformTrust = c.trusted ? 1 : 0;
        for (int call = 1; call <= 2; ++call) {
            EXPECT_TRUE(native(kClipboardClass, c.index, nullptr, c.args).isUndefined());
            EXPECT_EQ(host::processClipboard().text(), c.clipboard);
            EXPECT_EQ(player->securityLog.size(), c.logLines * call) << "logged once per call";
        }
    }
    ASSERT_EQ(player->securityLog.size(), 0u);
    player->m_platformTrust = 0;
    native(kClipboardClass, 0, nullptr, {str("stolen")});
    ASSERT_EQ(player->securityLog.size(), 1u);
    EXPECT_EQ(player->securityLog[0], "Error: Clipboard access refused\n");

    // Without a calling timeline the call counts as refused, trust or not.
    player->m_platformTrust = 1;
    player->securityLog.clear();
    ScriptAtom text = str("no timeline");
    NativeCallInfo direct{player.get(), nullptr, 1, &text, 0, ScriptAtom::undefined(), ScriptAtom::undefined(), 0};
    setClipboardNative(&direct);
    EXPECT_FALSE(host::processClipboard().hasText());
    EXPECT_EQ(player->securityLog.size(), 1u);
    player->m_platformTrust = 0;
}

// "ASnative" and "ASconstructor" share the lookup: the method index of the
// called definer tells whether the function gets its prototype object, and
// a negative class id or method index asks for 0.
TEST_F(ClassicSystemNativesTest, TheLookupConvertsItsNumbersAndTellsTheDefinersApart)
{
    ScriptObject* asnative = get(global, "ASnative").objectValue();
    ScriptObject* asconstructor = get(global, "ASconstructor").objectValue();
    ASSERT_NE(asnative, nullptr);
    ASSERT_NE(asconstructor, nullptr);
    EXPECT_EQ(asnative->info()->nativeFunction, asconstructor->info()->nativeFunction);
    const struct {
        std::vector<ScriptAtom> args;
        double classId;
        uintptr_t index;
    } cases[] = {
        {{i(800), i(-3)}, 800, 0},
        {{i(800), num(2.9)}, 800, 2},
        {{str("800"), str("1")}, 800, 1},
    };
    const ScriptAtom keyCode = asNative(800, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const ScriptAtom fn = asNative(c.args);
        ASSERT_TRUE(fn.isObject());
        EXPECT_EQ(fn.objectValue()->info()->nativeData, c.index);
        const ScriptAtom same = asNative(static_cast<int32_t>(c.classId), static_cast<int32_t>(c.index));
        EXPECT_EQ(fn.objectValue()->info()->nativeFunction, same.objectValue()->info()->nativeFunction);
    }
    EXPECT_TRUE(asNative({i(800)}).isUndefined()) << "one argument";
    EXPECT_TRUE(asNative({i(800), i(1), i(2)}).isUndefined()) << "three arguments";
    EXPECT_TRUE(get(keyCode.objectValue(), "prototype").isUndefined());
    EXPECT_TRUE(get(asConstructor(800, 1).objectValue(), "prototype").isObject());
}

}  // namespace classic_system_natives_test
