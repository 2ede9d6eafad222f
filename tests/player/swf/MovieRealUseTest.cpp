// A movie used the way the player uses one: two sprite timelines read its
// data, it defines 300 characters (placeholders among them, some shown by
// nodes), frees some, is cleared, loaded again and destroyed. The collector's
// external count comes back to its start and no handle outlives its holders.
// Also: timelines that nothing refers to are finalised by the collector.
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/player/swf/SwfTest.h"

namespace {

class MovieRealUseTest : public SwfTest {};

TEST_F(MovieRealUseTest, DefineFreeClearReloadDestroy) {
    constexpr int32_t kDataBytes = 20000;
    constexpr int kCharacters = 300;
    FakeView* view = player->newView();
    view->root = player->newNode();

    ScriptPlayer* m = movie("m");
    ScriptThread::attachToPlayer(m, player.get());
    player->setRootMovie(m);
    ScriptThread::setDisplayList(m, view->opaque(), false);
    m->adoptMovieData(newData(kDataBytes), kDataBytes);
    auto* spriteA = timeline<BehaviorListScriptThread>("a", m);
    auto* spriteB = timeline<BehaviorListScriptThread>("b", m);
    spriteA->shareData(*m, 100, 5000);
    spriteB->shareData(*m, 5000, 9000);
    ScriptThread::setDisplayList(spriteA, view->opaque(), true);
    ASSERT_EQ(m->m_script->refCount, 3);
    EXPECT_EQ(externalSinceStart(), kDataBytes);

    // Holders of handles: one on the movie, one on a sprite.
    ScriptPlayerHandle* movieHandle = m->getHandle();
    movieHandle->addRef();
    ScriptThreadHandle* spriteHandle = spriteB->getThreadHandle();
    spriteHandle->addRef();

    std::vector<SCharacter*> defined;
    std::vector<uint16_t> shown;
    for (int i = 0; i < kCharacters; ++i) {
        const auto id = static_cast<uint16_t>(1 + i * 3);
        SCharacter* c = m->createCharacter(id);
        ASSERT_NE(c, nullptr) << id;
        c->m_data = m->m_script->data + i;
        c->m_dataLength = 10;
        if (i % 10 == 9) {
            // A placeholder for the character before it.
            c->m_type = SCharacter::kImportPlaceholder;
            c->m_data = defined.back();
        } else if (i % 7 == 0) {
            c->m_type = SCharacter::kSprite;
            c->u.sprite.frameLabels = new VarHashTable(4, VarHashTable::kOwnsKeys);
        } else if (i % 5 == 0) {
            c->m_type = SCharacter::kVideo;
            c->u.video.frameData = static_cast<const uint8_t**>(Krgc::systemAlloc(64, 0));
        }
        if (i % 13 == 0) {
            player->newNode(view->root, c);
            shown.push_back(id);
        }
        ASSERT_EQ(m->createCharacter(id), nullptr) << "the first definition wins";
        defined.push_back(c);
    }
    EXPECT_EQ(CharacterDictionary::find(m, 1 + 9 * 3), defined[8]) << "a placeholder resolves";

    // Free every fourth id; the shown ones among them are retired.
    int retired = 0;
    for (int i = 0; i < kCharacters; i += 4) {
        const auto id = static_cast<uint16_t>(1 + i * 3);
        const bool isShown = std::find(shown.begin(), shown.end(), id) != shown.end();
        m->freeCharacter(id, false);
        EXPECT_EQ(CharacterDictionary::find(m, id), nullptr) << id;
        retired += isShown ? 1 : 0;
    }
    int onRetiredList = 0;
    for (SCharacter* c = m->m_dictionary.heads[CharacterDictionary::kRetiredChain]; c; c = c->m_next) {
        EXPECT_EQ(c->m_id, SCharacter::kIdRetired);
        ++onRetiredList;
    }
    EXPECT_EQ(onRetiredList, retired);
    EXPECT_GT(retired, 0);

    // Clear: every record goes, the sprites keep the block alive.
    m->clearMovie();
    for (SCharacter* head : m->m_dictionary.heads) {
        EXPECT_EQ(head, nullptr);
    }
    EXPECT_EQ(externalSinceStart(), kDataBytes);
    EXPECT_EQ(spriteA->getByte(), 100 % 256) << "a sprite still reads the shared bytes";

    // Load again, with characters again.
    m->adoptMovieData(newData(kDataBytes / 2), kDataBytes / 2);
    EXPECT_EQ(externalSinceStart(), kDataBytes + kDataBytes / 2);
    for (int i = 0; i < 50; ++i) {
        ASSERT_NE(m->createCharacter(static_cast<uint16_t>(i)), nullptr);
    }

    destroy(spriteB);
    EXPECT_EQ(spriteHandle->timeline, nullptr);
    destroy(spriteA);
    EXPECT_EQ(externalSinceStart(), kDataBytes / 2) << "the old block went with its last reader";
    destroy(m);
    EXPECT_EQ(externalSinceStart(), 0);
    EXPECT_EQ(movieHandle->movie, nullptr);
    EXPECT_EQ(movieHandle->refCount, 1) << "only the holder's count is left";
    EXPECT_EQ(spriteHandle->refCount, 1);
    ScriptPlayerHandle::release(movieHandle);
    ScriptThreadHandle::release(spriteHandle);
    EXPECT_TRUE(player->timelines().empty());
    EXPECT_EQ(player->rootMovie(), nullptr);
}

TEST_F(MovieRealUseTest, UnreachableTimelinesAreFinalisedWithTheirScriptObjects) {
    // Movies, dependents and sprites die together, in whatever order the
    // sweep finds them; each owns collector objects of its own.
    for (int round = 0; round < 8; ++round) {
        ScriptPlayer* loader = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(loader, player.get());
        loader->adoptMovieData(newData(512), 512);
        for (int i = 0; i < round % 3 + 1; ++i) {
            auto* dependent = new (gc) ScriptPlayer(player.get());
            ScriptThread::attachToPlayer(dependent, player.get());
            dependent->shareData(*loader, 0, 512);
            loader->addDataDependent(dependent);
            auto* sprite = new (gc) BehaviorListScriptThread(player.get());
            sprite->m_movie = (i % 2) ? dependent : loader;
            sprite->shareData(*loader, i, 512);
            ScriptThread::setDisplayList(sprite, player->newView()->opaque(), true);
            ASSERT_NE(sprite->m_scriptObject, nullptr);
            sprite->getActionLists();
        }
        EXPECT_EQ(externalSinceStart(), 512 * (round + 1));
    }
    collectIgnoringStack();
    collectIgnoringStack();
    EXPECT_TRUE(player->timelines().empty()) << "all were finalised";
    EXPECT_EQ(externalSinceStart(), 0);
}

}  // namespace
