// The character dictionary: creating, finding (through placeholders),
// freeing one id (retiring records still shown), freeing all of a movie's
// records, and what each record type releases.
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/foundation/tables/HashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "tests/player/swf/SwfTest.h"

namespace {

// Gives each test a movie and a view with an empty root node. The two are not connected: a test
// calls ScriptThread::setDisplayList() itself when records should count as shown.
class CharacterDictionaryTest : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        m = movie("m");
        view = player->newView();
        root = player->newNode();
        view->root = root;
        player->name(view, "view");
    }
    // The records of one chain, newest first.
    std::vector<SCharacter*> chain(int index) const {
        // Collects the raw records, including placeholders and duplicates that find() would follow
        // or pass over.
        std::vector<SCharacter*> out;
        for (SCharacter* c = m->m_dictionary.heads[index]; c; c = c->m_next) {
            out.push_back(c);
        }
        return out;
    }
    SCharacter* define(uint16_t id, uint32_t type = SCharacter::kShape) {
        SCharacter* c = m->createCharacter(id);
        EXPECT_NE(c, nullptr);
        c->m_type = type;
        return c;
    }

    ScriptPlayer* m = nullptr;
    FakeView* view = nullptr;
    FakeNode* root = nullptr;
};

TEST_F(CharacterDictionaryTest, NewRecordState) {
    SCharacter* c = m->createCharacter(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_type, SCharacter::kShape);
    EXPECT_EQ(c->m_tagCode, 0);
    EXPECT_EQ(c->m_id, 5);
    EXPECT_EQ(c->m_player, m);
    EXPECT_EQ(c->m_dataLength, 0x7FFFFFFF);
    EXPECT_EQ(c->m_flags, 0);
    EXPECT_EQ(c->m_data, nullptr);
    EXPECT_EQ(c->m_streamOffset, 0);
    EXPECT_TRUE(rectIsEmpty(&c->m_bounds));
    EXPECT_TRUE(rectIsEmpty(&c->m_edgeBounds));
    EXPECT_EQ(c->u.font.kerning, nullptr) << "the type area starts zeroed";
}

// Creation compares stored ids and does not follow placeholders: id 7 is taken even though its
// placeholder links to nothing and find() would give null for it.
TEST_F(CharacterDictionaryTest, CreateRefusesAnExistingIdOfAnyType) {
    SCharacter* placeholder = define(7, SCharacter::kImportPlaceholder);
    EXPECT_EQ(m->createCharacter(7), nullptr) << "placeholders count";
    SCharacter* shape = define(7 + 128);
    EXPECT_EQ(m->createCharacter(7 + 128), nullptr);
    // Ids that differ above the low seven bits share a chain, told apart.
    EXPECT_EQ(chain(7), (std::vector<SCharacter*>{shape, placeholder}));
    // The low seven bits pick the chain, so 7, 135 and 263 all belong to chain 7. The full id is
    // still compared: 135 gives the shape, and 263, which was not defined, gives null.
    EXPECT_EQ(CharacterDictionary::find(m, 7 + 128), shape);
    EXPECT_EQ(CharacterDictionary::find(m, 7 + 256), nullptr);
}

// find() follows m_data until it reaches a record that is no placeholder, also across movies: id 1
// leads to 41 and on to the sprite 40, both in the exporter.
TEST_F(CharacterDictionaryTest, FindFollowsPlaceholders) {
    ScriptPlayer* exporter = movie("exporter");
    SCharacter* target = exporter->createCharacter(40);
    target->m_type = SCharacter::kSprite;
    SCharacter* middle = exporter->createCharacter(41);
    middle->m_type = SCharacter::kImportPlaceholder;
    middle->m_data = target;

    SCharacter* first = define(1, SCharacter::kImportPlaceholder);
    first->m_data = middle;
    EXPECT_EQ(CharacterDictionary::find(m, 1), target);
    SCharacter* dangling = define(2, SCharacter::kImportPlaceholder);
    EXPECT_EQ(dangling->m_data, nullptr);
    EXPECT_EQ(CharacterDictionary::find(m, 2), nullptr) << "a null link";
    // A cycle of stand-ins (movie data can say anything) ends in nothing.
    SCharacter* a = define(3, SCharacter::kImportPlaceholder);
    SCharacter* b = define(4, SCharacter::kImportPlaceholder);
    a->m_data = b;
    b->m_data = a;
    EXPECT_EQ(CharacterDictionary::find(m, 3), nullptr);
}

// Freeing an id takes every record with that id off its chain. One that the view still shows moves
// to the retired chain under another id, because a node still points to it. Here older is retired,
// and the duplicate, which no node shows, is freed.
TEST_F(CharacterDictionaryTest, FreeCharacterRemovesEveryDuplicateAndRetiresShownOnes) {
    ScriptThread::setDisplayList(m, view->opaque(), false);
    SCharacter* older = define(9);
    // A duplicate, as a chain may hold after an import.
    auto* duplicate = new SCharacter(m, 9, SCharacter::kShape, 0);
    // Linked in by hand, as createCharacter() would refuse a second 9. The old head must go into
    // m_next before it is replaced, or the rest of the chain is lost.
    duplicate->m_next = m->m_dictionary.heads[9];
    m->m_dictionary.heads[9] = duplicate;
    // Id 137 shares chain 9 and must survive when 9 is freed.
    SCharacter* other = define(9 + 128);
    FakeNode* clip = player->newNode(root);
    player->newNode(clip, older);
    player->name(older, "older");
    player->name(duplicate, "duplicate");

    m->freeCharacter(9, false);
    EXPECT_EQ(chain(9), std::vector<SCharacter*>{other});
    EXPECT_EQ(chain(CharacterDictionary::kRetiredChain), std::vector<SCharacter*>{older});
    EXPECT_EQ(older->m_id, SCharacter::kIdRetired);
    EXPECT_EQ(CharacterDictionary::find(m, 9), nullptr);

    // The id can be defined again at once, and the new record is found.
    SCharacter* again = define(9);
    EXPECT_EQ(CharacterDictionary::find(m, 9), again);

    // With force, a shown record is freed all the same.
    ScriptThread::setDisplayList(m, nullptr, false);
    FakeNode* shows = player->newNode(root, again);
    (void)shows;
    m->freeCharacter(9, true);
    EXPECT_TRUE(chain(9) == std::vector<SCharacter*>{other});
    EXPECT_EQ(chain(CharacterDictionary::kRetiredChain).size(), 1u);
}

// A node under the root holds the record, but the movie has no display list to search, so the
// record is freed and not retired.
TEST_F(CharacterDictionaryTest, WithoutAViewNothingIsShown) {
    SCharacter* c = define(12);
    player->newNode(root, c);
    m->freeCharacter(12, false);
    EXPECT_TRUE(chain(CharacterDictionary::kRetiredChain).empty()) << "no view: freed";
}

// The tree is 200000 siblings wide and 100000 levels deep, so a search that recursed in either
// direction could run out of stack.
TEST_F(CharacterDictionaryTest, InUseSearchSurvivesWideAndDeepTrees) {
    ScriptThread::setDisplayList(m, view->opaque(), false);
    SCharacter* wide = define(20);
    SCharacter* deep = define(21);
    SCharacter* absent = define(22);
    constexpr int kSiblings = 200000;
    constexpr int kDepth = 100000;
    FakeNode* clip = player->newNode(root);
    // The siblings are linked in one run (newNode appends by walking the
    // children, which would be quadratic here).
    {
        FakeNode* previous = nullptr;
        FakeNode* first = nullptr;
        for (int i = 0; i < kSiblings; ++i) {
            FakeNode* n = player->newNode(nullptr);
            if (previous) {
                previous->nextSibling = n;
            } else {
                first = n;
            }
            previous = n;
        }
        // Only the last sibling holds this record, as only the deepest node holds the other, so
        // the search has to follow each run to its end.
        previous->character = wide;
        clip->firstChild = first;
    }
    FakeNode* chainTop = player->newNode(nullptr);
    clip->nextSibling = chainTop;
    FakeNode* bottom = chainTop;
    for (int i = 0; i < kDepth; ++i) {
        FakeNode* child = player->newNode(nullptr);
        bottom->firstChild = child;
        bottom = child;
    }
    bottom->character = deep;

    EXPECT_TRUE(m->isCharacterShown(wide));
    EXPECT_TRUE(m->isCharacterShown(deep));
    EXPECT_FALSE(m->isCharacterShown(absent));
    // Freeing relies on the same search, so the record at the very bottom is retired.
    m->freeCharacter(21, false);
    EXPECT_EQ(deep->m_id, SCharacter::kIdRetired);
    ScriptThread::setDisplayList(m, nullptr, false);
}

// Besides losing its records and node, the movie is set back to its start: m_pos goes from 400 to
// m_firstTagPos, which is 21, the frame from 5 to -1, and the ended flag is cleared.
TEST_F(CharacterDictionaryTest, FreeCharactersOfAClassicMovieFreesEverythingAndTakesItsNodeOff) {
    ScriptThread::setDisplayList(m, view->opaque(), false);
    m->m_layer = 3;
    m->m_rootNode = player->newNode(root)->opaque();
    m->m_flags |= ScriptThread::kFlagOwnRootNode;
    // Spread by their low seven bits, 300 ids put two or three records on each of 128 chains, so
    // freeing must go past the heads.
    for (uint16_t id = 1; id <= 300; ++id) {
        define(id);
    }
    define(0xFFF3);
    m->m_firstTagPos = 21;
    m->m_pos = 400;
    m->m_currentFrame = 5;
    m->m_flags |= ScriptThread::kFlagEnded;

    player->calls.clear();
    m->freeCharacters();
    for (int i = 0; i < CharacterDictionary::kChains; ++i) {
        EXPECT_EQ(m->m_dictionary.heads[i], nullptr) << "chain " << i;
    }
    EXPECT_EQ(player->calls, std::vector<std::string>{"remove view 3"});
    EXPECT_EQ(m->m_flags & ScriptThread::kFlagOwnRootNode, 0);
    EXPECT_EQ(m->m_rootNode, nullptr);
    EXPECT_EQ(m->m_pos, 21);
    EXPECT_EQ(m->m_currentFrame, -1);
    EXPECT_EQ(m->m_flags & ScriptThread::kFlagEnded, 0);
    ScriptThread::setDisplayList(m, nullptr, false);
}

// A classic movie outside an application domain has its node taken off even without the own-node
// flag, and one inside a domain leaves it there even with the flag. For ActionScript 3 the flag
// decides. The pointer is cleared in each case, the flag only together with a removal.
TEST_F(CharacterDictionaryTest, RootNodeRulesByKindOfMovie) {
    struct Case {
        const char* what;
        bool as3;
        bool ownNode;
        bool domainEnv;
        bool removed;
    };
    const Case cases[] = {
        {"classic", false, false, false, true},
        {"classic in an application domain", false, true, true, false},
        {"ActionScript 3, node made by itself", true, true, false, true},
        {"ActionScript 3, node placed by others", true, false, false, false},
    };
    for (const Case& c : cases) {
        ScriptThread::setDisplayList(m, view->opaque(), false);
        m->m_isAS3 = c.as3 ? 1 : 0;
        m->m_rootNode = player->newNode(root)->opaque();
        // Written either way, since the movie is reused and the second row leaves the flag set.
        m->m_flags = static_cast<uint16_t>(c.ownNode ? m->m_flags | ScriptThread::kFlagOwnRootNode
                                                     : m->m_flags & ~ScriptThread::kFlagOwnRootNode);
        m->m_domainEnv = c.domainEnv ? reinterpret_cast<tolvane::DomainEnv*>(gc->alloc(16, 0)) : nullptr;
        SCharacter* kept = define(77);
        player->calls.clear();
        m->freeCharacters();
        EXPECT_EQ(player->calls.size(), c.removed ? 1u : 0u) << c.what;
        EXPECT_EQ(m->m_rootNode, nullptr) << c.what;
        EXPECT_EQ((m->m_flags & ScriptThread::kFlagOwnRootNode) != 0, c.ownNode && !c.removed) << c.what;
        // An ActionScript 3 movie keeps its records. It is made classic and freed again so that id
        // 77 is gone; otherwise define(77) in the next row would get null.
        if (c.as3) {
            EXPECT_EQ(CharacterDictionary::find(m, 77), kept) << c.what << ": records kept";
            m->m_isAS3 = 0;
            m->freeCharacters();
        }
        EXPECT_EQ(CharacterDictionary::find(m, 77), nullptr) << c.what;
        m->m_domainEnv = nullptr;
        ScriptThread::setDisplayList(m, nullptr, false);
    }
}

// The recorded calls show what is released through the player. Memory such as the sprite's labels
// and the video's tables leaves no call and is checked through its pointers, which must be null
// afterwards.
TEST_F(CharacterDictionaryTest, FreeDataReleasesWhatEachTypeOwns) {
    // Pairs an address with a name that then appears in the recorded calls: 0x10 becomes s0 in
    // "delete drawing s0".
    auto named = [&](uintptr_t value, const char* name) {
        void* p = reinterpret_cast<void*>(value);
        player->name(p, name);
        return p;
    };
    m->m_classTable = named(0xC1A55, "classes");

    SCharacter* shape = define(1, SCharacter::kShape);
    shape->u.shape.cache[0] = named(0x10, "s0");
    shape->u.shape.cache[1] = named(0x18, "s1");
    SCharacter* morph = define(2, SCharacter::kMorphShape);
    // Only the second slot is filled, and the single call for m1 shows that an empty slot is
    // skipped.
    morph->u.morph.cache[1] = named(0x20, "m1");
    SCharacter* bitmap = define(3, SCharacter::kBitmap);
    bitmap->u.bitmap.bitmap = static_cast<SBitmapCore*>(named(0x28, "bits"));
    SCharacter* font = define(4, SCharacter::kFont);
    font->u.font.glyphBounds = static_cast<SRECT*>(Krgc::systemAlloc(4 * sizeof(SRECT), 0));
    font->u.font.kerning = new HashTable(4);
    player->name(font, "font");
    SCharacter* sound = define(5, SCharacter::kSound);
    player->name(sound, "sound");
    SCharacter* sprite = define(6, SCharacter::kSprite);
    sprite->u.sprite.frameLabels = new VarHashTable(4, VarHashTable::kOwnsKeys);
    SCharacter* video = define(7, SCharacter::kVideo);
    video->u.video.frameData = static_cast<const uint8_t**>(Krgc::systemAlloc(64, 0));
    video->u.video.frameLengths = static_cast<int32_t*>(Krgc::systemAlloc(64, 0));
    SCharacter* shown = define(8, SCharacter::kBitmapObject);
    shown->u.bitmapObject.userLink = named(0x30, "link");
    SCharacter* bound = define(9, SCharacter::kButton);
    // This flag asks for the unbinding, and freeData() clears it. The eight records without it
    // cause no such call.
    bound->m_flags |= SCharacter::kFlagClassBound;
    player->name(bound, "button");

    player->calls.clear();
    // The order of this list sets the order of the expected calls.
    for (SCharacter* c : {shape, morph, bitmap, font, sound, sprite, video, shown, bound}) {
        c->freeData();
    }
    EXPECT_EQ(player->calls, (std::vector<std::string>{"delete drawing s0", "delete drawing s1",
                                                        "delete drawing m1", "release bitmap bits",
                                                        "release font font", "stop sound sound",
                                                        "destroy link link", "unbind classes button"}));
    EXPECT_EQ(bound->m_flags & SCharacter::kFlagClassBound, 0);
    EXPECT_EQ(shape->u.shape.cache[0], nullptr);
    EXPECT_EQ(font->u.font.kerning, nullptr);
    EXPECT_EQ(sprite->u.sprite.frameLabels, nullptr);
    EXPECT_EQ(video->u.video.frameData, nullptr);
    EXPECT_EQ(video->u.video.frameLengths, nullptr);

    // The first call left the shape's slots null, so the second finds nothing; stale slots would
    // delete s0 and s1 twice.
    player->calls.clear();
    shape->freeData();
    EXPECT_TRUE(player->calls.empty()) << "released once";
}

}  // namespace
