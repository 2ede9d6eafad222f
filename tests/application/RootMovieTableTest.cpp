// The embedded movie read by the SWF layer the way the URL stream hands it over: the bytes of
// rootMovieSection() announced, pushed through ScriptPlayer::pushData in blocks and ended,
// then played frame by frame on the model display list of TestSwfPlayer. Against the facts
// the application's code relies on: the header, the labels, the named objects of each screen
// with the places the code expects, the intro text clip's life on the timeline, the home button
// kept from the room scenes into the game and replaced on the end screen, every pinned symbol
// with its frame count, the catalogue's labels and its frame 74, the symbol classes and the
// script block. The placements also agree with what probes.json says of the screens.
#include "tests/application/MovieTags.h"
#include "tests/application/ProbeFile.h"
#include "tests/player/swf/SwfTest.h"

#include "application/RootMovie.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace application_test {

namespace {

constexpr int32_t kTwips = 20;
constexpr int32_t kFrames = 307;
constexpr uint16_t kIntroTextId = 299;
constexpr int32_t kIntroTextDepth = 3;

// The symbols the code pins: id, frame count and class (Part of the application's clip
// classes; 245 is the decoration mode's piece).
struct PinnedSymbol {
    uint16_t id;
    uint16_t frames;
    const char* className;
};
constexpr PinnedSymbol kPinned[] = {
    {430, 10, "cosvela_qdx.S_56"},  {477, 10, "cosvela_qdx.S_70"},   {575, 11, "cosvela_qdx.S_95"},
    {499, 10, "cosvela_qdx.S_72"},  {557, 11, "cosvela_qdx.S_92"},   {549, 11, "cosvela_qdx.S_91"},
    {156, 10, "cosvela_qdx.S_83"},  {526, 11, "cosvela_qdx.S_86"},   {532, 11, "cosvela_qdx.S_87"},
    {461, 10, "cosvela_qdx.S_65"},  {471, 10, "cosvela_qdx.S_69"},   {536, 11, "cosvela_qdx.S_88"},
    {488, 10, "cosvela_qdx.S_71"},  {562, 11, "cosvela_qdx.S_94"},   {515, 11, "cosvela_qdx.S_84"},
    {538, 11, "cosvela_qdx.S_90"},  {580, 60, "cosvela_qdx.S_97"},   {244, 120, "cosvela_qdx.S_103"},
    {441, 10, "cosvela_qdx.S_57"},  {537, 11, "cosvela_qdx.S_89"},   {453, 10, "cosvela_qdx.S_59"},
    {511, 10, "cosvela_qdx.S_77"},  {299, 125, "cosvela_qdx.S_22"},  {245, 1, "objetos"},
};

// The labels of the main timeline and of the catalogue clip (frames from 1).
const std::vector<std::pair<const char*, int32_t>> kMainLabels = {
    {"inicio", 300}, {"escena1", 302}, {"escena2", 303}, {"escena3", 304}, {"escena4", 305}, {"jugar", 306}};
const std::vector<std::pair<const char*, int32_t>> kCatalogueLabels = {
    {"salon", 1}, {"terraza", 26}, {"habitacion", 51}, {"bano", 76}, {"varios", 101}};

std::vector<std::string> numbered(const char* prefix, int first, int last)
{
    std::vector<std::string> out;
    for (int k = first; k <= last; ++k)
        out.push_back(prefix + std::to_string(k));
    return out;
}

// The named objects of each screen.
std::map<int32_t, std::set<std::string>> screenNames()
{
    std::map<int32_t, std::set<std::string>> out;
    out[300] = {"bjugar", "empezarjuego"};
    const auto rooms = numbered("boton", 1, 4);
    out[301] = {rooms.begin(), rooms.end()};
    for (int scene = 1; scene <= 4; ++scene) {
        const auto buttons = numbered(("b" + std::to_string(scene)).c_str(), 1, 6);
        out[301 + scene] = {buttons.begin(), buttons.end()};
        out[301 + scene].insert("inicio");
    }
    std::set<std::string> game{"semaforo", "reiniciar", "bcomprobar", "caja_nivel", "caja_reinicios", "caja_fallos",
                               "inicio"};
    for (const auto& names : {numbered("icono", 1, 10), numbered("objeto", 1, 10)})
        game.insert(names.begin(), names.end());
    out[306] = game;
    out[307] = {"caja_testofinal", "inicio"};
    return out;
}

// A player that keeps each symbol class as the movie binds it.
class SymbolRecordingPlayer final : public TestSwfPlayer {
public:
    using TestSwfPlayer::TestSwfPlayer;
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) override
    {
        TestSwfPlayer::registerSymbolClass(movie, character, className);
        symbols.emplace_back(character ? character->m_id : 0, className);
    }
    std::vector<std::pair<uint16_t, std::string>> symbols;
};

}  // namespace

class RootMovieTableTest : public SwfTest {
protected:
    void SetUp() override
    {
        SwfTest::SetUp();
        player = std::make_unique<SymbolRecordingPlayer>(gc);
        // The real context table gives the movie the ActionScript 3 context of its URL.
        security = std::make_unique<FakeSecurityPlayer>(gc);
        player->contexts = &security->securityContextTable();
        player->vmCore = true;
        player->stageLoaderInfo = true;
        view = player->newView();
        view->root = player->newNode();
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
    }
    void TearDown() override
    {
        if (m) {
            m->setRootNode(nullptr);
            player->setRootMovie(nullptr);
        }
        destroyAll();
        player->contexts = nullptr;
        security.reset();
        SwfTest::TearDown();
    }
    SymbolRecordingPlayer* recorder() { return static_cast<SymbolRecordingPlayer*>(player.get()); }

    // The embedded bytes pushed in blocks of the given size, the load ended.
    void load(size_t blockSize)
    {
        const std::span<const uint8_t> bytes = tolvane::aot::app::rootMovieSection();
        m = movie("cosvela");
        m->m_url.set("app:/cosvela.swf", nullptr, false);
        player->setRootMovie(m);
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread::setDisplayList(m, view->opaque(), false);
        root = player->newNode(view->root);
        m->setRootNode(root->opaque());
        FakeTransport transport(m);
        transport.announceTotal(static_cast<int32_t>(bytes.size()));
        transport.push(FakeTransport::fixedBlocks(bytes, blockSize));
        transport.finish(true, 10);
    }
    // The named children of the root: name -> node.
    std::map<std::string, FakeNode*> named()
    {
        std::map<std::string, FakeNode*> out;
        for (FakeNode* child : TestSwfPlayer::children(root)) {
            if (child->name.isNonEmptyName())
                out[player->text(child->name)] = child;
        }
        return out;
    }

    std::unique_ptr<FakeSecurityPlayer> security;
    FakeView* view = nullptr;
    FakeNode* root = nullptr;
    ScriptPlayer* m = nullptr;
    ProbeFile probes;
};

TEST_F(RootMovieTableTest, TheHeaderTheSymbolsTheScriptBlockAndTheCatalogue)
{
    const std::span<const uint8_t> bytes = tolvane::aot::app::rootMovieSection();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "FWS") << "carried uncompressed";
    EXPECT_EQ(bytes[3], 10) << "SWF 10";
    const uint32_t stated = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    EXPECT_EQ(stated, bytes.size()) << "the header's length is the whole movie; no terminating zero";
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), coreplayer_test::fileBytes(ZINTH_APP_MOVIE))
        << "the embedded bytes are the movie the build wrote";

    load(65536);
    ASSERT_FALSE(player->quitRequested());
    EXPECT_EQ(m->m_loadComplete, 1);
    EXPECT_EQ(m->m_version, 10);
    EXPECT_EQ(m->m_frameCount, kFrames);
    EXPECT_EQ(m->m_frameRect.xmin, 0);
    EXPECT_EQ(m->m_frameRect.xmax, 480 * kTwips);
    EXPECT_EQ(m->m_frameRect.ymin, 0);
    EXPECT_EQ(m->m_frameRect.ymax, 320 * kTwips);
    EXPECT_EQ(m->m_frameRate, 24.0);
    EXPECT_EQ(m->m_isAS3, 1);

    for (const PinnedSymbol& symbol : kPinned) {
        SCOPED_TRACE("symbol " + std::to_string(symbol.id));
        SCharacter* c = CharacterDictionary::find(m, symbol.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_type, static_cast<uint32_t>(SCharacter::kSprite));
        EXPECT_EQ(c->u.sprite.frameCount, symbol.frames);
    }

    // The 25 classes: the document class on character 0, each clip class on its symbol.
    std::set<std::pair<uint16_t, std::string>> expected{{0, "cosvela_qdx.MainTimeline"}};
    for (const PinnedSymbol& symbol : kPinned)
        expected.emplace(symbol.id, symbol.className);
    const auto& bound = recorder()->symbols;
    EXPECT_EQ(bound.size(), 25u);
    const std::set<std::pair<uint16_t, std::string>> boundSet(bound.begin(), bound.end());
    EXPECT_EQ(boundSet, expected);

    // The script block: the application block's stub, parsed when first used (flags 1), no name.
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_APP_STUB);
    ASSERT_EQ(player->abcBlocks.size(), 1u);
    EXPECT_EQ(player->abcBlocks[0].bytes, stub);
    EXPECT_FALSE(player->abcBlocks[0].execute) << "lazy: the first use runs it";
    const std::vector<swftest::SwfTag> tags = splitMovie(bytes).tags;
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front().code, 69) << "FileAttributes first";
    EXPECT_EQ(tags.back().code, 0) << "the End tag closes the movie";
    std::vector<uint8_t> doAbcBody{1, 0, 0, 0, 0};
    doAbcBody.insert(doAbcBody.end(), stub.begin(), stub.end());
    size_t doAbcTags = 0;
    size_t firstShowFrame = tags.size();
    size_t doAbcAt = tags.size();
    size_t symbolClassAt = tags.size();
    for (size_t k = 0; k < tags.size(); ++k) {
        if (tags[k].code == 82) {
            ++doAbcTags;
            doAbcAt = k;
            EXPECT_EQ(tags[k].body, doAbcBody) << "flags 1, an empty name and the stub: 29 bytes";
        }
        if (tags[k].code == 76)
            symbolClassAt = k;
        if (tags[k].code == 1 && firstShowFrame == tags.size())
            firstShowFrame = k;
    }
    EXPECT_EQ(doAbcTags, 1u);
    EXPECT_LT(doAbcAt, symbolClassAt);
    EXPECT_LT(symbolClassAt, firstShowFrame) << "both in frame 1";
    size_t definitionsAfterFrameOne = 0;
    for (size_t k = firstShowFrame; k < tags.size(); ++k) {
        const uint16_t code = tags[k].code;
        if (code != 1 && code != 26 && code != 28 && code != 43 && code != 15 && code != 0)
            ++definitionsAfterFrameOne;
    }
    EXPECT_EQ(definitionsAfterFrameOne, 0u) << "frame 1 holds every definition";

    // The catalogue clip played on its own: its labels, and on frame 74 the icon clip S_83.
    SCharacter* catalogue = CharacterDictionary::find(m, 244);
    ASSERT_NE(catalogue, nullptr);
    ScriptThread* clip = timeline("catalogue", m);
    const int32_t start = catalogue->m_streamOffset - m->m_baseOffset;
    clip->shareData(*m, start, start + catalogue->u.sprite.tagLength);
    clip->m_baseOffset = m->m_baseOffset;
    clip->m_firstTagPos = start;
    clip->m_scriptLength = start + catalogue->u.sprite.tagLength;
    clip->m_frameCount = catalogue->u.sprite.frameCount;
    ScriptThread::setDisplayList(clip, view->opaque(), false);
    FakeNode* clipRoot = player->newNode();
    clip->setRootNode(clipRoot->opaque());
    for (const auto& [label, frame] : kCatalogueLabels)
        EXPECT_EQ(clip->findFrameLabel(label, 0, true), frame - 1) << label;
    std::set<uint16_t> shown;
    for (int32_t frame = 0; frame < 120; ++frame) {
        clip->seekFrame(frame, false);
        const std::vector<FakeNode*> children = TestSwfPlayer::children(clipRoot);
        ASSERT_EQ(children.size(), 1u) << "frame " << frame + 1 << " shows one piece";
        EXPECT_EQ(children[0]->depth, 1);
        if (frame == 73) {
            EXPECT_EQ(children[0]->character->m_id, 156) << "frame 74 shows the icon clip S_83";
        } else {
            shown.insert(children[0]->character->m_id);
        }
    }
    EXPECT_EQ(shown.size(), 119u) << "every other frame its own picture";
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(RootMovieTableTest, EveryScreenPlayedFrameByFrameShowsWhatTheCodeExpects)
{
    // Pushed in blocks of 4093 bytes: the movie is read as it arrives.
    load(4093);
    ASSERT_FALSE(player->quitRequested());
    for (const auto& [label, frame] : kMainLabels)
        EXPECT_EQ(m->findFrameLabel(label, 0, true), frame - 1) << label;

    const auto names = screenNames();
    FakeNode* homeOfTheRooms = nullptr;
    ASSERT_EQ(m->seekFrame(0, false), 0);
    for (int32_t frame = 1; frame <= kFrames; ++frame) {
        if (frame > 1)
            m->advanceFrame(1, false);
        ASSERT_EQ(m->m_currentFrame, frame - 1);
        SCOPED_TRACE("frame " + std::to_string(frame));

        // The intro text clip, unnamed at depth 3, from frame 138 to 300.
        FakeNode* intro = TestSwfPlayer::childAt(root, kIntroTextDepth);
        const bool introShown = intro && intro->character && intro->character->m_id == kIntroTextId;
        EXPECT_EQ(introShown, frame >= 138 && frame <= 300);
        if (introShown) {
            EXPECT_FALSE(intro->name.isNonEmptyName());
        }

        const auto screen = names.find(frame);
        const auto children = named();
        if (screen == names.end()) {
            EXPECT_TRUE(children.empty()) << "named objects only on the screens";
            continue;
        }
        std::set<std::string> seen;
        for (const auto& [name, node] : children)
            seen.insert(name);
        EXPECT_EQ(seen, screen->second);

        // What the code relies on of the places.
        for (const auto& [name, node] : children) {
            SCOPED_TRACE(name);
            const int32_t x = node->matrix.tx;
            const int32_t y = node->matrix.ty;
            if (name.rfind("boton", 0) == 0) {
                EXPECT_NE(node->cxform.flags & kColorTransformHasMultipliers, 0);
                EXPECT_EQ(node->cxform.aMul, 46) << "shown at 46/256 over the picture";
                EXPECT_EQ(node->cxform.rMul, kColorTransformUnitMultiplier);
            }
            if (name.size() == 3 && name[0] == 'b' && name[1] >= '1' && name[1] <= '4') {
                const int k = name[2] - '1';
                const int32_t columns[] = {33, 95, 157};
                EXPECT_EQ(x, columns[k % 3] * kTwips);
                EXPECT_EQ(y, (k < 3 ? 259 : 295) * kTwips);
            }
            if (name == "inicio" && frame >= 302 && frame <= 306) {
                EXPECT_EQ(y, 18 * kTwips);
            }
            if (name == "semaforo") {
                EXPECT_EQ(x, 4429);
                EXPECT_EQ(y, 7009);
            }
            if (name == "bcomprobar" || name == "reiniciar") {
                EXPECT_EQ(y, 259 * kTwips);
            }
            if (name.rfind("icono", 0) == 0) {
                EXPECT_LE(y, -1328);
                EXPECT_GE(y, -2585);
            }
            if (name.rfind("objeto", 0) == 0) {
                EXPECT_LE(y, -3536);
                EXPECT_GE(y, -4900);
            }
            // probes.json tells the same places.
            const Screen* probed = probes.screen(frame);
            ASSERT_NE(probed, nullptr);
            const auto target = probed->targets.find(name);
            ASSERT_NE(target, probed->targets.end());
            EXPECT_EQ(target->second.depth, node->depth);
            EXPECT_EQ(static_cast<int32_t>(target->second.x * kTwips + (target->second.x < 0 ? -0.5 : 0.5)), x);
            EXPECT_EQ(static_cast<int32_t>(target->second.y * kTwips + (target->second.y < 0 ? -0.5 : 0.5)), y);
        }
        if (frame == 306 || frame == 307) {
            const bool firstGameFrame = frame == 306;
            ASSERT_TRUE(children.count("inicio"));
            if (firstGameFrame) {
                EXPECT_EQ(children.at("inicio"), homeOfTheRooms) << "the home button of frame 302 stays";
            } else {
                EXPECT_NE(children.at("inicio"), homeOfTheRooms) << "a new home button";
                EXPECT_NE(children.at("inicio")->character, homeOfTheRooms->character);
            }
            // icono1-10 and objeto1-10 at the places' x values, in order of their y.
            if (firstGameFrame) {
                EXPECT_EQ(children.at("icono1")->matrix.ty, -1328);
                EXPECT_EQ(children.at("icono10")->matrix.ty, -2585);
                EXPECT_EQ(children.at("objeto1")->matrix.ty, -3536);
                EXPECT_EQ(children.at("objeto10")->matrix.ty, -4900);
            }
        }
        if (frame == 302)
            homeOfTheRooms = children.at("inicio");
        if (frame > 302 && frame <= 305) {
            EXPECT_EQ(children.at("inicio"), homeOfTheRooms);
        }
    }
    EXPECT_FALSE(player->quitRequested());
}

}  // namespace application_test
