// Copying the filter list a node carries (a duplicated clip takes a copy of
// its source's filters): the copy holds its own records with the same
// settings, and a node without filters gives none.
#include "tests/player/core/PointerTest.h"

#include "render/surfaces/filters/SurfaceFilter.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObjectExtension.h"

#include <gtest/gtest.h>

namespace {

class NodeFiltersCopyTest : public pointer_test::PointerTest {};

TEST_F(NodeFiltersCopyTest, ACopyHoldsItsOwnRecords)
{
    auto* display = dynamic_cast<tolvane::DisplayObject*>(stage);
    ASSERT_NE(display, nullptr);
    SObject* node = display->node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(player->copyNodeFilters(node), nullptr) << "no cached surface";
    SurfaceFilterList none;
    node->setFiltersProperty(true, &none);
    ASSERT_NE(node->ext().cachedSurface, nullptr);
    EXPECT_EQ(player->copyNodeFilters(node), nullptr) << "a surface without filters";

    SurfaceFilterList given;
    auto* blur = new BlurFilter;
    blur->blurX = 7.0;
    given.append(blur);
    auto* glow = new GlowFilter;
    glow->color = 0xFF00FF00u;
    given.append(glow);
    node->setFiltersProperty(true, &given);
    SurfaceFilter* stored = node->ext().cachedSurface->filters->first();
    EXPECT_NE(stored, blur) << "the surface holds its own records";

    SurfaceFilterList* copy = player->copyNodeFilters(node);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count(), 2);
    const SurfaceFilter* first = copy->first();
    EXPECT_NE(first, blur);
    EXPECT_EQ(first->filterType(), SurfaceFilter::kBlur);
    EXPECT_EQ(first->next->filterType(), SurfaceFilter::kGlow);
    EXPECT_EQ(static_cast<const GlowFilter*>(first->next)->color, 0xFF00FF00u);
    EXPECT_NE(first, stored);
    // The node's records change alone.
    static_cast<BlurFilter*>(stored)->blurX = 1.0;
    EXPECT_EQ(static_cast<const BlurFilter*>(first)->blurX, 7.0);
    player->freeFilterList(copy);
    EXPECT_EQ(node->ext().cachedSurface->filters->count(), 2);
}

}  // namespace
