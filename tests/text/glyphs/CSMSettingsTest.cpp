// A node's anti-aliasing settings: made from a CSMTextSettings body (cut
// short, missing), the grid fitting they resolve to with the renderer's
// default, the advanced anti-aliasing they resolve to with the movie's
// override and SWF version, and the renderer's maximum level on a movie.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/text/glyphs/FakeGlyphPlayer.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/Pellior.h"

namespace csm_settings_test {

using namespace pellior;
using glyphs_test::FakeGlyphPlayer;
using glyphs_test::FakeMovie;

// A CSMTextSettings body after the text id: the flags byte (useAdvanced 1
// in bits 7-6, gridFit 2 in bits 5-3, reserved bits set), thickness 1.5 and
// sharpness -2.25 as little-endian floats, a reserved byte.
const std::vector<uint8_t> kFullBody = {0x57, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x10, 0xC0, 0x00};

TEST(CSMSettings, AreMadeFromTheBodyAsFarAsItReaches)
{
    const std::vector<uint8_t>& full = kFullBody;
    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes;  // null: no body
        int32_t length;
        int32_t useAdvanced, gridFit;
        float thickness, sharpness;
    } cases[] = {
        {"no body", nullptr, 0, 0, 7, 0, 0},
        {"a whole body", &full, 10, 1, 2, 1.5f, -2.25f},
        {"cut after the flags", &full, 1, 1, 2, 0, 0},
        {"cut inside the sharpness", &full, 7, 1, 2, 1.5f, 0},
        {"an empty body", &full, 0, 0, 0, 0, 0},
        {"a negative length", &full, -5, 0, 0, 0, 0},
    };
    int nodeRecord = 0;
    SObject* node = reinterpret_cast<SObject*>(&nodeRecord);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The byte past the given length must not reach the fields.
        std::vector<uint8_t> stored = c.bytes ? *c.bytes : std::vector<uint8_t>{};
        if (c.length >= 0 && static_cast<size_t>(c.length) < stored.size())
            stored[size_t(c.length)] = 0xFF;
        std::unique_ptr<CSMSettings> s(createCSMSettings(c.bytes ? stored.data() : nullptr, c.length, node, 41));
        EXPECT_EQ(s->useAdvanced, c.useAdvanced);
        EXPECT_EQ(s->gridFit, c.gridFit);
        EXPECT_EQ(s->thickness, c.thickness);
        EXPECT_EQ(s->sharpness, c.sharpness);
        EXPECT_EQ(s->node, node);
        EXPECT_EQ(s->settingsVersion, 41);
        EXPECT_FALSE(s->fixedOffsets);
    }
    // Every renderer code the two bits hold, every grid code of the three.
    for (uint8_t advanced = 0; advanced < 4; ++advanced) {
        for (uint8_t grid = 0; grid < 8; ++grid) {
            const uint8_t flags = static_cast<uint8_t>(advanced << 6 | grid << 3);
            std::unique_ptr<CSMSettings> s(createCSMSettings(&flags, 1, nullptr, 0));
            EXPECT_EQ(s->useAdvanced, advanced);
            EXPECT_EQ(s->gridFit, grid);
        }
    }
}

TEST(CSMSettings, GridFittingSevenTakesTheRenderersDefault)
{
    FakeGlyphPlayer player;
    CSMSettings s(nullptr, 0);
    const struct {
        int32_t gridFit;
        bool renderer;
        int32_t rendererDefault;
        int32_t resolves;
    } cases[] = {
        {0, true, 2, 0},   {1, true, 2, 1},  {2, true, 0, 2},   {7, false, 0, 1},
        {7, true, 999, 1}, {7, true, 2, 2},  {7, true, 0, 0},
    };
    for (const auto& c : cases) {
        s.gridFit = c.gridFit;
        if (c.renderer)
            getPelliorInstance(&player)->defaultGridFit = c.rendererDefault;
        else
            deletePelliorInstance(&player);
        EXPECT_EQ(resolveTextAntiAliasMode(&player, &s), c.resolves) << c.gridFit << " " << c.rendererDefault;
    }
    // Reading the default makes no renderer.
    deletePelliorInstance(&player);
    s.gridFit = 7;
    EXPECT_EQ(resolveTextAntiAliasMode(&player, &s), 1);
    EXPECT_FALSE(hasPelliorInstance(&player));
    EXPECT_EQ(resolveTextAntiAliasMode(nullptr, &s), 1);
    EXPECT_EQ(resolveTextAntiAliasMode(&player, nullptr), 1);
}

TEST(CSMSettings, TheMoviesOverrideDecidesAdvancedAntiAliasingUnlessDefault)
{
    FakeGlyphPlayer player;
    FakeMovie movie;
    SObject* node = player.nodeOf(&movie);
    SObject* orphan = player.nodeOf(nullptr);
    const struct {
        const char* what;
        bool withNode;
        int32_t override;
        int32_t version;
        int32_t useAdvanced;
        int32_t resolves;
    } cases[] = {
        {"override on", true, 1, 10, 0, 1},
        {"override off", true, 0, 10, 1, 0},
        {"default: the stored code", true, 999, 10, 1, 1},
        {"default: normal", true, 999, 10, 0, 0},
        {"a reserved code is not advanced", true, 999, 10, 2, 0},
        {"by version: 8", true, 999, 8, 3, 1},
        {"by version: 7", true, 999, 7, 3, 0},
        {"override beats the version", true, 0, 10, 3, 0},
        {"no node: the stored code", false, 1, 10, 0, 0},
        {"no node, by version: unknown is 10", false, 0, 5, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        movie.antiAliasOverride = c.override;
        movie.version = c.version;
        CSMSettings s(c.withNode ? node : nullptr, 0);
        s.useAdvanced = c.useAdvanced;
        EXPECT_EQ(resolveAdvancedAntiAliasing(&player, &s), c.resolves);
    }
    // A node whose character has no movie: the stored code, version 10.
    CSMSettings s(orphan, 0);
    EXPECT_EQ(resolveAdvancedAntiAliasing(&player, &s), 1);
    EXPECT_EQ(resolveAdvancedAntiAliasing(nullptr, &s), 1);
    EXPECT_EQ(resolveAdvancedAntiAliasing(&player, nullptr), 0);
}

TEST(PelliorMaxLevel, OnlyThreeFourAndSevenAreTakenAndAChangeRedraws)
{
    FakeGlyphPlayer player;
    Pellior* renderer = getPelliorInstance(&player);
    FakeMovie movie;
    const struct {
        int32_t given;
        int32_t stored;
        int32_t dirtyMarks;
    } steps[] = {
        {5, 4, 0}, {4, 4, 0}, {7, 7, 1}, {7, 7, 1}, {3, 3, 2}, {-1, 3, 2}, {0, 3, 2}, {8, 3, 2}, {4, 4, 3},
    };
    for (const auto& s : steps) {
        renderer->setMaxLevel(s.given, FakeGlyphPlayer::handle(movie));
        EXPECT_EQ(movie.maxLevel, s.stored) << s.given;
        EXPECT_EQ(movie.dirtyMarks, s.dirtyMarks) << s.given;
    }
    renderer->setMaxLevel(7, nullptr);
    EXPECT_EQ(movie.maxLevel, 4);
}

}  // namespace csm_settings_test
