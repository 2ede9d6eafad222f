// The short classic natives through "ASnative" on a built movie: the
// constructor-call test from a function called and constructed, the pointer
// hidden and shown through the stage view, updateAfterEvent, String case
// with multi-byte characters, Boolean as a function and as objects, the
// view query, and the sandbox and asset-cache queries for content with and
// without the privileged domain.
#include "tests/player/core/ClassicNativesMovie.h"

#include "player/core/classic/ClassicSmallNatives.h"
#include "player/core/loading/CrossDomainCache.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "tests/support/coreplayer/SizedStageView.h"

namespace classic_small_natives_test {

// A stage view that records what the player asks of the pointer.
class PointerRecordingView : public coreplayer_test::SizedStageView {
public:
    void setPointerShown(bool shown) override { shownCalls.push_back(shown); }
    // Keeps each call in order, repeats included, so a test can tell a redundant request from one
    // that never reached the view.
    std::vector<bool> shownCalls;
};

class ClassicSmallNativesTest : public ClassicNativesMovieTest {
protected:
    void TearDown() override
    {
        // The views are locals of the test bodies, which have ended by now. Detaching first keeps
        // the base teardown from running with a player that still points at one.
        player->setStageViewClient(nullptr);
        ClassicNativesMovieTest::TearDown();
    }
    // The same movie's context, made privileged.
    SecurityContext* privileged()
    {
        // The privilege is set on the context's strict domain in place, but the context is not
        // made current here. A caller has to pass it to setActiveSecurityContext before it has an
        // effect.
        SecurityContext* context = player->securityContextTable().contextForUrl("http://rt.test/r.swf", version());
        context->strictDomain()->makeRuntimeSandbox();
        return context;
    }
};

TEST_F(ClassicSmallNativesTest, TheConstructorCallTestSeesHowTheRunningFunctionWasCalled)
{
    const ScriptAtom test = asNative(2, 0);
    std::vector<ScriptAtom> seen;
    // The test native runs inside this function's body, so its answer describes how this function
    // was entered. Each run appends one entry to seen.
    ScriptObject* f = function([&](NativeCallInfo&) {
        seen.push_back(call(test, nullptr, {}));
        return ScriptAtom::undefined();
    });
    set(f, "prototype", ScriptAtom::object(newObject()));
    // A plain call records false and the construction after it records true, hence the expected
    // pair {false, true}.
    call(ScriptAtom::object(f), nullptr, {});
    construct(ScriptAtom::object(f), {});
    EXPECT_EQ(seen, (std::vector<ScriptAtom>{ScriptAtom::boolean(false), ScriptAtom::boolean(true)}));
    EXPECT_EQ(call(test, nullptr, {}), ScriptAtom::boolean(false)) << "called from the movie's timeline";
}

TEST_F(ClassicSmallNativesTest, ThePointerIsHiddenAndShownThroughTheStageView)
{
    PointerRecordingView view;
    player->setStageViewClient(&view);
    const ScriptAtom show = asNative(5, 0);
    const ScriptAtom hide = asNative(5, 1);
    // Both natives answer the state before the call, 1 for shown and 0 for hidden. The run hide,
    // hide, show, show therefore gives 1, 0, 0, 1.
    EXPECT_EQ(call(hide, nullptr, {}), i(1)) << "shown before";
    EXPECT_EQ(call(hide, nullptr, {}), i(0)) << "the second hide";
    EXPECT_TRUE(player->pointerHidden());
    EXPECT_EQ(call(show, nullptr, {}), i(0));
    EXPECT_EQ(call(show, nullptr, {}), i(1));
    EXPECT_FALSE(player->pointerHidden());
    // The view is told on every call, even when the state does not change: four calls, four
    // entries.
    EXPECT_EQ(view.shownCalls, (std::vector<bool>{false, false, true, true}));
    // An index past show and hide answers undefined and must leave the view alone, so the count
    // stays at four.
    EXPECT_TRUE(call(asNative(5, 2), nullptr, {}).isUndefined());
    EXPECT_EQ(view.shownCalls.size(), 4u);
    player->setStageViewClient(nullptr);
    EXPECT_EQ(call(hide, nullptr, {}), i(1)) << "without a view the flag still changes";
    EXPECT_TRUE(player->pointerHidden());
}

TEST_F(ClassicSmallNativesTest, UpdateAfterEventSetsTheRequest)
{
    // The flag must start clear, or the check after the call would prove nothing.
    ASSERT_FALSE(player->updateAfterEventRequested());
    EXPECT_TRUE(call(asNative(9, 0), nullptr, {}).isUndefined());
    EXPECT_TRUE(player->updateAfterEventRequested());
}

TEST_F(ClassicSmallNativesTest, StringCaseChangesAsciiLettersOnly)
{
    const struct {
        const char* text;
        int32_t index;
        const char* want;
    } cases[] = {
        {"abc", 0, "ABC"},
        {"ABC", 1, "abc"},
        {"ABC", 7, "abc"},
        {"\xC3\xA9", 0, "\xC3\xA9"},
        {"\xC3\xA9z \xE2\x82\xACq", 0, "\xC3\xA9Z \xE2\x82\xACQ"},
        {"A1-b_Z", 0, "A1-B_Z"},
        {"", 0, ""},
    };
    // Index 0 raises the case; 1 and 7 both lower it. Bytes of multi-byte characters pass through
    // unchanged, so in the fifth row only the z and the q become capitals.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // The receiver is the text itself, as a method of a string calls it.
        const ScriptAtom fn = asNative(102, k.index);
        const ScriptAtom receiver = keep(str(k.text));
        // The call record is filled by hand because the receiver is a string atom, while the call
        // helper is given an object or null as its receiver in these tests.
        NativeCallInfo c{};
        c.player = player.get();
        c.thread = movie;
        c.thisAtom = receiver;
        // Has to match the index given to asNative, since the handler is entered directly with
        // only this record.
        c.methodIndex = static_cast<uintptr_t>(k.index);
        c.result = ScriptAtom::undefined();
        fn.objectValue()->info()->nativeFunction(&c);
        EXPECT_EQ(text(keep(c.result)), k.want);
    }
}

TEST_F(ClassicSmallNativesTest, BooleanConvertsAsAFunctionAndKeepsItsValueAsAnObject)
{
    const ScriptAtom fn = asNative(107, 2);
    EXPECT_TRUE(call(fn, nullptr, {}).isUndefined()) << "no argument as a function";
    EXPECT_EQ(call(fn, nullptr, {str("x")}), ScriptAtom::boolean(true));
    EXPECT_EQ(call(fn, nullptr, {i(0)}), ScriptAtom::boolean(false));
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
        bool value;
    } objects[] = {{"from 0", {i(0)}, false}, {"from 1", {i(1)}, true}, {"from no argument", {}, false},
                   {"from a text", {str("no")}, true}};
    for (const auto& k : objects) {
        SCOPED_TRACE(k.what);
        ScriptObject* o = newObject();
        // The last argument makes this a constructor call: the value is stored in o and the
        // object's kind changes. With no argument the object holds false, whereas the plain
        // function call above answers undefined.
        call(fn, o, k.args, true);
        EXPECT_EQ(o->kind(), kClassicBooleanKind);
        EXPECT_EQ(native(107, 0, o, {}), ScriptAtom::boolean(k.value));
        EXPECT_EQ(text(native(107, 1, o, {})), k.value ? "true" : "false");
    }
    // A fresh object that never went through the constructor lacks the Boolean kind, so both
    // methods answer undefined instead of converting it.
    EXPECT_TRUE(native(107, 0, newObject(), {}).isUndefined()) << "not a Boolean object";
    EXPECT_TRUE(native(107, 1, newObject(), {}).isUndefined());
}

TEST_F(ClassicSmallNativesTest, TheViewQueryAnswersFalseOnlyForATimelineShownByAView)
{
    const ScriptAtom query = asNative(1999, 0);
    EXPECT_TRUE(call(query, nullptr, {}).isUndefined()) << "no view client";
    coreplayer_test::SizedStageView view;
    player->setStageViewClient(&view);
    EXPECT_EQ(call(query, nullptr, {}), ScriptAtom::boolean(false));
    // Called by the player itself: no calling timeline.
    player->callFunction(nullptr, player->emptyName(), query.toScriptObject(), 0, false);
    // callFunction leaves its result with the player, and popResult takes it off again. The view
    // is still attached, so undefined here comes from the missing caller alone.
    EXPECT_TRUE(player->popResult().isUndefined());
    EXPECT_TRUE(call(asNative(1999, 1), nullptr, {}).isUndefined());
}

TEST_F(ClassicSmallNativesTest, SandboxAndAssetCacheQueriesNeedThePrivilegedDomain)
{
    const ScriptAtom sandbox = asNative(2198, 101);
    const ScriptAtom limit = asNative(2401, 207);
    const ScriptAtom enforce = asNative(2401, 206);
    EXPECT_TRUE(call(sandbox, nullptr, {}).isUndefined()) << "an ordinary context";
    EXPECT_TRUE(call(limit, nullptr, {}).isUndefined());
    EXPECT_TRUE(call(enforce, nullptr, {}).isUndefined());

    // With the privileged context current (the handlers called as the
    // player calls them, without a function's own context around them).
    SecurityContext* runtime = privileged();
    player->setActiveSecurityContext(runtime);
    // Guards the checks below: without the domain flag they would only repeat the ordinary case.
    ASSERT_TRUE(player->securityContextDomainFlag(player->currentSecurityContext()));
    // One handler serves several methods and picks by index, so the index is passed in. The result
    // starts as undefined, which is what a handler that sets nothing leaves behind.
    const auto direct = [&](ClassicNativeHandler handler, uintptr_t index) {
        NativeCallInfo c{};
        c.player = player.get();
        c.thread = movie;
        c.methodIndex = index;
        c.result = ScriptAtom::undefined();
        c.thisAtom = ScriptAtom::undefined();
        handler(&c);
        return keep(c.result);
    };
    EXPECT_EQ(direct(sandboxQueryNative, 101), ScriptAtom::boolean(false)) << "the page URL hook answers status 1";
    const ScriptAtom size = direct(assetCacheNative, 207);
    ASSERT_TRUE(size.isNumberType());
    // Compared with the cache's own limit, not a fixed number, so a changed default does not break
    // the test.
    EXPECT_EQ(number(size), static_cast<double>(player->crossDomainCache()->getCacheSizeLimit()));
    // These indexes answer undefined even with the privileged context current.
    EXPECT_TRUE(direct(assetCacheNative, 206).isUndefined());
    EXPECT_TRUE(direct(sandboxQueryNative, 100).isUndefined());
    // Only the active context changes; thread and indexes stay the same. The answers fall back to
    // undefined, so the check is made at each call.
    player->setActiveSecurityContext(own);
    EXPECT_TRUE(direct(sandboxQueryNative, 101).isUndefined());
    EXPECT_TRUE(direct(assetCacheNative, 207).isUndefined());
}

}  // namespace classic_small_natives_test
