// A style sheet as content uses it: CSS text parsed into a sheet, the sheet
// given to the movie's field, HTML of two paragraphs and a link imported
// through it; the pointer, moved by the core player's own pointer events,
// gives the link its hover style and, moved away, gets the link's cells
// back exactly; without the sheet the same HTML imports unstyled.
#include "tests/api/text/StyleSheetFixture.h"

#include "api/geom/GeometryClasses.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/InputPart.h"
#include "text/classic/StyleSheetImpl.h"

#include <string>
#include <vector>

namespace tolvane {

class StyleSheetRealUse : public StyleSheetFixture {
protected:
    static constexpr const char* kCss =
        ".red {color:#FF0000}\n"
        "a:hover {text-decoration:underline}\n"
        "p {font-size:20}\n";
    // "first\rsee link here\r": the link is characters 10 .. 13.
    static constexpr const char* kHtml =
        "<p class=\"red\">first</p><p>see <a href=\"http://example.invalid/\">link</a> here</p>";
    static constexpr int32_t kLinkBegin = 10;
    static constexpr int32_t kLinkEnd = 14;

    // size, colour, underline and url of begin .. end - 1.
    std::string formatAt(int32_t begin, int32_t end)
    {
        return rangeFormat(placed, begin, end, {"size", "color", "underline", "url"});
    }
    // Every cell of the field: its character and both format indices, and
    // the character format it names.
    struct Cells {
        std::vector<EChar> cells;
        std::vector<ECharFormat> formats;
    };
    Cells cells()
    {
        RichEdit* field = engineOf(placed);
        Cells out;
        for (int32_t i = 0; i < field->textLength; ++i) {
            EChar cell{};
            EXPECT_TRUE(field->charAt(i, &cell)) << i;
            out.cells.push_back(cell);
            out.formats.push_back(field->charFormats[cell.charFormat]);
        }
        return out;
    }
    static void expectSameCells(const Cells& got, const Cells& want)
    {
        ASSERT_EQ(got.cells.size(), want.cells.size());
        for (size_t i = 0; i < got.cells.size(); ++i) {
            EXPECT_EQ(got.cells[i].code, want.cells[i].code) << i;
            EXPECT_EQ(got.cells[i].charFormat, want.cells[i].charFormat) << i;
            EXPECT_EQ(got.cells[i].paraFormat, want.cells[i].paraFormat) << i;
            EXPECT_TRUE(got.formats[i].equals(want.formats[i])) << i;
        }
    }
    // A pointer move as the platform view reports it, at a point given in
    // the stage's pixels: this player shows the stage through the identity
    // camera, so a device point is a stage twip.
    void movePointer(int32_t x, int32_t y)
    {
        bool prevented = false;
        CorePlayer& corePlayer = *player;
        corePlayer.processMouseEvent(corePlayer.mainDisplayList(), CoreInputPart::kMouseMove, x * 20, y * 20, 0,
                                     &prevented);
    }
    // The middle of a character's box, in the field's pixels (the field
    // stands at the stage's origin, unscaled).
    std::pair<int32_t, int32_t> middleOf(int32_t index)
    {
        RectangleObject* box = nullptr;
        const Thrown thrown = run([&] { box = placed->getCharBoundaries(index); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        if (!box)
            return {-1, -1};
        return {static_cast<int32_t>(box->slots.x + box->slots.width / 2),
                static_cast<int32_t>(box->slots.y + box->slots.height / 2)};
    }
};

TEST_F(StyleSheetRealUse, ASheetStylesTheFieldAndItsLinkFollowsThePointer)
{
    player->realTextHover = true;
    StyleSheetObject* sheet = newSheet();
    parseCSS(sheet, kCss);
    ASSERT_FALSE(run([&] { placed->set_styleSheet(sheet); }).raised);
    ASSERT_FALSE(run([&] { placed->set_htmlText(str(kHtml)); }).raised);
    ASSERT_EQ(utf8(placed->get_text()), "first\rsee link here\r");

    EXPECT_EQ(formatAt(0, 5), "size=20 color=16711680 underline=false url=\"\"");
    EXPECT_EQ(formatAt(6, kLinkBegin), "size=20 color=0 underline=false url=\"\"");
    EXPECT_EQ(formatAt(kLinkBegin, kLinkEnd), "size=20 color=0 underline=false url=\"http://example.invalid/\"");
    EXPECT_EQ(formatAt(kLinkEnd, 19), "size=20 color=0 underline=false url=\"\"");
    const Cells before = cells();

    // Over the link: its cells take the hover style, and only they.
    RichEdit* field = engineOf(placed);
    const auto [linkX, linkY] = middleOf(kLinkBegin + 1);
    movePointer(linkX, linkY);
    ASSERT_EQ(field->anchorStyle.state, kAnchorHover) << linkX << "," << linkY;
    EXPECT_EQ(field->anchorStyle.first, kLinkBegin);
    EXPECT_EQ(field->anchorStyle.end, kLinkEnd);
    EXPECT_EQ(formatAt(kLinkBegin, kLinkEnd), "size=20 color=0 underline=true url=\"http://example.invalid/\"");
    EXPECT_EQ(formatAt(6, kLinkBegin), "size=20 color=0 underline=false url=\"\"");
    EXPECT_EQ(formatAt(kLinkEnd, 19), "size=20 color=0 underline=false url=\"\"");
    // Along the same link nothing changes.
    const auto [nextX, nextY] = middleOf(kLinkBegin + 2);
    movePointer(nextX, nextY);
    EXPECT_EQ(field->anchorStyle.state, kAnchorHover);
    EXPECT_EQ(formatAt(kLinkBegin, kLinkEnd), "size=20 color=0 underline=true url=\"http://example.invalid/\"");

    // Over plain text of the field, then outside it: the saved cells come
    // back as they were.
    const auto [plainX, plainY] = middleOf(1);
    movePointer(plainX, plainY);
    EXPECT_EQ(field->anchorStyle.state, kAnchorNone);
    expectSameCells(cells(), before);
    movePointer(linkX, linkY);
    ASSERT_EQ(field->anchorStyle.state, kAnchorHover);
    movePointer(kFieldWidthPixels * 3, kFieldHeightPixels * 3);
    EXPECT_EQ(field->anchorStyle.state, kAnchorNone);
    expectSameCells(cells(), before);

    // Without the sheet the same HTML imports unstyled, and the pointer
    // over the link changes nothing.
    ASSERT_FALSE(run([&] { placed->set_styleSheet(nullptr); }).raised);
    ASSERT_FALSE(run([&] { placed->set_htmlText(str(kHtml)); }).raised);
    EXPECT_EQ(formatAt(0, 5), "size=12 color=0 underline=false url=\"\"");
    EXPECT_EQ(formatAt(kLinkBegin, kLinkEnd), "size=12 color=0 underline=false url=\"http://example.invalid/\"");
    const Cells unstyled = cells();
    const auto [againX, againY] = middleOf(kLinkBegin + 1);
    movePointer(againX, againY);
    EXPECT_EQ(field->anchorStyle.state, kAnchorNone);
    expectSameCells(cells(), unstyled);
}

}  // namespace tolvane
