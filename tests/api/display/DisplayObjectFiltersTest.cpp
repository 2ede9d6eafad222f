// The filters property of a display object over real filter objects: what a
// write stores (clones of the prepared records, clamped as the filter objects
// clamp), what a read gives (new Arrays of new filter objects every time),
// and how null, an empty Array and a wrong element leave the list.
#include "api.ids.h"
#include "api/filters/FilterObjects.h"
#include "tests/api/display/DisplayFixture.h"

#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace display_object_filters_test {

using Properties = std::vector<std::pair<const char*, double>>;

// Helpers here run script-visible work through run, which turns a script exception into a Thrown
// record the tests can inspect. Filters are built and read by public property name, so the
// clamping seen in the tests comes from the filter classes' own setters and not from this code.
class DisplayObjectFilters : public DisplayFixture {
protected:
    // new <filter class>(), then the properties written by name.
    BitmapFilterObject* filter(int32_t classId, const Properties& writes)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << classId;
        BitmapFilterObject* made = nullptr;
        // Construction and the writes share one run, so a raise in one write skips those after it.
        // argv[0] holds the class itself as the receiver, which is why the argument count passed
        // is 0.
        const Thrown thrown = run([&] {
            Atom argv[1] = {cls->toAtom()};
            made = dynamic_cast<BitmapFilterObject*>(atomToObject(cls->construct(0, argv)));
            keep(made);
            for (const auto& [name, value] : writes)
                toplevel->setPublicProperty(made, name, core->doubleToAtom(value));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    ArrayObject* arrayOf(const std::vector<Atom>& values)
    {
        // The Array starts at length 0 and grows as the indexes are written in order. An empty
        // vector therefore gives an empty Array and not null, a difference the clearing tests
        // depend on.
        ArrayObject* array = keep(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0));
        for (uint32_t i = 0; i < values.size(); ++i)
            array->setUintProperty(i, values[i]);
        return array;
    }
    ArrayObject* readFilters(DisplayObject* o)
    {
        // The result stays null when the getter raises, so callers that go on to use it check it
        // or rely on the read working.
        ArrayObject* read = nullptr;
        const Thrown thrown = run([&] { read = keep(o->get_filters()); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return read;
    }
    ScriptObject* element(ArrayObject* array, uint32_t index)
    {
        // A number, null or undefined at the index gives nullptr, which className turns into the
        // text "null", so a wrong element shows as a failed comparison.
        const Atom value = array->getUintProperty(index);
        return isNonNullObject(value) ? atomToObject(value) : nullptr;
    }
    double number(ScriptObject* object, const char* name)
    {
        // The Thrown from run is dropped here: a property read that raises gives 0.
        double value = 0;
        run([&] { value = core->atomToNumber(toplevel->getPublicProperty(object, name)); });
        return value;
    }
    std::string className(ScriptObject* object) { return object ? text(object->traits()->name()) : "null"; }
};

TEST_F(DisplayObjectFilters, AWrittenFilterReadsBackAsANewObjectWithTheStoredValues)
{
    // The two clamped rows write values outside the accepted range at both ends. For blur, 300
    // becomes 255, -5 becomes 0 and a quality of 20 becomes 15; for glow, an alpha of 7 becomes 1
    // and a strength of 1000 becomes 255.
    const struct {
        const char* name;
        int32_t classId;
        const char* className;
        Properties writes;
        Properties expected;  // as read through the filters property
    } cases[] = {
        {"blur", kBlurFilterClassId, "BlurFilter",
         {{"blurX", 4}, {"blurY", 9}, {"quality", 2}},
         {{"blurX", 4}, {"blurY", 9}, {"quality", 2}}},
        {"glow", kGlowFilterClassId, "GlowFilter",
         {{"color", 0xFF8000}, {"blurX", 6}, {"strength", 3}, {"alpha", 0.2}},
         {{"color", 0xFF8000}, {"blurX", 6}, {"strength", 3}, {"alpha", 0.2}}},
        {"blur clamped", kBlurFilterClassId, "BlurFilter",
         {{"blurX", 300}, {"blurY", -5}, {"quality", 20}},
         {{"blurX", 255}, {"blurY", 0}, {"quality", 15}}},
        {"glow clamped", kGlowFilterClassId, "GlowFilter",
         {{"alpha", 7}, {"strength", 1000}, {"quality", -3}},
         {{"alpha", 1}, {"strength", 255}, {"quality", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayObject* o = displayObject();
        BitmapFilterObject* written = filter(c.classId, c.writes);
        ASSERT_NE(written, nullptr);
        const Thrown thrown = run([&] { o->set_filters(arrayOf({written->toAtom()})); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        // Nothing here called set_cacheAsBitmap, so the true answer comes from the filter list
        // alone.
        EXPECT_TRUE(o->get_cacheAsBitmap());

        // Two reads with no write between them let the test compare both the Arrays and their
        // elements by identity.
        ArrayObject* first = readFilters(o);
        ArrayObject* second = readFilters(o);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        ASSERT_EQ(first->getLength(), 1u);
        ASSERT_EQ(second->getLength(), 1u);
        ScriptObject* a = element(first, 0);
        ScriptObject* b = element(second, 0);
        EXPECT_EQ(className(a), c.className);
        EXPECT_EQ(className(b), c.className);
        // New objects on every read, never the one written.
        EXPECT_NE(a, b);
        EXPECT_NE(a, written);
        for (const auto& [name, value] : c.expected) {
            EXPECT_DOUBLE_EQ(number(a, name), value) << name;
            EXPECT_DOUBLE_EQ(number(b, name), value) << name;
            // The written object must already read the clamped value, so storing it changes
            // nothing further: after writing blurX 300, the written filter, a and b read 255
            // alike.
            EXPECT_EQ(number(a, name), number(written, name)) << name;
        }
    }
}

// Each stage uses its own blurX (3 and 12 stored, 40 and 50 written later, 60 set on a read copy),
// so a wrong final number tells which object leaked into the stored list.
TEST_F(DisplayObjectFilters, TheListKeepsOrderAndIsNotReachedByLaterChanges)
{
    DisplayObject* o = displayObject();
    BitmapFilterObject* blur = filter(kBlurFilterClassId, {{"blurX", 3}});
    BitmapFilterObject* glow = filter(kGlowFilterClassId, {{"blurX", 12}});
    // Glow goes first although blur was made first, so the order checked below is that of the
    // Array and not of creation.
    run([&] { o->set_filters(arrayOf({glow->toAtom(), blur->toAtom()})); });

    // Changing the written objects and the read ones after the write.
    run([&] {
        toplevel->setPublicProperty(blur, "blurX", core->doubleToAtom(40));
        toplevel->setPublicProperty(glow, "blurX", core->doubleToAtom(50));
    });
    ArrayObject* read = readFilters(o);
    ASSERT_EQ(read->getLength(), 2u);
    run([&] { toplevel->setPublicProperty(element(read, 0), "blurX", core->doubleToAtom(60)); });

    // A fresh read is needed because the first element of the earlier Array was itself changed to
    // 60; the stored list must still give 12 and 3.
    ArrayObject* again = readFilters(o);
    ASSERT_EQ(again->getLength(), 2u);
    EXPECT_EQ(className(element(again, 0)), "GlowFilter");
    EXPECT_EQ(className(element(again, 1)), "BlurFilter");
    EXPECT_EQ(number(element(again, 0), "blurX"), 12);
    EXPECT_EQ(number(element(again, 1), "blurX"), 3);
}

TEST_F(DisplayObjectFilters, NullAndEmptyClearTheListAndAWrongElementKeepsTheOnesBeforeIt)
{
    enum class Write { Null, Empty, BlurThenNumber };
    const struct {
        const char* name;
        Write write;
        int32_t raised;             // error id, 0 for none
        uint32_t lengthAfter;       // filters read afterwards
        // The getter also answers true while filters are present, so this column doubles as a
        // second check on whether the list was emptied.
        bool cacheAsBitmapAfter;    // filters present (no cacheAsBitmap of its own)
    } cases[] = {
        {"null", Write::Null, 0, 0, false},
        {"empty", Write::Empty, 0, 0, false},
        {"filter then a number", Write::BlurThenNumber, 2005, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayObject* o = displayObject();
        BitmapFilterObject* glow = filter(kGlowFilterClassId, {});
        BitmapFilterObject* blur = filter(kBlurFilterClassId, {{"blurX", 7}});
        // The starting list differs from each expected outcome in length, 2 against 0 or 1, and in
        // class, so a write that left the old list in place would show. The same glow object may
        // stand twice in one list.
        run([&] { o->set_filters(arrayOf({glow->toAtom(), glow->toAtom()})); });
        ASSERT_EQ(readFilters(o)->getLength(), 2u);

        // For Write::Null the pointer simply stays null and goes to the setter as it is.
        ArrayObject* value = nullptr;
        if (c.write == Write::Empty)
            value = arrayOf({});
        else if (c.write == Write::BlurThenNumber)
            value = arrayOf({blur->toAtom(), core->intToAtom(1)});
        const Thrown thrown = run([&] { o->set_filters(value); });
        EXPECT_EQ(thrown.raised, c.raised != 0);
        // The id is expected to be 0 when nothing was raised, which lets one column serve both
        // checks.
        EXPECT_EQ(thrown.id, c.raised);

        ArrayObject* read = readFilters(o);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getLength(), c.lengthAfter);
        EXPECT_EQ(o->get_cacheAsBitmap(), c.cacheAsBitmapAfter);
        // In the failing row the write is not rolled back: both glows are gone, and the blur
        // converted before the number raised 2005 is the whole list.
        if (c.lengthAfter) {
            EXPECT_EQ(className(element(read, 0)), "BlurFilter");
            EXPECT_EQ(number(element(read, 0), "blurX"), 7);
        }
    }
}

// Each setter's effect on the surface's requested settings: the flag word,
// whether the settings count as changed, whether the filters are rebuilt,
// and whether the node is drawn through its surface. The setup runs first;
// only the last call's changes are observed.
TEST_F(DisplayObjectFilters, TheSettersFillTheRequestedSettings)
{
    using Op = std::function<void(DisplayObject*)>;
    const Op cacheOn = [](DisplayObject* o) { o->set_cacheAsBitmap(true); };
    const Op cacheOff = [](DisplayObject* o) { o->set_cacheAsBitmap(false); };
    const Op opaque = [this](DisplayObject* o) {
        o->set_opaqueBackground(core->intToAtom(0x123456));
    };
    const Op noOpaque = [](DisplayObject* o) { o->set_opaqueBackground(kNullObjectAtom); };
    const Op scroll = [this](DisplayObject* o) { o->set_scrollRect(rectangle(5, 7, 10, 3)); };
    const Op noScroll = [](DisplayObject* o) { o->set_scrollRect(nullptr); };
    // This operation builds its filter through filter(), which enters run again inside the run of
    // the caller. A fresh filter is made on each call.
    const Op blur = [this](DisplayObject* o) {
        BitmapFilterObject* f = filter(kBlurFilterClassId, {{"blurX", 3}});
        o->set_filters(arrayOf({f->toAtom()}));
    };
    const Op noFilters = [this](DisplayObject* o) { o->set_filters(arrayOf({})); };
    struct Case {
        const char* name;
        std::vector<Op> setup;
        Op last;
        // The rows give each setting one bit: 0x2 for cacheAsBitmap, 0x4 for the opaque
        // background, 0x8 for the scroll rectangle and 0x10 for filters. With all four set the
        // word is 0x2 + 0x4 + 0x8 + 0x10 = 0x1E.
        uint32_t flags;
        bool settingsChanged;
        bool refilter;
        bool root;
    };
    // Two rows are easy to get wrong. Repeating cacheAsBitmap true must not mark the settings as
    // changed, and emptying the filter list must still ask for a refilter although no filter
    // remains.
    const Case cases[] = {
        {"cacheAsBitmap true", {}, cacheOn, 0x2, true, false, true},
        {"cacheAsBitmap false", {cacheOn}, cacheOff, 0x0, true, false, false},
        {"cacheAsBitmap repeated", {cacheOn}, cacheOn, 0x2, false, false, true},
        {"an opaque background", {}, opaque, 0x4, true, false, true},
        {"a null background", {opaque}, noOpaque, 0x0, true, false, false},
        {"a scroll rectangle", {}, scroll, 0x8, true, false, true},
        {"no scroll rectangle", {scroll}, noScroll, 0x0, true, false, false},
        {"filters", {}, blur, 0x10, true, true, true},
        {"no filters", {blur}, noFilters, 0x0, true, true, false},
        {"all but 3D", {cacheOn, opaque, scroll}, blur, 0x1E, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayObject* o = displayObject();
        run([&] {
            for (const Op& op : c.setup)
                op(o);
        });
        SObject* node = o->node();
        ASSERT_NE(node, nullptr);
        // Rows with no setup may have no surface yet, hence the test for null. Where one exists,
        // both fields are zeroed so that marks left by the setup, such as kRefilter from an
        // earlier blur, are not credited to the last call.
        if (coreplayer::Surface* s = node->ext().cachedSurface) {
            s->settingsChanged = 0;
            s->state = 0;
        }
        const Thrown thrown = run([&] { c.last(o); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        // The pointer is fetched again because the last setter may be the one that created the
        // surface.
        coreplayer::Surface* s = node->ext().cachedSurface;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->requested.flags, c.flags);
        EXPECT_EQ(s->settingsChanged != 0, c.settingsChanged);
        EXPECT_EQ((s->state & coreplayer::Surface::kRefilter) != 0, c.refilter);
        // isSurfaceRoot answers from what has been requested, so it changes as soon as a setter
        // returns, while wasSurfaceRoot stays false until an update applies the settings.
        EXPECT_EQ(coreplayer::Surface::isSurfaceRoot(node), c.root);
        EXPECT_FALSE(coreplayer::Surface::wasSurfaceRoot(node)) << "nothing is applied before an update";
        // A clipping layer is never a surface root.
        const_cast<SObjectExtension&>(node->ext()).clipDepth = 3;
        EXPECT_FALSE(coreplayer::Surface::isSurfaceRoot(node));
        // The depth is put back to 0 so the node leaves the check as it entered it. The cast is
        // needed because ext() gives read-only access.
        const_cast<SObjectExtension&>(node->ext()).clipDepth = 0;
    }
    // The scroll rectangle (5, 7, 10, 3) is kept in twips.
    DisplayObject* o = displayObject();
    run([&] { scroll(o); });
    // A reference, not a copy: the checks after opaque(o) read the new background through it
    // without fetching the surface again. At 20 twips to the pixel, x 5 is 100, y 7 is 140, width
    // 10 is 200 and height 3 is 60.
    const coreplayer::SurfaceSettings& r = o->node()->ext().cachedSurface->requested;
    EXPECT_EQ(r.scrollX, 100);
    EXPECT_EQ(r.scrollY, 140);
    EXPECT_EQ(r.scrollWidth, 200);
    EXPECT_EQ(r.scrollHeight, 60);
    EXPECT_EQ(r.backgroundColor(), 0xFFu) << "a fresh background is blue";
    run([&] { opaque(o); });
    EXPECT_EQ(r.backgroundColor(), 0x123456u);
    EXPECT_EQ(r.background[3], 0) << "the fourth byte stays 0";
}

}  // namespace display_object_filters_test
}  // namespace tolvane
