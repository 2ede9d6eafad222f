// Two players, each with its own collector, ticking on two threads at once:
// what one player does never reaches the other. Each round a player edits
// its frame broadcast list (weak entries added, removed, and pruned once
// the collector took their objects), ticks, and runs URL streams (the
// process's table of live streams and its client ids). The players are
// built and taken down one after the other; they tick at the same time.
// Meant to be run under the thread sanitizer as well.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/loading/URLStreamBase.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/PointerArray.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ThreadGate.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace two_player_threads_test {

constexpr int kRounds = 300;
constexpr int kReceiversPerRound = 8;

// A collector object standing for a receiver: the weak lists hold any
// collector object and use only its address.
struct Receiver final : Krgc::GCObject {
    int round = 0;
};

tolvane::ScriptObject* asListEntry(Receiver* receiver)
{
    return reinterpret_cast<tolvane::ScriptObject*>(receiver);
}

// A player that shows how often its own weak broadcast lists were edited.
class CountingPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    uint64_t weakListEdits() const { return m_weakBroadcastListEdits; }
};

// A stream whose transfer never starts: it only holds a client id.
class IdleStream final : public tolvane::URLStreamBase {
public:
    explicit IdleStream(Krgc::GC* gc) : URLStreamBase(gc, nullptr) {}
    int32_t startTransfer() override { return 0; }
    void reportPolicyRefusal(const char*) override {}
    int32_t onOpen() override { return 0; }
    void onData(const uint8_t*, int32_t) override {}
    void finishLoad(intptr_t, intptr_t) override {}
    void failLoad(intptr_t, intptr_t) override {}
    void onResponse(int32_t, intptr_t) override {}
    void onSecurityDecision(SecurityCallbackData*, bool) override {}
};

using Gate = testsupport::ThreadGate;

// What a thread saw, read by the test after the join.
struct Outcome {
    bool started = false;
    bool gateTimedOut = false;
    int wrongSnapshots = 0;
    uint64_t expectedEdits = 0;
    uint64_t edits = 0;
    int framesRun = 0;
    int streamsMissed = 0;
    int streamsLingering = 0;
    std::vector<int32_t> clientIds;
};

// One player's life on its thread: built, run for the rounds, taken down
// there (its collector included).
class PlayerRun {
public:
    PlayerRun(CoreGlobals* globals, Krgc::GCHeap* heap, Outcome* outcome) : m_outcome(outcome)
    {
        m_gc = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
        m_player = std::make_unique<CountingPlayer>(globals, m_gc);
        m_root = std::make_unique<Krgc::GCRoot>(m_gc, m_kept, sizeof m_kept);
        m_list = m_player->mainDisplayList();
        if (!m_list)
            return;
        auto* movie = new (m_gc) ScriptPlayer(m_player.get());
        ScriptThread::attachToPlayer(movie, m_player.get());
        m_player->setRootMovie(movie);
        movie->m_frameInterval = 1;
        movie->m_version = 10;
        m_player->m_started = true;
        m_outcome->started = true;
    }
    ~PlayerRun()
    {
        m_root.reset();
        m_player.reset();
        delete m_gc;
    }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    void runRounds()
    {
        const uint64_t editsAtStart = m_player->weakListEdits();
        PointerArray* list = &m_list->enterFrameListeners;
        for (int round = 0; round < kRounds; ++round) {
            // New receivers join the list.
            for (Receiver*& slot : m_kept) {
                slot = new (m_gc) Receiver();
                slot->round = round;
                m_player->appendWeakRef(list, asListEntry(slot));
                ++m_outcome->expectedEdits;
            }
            // One leaves by name, and half of the others are let go: the
            // next snapshot prunes them.
            m_player->removeWeakRef(list, asListEntry(m_kept[0]));
            ++m_outcome->expectedEdits;
            for (int i = 1; i < kReceiversPerRound; i += 2) {
                m_kept[i] = nullptr;
                ++m_outcome->expectedEdits;
            }
            m_gc->collect(false);
            CorePlayer::ScopedList live(m_gc);
            m_player->snapshotWeakList(list, &live.pointers());
            // Only this round's kept receivers are left, in order.
            std::vector<void*> expected;
            for (int i = 2; i < kReceiversPerRound; i += 2)
                expected.push_back(m_kept[i]);
            std::vector<void*> seen;
            for (uint32_t i = 0; i < live.pointers().count(); ++i)
                seen.push_back(live.pointers().at(i));
            if (seen != expected)
                ++m_outcome->wrongSnapshots;
            // They leave before the next round's come.
            for (int i = 2; i < kReceiversPerRound; i += 2) {
                m_player->removeWeakRef(list, asListEntry(m_kept[i]));
                ++m_outcome->expectedEdits;
            }
            CorePlayer::tick(m_player.get(), true);
            runStreams();
        }
        m_outcome->edits = m_player->weakListEdits() - editsAtStart;
        m_outcome->framesRun = m_player->m_framesRun;
    }

private:
    // Streams get distinct client ids and are found by them until they go.
    void runStreams()
    {
        std::vector<std::unique_ptr<IdleStream>> streams;
        for (int i = 0; i < 4; ++i)
            streams.push_back(std::make_unique<IdleStream>(m_gc));
        std::vector<int32_t> ids;
        for (const auto& stream : streams) {
            ids.push_back(stream->clientId());
            if (tolvane::URLStreamBase::findByClientId(stream->clientId()) != stream.get())
                ++m_outcome->streamsMissed;
        }
        m_outcome->clientIds.insert(m_outcome->clientIds.end(), ids.begin(), ids.end());
        streams.clear();
        for (const int32_t id : ids) {
            if (tolvane::URLStreamBase::findByClientId(id))
                ++m_outcome->streamsLingering;
        }
    }

    Outcome* m_outcome;
    Krgc::GC* m_gc = nullptr;
    std::unique_ptr<CountingPlayer> m_player;
    DisplayList* m_list = nullptr;
    Receiver* m_kept[kReceiversPerRound] = {};
    std::unique_ptr<Krgc::GCRoot> m_root;
};

class TwoPlayerThreadsTest : public tolvane::CollectorTest {
protected:
    CoreGlobals globals;
};

TEST_F(TwoPlayerThreadsTest, TwoPlayersTickOnTwoThreadsWithoutReachingEachOther)
{
    Outcome first;
    Outcome second;
    Gate firstBuilt;
    Gate secondBuilt;
    Gate firstDone;
    Gate firstGone;
    std::thread a([&] {
        {
            PlayerRun run(&globals, heap, &first);
            firstBuilt.open();
            if (!secondBuilt.waitOpen())
                first.gateTimedOut = true;
            if (first.started)
                run.runRounds();
            firstDone.open();
        }
        firstGone.open();
    });
    std::thread b([&] {
        if (!firstBuilt.waitOpen())
            second.gateTimedOut = true;
        {
            PlayerRun run(&globals, heap, &second);
            secondBuilt.open();
            if (second.started)
                run.runRounds();
            if (!firstGone.waitOpen())
                second.gateTimedOut = true;
        }
    });
    a.join();
    b.join();

    for (const Outcome* outcome : {&first, &second}) {
        SCOPED_TRACE(outcome == &first ? "first player" : "second player");
        ASSERT_TRUE(outcome->started);
        EXPECT_FALSE(outcome->gateTimedOut);
        EXPECT_EQ(outcome->wrongSnapshots, 0) << "each snapshot held exactly the player's own live receivers";
        EXPECT_EQ(outcome->edits, outcome->expectedEdits) << "only the player's own edits move its count";
        EXPECT_GT(outcome->framesRun, 0);
        EXPECT_EQ(outcome->streamsMissed, 0);
        EXPECT_EQ(outcome->streamsLingering, 0);
    }
    std::set<int32_t> ids(first.clientIds.begin(), first.clientIds.end());
    ids.insert(second.clientIds.begin(), second.clientIds.end());
    EXPECT_EQ(ids.size(), first.clientIds.size() + second.clientIds.size()) << "client ids are never shared";
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(globals.playerCount(), 0u);
}

}  // namespace two_player_threads_test
