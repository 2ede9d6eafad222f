// The core player's cached-surface lines: a node's surface keeps its
// requested flags, opaque colour and its own copy of a filter list; lists compare by
// their filters' settings; the 3D answer follows the surface's record; the
// refresh before a screen update turns changed filters into a redraw and
// lets a surface that no longer caches drop its pixels.
#include "tests/player/core/PointerTest.h"

#include "render/surfaces/filters/SurfaceFilter.h"
#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/display/node/SObjectExtension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

class SurfaceLinesTest : public pointer_test::PointerTest {
protected:
    SObject* node()
    {
        auto* display = dynamic_cast<tolvane::DisplayObject*>(stage);
        return display ? display->node() : nullptr;
    }
    static std::unique_ptr<SurfaceFilterList> blurList(double blurX)
    {
        auto list = std::make_unique<SurfaceFilterList>();
        auto* blur = new BlurFilter;
        blur->blurX = blurX;
        list->append(blur);
        return list;
    }
};

TEST_F(SurfaceLinesTest, TheSurfaceKeepsItsSettingsAndItsOwnFilters)
{
    SObject* n = node();
    ASSERT_NE(n, nullptr);
    coreplayer::Surface* surface = player->newSurface(n);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->refCount(), 1u) << "one count for the caller";
    EXPECT_EQ(player->surfaceMode(surface), 0u);
    EXPECT_EQ(surface->requested, coreplayer::SurfaceSettings{}) << "fresh settings";
    EXPECT_EQ(surface->applied, coreplayer::SurfaceSettings{});
    EXPECT_EQ(surface->state, 0u) << "not the GPU engine";
    player->setSurfaceMode(surface, 0x12);
    EXPECT_EQ(player->surfaceMode(surface), 0x12u);
    EXPECT_NE(surface->settingsChanged, 0) << "a new flag word is a settings change";
    player->setSurfaceOpaqueColor(surface, 0xFF336699u);
    EXPECT_EQ(surface->opaqueColor(), 0xFF336699u);
    const uint8_t bytes[4] = {0x99, 0x66, 0x33, 0};
    EXPECT_TRUE(std::equal(bytes, bytes + 4, surface->requested.background)) << "blue, green, red, zero";

    struct Row {
        const char* name;
        std::function<std::unique_ptr<SurfaceFilterList>()> make;
        bool equal;
    };
    const Row rows[] = {
        {"the same settings", [] { return blurList(7); }, true},
        {"another blur", [] { return blurList(8); }, false},
        {"no list", [] { return std::unique_ptr<SurfaceFilterList>(); }, false},
        {"an empty list", [] { return std::make_unique<SurfaceFilterList>(); }, false},
        {"another kind",
         [] {
             auto list = std::make_unique<SurfaceFilterList>();
             list->append(new GlowFilter);
             return list;
         },
         false},
    };
    std::unique_ptr<SurfaceFilterList> given = blurList(7);
    player->copySurfaceFilters(surface, given.get());
    ASSERT_TRUE(player->surfaceHasFilters(surface));
    EXPECT_NE(surface->filters->first(), given->first()) << "the surface's own records";
    given.reset();
    for (const Row& row : rows) {
        std::unique_ptr<SurfaceFilterList> other = row.make();
        EXPECT_EQ(player->surfaceFiltersEqual(surface, other.get()), row.equal) << row.name;
    }
    // An empty list or none clears the filters.
    SurfaceFilterList empty;
    player->copySurfaceFilters(surface, &empty);
    EXPECT_FALSE(player->surfaceHasFilters(surface));
    EXPECT_TRUE(player->surfaceFiltersEqual(surface, nullptr));
    surface->release();
}

TEST_F(SurfaceLinesTest, ASurfaceMadeUnderTheGpuEngineRecordsIt)
{
    SObject* n = node();
    ASSERT_NE(n, nullptr);
    for (const int32_t engine : {0, 1, 4}) {
        player->m_renderingEngine = engine;
        coreplayer::Surface* surface = player->newSurface(n);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ((surface->state & coreplayer::Surface::kGpuEngine) != 0, engine == 4) << engine;
        surface->release();
    }
    player->m_renderingEngine = 0;
}

TEST_F(SurfaceLinesTest, TheRefreshRedrawsChangedFiltersAndDropsUnusedPixels)
{
    SObject* n = node();
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(player->hasTransform3D(n)) << "no surface";
    coreplayer::Surface* surface = n->ensureCachedSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(player->hasTransform3D(n)) << "a surface without a 3D record";
    ASSERT_NE(coreplayer::Surface::enable3D(n), nullptr);
    EXPECT_TRUE(player->hasTransform3D(n));
    coreplayer::Surface::disable3D(n);
    EXPECT_FALSE(player->hasTransform3D(n)) << "flat again";

    // The refresh is the display list's surface pass: a root is prepared
    // (its settings taken as applied; a failed filter pass stays asked for
    // until the render runs the filters again), a surface that is no root
    // lets its pixels go. The stage here draws nothing: a prepared root has
    // no image to keep either.
    struct Row {
        const char* name;
        uint32_t flags;
        bool settingsChanged;
        bool refilter;
        bool prepared;
    };
    const Row rows[] = {
        {"cached, unchanged", 0x2, false, false, true},
        {"filters asked again", 0x10, false, true, true},
        {"settings changed", 0x2, true, false, true},
        {"only a scroll rectangle", 0x8, false, false, true},
        {"no longer cached", 0x0, false, false, false},
    };
    for (const Row& row : rows) {
        surface->requested.flags = row.flags;
        surface->settingsChanged = row.settingsChanged;
        surface->state = row.refilter ? coreplayer::Surface::kRefilter : 0;
        surface->needsUpdate = 0;
        surface->releaseBitmaps();
        surface->bitmap = new SurfaceImageCanvas(std::vector<uint32_t>(4, 0xFF000000u), 2, 2);
        const uint32_t prepared = surface->preparedFrames;
        player->refreshCachedSurfaces(n, n->matrix);
        EXPECT_EQ(surface->preparedFrames - prepared, row.prepared ? 1u : 0u) << row.name;
        EXPECT_EQ(surface->settingsChanged, 0) << row.name;
        EXPECT_EQ((surface->state & coreplayer::Surface::kRefilter) != 0, row.refilter && row.prepared) << row.name;
        EXPECT_EQ(surface->applied, surface->requested) << row.name << ": the update applies the settings";
        EXPECT_EQ(surface->cacheActive, 0) << row.name << ": nothing to show";
        EXPECT_EQ(surface->bitmap, nullptr) << row.name << ": no pixels kept";
    }
}

}  // namespace
