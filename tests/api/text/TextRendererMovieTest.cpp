// Real use of TextRenderer along the path content takes: a built movie
// (SWF 10, a DefineFont3 "Digits" and a DefineFont3 "Verdana", a field in
// "Digits") whose document class's frame script sets the movie's table of
// "Digits" to one dark row of its own and asks for maximum levels 5 and 7.
// The player's renderer then finds the script's table for the movie's
// "Digits" font and the built-in tables for every other, the field's rows
// come from the script's table until the root movie's anti-alias override
// sends them to the built-in ones, and only level 7 was taken.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "renderermovie.ids.h"

#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/api/text/BlockFont.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/Pellior.h"

#include <gtest/gtest.h>

#include <vector>

namespace text_renderer_movie_test {

constexpr uint16_t kDigitsId = 9;
constexpr uint16_t kVerdanaId = 10;
constexpr uint16_t kFieldId = 1;

std::vector<uint8_t> rendererMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.frameRect({0, 200 * 20, 0, 200 * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(block_font::fontTag(kDigitsId, "Digits"));
    b.add(block_font::fontTag(kVerdanaId, "Verdana"));
    swftest::DefineEditText field;
    field.id = kFieldId;
    field.bounds = {0, 100 * 20, 0, 30 * 20, {}};
    field.readOnly = true;
    field.useOutlines = true;
    field.fontId = kDigitsId;
    field.fontHeight = 240;
    field.initialText = "0123456789";
    b.add(swftest::defineEditText(field));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kFieldId;
    place.name = "level";
    b.add(swftest::placeObject2(place));
    b.add(swftest::doAbc2(0, "renderermovie", stub));
    const swftest::AssetEntry entries[] = {{0, "MainTimeline"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TextRendererMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    TextRendererMovieTest() : BlockMovieTest(&tolvane::aot::renderermovie::kAbcInfo) {}
};

TEST_F(TextRendererMovieTest, AScriptsTableServesItsFontAndTheBuiltInTablesServeTheOthers)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_RENDERERMOVIE_STUB);
    const std::vector<uint8_t> file = rendererMovie(stub);
    ScriptPlayer* movie = nullptr;
    playUntilDocumentRuns(file, movie);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(trace->text, "4 7 default\n") << "5 was refused, 7 taken";
    EXPECT_EQ(movie->getTextMaxLevel(), 7);

    ASSERT_TRUE(pellior::hasPelliorInstance(player.get())) << "the maximum level made the renderer";
    pellior::Pellior* renderer = pellior::getPelliorInstance(player.get());
    SCharacter* digits = CharacterDictionary::find(movie, kDigitsId);
    SCharacter* verdana = CharacterDictionary::find(movie, kVerdanaId);
    ASSERT_TRUE(digits && verdana);

    const pellior::CSMTable* own = renderer->findCSMTable(movie, "Digits", digits);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, movie->getCSMTables()->find("Digits", pellior::CSMTable::kPlain));
    ASSERT_EQ(own->rows().size(), 1u);
    const pellior::CSMRow* row = own->rows()[0];
    EXPECT_EQ(row->fontSize, 12.0f);
    EXPECT_EQ(row->colorType, pellior::kCSMDarkText);
    EXPECT_EQ(row->insideCutoff, 0.8f);
    EXPECT_EQ(row->outsideCutoff, -0.8f);
    EXPECT_EQ(renderer->findCSMTable(movie, "Verdana", verdana), renderer->builtinTables().find("Verdana", 0));
    // Another movie's font of the same name has no such table: the
    // DefineFont3 falls back by its zones' hint (none: "Arial").
    EXPECT_EQ(renderer->findCSMTable(nullptr, "Digits", digits), renderer->builtinTables().find("Arial", 0));

    // The field's 12-pixel dark run: the script's row, until the root
    // movie's override is set (no built-in "Digits": no rows).
    SObject* field = movie->rootNode() ? movie->rootNode()->firstChild.value() : nullptr;
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->character, CharacterDictionary::find(movie, kFieldId));
    const pellior::CSMRow* lower = nullptr;
    const pellior::CSMRow* upper = nullptr;
    EXPECT_EQ(own->findRows(field, player.get(), 12.0f, pellior::kCSMDarkText, &lower, &upper), own);
    EXPECT_EQ(lower, row);
    EXPECT_EQ(upper, nullptr);
    movie->setTextAntiAliasOverride(1);
    lower = upper = nullptr;
    EXPECT_EQ(own->findRows(field, player.get(), 12.0f, pellior::kCSMDarkText, &lower, &upper), nullptr);
    EXPECT_EQ(lower, nullptr);
    EXPECT_EQ(upper, nullptr);
}

TEST_F(TextRendererMovieTest, EachFrameStampsTheRendererAndAgesItsCachesAfterThirtySeconds)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_RENDERERMOVIE_STUB);
    const std::vector<uint8_t> file = rendererMovie(stub);
    ScriptPlayer* movie = nullptr;
    playUntilDocumentRuns(file, movie);
    ASSERT_TRUE(pellior::hasPelliorInstance(player.get()));
    pellior::Pellior* renderer = pellior::getPelliorInstance(player.get());
    coreplayer_test::tickOneFrame(player.get(), clock);
    const uint32_t stamped = renderer->stamp;
    EXPECT_GT(stamped, 0u) << "the frame stamped the renderer with the elapsed time";
    // An image used at this frame's stamp, as the glyph renderer caches it.
    const uint32_t key[pellior::Pellior::kImageKeyWords] = {7};
    int32_t found = 0;
    void* slot = dfCacheLookup(renderer->context(), renderer->glyphImageCache(), key, 1, &found, stamped);
    pellior::DFImage* image = pellior::dfCreateImage(renderer->context(), 0, 2, 2, 0);
    image->refCount = 1;
    ASSERT_EQ(pellior::dfCacheInsert(renderer->context(), renderer->glyphImageCache(), slot, key, image, stamped), 0);
    // Frames within 30 seconds keep it; the first one past them does not.
    clock.advanceMilliseconds(29000);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(renderer->glyphImageCache()->entryCount, 1u);
    clock.advanceMilliseconds(2000);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_GT(renderer->stamp, stamped + 30000);
    EXPECT_EQ(renderer->glyphImageCache()->entryCount, 0u);
}

}  // namespace text_renderer_movie_test
