// The script and asset tags: ActionScript 3 blocks and symbol bindings
// handed to the VM core once per timeline and in order, init actions queued
// once per sprite, exports, imports (refused, waiting, resolved at once,
// through a sandbox decision, refused across ActionScript versions) and the
// script limits.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include <string>
#include <vector>

#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTagCodes.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace {

using namespace swftest;
using Bytes = std::vector<uint8_t>;

// Writes short tag lists into fake movies, steps through them with doTag or doFrameTags, and
// checks the movie's own state along with what the fake player recorded: call lines, ABC blocks,
// init actions and import decisions. A doTag result of 0 means the timeline can go on, 1 that it
// is waiting. The import tests pair an importer with a movie from readySource, which is filed in
// the player under its level and its URL; the shared name "x" links character 3 of the source to
// character 20 of the importer. Characters have to exist before the tags that refer to them are
// run.
class ScriptTagsTest : public DefinitionTagsTest {
protected:
    std::vector<int32_t> install(ScriptThread* t, const std::vector<SwfTag>& tags) { return m_runner.install(t, tags); }

    // A script object for the movie with a real security context of a
    // content version and ActionScript 3 flag.
    SecurityContext* giveContext(ScriptPlayer* movie, int32_t version, bool as3)
    {
        // Attaching comes first, because the context is set on m_scriptObject, which is
        // dereferenced just below.
        ScriptThread::attachToPlayer(movie, player.get());
        auto* context = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), version, as3, false, nullptr, nullptr);
        movie->m_scriptObject->setSecurityContext(context);
        return context;
    }
    void runAll(ScriptThread* t)
    {
        // Stops at the first result other than 0; the limit of 64 tags keeps a movie that never
        // stops from hanging the test.
        for (int k = 0; k < 64 && t->doTag() == 0; ++k) {
        }
    }
    SCharacter* character(ScriptPlayer* movie, uint16_t id, uint32_t type, const std::string& name)
    {
        // The name given to the player is the one its call lines print for this character, such as
        // "star" in "symbol Star star movie".
        SCharacter* c = movie->createCharacter(id);
        c->m_type = type;
        player->name(c, name);
        return c;
    }
    // A movie that is ready to be imported from at a level, exporting
    // character 3 as "x", with one DoInitAction of its own.
    ScriptPlayer* readySource(int32_t level, const std::string& url)
    {
        ScriptPlayer* source = movie("source");
        // The source is its own m_movie, and m_loadComplete is set by hand because no transport
        // delivers it.
        source->m_movie = source;
        source->m_version = 6;
        source->m_layer = level;
        source->m_loadComplete = 1;
        const std::vector<int32_t> starts =
            install(source, {doInitAction(3, Bytes{0x07, 0x00}), exportAssets(exported), showFrame()});
        // Skips the 2-byte tag header and the 2-byte sprite id, which leaves the offset of the
        // first action byte. The short header is enough, since the tag's content is just 4 bytes
        // long.
        sourceInitBody = starts[0] + 2 + 2;
        // The sprite has to be there before runAll: an init action or an export for an unknown id
        // has no effect, and the importer would then find no "x".
        character(source, 3, SCharacter::kSprite, "exported");
        runAll(source);
        // Filed only now, when its tags have run, so an importer that looks it up by level or URL
        // meets a source with its export in place.
        player->levels[level] = source;
        player->moviesByUrl[url] = source;
        return source;
    }

    const AssetEntry exported[1] = {{3, "x"}};
    const AssetEntry imported[1] = {{20, "x"}};
    int32_t sourceInitBody = 0;
};

TEST_F(ScriptTagsTest, AbcBlocksGoToTheCoreBeforeTheBindingsAndOnlyOnce)
{
    giveContext(m, 10, true);
    // The movie's own flag and the flag in its security context are set to agree.
    m->m_isAS3 = 1;
    player->setRootMovie(m);
    const Bytes first{0x10, 0x00, 0x2E, 0x00, 0x01};
    const Bytes second{0x10, 0x00, 0x2E, 0x00, 0x02, 0x03};
    const AssetEntry symbols[2] = {{0, "Main"}, {5, "Star"}};
    // The binding tag stands between the two blocks on purpose: the second block comes after it in
    // the timeline and still has to be handed over in the same frame.
    install(m, {doAbc(first), symbolClass(symbols), doAbc2(kDoAbcLazyInitialize, "lazy", second), showFrame(), end()});
    character(m, 5, SCharacter::kSprite, "star");

    m->doFrameTags(0);
    // The numbers are the block sizes, 5 and 6 bytes. A plain DoABC block is listed as "run" and
    // the one with the lazy flag as "lazy"; id 0 is bound to the main timeline and id 5 to the
    // character named "star".
    const std::vector<std::string> expected{"abc 5 movie run", "abc 6 movie lazy", "symbol Main main movie",
                                            "symbol Star star movie", "finish symbols movie"};
    std::vector<std::string> calls = player->callsStartingWith("abc");
    for (const std::string& line : player->callsStartingWith("symbol"))
        calls.push_back(line);
    calls.push_back(player->callsStartingWith("finish").front());
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(player->abcBlocks.size(), 2u);
    EXPECT_EQ(player->abcBlocks[0].bytes, first);
    EXPECT_EQ(player->abcBlocks[1].bytes, second) << "the bytes after the flags and the name, intact";
    EXPECT_EQ(m->m_abcTagPos, -1);

    // A replay of the frame decodes and binds nothing again.
    m->m_pos = 0;
    // Position and frame go back together, to the first tag and to the state before frame 0, so
    // that doFrameTags(0) meets the same tags again.
    m->m_currentFrame = -1;
    m->doFrameTags(0);
    EXPECT_EQ(player->abcBlocks.size(), 2u);
    EXPECT_EQ(player->callsStartingWith("symbol").size(), 2u);

    // A classic movie hands nothing over.
    ScriptPlayer* classic = movie("classic");
    classic->m_movie = classic;
    // Same tags as above, but a context without the ActionScript 3 flag; the block count has to
    // stay at 2.
    giveContext(classic, 10, false);
    install(classic, {doAbc(first), symbolClass(symbols), showFrame()});
    classic->doFrameTags(0);
    EXPECT_EQ(player->abcBlocks.size(), 2u);
}

TEST_F(ScriptTagsTest, InitActionsAreQueuedOncePerSprite)
{
    giveContext(m, 10, false);
    character(m, 7, SCharacter::kSprite, "sprite");
    character(m, 8, SCharacter::kShape, "shape");
    // Four candidates, one survivor: the second block for sprite 7 is a duplicate, 8 is a shape
    // and 9 has no character.
    const std::vector<int32_t> starts = install(m, {doInitAction(7, Bytes{0x01, 0x02, 0x00}), doInitAction(7, Bytes{0x03, 0x00}),
                                                    doInitAction(8, Bytes{0x04, 0x00}), doInitAction(9, Bytes{0x05, 0x00}),
                                                    showFrame()});
    // A base offset other than 0 shows that the queued offset includes it: the tag's start plus 2
    // for the header, 2 for the sprite id and 100, so starts[0] + 104.
    m->m_baseOffset = 100;
    runAll(m);
    ASSERT_EQ(player->initActions.size(), 1u) << "once per sprite; not for a shape or an unknown id";
    const TestSwfPlayer::InitAction& queued = player->initActions[0];
    EXPECT_EQ(queued.offset, starts[0] + 2 + 2 + 100);
    // The pointer leads straight to the action bytes, past the sprite id.
    EXPECT_EQ(Bytes(queued.bytes, queued.bytes + 3), (Bytes{0x01, 0x02, 0x00}));
    EXPECT_EQ(queued.target, m);
    // The queued length is the largest signed 32-bit value, not the 3 bytes of the body, so it
    // must not be read as the size of the actions.
    EXPECT_EQ(queued.length, 0x7FFFFFFF);

    // An ActionScript 3 movie queues none.
    ScriptPlayer* as3 = movie("as3");
    as3->m_movie = as3;
    giveContext(as3, 10, true);
    // The sprite exists here too, so that an empty queue is down to the kind of movie and not to
    // an unknown id.
    character(as3, 7, SCharacter::kSprite, "sprite3");
    install(as3, {doInitAction(7, Bytes{0x01, 0x00}), showFrame()});
    runAll(as3);
    EXPECT_EQ(player->initActions.size(), 1u);
}

TEST_F(ScriptTagsTest, ScriptLimitsAndDebugId)
{
    struct Case {
        uint16_t seconds;
        int32_t milliseconds;
    };
    // Seconds become milliseconds with a ceiling of 60: 90 is cut to 60000, while 60 itself passes
    // unchanged. Zero does not mean no time at all but selects 15000.
    const Case cases[] = {{90, 60000}, {0, 15000}, {30, 30000}, {60, 60000}};
    for (const Case& c : cases) {
        install(m, {scriptLimits(321, c.seconds)});
        m->doTag();
        EXPECT_EQ(player->timeoutMs, c.milliseconds) << c.seconds;
        EXPECT_EQ(player->maxRecursion, 321);
    }
    const std::array<uint8_t, 16> uuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    install(m, {debugId(uuid)});
    m->doTag();
    EXPECT_TRUE(std::equal(uuid.begin(), uuid.end(), m->m_debugId));
}

TEST_F(ScriptTagsTest, ExportsNameTheLastCharacter)
{
    SCharacter* first = character(m, 1, SCharacter::kShape, "first");
    SCharacter* second = character(m, 2, SCharacter::kShape, "second");
    // Two characters claim the name "a", and id 9 has no character: the later entry wins and the
    // unknown one is passed over.
    const AssetEntry entries[3] = {{1, "a"}, {2, "a"}, {9, "ghost"}};
    install(m, {exportAssets(entries)});
    m->doTag();
    EXPECT_EQ(m->findExportedCharacter("a"), second);
    EXPECT_EQ(first->m_exportName, nullptr) << "the first loses its name";
    ASSERT_NE(second->m_exportName, nullptr);
    EXPECT_STREQ(second->m_exportName, "a");
    EXPECT_EQ(m->findExportedCharacter("ghost"), nullptr);

    // An ActionScript 3 movie exports nothing.
    m->m_isAS3 = 1;
    // Character 1 exists and the name "b" is new, so the flag is what keeps this export from being
    // made.
    const AssetEntry again[1] = {{1, "b"}};
    install(m, {exportAssets(again)});
    m->doTag();
    EXPECT_EQ(m->findExportedCharacter("b"), nullptr);
}

TEST_F(ScriptTagsTest, ImportsThatStartNothing)
{
    // The allowed field is the answer the player would give about the URL; checked says whether it
    // is expected to be asked at all. An empty URL and an old-style import at version 8 are
    // dropped before the question, so they are allowed here and still start nothing.
    struct Case {
        const char* what;
        SwfTag tag;
        uint8_t version;
        bool allowed;
        bool checked;
    };
    const Case cases[] = {
        {"refused URL", importAssets("lib.swf", imported), 7, false, true},
        {"empty URL", importAssets("", imported), 7, true, false},
        {"ImportAssets2 with reserved byte 0", importAssets2("lib.swf", imported, 0), 9, true, true},
        {"ImportAssets at version 8", importAssets("lib.swf", imported), 8, true, false},
    };
    for (const Case& c : cases) {
        player->calls.clear();
        m->m_version = c.version;
        player->urlAllowed = c.allowed;
        install(m, {c.tag, showFrame()});
        // Dropping an import must not stall the movie: doTag reports 0, and -1 in m_importWait
        // means that nothing is being waited for.
        EXPECT_EQ(m->doTag(), 0) << c.what;
        EXPECT_EQ(m->m_importWait, -1) << c.what;
        EXPECT_EQ(player->callsStartingWith("check url").size(), c.checked ? 1u : 0u) << c.what;
        EXPECT_TRUE(player->callsStartingWith("load import").empty()) << c.what;
        EXPECT_TRUE(player->callsStartingWith("hold").empty()) << c.what;
        EXPECT_EQ(CharacterDictionary::find(m, 20), nullptr) << c.what;
    }
}

TEST_F(ScriptTagsTest, AnImportWaitsForItsSourceThenMakesPlaceholders)
{
    // Version 7 is below 8, where this tag is ignored, and not below 6, from which imported names
    // are exported again.
    m->m_version = 7;
    giveContext(m, 5, false);
    install(m, {importAssets("lib.swf", imported), showFrame()});
    // The import tag itself still returns 0; the wait shows from the next call on.
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(player->callsStartingWith("check url"), (std::vector<std::string>{"check url lib.swf 2"}));
    EXPECT_EQ(player->callsStartingWith("load import"), (std::vector<std::string>{"load import lib.swf"}));
    // The wait is kept as a level number, 10, and readySource below puts the source at that same
    // level.
    EXPECT_EQ(m->m_importWait, 10);
    EXPECT_EQ(player->callsStartingWith("hold"), (std::vector<std::string>{"hold movie"}));
    EXPECT_EQ(m->doTag(), 1) << "no tag is read while the import waits";

    // The source arrives at level 10; with content versions up to 5 the
    // placeholders are made at once.
    ScriptPlayer* source = readySource(10, "lib.swf");
    giveContext(source, 5, false);
    // Running the source's own tags queued its init action once already. Clearing the list leaves
    // just what the import queues for m.
    player->initActions.clear();
    // One call does two things: it finds the source ready and ends the wait, then reads the
    // ShowFrame tag, which takes the current frame to 0.
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->m_importWait, -1);
    EXPECT_EQ(m->m_currentFrame, 0);
    EXPECT_EQ(player->callsStartingWith("restore"), (std::vector<std::string>{"restore movie"}));
    // The placeholder resolves through the dictionary to the exported record.
    SCharacter* exportedRecord = CharacterDictionary::find(source, 3);
    EXPECT_EQ(CharacterDictionary::find(m, 20), exportedRecord);
    // A dictionary lookup of id 20 goes through the placeholder to the source's record, so the
    // placeholder itself is fetched by its exported name.
    SCharacter* placeholder = m->findExportedCharacter("x");
    ASSERT_NE(placeholder, nullptr) << "re-exported from version 6 on";
    EXPECT_EQ(placeholder->m_type, SCharacter::kImportPlaceholder);
    EXPECT_EQ(placeholder->m_id, 20);
    EXPECT_EQ(placeholder->m_data, exportedRecord);
    ASSERT_EQ(player->initActions.size(), 1u) << "the source's init actions, for the importer";
    EXPECT_EQ(player->initActions[0].target, m);
    EXPECT_EQ(player->initActions[0].owner, source);
    EXPECT_EQ(player->initActions[0].offset, sourceInitBody);
}

// An exporter that frees a record an importer stands for: the importer's
// placeholder and the exporter's export table lose the record with it (they
// kept pointing at freed memory), a record an importer's view still shows is
// retired instead (kept through a clearing of the exporter until it goes),
// and either movie may go first. Run under ASan, each case reads what it
// checks after the free.
TEST_F(ScriptTagsTest, ImportedCharactersLoseTheirRecordWhenTheExporterFreesIt)
{
    enum class Free { Tag, ClearedMovie, DestroyedMovie };
    struct Case {
        const char* what;
        Free free;
        bool importerShowsIt;
    };
    const Case cases[] = {
        {"FreeCharacter tag", Free::Tag, false},
        {"the exporter cleared", Free::ClearedMovie, false},
        {"the exporter destroyed", Free::DestroyedMovie, false},
        {"FreeCharacter tag while the importer shows it", Free::Tag, true},
        {"the exporter cleared while the importer shows it", Free::ClearedMovie, true},
    };
    for (const Case& c : cases) {
        ScriptPlayer* importer = movie("importer");
        importer->m_movie = importer;
        importer->m_version = 7;
        giveContext(importer, 5, false);
        // The source is in place before the import tag is read, so a single doTag resolves it and
        // no wait is seen.
        ScriptPlayer* source = readySource(10, "lib.swf");
        giveContext(source, 5, false);
        install(importer, {importAssets("lib.swf", imported), showFrame()});
        ASSERT_EQ(importer->doTag(), 0) << c.what;
        SCharacter* record = CharacterDictionary::find(source, 3);
        ASSERT_NE(record, nullptr) << c.what;
        ASSERT_EQ(CharacterDictionary::find(importer, 20), record) << c.what;
        SCharacter* placeholder = importer->findExportedCharacter("x");
        ASSERT_NE(placeholder, nullptr) << c.what;
        ASSERT_EQ(placeholder->m_data, record) << c.what;
        // The link runs both ways: the placeholder's m_data points at the record, and the record
        // lists the placeholders standing for it. That list is how they can be told when the
        // record goes.
        EXPECT_EQ(record->firstStandIn(), placeholder) << c.what;

        FakeView* view = nullptr;
        if (c.importerShowsIt) {
            view = player->newView();
            view->root = player->newNode();
            ScriptThread::setDisplayList(importer, view->opaque(), false);
            // The node sits in the importer's view but shows the source's own record, which is
            // what has to keep the record alive.
            player->newNode(view->root, record);
        }
        switch (c.free) {
        case Free::Tag:
            install(source, {freeCharacter(3), showFrame()});
            // The source has already shown a frame in readySource, so its frame is set back before
            // the new tag list is run.
            source->m_currentFrame = -1;
            EXPECT_EQ(source->doTag(), 0) << c.what;
            break;
        case Free::ClearedMovie:
            source->clearMovie();
            break;
        case Free::DestroyedMovie:
            destroy(source);
            // Null marks the source as gone for the checks and the clean-up below.
            source = nullptr;
            break;
        }
        if (source) {
            EXPECT_EQ(CharacterDictionary::find(source, 3), nullptr) << c.what;
            // Holds for a retired record too: it stays in memory but answers neither to its id nor
            // to its name.
            EXPECT_EQ(source->findExportedCharacter("x"), nullptr) << c.what << ": the export went with the id";
        }
        if (c.importerShowsIt) {
            // Retired in the exporter (kept through a clearing too): the
            // importer's node keeps drawing it, and its placeholder finds it.
            ASSERT_NE(source, nullptr);
            if (c.free == Free::Tag) {
                EXPECT_EQ(source->m_dictionary.heads[CharacterDictionary::kRetiredChain], record) << c.what;
            }
            // In the tag case this is the first clearing, in the other a second one; the record
            // has to outlast both while the importer's node shows it.
            source->clearMovie();
            EXPECT_EQ(record->m_id, SCharacter::kIdRetired) << c.what;
            EXPECT_EQ(record->m_exportName, nullptr) << c.what;
            EXPECT_EQ(CharacterDictionary::find(importer, 20), record) << c.what;
            EXPECT_EQ(source->findExportedCharacter("x"), nullptr) << c.what;
            // The exporter goes at last: the record with it.
            ScriptThread::setDisplayList(importer, nullptr, false);
            destroy(source);
            source = nullptr;
        }
        // All cases meet here, with the record gone. The placeholder belongs to the importer, so
        // it can still be read; it has just lost what it stood for.
        EXPECT_EQ(placeholder->m_data, nullptr) << c.what;
        EXPECT_EQ(CharacterDictionary::find(importer, 20), nullptr) << c.what;
        EXPECT_EQ(importer->findExportedCharacter("x"), placeholder) << c.what << ": the importer's own export stays";

        ScriptThread::setDisplayList(importer, nullptr, false);
        destroy(importer);
        if (source)
            destroy(source);
        // Both maps still hold pointers to the destroyed source, and the next pass must not find
        // them.
        player->levels.clear();
        player->moviesByUrl.clear();
    }
}

// The importer may go first: its placeholder leaves the record's list, and
// the exporter frees the record later without touching it.
TEST_F(ScriptTagsTest, AnImporterGoneBeforeItsExporterLeavesNothingBehind)
{
    m->m_version = 7;
    giveContext(m, 5, false);
    ScriptPlayer* source = readySource(10, "lib.swf");
    giveContext(source, 5, false);
    install(m, {importAssets("lib.swf", imported), showFrame()});
    ASSERT_EQ(m->doTag(), 0);
    SCharacter* record = CharacterDictionary::find(source, 3);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->firstStandIn(), nullptr);
    destroy(m);
    // The fixture's pointer is cleared as well, since the movie it named no longer exists.
    m = nullptr;
    EXPECT_EQ(record->firstStandIn(), nullptr);
    // Freed directly rather than through a tag, at a time when the record's list is already empty.
    source->freeCharacter(3, false);
    EXPECT_EQ(CharacterDictionary::find(source, 3), nullptr);
}

TEST_F(ScriptTagsTest, ASandboxDecisionComesLater)
{
    struct Case {
        bool allowed;
        bool sourceGone;
    };
    // The third case answers yes for a source that has gone in the meantime, so permission alone
    // must not be enough to make a placeholder.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        ScriptPlayer* importer = movie("importer");
        importer->m_movie = importer;
        importer->m_version = 9;
        // With content version 9 on both sides a ready source is not used at once, as it was with
        // version 5; a decision is asked for first.
        giveContext(importer, 9, false);
        ScriptPlayer* source = readySource(11, "lib.swf");
        giveContext(source, 9, false);
        player->importDecisions.clear();
        install(importer, {importAssets2("lib.swf", imported), showFrame()});
        EXPECT_EQ(importer->doTag(), 0);
        // The source is loaded already, yet its level stays in m_importWait until the answer
        // comes, and m_importPending marks that one answer is due.
        EXPECT_EQ(importer->m_importWait, 11);
        ASSERT_EQ(player->importDecisions.size(), 1u);
        EXPECT_EQ(importer->m_importPending, 1);
        EXPECT_EQ(importer->doTag(), 1) << "waits for the decision";

        const TestSwfPlayer::ImportDecision decision = player->importDecisions[0];
        EXPECT_EQ(decision.movie->movie, importer);
        // Destroyed between question and answer: the recorded decision is still handed in below
        // and has to cope with a source that is no longer there.
        if (c.sourceGone)
            destroy(source);
        ScriptPlayer::importDecided(decision.movie, decision.source, c.allowed);
        EXPECT_EQ(importer->m_importPending, 0);
        EXPECT_EQ(importer->m_importWait, -1) << "a denial also ends the wait";
        const bool made = c.allowed && !c.sourceGone;
        EXPECT_EQ(CharacterDictionary::find(importer, 20) != nullptr, made);
        // Reading goes on after any of the three outcomes, even when id 20 was left without a
        // character.
        EXPECT_EQ(importer->doTag(), 0);
        destroy(importer);
        if (!c.sourceGone)
            destroy(source);
        player->levels.clear();
        player->moviesByUrl.clear();
    }
}

TEST_F(ScriptTagsTest, ClassicLevelMovieImportingFromActionScript3KeepsWaiting)
{
    // A SWF 5 level movie imports from an ActionScript 3 movie: error 2125,
    // the wait stays, and every check returns after one attempt.
    m->m_version = 5;
    m->m_isLevelMovie = 1;
    giveContext(m, 5, false);
    FakeNode* root = player->newNode();
    player->name(root->opaque(), "root");
    // The root node is named because the expected error line quotes it.
    m->setRootNode(root->opaque());
    ScriptPlayer* source = readySource(12, "as3.swf");
    // Set after readySource has run the tags: an ActionScript 3 movie makes no exports, so setting
    // it earlier would leave "x" without a character.
    source->m_isAS3 = 1;
    install(m, {importAssets("as3.swf", imported), showFrame()});
    EXPECT_EQ(m->doTag(), 0);
    EXPECT_EQ(m->m_importWait, 12);
    for (int call = 1; call <= 3; ++call) {
        EXPECT_FALSE(m->checkImportsReady());
        // The doTag above made the first attempt, so after check number 1 there are 2 errors, and
        // after number 3 there are 4.
        EXPECT_EQ(player->callsStartingWith("security error 2125").size(), static_cast<size_t>(call + 1));
    }
    EXPECT_EQ(player->callsStartingWith("security error").back(), "security error 2125 root  ");
    EXPECT_EQ(CharacterDictionary::find(m, 20), nullptr);
}

TEST_F(ScriptTagsTest, ScenesAndFrameLabels)
{
    player->setRootMovie(m);
    // The scene tag stores start frames, not lengths, so the last scene's length has to come from
    // the movie's frame count.
    m->m_frameCount = 10;
    const Scene one[1] = {{0, "Scene 1"}};
    const FrameLabel labels[2] = {{0, "start"}, {9, "end"}};
    install(m, {defineSceneAndFrameLabelData(one, labels)});
    m->doTag();
    ASSERT_NE(m->m_sceneData, nullptr);
    ASSERT_EQ(m->m_sceneData->scenes.size(), 1u);
    EXPECT_EQ(m->m_sceneData->scenes[0].name, "Scene 1");
    EXPECT_EQ(m->m_sceneData->scenes[0].frameCount, 10) << "one scene at offset 0 of 10 frames";
    ASSERT_EQ(m->m_sceneData->labels.size(), 2u);
    EXPECT_EQ(m->m_sceneData->labels[1].frame, 9u);
    EXPECT_EQ(m->m_sceneData->labels[1].name, "end");

    const Scene three[3] = {{0, "a"}, {4, "b"}, {7, "c"}};
    install(m, {defineSceneAndFrameLabelData(three, {})});
    m->doTag();
    ASSERT_NE(m->m_sceneData, nullptr);
    std::vector<int64_t> counts;
    for (const auto& scene : m->m_sceneData->scenes)
        counts.push_back(scene.frameCount);
    // Each length is the distance to the next start: 4 - 0 = 4, 7 - 4 = 3, and for the last one 10
    // - 7 = 3 from the frame count.
    EXPECT_EQ(counts, (std::vector<int64_t>{4, 3, 3}));

    // No scenes: no data kept. Counts beyond the data, and a name cut by the
    // end of the tag, make the player quit.
    install(m, {defineSceneAndFrameLabelData({}, {})});
    m->doTag();
    EXPECT_EQ(m->m_sceneData, nullptr);
    EXPECT_TRUE(player->callsStartingWith("request quit").empty());
    const std::vector<Bytes> bodies = {Bytes{0x7F, 0x00, 'a', 0x00, 0x00}, Bytes{0x01, 0x00, 'a', 'b'},
                                       Bytes{0x01, 0x00, 'a', 0x00, 0x7F, 0x00}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}};
    for (const Bytes& body : bodies) {
        player->calls.clear();
        // Call list, quit request and range flag are reset for each body, so the single request
        // counted below belongs to this body and not to an earlier one.
        player->setQuitRequested(false);
        install(m, {makeTag(kDefineSceneAndFrameLabelData, body)});
        m->m_outOfRange = false;
        m->doTag();
        EXPECT_EQ(player->callsStartingWith("request quit").size(), 1u) << body.size();
    }

    // A movie hosted by classic content keeps no scenes.
    ScriptPlayer* hosted = movie("hosted");
    hosted->m_movie = hosted;
    // The layer is what differs from the first part of the test: the same scenes and labels that
    // gave m its data leave this movie with none.
    hosted->m_layer = 2;
    install(hosted, {defineSceneAndFrameLabelData(one, labels)});
    hosted->doTag();
    EXPECT_EQ(hosted->m_sceneData, nullptr);
}

} // namespace
