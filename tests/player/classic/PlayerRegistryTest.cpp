// Objects find their player through their collector: with many players at
// once (more than any fixed table would hold), each collector's objects find
// their own player, a player gone is found no more, and its slot serves the
// next player.
#include "tests/player/classic/ClassicTest.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PlayerRegistryTest : public ClassicTest {};

struct OwnPlayer {
    explicit OwnPlayer(Krgc::GCHeap* heap)
        : gc(new Krgc::GC(heap, Krgc::GC::kModeNonIncremental)), player(new TestClassicPlayer(gc))
    {
    }
    ~OwnPlayer()
    {
        delete player;
        delete gc;
    }
    Krgc::GC* gc;
    TestClassicPlayer* player;
};

TEST_F(PlayerRegistryTest, EveryPlayerOfManyIsFoundThroughItsObjects)
{
    constexpr int kPlayers = 40;
    std::vector<std::unique_ptr<OwnPlayer>> players;
    for (int i = 0; i < kPlayers; ++i)
        players.push_back(std::make_unique<OwnPlayer>(heap));
    EXPECT_EQ(ClassicPlayer::ofCollector(gc), player.get()) << "the fixture's player still";
    for (const auto& own : players) {
        ASSERT_EQ(ClassicPlayer::ofCollector(own->gc), own->player);
        ScriptObject* object = own->player->keep(own->player->newScriptObject(0));
        EXPECT_EQ(ClassicPlayer::ofHeapObject(object), own->player);
    }

    // Gone players are found no more; new ones take their slots.
    std::vector<const Krgc::GC*> gone;
    for (int i = 0; i < kPlayers; i += 3) {
        delete players[i]->player;
        players[i]->player = nullptr;
        gone.push_back(players[i]->gc);
    }
    for (const Krgc::GC* collector : gone)
        EXPECT_EQ(ClassicPlayer::ofCollector(collector), nullptr);
    for (int i = 0; i < kPlayers; i += 3) {
        players[i]->player = new TestClassicPlayer(players[i]->gc);
        EXPECT_EQ(ClassicPlayer::ofCollector(players[i]->gc), players[i]->player);
    }
    for (const auto& own : players)
        EXPECT_EQ(ClassicPlayer::ofCollector(own->gc), own->player);
    players.clear();
    EXPECT_EQ(ClassicPlayer::ofCollector(gc), player.get());
}

}  // namespace
