// The core player's movie objects (their owner, kind and the stream form's
// hold on the owner's movie), the player's own navigation requests, the
// owner form of URL resolution, and the classic "arguments" value of a
// running native call.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/display/actions/ActionContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace movie_objects_test {

// A player that keeps what its navigation hook was handed.
class NavigationPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // Each request adds one entry to all three vectors, in call order, so index i here is the i-th
    // navigation. The request still goes on to CorePlayer.
    void navigateToURL(coreplayer::URLRequest* request) override
    {
        contexts.push_back(request->securityContext);
        trusted.push_back(request->trustedAccess);
        // A std::string cannot be built from a null pointer, so absent headers are kept as an
        // empty string.
        headers.push_back(request->headers ? request->headers : "");
        CorePlayer::navigateToURL(request);
    }
    std::vector<SecurityContext*> contexts;
    std::vector<bool> trusted;
    std::vector<std::string> headers;
};

// What the test natives do while they run.
std::function<void(NativeCallInfo*)> whileRunning;
// Natives are installed as plain function pointers, which carry no captures, so a test changes
// their behaviour through whileRunning. The check matters because calling an empty std::function
// throws.
void runningNative(NativeCallInfo* call)
{
    if (whileRunning)
        whileRunning(call);
}

class MovieObjectsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // One player on the collector at a time.
        player.reset();
        // Done as a second step: the argument is evaluated before reset drops the old pointer, so
        // without the earlier reset both players would exist together.
        player.reset(new NavigationPlayer(&globals, gc));
        // Non-owning view of the same object as player, needed because the recording vectors exist
        // only on the derived type.
        navigation = static_cast<NavigationPlayer*>(player.get());
        whileRunning = nullptr;
    }
    void TearDown() override
    {
        // The function may capture a test body's locals by reference, and these are gone by now,
        // so it is emptied before anything else is torn down.
        whileRunning = nullptr;
        // The atoms are destroyed ahead of the base fixture's teardown, so they let go of their
        // objects before it starts.
        kept.clear();
        CoreTest::TearDown();
    }
    // The returned raw pointer can be used for the rest of the test because an atom in kept refers
    // to the object until TearDown. Each atom has its own allocation, so growth of the vector does
    // not move it.
    ScriptObject* newObject()
    {
        ScriptObject* object = player->newScriptObject(0);
        kept.push_back(std::make_unique<RCScriptAtom>());
        *kept.back() = ScriptAtom::ofPointer(object, ScriptAtom::kObject);
        return object;
    }
    // Every native made here runs the same function. A test that needs to tell them apart sets
    // native data, which the call then shows as methodIndex.
    ScriptObject* newNative()
    {
        ScriptObject* function = newObject();
        function->setNativeFunction(runningNative);
        return function;
    }
    NavigationPlayer* navigation = nullptr;
    std::vector<std::unique_ptr<RCScriptAtom>> kept;
};

TEST_F(MovieObjectsTest, MovieObjectsAreAttachedAndHoldTheirOwner)
{
    ScriptObject* owner = newObject();
    const ScriptAtom ownerAtom = ScriptAtom::ofPointer(owner, ScriptAtom::kObject);
    using Maker = ScriptPlayer* (CorePlayer::*)(ScriptAtom);
    // Each row names a factory by member pointer, so the three ways of making a movie go through
    // the same checks. Only newMovieForStream is expected to report itself as a stream loader.
    struct Case {
        const char* name;
        Maker make;
        ScriptAtom owner;
        bool streamLoader;
    } cases[] = {
        {"movie", &CorePlayer::newMovie, ownerAtom, false},
        {"movie without owner", &CorePlayer::newMovie, ScriptAtom::undefined(), false},
        {"loaded movie", &CorePlayer::newLoadedMovie, ownerAtom, false},
        {"stream movie", &CorePlayer::newMovieForStream, ownerAtom, true},
    };
    for (const Case& c : cases) {
        ScriptPlayer* movie = (player.get()->*c.make)(c.owner);
        ASSERT_NE(movie, nullptr) << c.name;
        EXPECT_EQ(movie->player(), player.get()) << c.name;
        // The owner is kept exactly as given: an undefined owner stays undefined and is not turned
        // into null.
        EXPECT_EQ(movie->m_loadTarget.atom(), c.owner) << c.name;
        EXPECT_EQ(movie->isNetStreamFileLoader(), c.streamLoader) << c.name;
        delete movie;
    }
}

// A stream movie keeps the movie of its owner's display object until it is
// gone itself.
TEST_F(MovieObjectsTest, AStreamMovieHoldsItsOwnersMovieWhileItLives)
{
    ScriptPlayer* root = rootWithPeriod(10);
    // The root is made its own movie, so the display object used as owner below leads to the
    // root's own handle, whose count the test watches.
    root->m_movie = root;
    ScriptObject* clip = player->ensureTimelineScriptObject(root);
    ASSERT_NE(clip, nullptr);
    ScriptAtom display;
    display.setObjectHandle(root);
    ScriptPlayerHandle* handle = root->getHandle();
    // Taken after the setup above, so the checks below compare differences and do not depend on
    // how many references the setup itself holds.
    const int32_t before = handle->refCount;
    ScriptPlayer* stream = player->newMovieForStream(display);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(handle->refCount, before + 1);
    // An owner that is no display object holds nothing.
    ScriptPlayer* plain = player->newMovieForStream(ScriptAtom::ofPointer(newObject(), ScriptAtom::kObject));
    // Still one above the start: that one belongs to stream, and plain has added none.
    EXPECT_EQ(handle->refCount, before + 1);
    delete stream;
    // The next stream movie finds the first one gone and lets go.
    ScriptPlayer* next = player->newMovieForStream(ScriptAtom::undefined());
    // plain is still alive here, so a count back at its starting value also shows that plain never
    // held a reference.
    EXPECT_EQ(handle->refCount, before);
    delete plain;
    delete next;
}

TEST_F(MovieObjectsTest, ThePlayersOwnNavigationCarriesItsInterfaceContext)
{
    struct Case {
        const char* url;
        const char* window;
        const char* data;
        int method;
        const char* headers;
    } cases[] = {
        {"http://127.0.0.1/help.html", "_blank", nullptr, 0, nullptr},
        {"http://127.0.0.1/form", "_self", "a=1&b=2", 2, "X-One: 1"},
    };
    SecurityContext* ui = player->securityContextTable().playerUIContext();
    ASSERT_NE(ui, nullptr);
    for (const Case& c : cases)
        player->navigateAsPlayer(c.url, c.window, c.data, c.method, c.headers);
    const auto& made = player->recordedNavigations();
    // Fatal on mismatch, because the loop uses the index of a recorded navigation to read cases
    // and would run past its end if there were more.
    ASSERT_EQ(made.size(), std::size(cases));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].url, cases[i].url);
        EXPECT_EQ(made[i].window, cases[i].window);
        EXPECT_EQ(made[i].data, cases[i].data ? cases[i].data : "");
        EXPECT_EQ(made[i].method, cases[i].method);
        EXPECT_EQ(navigation->headers[i], cases[i].headers ? cases[i].headers : "");
        EXPECT_EQ(navigation->contexts[i], ui);
        // The expected trust is asked of the player for the same context, so the test checks that
        // the two agree and does not fix either answer.
        EXPECT_EQ(navigation->trusted[i], player->hasTrustedAccess(ui));
    }
}

TEST_F(MovieObjectsTest, AnOwnerWithAWindowOrLoaderResolvesAgainstItsOwnUrl)
{
    auto* owner = new (gc) ScriptPlayer(player.get());
    owner->m_url.set("http://127.0.0.1/games/main.swf", nullptr, false);
    // With base /games/main.swf, "level2.swf" replaces the last path segment, while "/top.swf"
    // keeps only scheme and host. An absolute text comes out unchanged, with or without a window.
    struct Case {
        bool window;
        const char* text;
        const char* expected;
    } cases[] = {
        {true, "level2.swf", "http://127.0.0.1/games/level2.swf"},
        {true, "/top.swf", "http://127.0.0.1/top.swf"},
        {true, "http://127.0.0.2/x.swf", "http://127.0.0.2/x.swf"},
        {false, "http://127.0.0.2/x.swf", "http://127.0.0.2/x.swf"},
    };
    int view = 0;
    for (const Case& c : cases) {
        // Only null or non-null matters here. The address is that of an int, so resolution must
        // not read through m_view.
        owner->m_view = c.window ? reinterpret_cast<coreplayer::View*>(&view) : nullptr;
        UrlResolution out;
        player->resolveURLRecord(out, owner, c.text, true);
        EXPECT_STREQ(out.url(), c.expected) << c.text;
    }
    // Without a window or loader a relative text stays relative.
    owner->m_view = nullptr;
    UrlResolution relative;
    player->resolveURLRecord(relative, owner, "level2.swf", true);
    EXPECT_EQ(std::string(relative.url()).find("games"), std::string::npos);
    // m_view is null again by now, so the destructor does not meet the address of the local int.
    delete owner;
}

// A native reads "arguments" through the player's accessor pair: the
// array of its own call, built once per call and replaceable by the setter.
TEST_F(MovieObjectsTest, ArgumentsOfTheRunningCall)
{
    rootWithPeriod(10);
    ScriptObject* scope = newObject();
    // The constructor made the accessor pair: two callables, each with its
    // own half.
    ScriptObject* getter = player->argumentsGetter().toScriptObject();
    ScriptObject* setter = player->argumentsSetter().toScriptObject();
    ASSERT_TRUE(getter && setter);
    EXPECT_NE(getter->info(), setter->info());
    EXPECT_FALSE(player->newScriptObject(0)->isCallable()) << "plain objects stay plain";
    ASSERT_TRUE(scope->defineArgumentsProperty());
    ScriptObject* receiver = newObject();
    ScriptObject* outer = newNative();
    ScriptObject* inner = newNative();
    receiver->setVariableByCString("outer", ScriptAtom::ofPointer(outer, ScriptAtom::kObject), 0);
    receiver->setVariableByCString("inner", ScriptAtom::ofPointer(inner, ScriptAtom::kObject), 0);

    // One record per native call, added when that call has finished reading, so a nested call
    // comes before the one that made it.
    struct Seen {
        ScriptAtom callee, caller;
        std::vector<int32_t> values;
        bool sameOnSecondRead = false;
        ScriptAtom afterSet;
    };
    std::vector<Seen> seen;
    ScriptObject* replacement = newObject();
    // A failed ASSERT leaves only this lambda, not the test. The record is then missing, and the
    // size check at the end reports it.
    const auto readArguments = [&](NativeCallInfo* call) {
        ScriptAtom value;
        player->getMemberByCString(scope, "arguments", &value);
        ScriptObject* array = value.toScriptObject();
        ASSERT_NE(array, nullptr);
        Seen s;
        ScriptVariable* callee = array->findVariableByCString("callee");
        ScriptVariable* caller = array->findVariableByCString("caller");
        ASSERT_TRUE(callee && caller);
        s.callee = callee->m_value.atom();
        s.caller = caller->m_value.atom();
        for (int32_t i = 0; i < array->getLength(); ++i) {
            ScriptAtom element;
            array->getElement(i, &element);
            s.values.push_back(element.intValue());
        }
        EXPECT_EQ(call->argc, static_cast<int32_t>(s.values.size()));
        ScriptAtom again;
        player->getMemberByCString(scope, "arguments", &again);
        // Compares the atoms themselves, so a second array with equal contents would not pass.
        s.sameOnSecondRead = again == value;
        // The setter replaces the value for the rest of the call.
        player->pushArgument(ScriptAtom::ofPointer(replacement, ScriptAtom::kObject));
        // Calls the setter directly with the one pushed argument and scope as its object. The
        // result is popped afterwards to keep the stack balanced for the surrounding call.
        player->callFunction(scope, nullptr, ScriptAtom::undefined(), 1, 0,
                             player->argumentsSetter().toScriptObject(), nullptr, 0);
        player->popResult();
        player->getMemberByCString(scope, "arguments", &s.afterSet);
        seen.push_back(s);
    };
    whileRunning = [&](NativeCallInfo* call) {
        if (call->methodIndex == 1) {
            // outer: calls inner with (7, 8, 9), then reads its own.
            for (int32_t v : {9, 8, 7})
                player->pushArgument(ScriptAtom::integer(v));
            // Arguments are pushed last to first: 9, 8, 7 gives inner the list (7, 8, 9).
            player->callMethodByName(receiver, "inner", 3);
            player->popResult();
        }
        // For outer this runs after inner has returned and replaced its own value. Reading {5}
        // here shows that neither inner's array nor its replacement reaches the calling function.
        readArguments(call);
    };
    // Selects the nested branch for outer alone. If inner also ran with index 1, it would call
    // itself without end.
    outer->setNativeData(1);
    player->pushArgument(ScriptAtom::integer(5));
    ASSERT_TRUE(player->callMethodByName(receiver, "outer", 1));
    player->popResult();
    // A call at the top: no caller.
    player->pushArgument(ScriptAtom::integer(4));
    player->pushArgument(ScriptAtom::integer(3));
    ASSERT_TRUE(player->callMethodByName(receiver, "inner", 2));
    player->popResult();

    const ScriptAtom outerAtom = ScriptAtom::ofPointer(outer, ScriptAtom::kObject);
    const ScriptAtom innerAtom = ScriptAtom::ofPointer(inner, ScriptAtom::kObject);
    const ScriptAtom replaced = ScriptAtom::ofPointer(replacement, ScriptAtom::kObject);
    // In order of completion: inner called by outer, outer itself, then inner called from the top.
    // The caller is the calling function, or null when there is none.
    struct Expected {
        ScriptAtom callee, caller;
        std::vector<int32_t> values;
    } expected[] = {
        {innerAtom, outerAtom, {7, 8, 9}},
        {outerAtom, ScriptAtom::null(), {5}},
        {innerAtom, ScriptAtom::null(), {3, 4}},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].callee, expected[i].callee) << i;
        EXPECT_EQ(seen[i].caller, expected[i].caller) << i;
        EXPECT_EQ(seen[i].values, expected[i].values) << i;
        EXPECT_TRUE(seen[i].sameOnSecondRead) << i;
        EXPECT_EQ(seen[i].afterSet, replaced) << i;
    }
    // Outside any call there is no arguments value.
    ScriptAtom outside = ScriptAtom::integer(1);
    // The atom starts as the integer 1, so an undefined result must have been written by the read.
    player->getMemberByCString(scope, "arguments", &outside);
    EXPECT_TRUE(outside.isUndefined());
    // Every pushed argument has been consumed by its call, including those pushed while a native
    // was running.
    EXPECT_EQ(player->argumentStack().m_iCount, 0u);
}

}  // namespace movie_objects_test
