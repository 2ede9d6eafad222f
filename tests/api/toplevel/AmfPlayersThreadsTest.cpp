// The AMF coders on eight players at once: each player has its own
// collector, script core and toplevel on a thread of its own, and, taking
// turns with the others at running script, reads and writes the same inputs
// in both encodings (a thousand levels of each
// container kind; an array of objects sharing one traits record; a
// dictionary holding itself) while the others do, with
// collections between its rounds; one player's collector collects at every
// allocation, so collections also run in the middle of its deep reads.
// Every player writes what it read as the same bytes, round after round.
// The players are built and taken down one after the other (each on its own
// thread, which enters its collector); the work starts at once, released by
// a gate, never by timing.
#include "api/toplevel/PlayerToplevel.h"
#include "tests/api/toplevel/AmfNestingRows.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "tests/support/coreplayer/ThreadedPlayer.h"
#include "tests/support/foundation/ThreadGate.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/gc/RCPtr.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace amf_players_threads_test {

using namespace tolvane;
using Bytes = std::vector<uint8_t>;
using Gate = testsupport::ThreadGate;

constexpr int kPlayers = 8;
constexpr int kRounds = 12;
// The player whose collector collects at every allocation, and its rounds.
constexpr int kGreedyPlayer = kPlayers - 1;
constexpr int kGreedyRounds = 1;

// One input and the encoding it is read in.
struct Input {
    std::string what;
    uint32_t encoding;
    Bytes bytes;
};

std::vector<Input> inputs(size_t levels, uint32_t sharing)
{
    std::vector<Input> out;
    for (const amf_nesting_rows::Nesting& row : amf_nesting_rows::kNestings)
        out.push_back({row.what, row.encoding, row.build(levels)});
    out.push_back({"AMF3 dictionary holding itself", 3, {0x11, 0x03, 0x00, 0x11, 0x00, 0x11, 0x00}});
    // Objects {i: n} sharing one traits record.
    const uint32_t kShared = sharing;
    Input shared{"AMF3 objects sharing traits", 3,
                 {0x09, static_cast<uint8_t>(0x80 | ((kShared << 1 | 1) >> 7)), static_cast<uint8_t>((kShared << 1 | 1) & 0x7F),
                  0x01}};
    for (uint32_t i = 0; i < kShared; ++i) {
        if (i == 0)
            shared.bytes.insert(shared.bytes.end(), {0x0A, 0x0B, 0x01, 0x03, 'i'});
        else
            shared.bytes.insert(shared.bytes.end(), {0x0A, 0x01, 0x00});
        // The integer in its shortest U29 form, as the writer writes it.
        if (i < 0x80)
            shared.bytes.insert(shared.bytes.end(), {0x04, static_cast<uint8_t>(i), 0x01});
        else
            shared.bytes.insert(shared.bytes.end(),
                                {0x04, static_cast<uint8_t>(0x80 | (i >> 7)), static_cast<uint8_t>(i & 0x7F), 0x01});
    }
    out.push_back(shared);
    return out;
}

// What a player saw, read by the test after the joins.
struct Outcome {
    bool started = false;
    bool gateTimedOut = false;
    int rounds = 0;
    int raised = 0;
    int changed = 0;  // a round wrote other bytes than the first round
    std::vector<Bytes> written;
};

class PlayerRun {
public:
    // The player reads and writes every input once while it is built, alone:
    // the first use of a built-in class (Date, the vectors) runs its
    // script's initialisation, which two script cores must not run at once.
    PlayerRun(CoreGlobals* globals, Krgc::GCHeap* heap, bool greedy, const std::vector<Input>& warmUp,
              Outcome* outcome)
        : m_outcome(outcome),
          m_player(globals, heap, greedy ? Krgc::GC::kModeNonIncremental : Krgc::GC::kModeIncremental, &m_held,
                   sizeof m_held),
          m_core(m_player.core()),
          m_gc(m_player.gc())
    {
        if (!m_core)
            return;
        const bool failed = catchRaise(m_core, [&] {
                                m_held.toplevel = m_core->newToplevel(nullptr);
                                ClassClosure* cls = m_held.toplevel->byteArrayClass();
                                Atom argv[1] = {cls->toAtom()};
                                m_held.bytes = static_cast<ByteArrayObject*>(atomToObject(cls->construct(0, argv)));
                                for (const Input& input : warmUp)
                                    readAndWrite(input);
                            }).has_value();
        m_outcome->started = !failed && m_held.bytes.value();
        // Built with full collections; greedy from here on.
        if (greedy)
            m_gc->becomeGreedy();
    }
    ~PlayerRun() { m_held = {}; }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    // Each round reads every input and writes what it read again, one
    // input a turn: the compiled code's bindings are the process's, held by
    // one script core at a time (the core entered), so the players take
    // turns at running script while they all live.
    void work(const std::vector<Input>& all, int rounds, std::mutex* turn)
    {
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < all.size(); ++k) {
                Bytes written;
                bool raised = false;
                {
                    std::lock_guard<std::mutex> hold(*turn);
                    AvmCoreAutoEnter entered(m_core);
                    raised = catchRaise(m_core, [&] { written = readAndWrite(all[k]); }).has_value();
                }
                m_outcome->raised += raised;
                if (round == 0)
                    m_outcome->written.push_back(written);
                else if (m_outcome->written[k] != written)
                    ++m_outcome->changed;
            }
            ++m_outcome->rounds;
            m_gc->collect(false);
        }
    }

private:
    Bytes readAndWrite(const Input& input)
    {
        ByteArray& array = m_held.bytes->byteArray();
        array.setLength(0);
        array.write(input.bytes.data(), static_cast<uint32_t>(input.bytes.size()));
        array.setPosition(0);
        array.setObjectEncoding(input.encoding);
        const Atom value = array.readObject();
        array.setLength(0);
        array.writeObject(value);
        return Bytes(array.buffer(), array.buffer() + array.length());
    }

    // Rooted, and the byte array counted (a root alone does not keep an
    // object whose count is zero from the zero-count table's reaps).
    struct Held {
        PlayerToplevel* toplevel = nullptr;
        Krgc::RCPtr<ByteArrayObject*> bytes;
    };
    Outcome* m_outcome;
    Held m_held;
    coreplayer_test::ThreadedPlayer m_player;
    PlayerAvmCore* m_core;
    Krgc::GC* m_gc;
};

class AmfPlayersThreadsTest : public CollectorTest {
protected:
    CoreGlobals globals;
};

TEST_F(AmfPlayersThreadsTest, EightPlayersTakingTurnsWriteWhatTheyReadAsTheSameBytes)
{
    registerCoreLibrary();
    registerApiLibrary();
    const std::vector<Input> deep = inputs(1000, 2000);
    // The greedy player reads shallower values: a collection at every
    // allocation costs as much as a whole collection each time.
    const std::vector<Input> shallow = inputs(24, 100);
    Outcome outcomes[kPlayers];
    Gate built[kPlayers];
    Gate gone[kPlayers];
    std::mutex turn;
    // The players are taken down once all have worked (a player taken down
    // enters its own core).
    std::atomic<int> working{kPlayers};
    Gate allWorked;
    std::vector<std::thread> threads;
    for (int p = 0; p < kPlayers; ++p) {
        threads.emplace_back([&, p] {
            Outcome& outcome = outcomes[p];
            if (p > 0 && !built[p - 1].waitOpen())
                outcome.gateTimedOut = true;
            {
                PlayerRun run(&globals, heap, p == kGreedyPlayer, shallow, &outcome);
                built[p].open();
                // Every player works once the last one is built.
                if (!built[kPlayers - 1].waitOpen())
                    outcome.gateTimedOut = true;
                else if (outcome.started)
                    run.work(p == kGreedyPlayer ? shallow : deep, p == kGreedyPlayer ? kGreedyRounds : kRounds,
                             &turn);
                if (working.fetch_sub(1) == 1)
                    allWorked.open();
                if (!allWorked.waitOpen() || (p > 0 && !gone[p - 1].waitOpen()))
                    outcome.gateTimedOut = true;
            }
            gone[p].open();
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int p = 0; p < kPlayers; ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        const Outcome& outcome = outcomes[p];
        ASSERT_TRUE(outcome.started);
        EXPECT_FALSE(outcome.gateTimedOut);
        EXPECT_EQ(outcome.rounds, p == kGreedyPlayer ? kGreedyRounds : kRounds);
        EXPECT_EQ(outcome.raised, 0);
        EXPECT_EQ(outcome.changed, 0);
        const std::vector<Input>& read = p == kGreedyPlayer ? shallow : deep;
        ASSERT_EQ(outcome.written.size(), read.size());
        for (size_t k = 0; k < read.size(); ++k) {
            // Every player writes the same bytes, and the AMF3 inputs are
            // written back as they were read.
            EXPECT_FALSE(outcome.written[k].empty()) << read[k].what;
            if (p != kGreedyPlayer) {
                EXPECT_EQ(outcome.written[k], outcomes[0].written[k]) << read[k].what;
            }
            if (read[k].encoding == 3) {
                EXPECT_EQ(outcome.written[k], read[k].bytes) << read[k].what;
            }
        }
    }
    EXPECT_EQ(globals.playerCount(), 0u);
}

}  // namespace amf_players_threads_test
