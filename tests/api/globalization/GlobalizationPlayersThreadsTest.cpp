// Two players, each with its own collector and script core, on two threads:
// both make a thousand Collator and a thousand LocaleID objects at the same
// time through the classes' natives, as content's constructors run them.
// The process's registry of platform locales is built once, by whichever
// player asks first. The players are built and taken down one after the
// other (each on its own thread, which enters its collector); the work runs
// at once, released by a gate, never by timing.
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/LocaleServices.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/strings/StringBuffer.h"

#include "tests/support/foundation/ThreadGate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace globalization_players_threads_test {

using namespace tolvane;

constexpr int kObjectsPerPlayer = 1000;
constexpr int32_t kCollatorClassId = 228;
constexpr int32_t kLocaleIDClassId = 243;

using Gate = testsupport::ThreadGate;

// What a player saw, read by the test after the joins.
struct Outcome {
    bool started = false;
    bool gateTimedOut = false;
    int collators = 0;
    int localeIDs = 0;
    int raised = 0;
    int wrong = 0;
};

std::string text(AvmCore* core, const String* string)
{
    if (!string)
        return "null";
    StringBuffer buffer(core);
    buffer.writeString(string);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// One player's life on its thread: built there (its collector entered by
// that thread), its classes resolved, the work, then taken down there.
class PlayerRun {
public:
    PlayerRun(CoreGlobals* globals, Krgc::GCHeap* heap, Outcome* outcome) : m_outcome(outcome)
    {
        m_gc = new Krgc::GC(heap, Krgc::GC::kModeIncremental);
        m_player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(globals, m_gc);
        if (!m_player->enteredRuntime())
            return;
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, &m_held, sizeof m_held);
        m_player->createVmCore();
        m_core = PlayerAvmCore::of(m_player->scriptCore());
        if (!m_core)
            return;
        m_core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        const bool failed = catchRaise(m_core, [&] {
                                m_held.toplevel = m_core->newToplevel(nullptr);
                                m_held.collatorClass = m_held.toplevel->resolveClassById(kCollatorClassId);
                                m_held.localeIDClass = m_held.toplevel->resolveClassById(kLocaleIDClassId);
                            }).has_value();
        m_outcome->started = !failed && m_held.collatorClass && m_held.localeIDClass;
    }
    ~PlayerRun()
    {
        m_held = {};
        m_root.reset();
        m_player.reset();
        delete m_gc;
    }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    // Collators of locale compare "z" with "ä" (zAgainstAUmlaut expected);
    // every LocaleID reads back its region and normalised name.
    void work(const char* locale, int32_t zAgainstAUmlaut)
    {
        String* sorting = m_core->internConstantCString("sorting");
        for (int i = 0; i < kObjectsPerPlayer; ++i) {
            const bool raised = catchRaise(m_core, [&] {
                                    auto* collator = static_cast<CollatorObject*>(make(m_held.collatorClass));
                                    collator->ctor(m_core->newStringFromUtf8CString(locale), sorting);
                                    ++m_outcome->collators;
                                    String* z = m_core->newStringFromUtf8CString("z");
                                    String* aUmlaut = m_core->newStringFromUtf8CString("\xC3\xA4");
                                    if (collator->compare(z, aUmlaut) != zAgainstAUmlaut)
                                        ++m_outcome->wrong;
                                    auto* id = static_cast<LocaleIDObject*>(make(m_held.localeIDClass));
                                    id->ctor(m_core->newStringFromUtf8CString("zh_hant_tw"));
                                    ++m_outcome->localeIDs;
                                    if (text(m_core, id->get_name()) != "zh-Hant-TW"
                                        || text(m_core, id->getRegion()) != "TW")
                                        ++m_outcome->wrong;
                                }).has_value();
            m_outcome->raised += raised;
            // The objects of the round are garbage now: some collections run
            // while the other player works.
            if (i % 250 == 249)
                m_gc->collect(false);
        }
    }

private:
    tolvane::ScriptObject* make(ClassClosure* cls) { return cls->createInstance(cls->ivtable(), cls->prototypePtr()); }

    struct Held {
        PlayerToplevel* toplevel = nullptr;
        ClassClosure* collatorClass = nullptr;
        ClassClosure* localeIDClass = nullptr;
    };
    Outcome* m_outcome;
    Krgc::GC* m_gc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> m_player;
    PlayerAvmCore* m_core = nullptr;
    Held m_held;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

class GlobalizationPlayersThreadsTest : public CollectorTest {
protected:
    CoreGlobals globals;
};

TEST_F(GlobalizationPlayersThreadsTest, TwoPlayersMakeCollatorsAndLocaleIDsAtOnceAndTheRegistryIsBuiltOnce)
{
    registerCoreLibrary();
    registerApiLibrary();
    releaseLocaleRegistry();
    const int32_t builds = localeRegistryBuildCount();
    Outcome swedish;
    Outcome german;
    Gate firstBuilt;
    Gate secondBuilt;
    Gate firstGone;
    // z sorts before a-umlaut in Swedish and after it in German.
    std::thread a([&] {
        {
            PlayerRun run(&globals, heap, &swedish);
            firstBuilt.open();
            if (!secondBuilt.waitOpen())
                swedish.gateTimedOut = true;
            else if (swedish.started)
                run.work("sv-SE", -1);
        }
        firstGone.open();
    });
    std::thread b([&] {
        if (!firstBuilt.waitOpen())
            german.gateTimedOut = true;
        {
            PlayerRun run(&globals, heap, &german);
            secondBuilt.open();
            if (german.started)
                run.work("de-DE", 1);
            if (!firstGone.waitOpen())
                german.gateTimedOut = true;
        }
    });
    a.join();
    b.join();
    for (const Outcome* outcome : {&swedish, &german}) {
        SCOPED_TRACE(outcome == &swedish ? "Swedish player" : "German player");
        ASSERT_TRUE(outcome->started);
        EXPECT_FALSE(outcome->gateTimedOut);
        EXPECT_EQ(outcome->collators, kObjectsPerPlayer);
        EXPECT_EQ(outcome->localeIDs, kObjectsPerPlayer);
        EXPECT_EQ(outcome->raised, 0);
        EXPECT_EQ(outcome->wrong, 0);
    }
    EXPECT_EQ(localeRegistryBuildCount(), builds + 1) << "the registry is built once for both players";
    EXPECT_EQ(globals.playerCount(), 0u);
}

}  // namespace globalization_players_threads_test
