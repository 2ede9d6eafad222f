// Two core players in one process, each with a SWF 8 "chat" movie as its
// root: the LocalConnection class is built from its natives (class 2200)
// as a movie's prelude builds it, A connects as "chat" and B sends it
// a thousand calls. Every tick of a player polls its local connection
// managers; the test ticks B, then A, so each call reaches A in the frame
// B posted it. The movies' byte code is not interpreted: the test makes
// the calls the byte code would.
#include "tests/platform/localconnection/LcdTestSupport.h"

#include "platform/localconnection/ClassicLocalConnection.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"
#include "tests/support/classic/HeldAtoms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chat_players_test {

// One frame with a DoAction (stop) and a ShowFrame, SWF 8.
std::vector<uint8_t> chatMovie()
{
    static constexpr uint8_t kActions[] = {0x07, 0x00};
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    // The bounds are in twips, 20 to a pixel: 4000 by 2000 for a movie of 200 by 100 pixels.
    b.frameRect({0, 200 * 20, 0, 100 * 20, {}});
    b.add(swftest::doAction(kActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// One player with its chat movie and the LocalConnection class its prelude
// built.
class ChatPlayer {
public:
    // The order counts: the holder needs its collector before the first value is kept, and the
    // movie, its root object and the global object must exist before the class can be built
    // through call().
    ChatPlayer(CoreGlobals* globals, Krgc::GC* gc, const char* url)
        : player(new coreplayer_test::HeadlessCorePlayer(globals, gc))
    {
        held.setCollector(gc);
        own = player->securityContextTable().contextForUrl(url, 8);
        player->setActiveSecurityContext(own);
        file = chatMovie();
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        root = player->ensureTimelineScriptObject(movie);
        root->setSecurityContext(own);
        global = player->getGlobalObject(true);
        // The prelude: the class from its constructor native, its methods
        // installed from the table with class 4.
        lcClass = keep(call(get(global, "ASconstructor"), nullptr, {i(2200), i(6)}));
        // The class was built by the constructor native above; its prototype is where the methods
        // must go for each new connection to find them.
        ScriptObject* prototype = get(lcClass.toScriptObject(), "prototype").toScriptObject();
        // Two calls: the inner one fetches the installing native, the outer one runs it on the
        // prototype with the class number and the list of method names. After that invoke() can
        // reach "connect" or "send" by name.
        call(call(get(global, "ASnative"), nullptr, {i(4), i(0)}), nullptr,
             {ScriptAtom::object(prototype), i(2200), str("connect,send,close,domain"), i(0)});
    }
    ~ChatPlayer()
    {
        // Held values are released while the player still exists, and the player goes before the
        // members. The collector belongs to the fixture and must outlive this object.
        held.clear();
        player->setActiveSecurityContext(nullptr);
        player.reset();
    }

    // Holds the value until the destructor and returns it, so a call can be wrapped in place.
    // Nothing is released earlier, so values add up over a test.
    ScriptAtom keep(ScriptAtom value)
    {
        held.hold(value);
        return value;
    }
    ScriptAtom str(const char* text)
    {
        ScriptAtom a;
        a.setCString(player.get(), text, 8);
        return keep(a);
    }
    static ScriptAtom i(int32_t value) { return ScriptAtom::integer(value); }
    std::string text(ScriptAtom value)
    {
        char* t = player->atomToNewCString(value);
        std::string out = t ? t : "";
        // The player hands out a new buffer that the caller must free; a null result has become
        // empty text by then.
        Krgc::systemFreeIfSet(t);
        return out;
    }
    ScriptAtom get(ScriptObject* object, const char* name)
    {
        // A null object and an unknown name both give undefined, so lookups can be chained without
        // checks in between.
        ScriptVariable* record = object ? object->findVariableByCString(name) : nullptr;
        return record ? record->m_value.atom() : ScriptAtom::undefined();
    }
    ScriptAtom call(ScriptAtom fn, ScriptObject* thisObject, std::vector<ScriptAtom> args)
    {
        // Arguments are pushed last first: for {2200, 6} the 6 goes in before the 2200. The player
        // then takes args.size() of them.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, thisObject, player->emptyName(), fn.toScriptObject(),
                                         static_cast<int>(args.size()), false);
        // The result must be popped after each call, even when the test ignores it.
        return keep(player->popResult());
    }
    ScriptAtom invoke(ScriptObject* object, const char* method, std::vector<ScriptAtom> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        // Differs from call() in what names the target: a method name and no function object, so
        // the player looks the method up on the object.
        player->callFunctionFromTimeline(movie, object, player->internName(method), nullptr,
                                         static_cast<int>(args.size()), false);
        return keep(player->popResult());
    }
    // new LocalConnection().
    ScriptObject* newConnection()
    {
        // The new object arrives as the popped result, like the value of a call.
        player->constructNewObject(lcClass.toScriptObject(), 0);
        return keep(player->popResult()).toScriptObject();
    }
    // A native method of an object that records each call's arguments as
    // texts (an object as its "x" or "level" property).
    void recordCalls(ScriptObject* object, const char* name, std::vector<std::vector<std::string>>* calls)
    {
        // Each body sits in its own heap allocation, since its address is handed to the script
        // function below and must not change when the vector grows. The calls vector must outlive
        // the last call.
        bodies.push_back(std::make_unique<std::function<void(NativeCallInfo&)>>([this, calls](NativeCallInfo& c) {
            std::vector<std::string> args;
            for (uint32_t n = 0; n < c.argc; ++n) {
                ScriptObject* o = c.argv[n].toScriptObject();
                if (!o) {
                    args.push_back(text(c.argv[n]));
                    continue;
                }
                // An object shows as its known properties: one with x = 5 becomes "{x=5}", and one
                // with neither property "{}".
                std::string shown = "{";
                for (const char* property : {"x", "level"}) {
                    const ScriptAtom v = get(o, property);
                    if (!v.isUndefined())
                        shown += std::string(property) + "=" + text(v);
                }
                args.push_back(shown + "}");
            }
            calls->push_back(std::move(args));
        }));
        ScriptObject* f = player->newScriptObject(0);
        keep(ScriptAtom::object(f));
        // A lambda without captures, so that it converts to a plain function pointer. It finds its
        // state through methodIndex, where the address stored by setNativeData below comes back.
        f->setNativeFunction([](NativeCallInfo* c) {
            (*reinterpret_cast<std::function<void(NativeCallInfo&)>*>(c->methodIndex))(*c);
        });
        f->setNativeData(reinterpret_cast<uintptr_t>(bodies.back().get()));
        object->setVariableByCString(name, ScriptAtom::object(f), 0);
    }

    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    SecurityContext* own = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ScriptObject* root = nullptr;
    ScriptObject* global = nullptr;
    ScriptAtom lcClass;
    HeldAtoms held;
    // Stays alive past player.reset() in the destructor, so the addresses held by script functions
    // remain valid as long as the player exists.
    std::vector<std::unique_ptr<std::function<void(NativeCallInfo&)>>> bodies;
};

class ChatPlayersTest : public tolvane::CollectorTest {
protected:
    static constexpr uint64_t kNanosPerMs = 1000000;

    void SetUp() override
    {
        CollectorTest::SetUp();
        // Starts the manual clock 1000 ms after the start of the process clock, converted from
        // microseconds to nanoseconds, so elapsed time is positive from the first tick.
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
        // The second player gets a collector of its own, while the first one uses the fixture's.
        otherGc = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
        a = std::make_unique<ChatPlayer>(&globals, gc, "http://www.chat.test/a.swf");
        b = std::make_unique<ChatPlayer>(&globals, otherGc, "http://www.chat.test/b.swf");
    }
    void TearDown() override
    {
        // Both players must be gone before their collectors: otherGc is deleted next, and the base
        // class takes care of the other.
        a.reset();
        b.reset();
        delete otherGc;
        CollectorTest::TearDown();
    }
    // One frame of each player, the sender first.
    void frame()
    {
        // The sender's tick posts into the slot and the listener's tick empties it, which frees it
        // for the next frame. With the order reversed, each call would arrive one frame later.
        coreplayer_test::tickOneFrame(b->player.get(), clock);
        CorePlayer::tick(a->player.get(), true);
    }

    // Separate from the clock that drives the frames: the lock time stands still, so no message
    // grows stale however many frames pass.
    lctest::VirtualClockScope lockClock;
    CoreGlobals globals;
    ScopedManualClock clock{0};
    Krgc::GC* otherGc = nullptr;
    std::unique_ptr<ChatPlayer> a;
    std::unique_ptr<ChatPlayer> b;
};

TEST_F(ChatPlayersTest, AThousandCallsReachTheListenerInOrderAndTheSenderHearsStatus)
{
    ScriptObject* listener = a->newConnection();
    ASSERT_NE(listener, nullptr);
    std::vector<std::vector<std::string>> said;
    // The function is set as a property of the listener, where an incoming call named "say" finds
    // it.
    a->recordCalls(listener, "say", &said);
    ASSERT_EQ(a->invoke(listener, "connect", {a->str("chat")}), ScriptAtom::boolean(true));
    EXPECT_EQ(a->text(a->invoke(listener, "domain", {})), "www.chat.test");

    ScriptObject* sender = b->newConnection();
    std::vector<std::vector<std::string>> status;
    b->recordCalls(sender, "onStatus", &status);
    constexpr int kCalls = 1000;
    // All calls are queued before the first frame runs. The true from "send" therefore means
    // accepted for sending; what became of the call is told later through onStatus.
    for (int n = 0; n < kCalls; ++n) {
        ScriptObject* point = b->player->newScriptObject(0);
        b->keep(ScriptAtom::object(point));
        point->setNumberByCString("x", n);
        ASSERT_EQ(b->invoke(sender, "send",
                            {b->str("chat"), b->str("say"), b->str("hello"), ChatPlayer::i(42),
                             ScriptAtom::object(point)}),
                  ScriptAtom::boolean(true));
    }
    // Exactly one call per frame: after frame n there are n + 1 entries, and the x of the newest
    // is n, which checks order and loss together.
    for (int n = 0; n < kCalls; ++n) {
        frame();
        ASSERT_EQ(said.size(), size_t(n + 1)) << "frame " << n;
        ASSERT_EQ(said[n], (std::vector<std::string>{"hello", "42", "{x=" + std::to_string(n) + "}"}));
        // The sender hears the status in the very frame its call was posted, again one per frame.
        ASSERT_EQ(status.size(), size_t(n + 1));
        ASSERT_EQ(status[n], std::vector<std::string>{"{level=status}"});
    }
    // Sending to a name nobody holds also returns true; the failure shows only as the "error"
    // level after the next frame.
    ASSERT_EQ(b->invoke(sender, "send", {b->str("nobody"), b->str("say")}), ScriptAtom::boolean(true));
    frame();
    EXPECT_EQ(status.back(), std::vector<std::string>{"{level=error}"});
    EXPECT_EQ(said.size(), size_t(kCalls));
}

}  // namespace chat_players_test
