// The displacement filter's map: the record counts one use of a BitmapData's
// pixel store, reads give new BitmapData objects over the same pixels, and
// the record's copy, clone and destruction keep the store's count right.
#include "tests/api/filters/FiltersFixture.h"

#include "api/display/BitmapDataObject.h"
#include "render/software/SBitmapCore.h"

#include <memory>

namespace tolvane {
namespace displacement_map_bitmap_test {

using namespace filters_test;

class DisplacementMapBitmap : public FiltersFixture {
protected:
    BitmapDataObject* bitmapData(int32_t width, int32_t height)
    {
        return makeAs<BitmapDataObject>(kBitmapDataClassId, {core->intToAtom(width), core->intToAtom(height)});
    }
    static int32_t usesOf(SBitmapCore* store) { return store && store->ref ? store->ref->refCount : 0; }
    BitmapDataObject* mapOf(ScriptObject* filter)
    {
        const Atom value = read(filter, "mapBitmap");
        return isNonNullObject(value) ? dynamic_cast<BitmapDataObject*>(atomToObject(value)) : nullptr;
    }
    static constexpr int32_t kBitmapDataClassId = PlayerToplevel::kBitmapDataClassId;
};

TEST_F(DisplacementMapBitmap, ReadsShareThePixelsOfTheAssignedBitmap)
{
    BitmapDataObject* source = bitmapData(4, 3);
    ScriptObject* filter = make(kDisplacementMapFilterClassId);
    EXPECT_EQ(mapOf(filter), nullptr);

    write(filter, "mapBitmap", source->toAtom());
    auto* record = static_cast<DisplacementMapFilterObject*>(filter)->record();
    EXPECT_EQ(record->mapBitmap, source->bitmap());
    EXPECT_EQ(usesOf(source->bitmap()), 2);

    BitmapDataObject* first = mapOf(filter);
    BitmapDataObject* second = mapOf(filter);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, source);
    EXPECT_EQ(first->bitmap(), source->bitmap());
    EXPECT_EQ(usesOf(source->bitmap()), 4);

    // A pixel written through the source is seen through both reads.
    source->setPixel32(1, 2, 0xFF123456);
    EXPECT_EQ(first->getPixel32(1, 2), 0xFF123456u);
    EXPECT_EQ(second->getPixel32(1, 2), 0xFF123456u);
    EXPECT_EQ(first->get_width(), 4);
    EXPECT_EQ(second->get_height(), 3);
}

TEST_F(DisplacementMapBitmap, AssignmentsReplaceTheCountedUse)
{
    BitmapDataObject* one = bitmapData(2, 2);
    BitmapDataObject* two = bitmapData(3, 3);
    ScriptObject* filter = make(kDisplacementMapFilterClassId);
    auto* record = static_cast<DisplacementMapFilterObject*>(filter)->record();

    const struct {
        const char* what;
        Atom value;
        bool raises;
        SBitmapCore* expectedMap;
        int32_t usesOfOne;
        int32_t usesOfTwo;
    } steps[] = {
        {"first map", one->toAtom(), false, one->bitmap(), 2, 1},
        {"same map again", one->toAtom(), false, one->bitmap(), 2, 1},
        {"other map", two->toAtom(), false, two->bitmap(), 1, 2},
        {"null keeps the map", kNullObjectAtom, true, two->bitmap(), 1, 2},
        {"back to the first", one->toAtom(), false, one->bitmap(), 2, 1},
    };
    for (const auto& step : steps) {
        record->mapMeasured = true;
        const Raised r = raised([&] { write(filter, "mapBitmap", step.value); });
        EXPECT_EQ(r.raised, step.raises) << step.what;
        if (step.raises) {
            EXPECT_EQ(r.id, 2007) << step.what;
            EXPECT_TRUE(record->mapMeasured) << step.what;
        } else {
            EXPECT_FALSE(record->mapMeasured) << step.what;
        }
        EXPECT_EQ(record->mapBitmap, step.expectedMap) << step.what;
        EXPECT_EQ(usesOf(one->bitmap()), step.usesOfOne) << step.what;
        EXPECT_EQ(usesOf(two->bitmap()), step.usesOfTwo) << step.what;
    }
}

TEST_F(DisplacementMapBitmap, ConstructorAndDisposedBitmapsGiveTheirStore)
{
    BitmapDataObject* source = bitmapData(5, 5);
    ScriptObject* filter = make(kDisplacementMapFilterClassId, {source->toAtom()});
    EXPECT_EQ(static_cast<DisplacementMapFilterObject*>(filter)->record()->mapBitmap, source->bitmap());

    // A disposed BitmapData keeps its store: the map is that store, and a
    // read answers a BitmapData that is disposed as well.
    BitmapDataObject* gone = bitmapData(2, 2);
    gone->dispose();
    write(filter, "mapBitmap", gone->toAtom());
    BitmapDataObject* map = mapOf(filter);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->bitmap(), gone->bitmap());
    EXPECT_EQ(raised([&] { map->get_width(); }).id, 2015);
}

TEST_F(DisplacementMapBitmap, RecordCopiesCloneAndDestroyTheirUse)
{
    BitmapDataObject* source = bitmapData(2, 2);
    SBitmapCore* store = source->bitmap();
    ScriptObject* filter = make(kDisplacementMapFilterClassId, {source->toAtom()});
    ::DisplacementMapFilter* record = static_cast<DisplacementMapFilterObject*>(filter)->record();
    ASSERT_EQ(usesOf(store), 2);

    std::unique_ptr<SurfaceFilter> clone(record->clone());
    EXPECT_EQ(static_cast<::DisplacementMapFilter*>(clone.get())->mapBitmap, store);
    EXPECT_EQ(usesOf(store), 3);

    // A copy over a record with another map releases that map's use.
    BitmapDataObject* other = bitmapData(1, 1);
    ::DisplacementMapFilter holder;
    holder.setMap(other->bitmap());
    EXPECT_EQ(usesOf(other->bitmap()), 2);
    holder.assign(*record);
    EXPECT_EQ(usesOf(other->bitmap()), 1);
    EXPECT_EQ(usesOf(store), 4);
    holder.assign(holder);
    EXPECT_EQ(usesOf(store), 4);

    // A script object made from the record (the filters property's way)
    // shares the store too.
    ScriptObject* rebuilt = clone->createScriptObject(PlayerToplevel::of(toplevel));
    EXPECT_EQ(usesOf(store), 5);
    BitmapDataObject* map = mapOf(rebuilt);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->bitmap(), store);

    clone.reset();
    EXPECT_EQ(usesOf(store), 5);
}

TEST_F(DisplacementMapBitmap, TheRecordKeepsAStoreItsOwnersLeft)
{
    // A store used only by a record lives until the record goes (the
    // sanitizer catches a release too many or too few).
    auto* store = new SBitmapCore();
    ASSERT_TRUE(store->allocatePixels(kArgb32, 2, 2, nullptr, false, true));
    store->addUser();
    auto record = std::make_unique<::DisplacementMapFilter>();
    record->setMap(store);
    store->releaseUser();
    EXPECT_EQ(usesOf(record->mapBitmap), 1);
    std::unique_ptr<SurfaceFilter> clone(record->clone());
    record.reset();
    EXPECT_EQ(usesOf(static_cast<::DisplacementMapFilter*>(clone.get())->mapBitmap), 1);
    EXPECT_NE(static_cast<::DisplacementMapFilter*>(clone.get())->mapBitmap->pixels, nullptr);
}

}  // namespace displacement_map_bitmap_test
}  // namespace tolvane
