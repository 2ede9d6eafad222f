// The glyph batch of a line draw: runs of a line cut where font, size,
// colour, flags or rotation change and where a turned element's nested run
// starts, glyphs taken by kind, positions and rotations carried into nested
// runs, and the inline slots against one allocated array.

#include "api/text/engine/TextGlyphBatch.h"
#include "tests/api/text/TextBlockFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Runs the glyph batch over shaped text lines and checks how it groups glyphs into runs. A test
// builds a line from text elements, walk puts a batch over it, and the recorder keeps the runs it
// is handed, in order. The tests then compare run counts, rotations, pen positions and the slot
// capacity. The batch lives only inside walk, so its state has to be read there.
struct DrawnRun {
    TextRunKey key;
    std::vector<TextGlyphSlot> glyphs;
};

class Recorder final : public TextGlyphBatch::Drawer {
public:
    // The slots are copied because the recorder is returned from walk after the batch that passed
    // the pointer has been destroyed.
    void drawRun(const TextRunKey& key, const TextGlyphSlot* glyphs, int32_t count) override
    {
        runs.push_back(DrawnRun{key, std::vector<TextGlyphSlot>(glyphs, glyphs + count)});
    }
    size_t glyphCount() const
    {
        size_t n = 0;
        for (const DrawnRun& run : runs)
            n += run.glyphs.size();
        return n;
    }
    std::vector<DrawnRun> runs;
};

class TextGlyphBatchTest : public TextBlockFixture {
protected:
    // The width of 100000 is far more than the test texts need, so one line holds the whole
    // content. A null line is reported but still returned, so callers assert on it.
    TextLineObject* lineOfContent(Atom content)
    {
        TextLineObject* line = lineOf(createLine(block(content), kNullObjectAtom, 100000));
        EXPECT_NE(line, nullptr);
        return line;
    }
    // A negative reserve sizes the batch from the line's device and outline clusters together,
    // while zero is a real request for no glyphs. capacity and allocated are optional and describe
    // the batch right after reserve.
    Recorder walk(TextLineObject* line, TextGlyphBatch::Mode mode, int32_t reserve = -1, int32_t* capacity = nullptr,
                  bool* allocated = nullptr)
    {
        // Declared outside the lambda so that it is still there when the batch ends at the
        // lambda's closing brace.
        Recorder recorder;
        const int32_t n = reserve >= 0 ? reserve : static_cast<int32_t>(line->deviceClusters() + line->outlineClusters());
        const Thrown thrown = run(
            [&] {
                TextGlyphBatch batch(line->shapedLine(), static_cast<uint32_t>(line->lineRotation()), mode, recorder);
                batch.reserve(n, toplevel);
                if (capacity)
                    *capacity = batch.capacity();
                if (allocated)
                    *allocated = batch.allocated();
            },
            movieContext);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return recorder;
    }
    Atom coloured(const char16_t* text, uint32_t colour)
    {
        const Atom f = format();
        EXPECT_FALSE(set(f, "color", num(colour)).raised);
        return textElement(text, f);
    }
};

TEST_F(TextGlyphBatchTest, RunsAreCutWhereTheirKeyChangesAndGlyphsAreTakenByKind)
{
    // The elements take their formats from separate format() calls with equal settings, so a
    // single run shows that an element border alone does not cut.
    const auto oneFormat = [&] { return group({textElement(u"ab", format()), textElement(u"cd", format())}); };
    const auto twoColours = [&] { return group({coloured(u"ab", 0xFF0000), coloured(u"cd", 0x0000FF)}); };
    const auto twoSizes = [&] {
        return group({textElement(u"ab", format("DejaVu Sans", 12)), textElement(u"cd", format("DejaVu Sans", 30))});
    };
    const auto twoFonts = [&] {
        return group({textElement(u"ab", format("DejaVu Sans")), textElement(u"cd", format("DejaVu Serif"))});
    };
    const struct {
        const char* what;
        std::function<Atom()> content;
        size_t runs;
    } rows[] = {
        {"one format over two elements", oneFormat, 1},
        {"two colours", twoColours, 2},
        {"two sizes", twoSizes, 2},
        {"two fonts", twoFonts, 2},
    };
    for (const auto& row : rows) {
        TextLineObject* line = lineOfContent(row.content());
        ASSERT_NE(line, nullptr) << row.what;
        ASSERT_EQ(line->deviceClusters(), 4u) << row.what;
        const Recorder device = walk(line, TextGlyphBatch::kDeviceFonts);
        EXPECT_EQ(device.runs.size(), row.runs) << row.what;
        EXPECT_EQ(device.glyphCount(), 4u) << row.what;
        // Device-font glyphs are no embedded outlines; every glyph is an outline.
        EXPECT_TRUE(walk(line, TextGlyphBatch::kEmbeddedOutlines).runs.empty()) << row.what;
        const Recorder all = walk(line, TextGlyphBatch::kAllOutlines);
        EXPECT_EQ(all.runs.size(), row.runs) << row.what;
        EXPECT_EQ(all.glyphCount(), 4u) << row.what;
        // Pens advance left to right along an unturned line.
        std::vector<int32_t> xs;
        // The pens are joined across runs in drawing order, so the comparison also covers the step
        // from the last glyph of one run to the first of the next.
        for (const DrawnRun& run : device.runs)
            for (const TextGlyphSlot& g : run.glyphs)
                xs.push_back(g.x);
        for (size_t i = 1; i < xs.size(); ++i)
            EXPECT_LT(xs[i - 1], xs[i]) << row.what << " glyph " << i;
    }
}

TEST_F(TextGlyphBatchTest, ATurnedElementIsItsOwnRunWithTheTurnAndItsGlyphsStacked)
{
    const Atom rotated = textElement(u"cd", format());
    ASSERT_FALSE(set(rotated, "textRotation", str("rotate90")).raised);
    TextLineObject* line =
        lineOfContent(group({textElement(u"ab", format()), rotated, textElement(u"ef", format())}));
    ASSERT_NE(line, nullptr);
    const Recorder device = walk(line, TextGlyphBatch::kDeviceFonts);
    // The three elements have equal formats, so the turn alone cuts the line here; without it they
    // would share one run, as in the one-format row above.
    ASSERT_EQ(device.runs.size(), 3u);
    // rotate90 is three quarter turns of the line's y-up frame.
    const uint32_t turns[] = {0, 3, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(device.runs[i].key.rotation, turns[i]) << i;
        EXPECT_EQ(device.runs[i].glyphs.size(), 2u) << i;
    }
    // The turned glyphs stand one above the other, right of "ab".
    const auto& nested = device.runs[1].glyphs;
    // The pen of a quarter-turned run advances along y, so x stays the same. The check on y leaves
    // the direction open.
    EXPECT_EQ(nested[0].x, nested[1].x);
    EXPECT_NE(nested[0].y, nested[1].y);
    EXPECT_GT(nested[0].x, device.runs[0].glyphs[1].x);
}

TEST_F(TextGlyphBatchTest, FiftyGlyphsUseTheInlineSlotsAndFiftyOneAllocateOneArray)
{
    // Up to 50 glyphs the capacity is 50 whatever the request. Above that the rows expect exactly
    // the request, with no spare slots: 51 gives 51 and 120 gives 120.
    const struct {
        int32_t glyphs;
        int32_t capacity;
        bool allocated;
    } rows[] = {{1, 50, false}, {50, 50, false}, {51, 51, true}, {120, 120, true}};
    for (const auto& row : rows) {
        const std::u16string text(static_cast<size_t>(row.glyphs), u'x');
        TextLineObject* line = lineOfContent(textElement(text, format()));
        ASSERT_NE(line, nullptr) << row.glyphs;
        ASSERT_EQ(line->deviceClusters(), static_cast<uint32_t>(row.glyphs));
        int32_t capacity = 0;
        bool allocated = false;
        const Recorder device =
            walk(line, TextGlyphBatch::kDeviceFonts, static_cast<int32_t>(line->deviceClusters()), &capacity, &allocated);
        EXPECT_EQ(capacity, row.capacity) << row.glyphs;
        EXPECT_EQ(allocated, row.allocated) << row.glyphs;
        // One run, however many glyphs.
        ASSERT_EQ(device.runs.size(), 1u) << row.glyphs;
        EXPECT_EQ(device.glyphCount(), static_cast<size_t>(row.glyphs));
    }
    // Nothing is reserved or walked for no glyphs.
    TextLineObject* line = lineOfContent(textElement(u"ab", format()));
    ASSERT_NE(line, nullptr);
    // Starts at -1 so that the 0 expected below must have been written by walk.
    int32_t capacity = -1;
    // The explicit 0 overrides the line's own cluster count, and the capacity is then 0, not the
    // 50 inline slots.
    EXPECT_TRUE(walk(line, TextGlyphBatch::kDeviceFonts, 0, &capacity).runs.empty());
    EXPECT_EQ(capacity, 0);
}

}  // namespace
}  // namespace tolvane
