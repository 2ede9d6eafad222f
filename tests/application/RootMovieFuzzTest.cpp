// The embedded movie as a seed of the SWF layer's mutation runs. Where the layer's own seeds are
// a few hundred bytes, this one is a 307-frame movie with buttons, static and edit text, an
// embedded font, bitmaps, sounds and a 120-frame sprite, so damage reaches their readers:
//
// - the load run (iterations from ZINTH_SWF_LOAD_FUZZ_ITERATIONS): the FWS bytes and the CWS
//   form with flipped bytes (header fields included), lying lengths, cut files and broken
//   zlib streams, pushed in seeded blocks and ended, then played and sought;
// - the timeline run (iterations from ZINTH_SWF_TIMELINE_FUZZ_ITERATIONS): one to three tags
//   damaged (definitions of buttons, edit text, the font, texts, shapes, bitmaps, sounds and
//   sprites, and placements; a sprite's damage lands in one of its own tags), the movie
//   installed whole and read tag by tag, played through every frame with seeks both ways,
//   and the catalogue clip's own 120 frames played.
//
// Nothing may crash (the asan preset checks every access) and no exception escapes; a read
// outside a tag always ends in a quit request, and the reader never leaves its data.
#include "tests/application/MovieTags.h"
#include "tests/application/RunLength.h"
#include "tests/player/swf/SwfTest.h"

#include "application/RootMovie.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swfplayer/FakeTransport.h"
#include "tests/support/swfplayer/InstalledMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace application_test {

namespace {

constexpr uint16_t kCatalogueId = 244;
constexpr int32_t kMainFrames = 307;

// The tags whose damage the timeline run aims at.
bool damageable(uint16_t code)
{
    switch (code) {
    case 14:  // DefineSound
    case 15:  // StartSound
    case 26:  // PlaceObject2
    case 32:  // DefineShape3
    case 33:  // DefineText2
    case 34:  // DefineButton2
    case 36:  // DefineBitsLossless2
    case 37:  // DefineEditText
    case 39:  // DefineSprite
    case 43:  // FrameLabel
    case 75:  // DefineFont3
    case 76:  // SymbolClass
    case 83:  // DefineShape4
    case 88:  // DefineFontName
        return true;
    default:
        return false;
    }
}

void damageBytes(std::vector<uint8_t>& body, size_t from, std::mt19937& random)
{
    if (body.size() <= from)
        return;
    switch (random() % 4) {
    case 0:
    case 1:
        for (uint32_t k = 1 + random() % 4; k > 0; --k)
            body[from + random() % (body.size() - from)] ^= static_cast<uint8_t>(1 + random() % 255);
        break;
    case 2:
        body.resize(from + random() % (body.size() - from));
        break;
    default:
        for (uint32_t k = 1 + random() % 8; k > 0; --k)
            body.push_back(static_cast<uint8_t>(random()));
        break;
    }
}

// A sprite's damage lands in one of its own tags (after its id and frame count).
void damageTag(swftest::SwfTag& tag, std::mt19937& random)
{
    constexpr size_t kSpriteHead = 4;
    if (tag.code == 39 && tag.body.size() > kSpriteHead && random() % 3 != 0) {
        std::vector<swftest::SwfTag> inner = splitTags(tag.body, kSpriteHead);
        if (!inner.empty()) {
            damageBytes(inner[random() % inner.size()].body, 0, random);
            std::vector<uint8_t> body(tag.body.begin(), tag.body.begin() + kSpriteHead);
            for (const swftest::SwfTag& t : inner) {
                const std::vector<uint8_t> bytes = t.bytes();
                body.insert(body.end(), bytes.begin(), bytes.end());
            }
            tag.body = std::move(body);
            return;
        }
    }
    damageBytes(tag.body, 0, random);
}

}  // namespace

class RootMovieFuzzTest : public SwfTest {
protected:
    void SetUp() override
    {
        SwfTest::SetUp();
        security = std::make_unique<FakeSecurityPlayer>(gc);
        player->contexts = &security->securityContextTable();
        player->vmCore = true;
        view = player->newView();
        view->root = player->newNode();
        rootNode = player->newNode(view->root);
        const std::span<const uint8_t> bytes = tolvane::aot::app::rootMovieSection();
        fws.assign(bytes.begin(), bytes.end());
        cws = coreplayer_test::fileBytes(ZINTH_APP_MOVIE_CWS);
        ASSERT_GT(fws.size(), 100000u);
        ASSERT_GT(cws.size(), 1000u);
        ASSERT_EQ(cws[0], 'C');
    }
    void TearDown() override
    {
        destroyAll();
        player->contexts = nullptr;
        security.reset();
        SwfTest::TearDown();
    }

    // Plays a movie some frames on and seeks back and forth as the random source says; the
    // reader stays inside its data.
    void playAround(ScriptThread* timeline, int32_t frames, std::mt19937& random, int steps)
    {
        for (int step = 0; step < steps; ++step) {
            switch (random() % 4) {
            case 0:
            case 1:
                timeline->advanceFrame(1, false);
                break;
            case 2:
                timeline->seekFrame(static_cast<int32_t>(random() % static_cast<uint32_t>(frames)), true);
                break;
            default:
                timeline->gotoFrameAndStop(static_cast<int32_t>(random() % static_cast<uint32_t>(frames + 2)) - 1);
                timeline->play(true);
                break;
            }
            if (timeline->m_outOfRange) {
                ASSERT_TRUE(player->quitRequested());
            }
            ASSERT_LE(timeline->m_pos, timeline->m_scriptLength);
        }
    }

    // The catalogue clip's own timeline over the movie's data, when the movie defines it as a sprite.
    bool playCatalogue(ScriptPlayer* m, std::mt19937& random)
    {
        SCharacter* c = CharacterDictionary::find(m, kCatalogueId);
        if (!c || c->m_type != SCharacter::kSprite)
            return false;
        const int32_t start = c->m_streamOffset - m->m_baseOffset;
        const int32_t end = start + c->u.sprite.tagLength;
        if (start < 0 || end > m->m_scriptLength || end < start)
            return false;
        ScriptThread* clip = timeline("catalogue", m);
        clip->shareData(*m, start, end);
        clip->m_baseOffset = m->m_baseOffset;
        clip->m_firstTagPos = start;
        clip->m_scriptLength = end;
        clip->m_frameCount = c->u.sprite.frameCount;
        ScriptThread::setDisplayList(clip, view->opaque(), false);
        clip->setRootNode(player->newNode()->opaque());
        const int32_t frames = std::max<int32_t>(1, clip->m_frameCount);
        for (int32_t frame = 0; frame < frames && !clip->m_outOfRange; ++frame)
            clip->advanceFrame(1, false);
        playAround(clip, frames, random, 12);
        destroy(clip);
        return true;
    }

    std::unique_ptr<FakeSecurityPlayer> security;
    FakeView* view = nullptr;
    FakeNode* rootNode = nullptr;
    std::vector<uint8_t> fws;
    std::vector<uint8_t> cws;
};

TEST_F(RootMovieFuzzTest, MutatedApplicationMoviesLoadAndPlayCleanly)
{
    std::mt19937 random(1360);
    const int n = countFromEnvironment("ZINTH_SWF_LOAD_FUZZ_ITERATIONS", 600);
    int failures = 0;
    int playedToTheEnd = 0;
    for (int i = 0; i < n; ++i) {
        const bool compressed = i % 2 != 0;
        std::vector<uint8_t> file = compressed ? cws : fws;
        const uint32_t seed = static_cast<uint32_t>(random());
        switch (i % 6) {
        case 0:
            file = swftest::flipBytes(file, seed, 1 + seed % 6, 0);
            break;
        case 1:
            file = swftest::flipBytes(file, seed, 1 + seed % 4);
            break;
        case 2:
            file = swftest::withFileLength(file, seed % 3 ? seed % static_cast<uint32_t>(file.size() * 2) : seed);
            break;
        case 3:
            file = swftest::truncatedAt(file, seed % file.size());
            break;
        case 4:
            file = compressed ? swftest::damagedZlibStream(file, static_cast<swftest::ZlibDamage>(seed % 3))
                              : swftest::fileLengthShortOfBody(file, 1 + seed % 4000);
            break;
        default:
            break;  // intact: the whole movie plays
        }
        ScriptPlayer* m = movie("fuzz");
        m->m_url.set("app:/cosvela.swf", nullptr, false);
        player->setRootMovie(m);
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread::setDisplayList(m, view->opaque(), false);
        rootNode->firstChild = nullptr;
        m->setRootNode(rootNode->opaque());
        player->setQuitRequested(false);
        FakeTransport transport(m);
        EXPECT_NO_THROW({
            if (seed % 2)
                transport.announceTotal(static_cast<int32_t>(file.size()));
            transport.push(FakeTransport::randomBlocks(file, seed, 1, 1 + seed % 65536));
            transport.finish(true, 10);
            if (m->m_loadState == 0 && m->m_framesLoaded > 0 && !player->quitRequested()) {
                for (int32_t frame = 1; frame < kMainFrames && m->m_loadState == 0; ++frame)
                    m->advanceFrame(1, false);
                if (m->m_currentFrame == kMainFrames - 1)
                    ++playedToTheEnd;
                m->seekFrame(static_cast<int32_t>(seed % kMainFrames), true);
            }
        }) << i;
        EXPECT_LE(m->m_loadState, 0) << i;
        EXPECT_LE(m->m_scriptLength, std::max(m->m_fileLength, 0)) << i;
        if (m->m_loadState < 0 || player->quitRequested())
            ++failures;
        player->abcBlocks.clear();
        player->placements.clear();
        player->calls.clear();
        m->setRootNode(nullptr);
        player->setRootMovie(nullptr);
        destroy(m);
    }
    EXPECT_GT(failures, 0) << "the mutations reach the failure paths";
    EXPECT_GT(playedToTheEnd, 0) << "undamaged and lightly damaged movies play through";
}

TEST_F(RootMovieFuzzTest, DamagedTagsOfTheApplicationMoviePlayFrameByFrame)
{
    const MovieTags intact = splitMovie(fws);
    ASSERT_GT(intact.tags.size(), 500u);
    // The damageable tags by code: a run picks a code, then one of its tags, so that the two
    // edit-text fields and the one font are hit as often as the hundreds of shapes.
    std::map<uint16_t, std::vector<size_t>> targets;
    for (size_t k = 0; k < intact.tags.size(); ++k) {
        if (damageable(intact.tags[k].code))
            targets[intact.tags[k].code].push_back(k);
    }
    std::vector<uint16_t> codes;
    for (const auto& [code, indices] : targets)
        codes.push_back(code);
    std::mt19937 random(1361);
    const int n = countFromEnvironment("ZINTH_SWF_TIMELINE_FUZZ_ITERATIONS", 300);
    int quits = 0;
    int cataloguesPlayed = 0;
    std::set<uint16_t> damagedCodes;
    for (int i = 0; i < n; ++i) {
        MovieTags damaged = intact;
        for (uint32_t k = 1 + random() % 3; k > 0; --k) {
            const std::vector<size_t>& ofCode = targets[codes[random() % codes.size()]];
            swftest::SwfTag& tag = damaged.tags[ofCode[random() % ofCode.size()]];
            damagedCodes.insert(tag.code);
            damageTag(tag, random);
        }
        const std::vector<uint8_t> file = joinMovie(damaged);
        player->setQuitRequested(false);
        ScriptPlayer* m = movie("movie");
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread::setDisplayList(m, view->opaque(), false);
        swftest::installMovieData(m, file, damaged.header.size(), kMainFrames);
        m->m_isAS3 = 1;

        // Tag by tag: every dispatched tag leaves the reader at its end, and a read outside a
        // tag always ends in a quit request.
        int32_t result = 0;
        for (int k = 0; k < 2000 && (result == 0 || result == ScriptThread::kLoadRefused); ++k) {
            const bool ended = (m->m_flags & ScriptThread::kFlagEnded) != 0;
            result = m->doTag();
            if (!ended && result != ScriptThread::kTagWait && result != ScriptThread::kTagBadHeader) {
                ASSERT_EQ(m->m_pos, m->m_tagEnd) << "iteration " << i;
            }
            if (m->m_outOfRange) {
                ASSERT_TRUE(player->quitRequested()) << "iteration " << i;
            }
            if (result == ScriptThread::kLoadRefused || m->m_currentFrame > 0)
                break;
        }
        quits += player->quitRequested() ? 1 : 0;

        // Played: every frame, then seeks both ways; the catalogue's own frames.
        player->setQuitRequested(false);
        m->m_loadState = 0;
        m->m_outOfRange = false;
        for (int32_t frame = 1; frame < kMainFrames; ++frame) {
            m->advanceFrame(1, false);
            if (m->m_outOfRange) {
                ASSERT_TRUE(player->quitRequested()) << "iteration " << i;
                break;
            }
            ASSERT_LE(m->m_pos, m->m_scriptLength) << "iteration " << i;
        }
        ASSERT_NO_FATAL_FAILURE(playAround(m, kMainFrames, random, 16)) << "iteration " << i;
        player->setQuitRequested(false);
        if (playCatalogue(m, random))
            ++cataloguesPlayed;
        player->placements.clear();
        player->calls.clear();
        destroy(m);
        EXPECT_EQ(player->liveFilterLists, 0);
    }
    EXPECT_GT(quits, 0) << "damaged bodies reach the quit requests";
    EXPECT_GT(cataloguesPlayed, 0) << "the 120-frame clip is played";
    for (uint16_t code : {34, 37, 75, 39})
        EXPECT_TRUE(damagedCodes.count(code)) << "tag " << code << " is damaged in some run";
}

}  // namespace application_test
