// A classic Sound at the end of its load: a Sound that answers to an
// ActionScript 3 event target gets "soundComplete" there (and no "onLoad")
// when a sound it started had played to its end, nothing otherwise; a Sound
// without one hears "onLoad". The completion mark follows the Sound's
// channels: set when one plays out, cleared by a new start and a new load.
#include "tests/player/core/classic/ClassicSoundMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/audio/NullAudioOutput.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace classic_sound_counterpart_test {

using namespace classic_sound_test;
using tolvane::EventDispatcherObject;
using tolvane::TestListener;

// The class id of EventDispatcher in the API class table.
constexpr int32_t kEventDispatcherClassId = 259;

// Fixture that plays sounds into a null output and loads over loopback HTTP. The event listener
// and "onLoad" both append to heard, so comparing that one list shows what arrived, in which
// order, and that nothing else did.
class ClassicSoundCounterpartTest : public ClassicLoopbackLoads<ClassicSoundMovieTest> {
protected:
    void SetUp() override
    {
        // Ownership of the output passes to whoever calls the factory; device only borrows it. It
        // stays null until an output is first made, which is why playUntil checks it.
        globals.setSoundOutputFactory([this] {
            auto output = std::make_unique<NullAudioOutput>();
            device = output.get();
            return std::unique_ptr<AudioOutput>(std::move(output));
        });
        ClassicLoopbackLoads<ClassicSoundMovieTest>::SetUp();
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        // The root covers the whole of m_kept by address and size, so pointers stored there later
        // are covered without a registration of their own.
        m_root = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        m_kept.toplevel = core->toplevelForMovie(nullptr);
        ASSERT_NE(m_kept.toplevel, nullptr);
    }
    void TearDown() override
    {
        // The behaviour table is static and outlasts the fixture, while the behaviours belong to
        // m_behaviours and die with it. Each listener's entry is therefore erased here.
        for (TestListener* l : m_listeners)
            TestListener::behaviours().erase(l);
        // Left to the member's destructor, the root would go only after the base TearDown had run.
        m_root.reset();
        ClassicLoopbackLoads<ClassicSoundMovieTest>::TearDown();
    }
    std::vector<ExportedSound> sounds() const override
    {
        // A quarter of a second of silent 16-bit mono PCM at 11 kHz.
        return {ExportedSound{"short", 3, swftest::kRate11k, 2756, std::vector<uint8_t>(2756 * 2, 0),
                              swftest::kSoundPcmLittleEndian, false}};
    }
    // A plain EventDispatcher that records each "soundComplete" it hears.
    EventDispatcherObject* recordingTarget()
    {
        tolvane::PlayerToplevel* toplevel = m_kept.toplevel;
        tolvane::ClassClosure* cls = toplevel->resolveClassById(kEventDispatcherClassId);
        auto* target = tolvane::ClassClosure::createSized<EventDispatcherObject>(cls->ivtable(), cls->prototypePtr());
        // The listener is given a raw pointer to this behaviour. Holding it by unique_ptr keeps
        // its address fixed when the vector grows.
        m_behaviours.push_back(std::make_unique<TestListener::Behaviour>([this](tolvane::EventObject*) {
            heard.push_back("soundComplete");
        }));
        TestListener* listener = TestListener::make(toplevel, m_behaviours.back().get());
        m_listeners.push_back(listener);
        // Script objects are counted: the test holds a count on each.
        EXPECT_LT(m_kept.count + 1, std::size(m_kept.objects));
        target->incrementRef();
        listener->incrementRef();
        // Each call takes two slots, so the 32 slots last for 16 targets.
        m_kept.objects[m_kept.count++] = target;
        m_kept.objects[m_kept.count++] = listener;
        // addEventListener is called from C++ with no script method running. The guard supplies a
        // frame with the toplevel's code context until this function returns.
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        target->addEventListener(core->internConstantCString("soundComplete"), listener, false, 0, false);
        return target;
    }
    void listenForLoad(ScriptObject* s)
    {
        set(s, "onLoad", ScriptAtom::object(function([this](NativeCallInfo& c) {
                // A call without an argument is recorded as "onLoad false".
                heard.push_back(c.argc > 0 && player->atomToBoolean(c.argv[0]) ? "onLoad true" : "onLoad false");
                return ScriptAtom::undefined();
            })));
    }
    // Plays buffers and frames until done answers true (false after 400
    // rounds).
    bool playUntil(const std::function<bool()>& done)
    {
        // done is asked before each round and once more after the last, so a condition met in
        // round 400 still counts, and one already true advances nothing.
        for (int round = 0; round < 400 && !done(); ++round) {
            if (device)
                device->playBuffers(1);
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        return done();
    }

    tolvane::PlayerAvmCore* core = nullptr;
    NullAudioOutput* device = nullptr;
    std::vector<std::string> heard;

private:
    // Script objects the test must keep alive belong in this block, because the root covers
    // nothing else in the fixture.
    struct Kept {
        tolvane::PlayerToplevel* toplevel = nullptr;
        void* objects[32] = {};
        size_t count = 0;
    } m_kept;
    std::unique_ptr<Krgc::GCRoot> m_root;
    std::vector<std::unique_ptr<TestListener::Behaviour>> m_behaviours;
    // Used only to erase the table entries. These pointers keep nothing alive; the same listeners
    // are also in m_kept.objects.
    std::vector<TestListener*> m_listeners;
};

TEST_F(ClassicSoundCounterpartTest, TheCompletionMarkFollowsTheSoundsChannels)
{
    ScriptObject* s = newSound();
    EXPECT_EQ(player->soundCounterpart(s), nullptr) << "no event target";
    EXPECT_FALSE(player->soundLoadCompleted(s));
    EventDispatcherObject* target = recordingTarget();
    classicSoundRecordOf(s)->eventTarget = target;
    EXPECT_EQ(player->soundCounterpart(s), static_cast<tolvane::ScriptObject*>(target));

    // Counted apart from heard, so that heard can show at the end that the event target was told
    // nothing.
    int completions = 0;
    set(s, "onSoundComplete", ScriptAtom::object(function([&completions](NativeCallInfo&) {
            ++completions;
            return ScriptAtom::undefined();
        })));
    // Method 7 attaches the exported sound, 8 starts it, and 13 further down begins a load.
    sound(s, 7, {str("short")});
    sound(s, 8, {});
    EXPECT_FALSE(player->soundLoadCompleted(s)) << "still playing";
    ASSERT_TRUE(playUntil([&] { return completions == 1; }));
    EXPECT_TRUE(player->soundLoadCompleted(s)) << "played to its end";
    // The mark is true at this point, so the false below proves that the start cleared it. The
    // sound is still attached and needs no second call of method 7.
    sound(s, 8, {});
    EXPECT_FALSE(player->soundLoadCompleted(s)) << "a new start clears the mark";
    ASSERT_TRUE(playUntil([&] { return completions == 2; }));
    EXPECT_TRUE(player->soundLoadCompleted(s));
    // The mark is read straight after the call, with no frame run between, so it is the beginning
    // of the load that clears it, whatever becomes of the request.
    sound(s, 13, {str("http://127.0.0.1:1/none.mp3")});
    EXPECT_FALSE(player->soundLoadCompleted(s)) << "a new load clears the mark";
    EXPECT_TRUE(heard.empty()) << "the channels' ends are not the load's";

    // Objects that are no Sound have neither.
    ScriptObject* plain = newObject();
    EXPECT_EQ(player->soundCounterpart(plain), nullptr);
    EXPECT_FALSE(player->soundLoadCompleted(plain));
    EXPECT_EQ(player->soundCounterpart(nullptr), nullptr);
    EXPECT_FALSE(player->soundLoadCompleted(nullptr));
}

TEST_F(ClassicSoundCounterpartTest, TheEndOfALoadTellsTheEventTargetOnlyOfAFinishedSound)
{
    const std::vector<uint8_t> body = mp3Frames(40);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/a.mp3", "audio/mpeg", std::string(body.begin(), body.end()));
    // The rows are the four combinations of target and completed. The first two show that the mark
    // makes no difference without a target; the last expects silence although an "onLoad" handler
    // is set.
    const struct {
        const char* what;
        bool target;
        bool completed;
        std::vector<std::string> heard;
    } cases[] = {
        {"no event target", false, false, {"onLoad true"}},
        {"no event target, a finished sound", false, true, {"onLoad true"}},
        {"an event target, a finished sound", true, true, {"soundComplete"}},
        {"an event target, nothing finished", true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        ScriptObject* s = newSound();
        s->setSecurityContext(own);
        listenForLoad(s);
        ClassicSoundRecord* record = classicSoundRecordOf(s);
        if (c.target)
            record->eventTarget = recordingTarget();
        sound(s, 13, {str(server.url("/a.mp3").c_str())});
        // What a sound the Sound started while the load ran left behind.
        record->soundCompleted = c.completed;
        ScriptPlayer* loaded = nullptr;
        // The last row hears nothing, so waiting for heard alone would never succeed there; the
        // loaded movie's completion ends the wait instead. The movie may not exist yet in early
        // rounds, hence the null check.
        ASSERT_TRUE(drive([&] {
            loaded = classicSoundLoadedMovie(player.get(), record);
            return !heard.empty() || (loaded && loaded->m_loadComplete);
        }));
        EXPECT_EQ(heard, c.heard);
        record->eventTarget = nullptr;
    }
}

}  // namespace classic_sound_counterpart_test
