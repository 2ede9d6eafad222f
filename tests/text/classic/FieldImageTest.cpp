// Inline images of a classic text field: node positions by version and
// side, stacking, text flowing around left and right images, removal with
// the text, content loads with and without a requested size, the class and
// file paths of script movies, images as links, and a megabyte of styled
// HTML with thousands of images inside a processor-time bound.
#include "FieldHooksSupport.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// Parses HTML into classic text fields and reads the result from two places: the field's linked
// list of ImageTag entries, and the records the fixture's hooks keep of the nodes and masks the
// field asked for. An image's node handle ties the two together. Tests then edit the text, report
// loaded content or send pointer input, and look again. The hooks object belongs to the fixture,
// so cases looped over in one test share its flags, counters and records, while each case builds
// new fields. Field bounds are given in twips, 20 to a pixel; image sizes and layout positions are
// compared in pixels.
class FieldImageTest : public FieldHooksTest {
protected:
    // A field of 200 by 100 pixels at (0, 0).
    RichEdit* imageField(int version, const char* html) {
        // SRECT takes both x bounds before both y bounds.
        RichEdit* field = makeHtmlField(version, SRECT{0, 200 * 20, 0, 100 * 20});
        // The parse also lays the text out and asks the hooks for nodes, so callers can read lines
        // and image places at once. Any hook flag a test depends on must be set before this call.
        field->parseHtml(html, true);
        return field;
    }
    static int imageCount(RichEdit* field) {
        int n = 0;
        for (ImageTag* image = field->imageTags; image; image = image->next) {
            ++n;
        }
        return n;
    }
    // The handle is turned back into an index into hooks.nodes, so the image must have a node: a
    // null handle would give 0 / 8 - 1, which wraps to a huge index. The reference stays valid
    // while further nodes are added, because a deque does not move its elements on push_back.
    NodeRecord& nodeOf(ImageTag* image) { return hooks.record(image->node); }
    // The left edge and the right end of line's text.
    static int lineLeft(RichEdit* field, int line) {
        return static_cast<int>(field->charPosition(line, 0, nullptr, false, nullptr));
    }
    // The right end comes back through the out argument; the return value, which lineLeft uses, is
    // ignored here.
    static int lineRight(RichEdit* field, int line) {
        int32_t right = 0;
        field->charPosition(line, 0, &right, false, nullptr);
        return right;
    }
};

TEST_F(FieldImageTest, NodesArePlacedByVersionAndSide) {
    struct Case {
        int version;
        const char* html;
        int x;
        int y;
    };
    // Left images stand at hspace and vspace, plus 2 pixels each way from version 9: 8 + 2 = 10
    // against 8. On the right, version 9 gives 200 - 100 - 8 = 92 and version 8 gives 4 less, 88.
    // With hspace 3 and vspace 5 the place is 200 - 100 - 3 = 97 and 5 + 2 = 7. Rows that leave
    // out vspace show its default of 8.
    const Case cases[] = {
        {9, "<img src=\"sym\" width=\"100\" height=\"40\" align=\"right\" hspace=\"8\">", 92, 10},
        {8, "<img src=\"sym\" width=\"100\" height=\"40\" align=\"right\" hspace=\"8\">", 88, 8},
        {10, "<img src=\"sym\" width=\"100\" height=\"40\" hspace=\"8\">", 10, 10},
        {8, "<img src=\"sym\" width=\"100\" height=\"40\" hspace=\"8\">", 8, 8},
        {9, "<img src=\"sym\" width=\"100\" height=\"40\" align=\"right\" hspace=\"3\" vspace=\"5\">", 97, 7},
        {7, "<img src=\"sym\" width=\"20\" height=\"10\" hspace=\"0\" vspace=\"0\">", 0, 0},
    };
    for (const Case& c : cases) {
        RichEdit* field = imageField(c.version, c.html);
        ASSERT_EQ(imageCount(field), 1) << c.html;
        ImageTag* image = field->imageTags;
        ASSERT_NE(image->node, nullptr);
        EXPECT_EQ(nodeOf(image).properties[kImagePropertyX], c.x) << "v" << c.version << " " << c.html;
        EXPECT_EQ(nodeOf(image).properties[kImagePropertyY], c.y) << "v" << c.version << " " << c.html;
        // The requested size goes to the node; a symbol gets a mask of the
        // field's bounds less 60 twips at the bottom.
        EXPECT_EQ(nodeOf(image).properties[kImagePropertyWidth], image->width);
        ASSERT_NE(image->maskNode, nullptr);
        EXPECT_EQ(nodeOf(image).mask, image->maskNode);
        // Masks of earlier cases stay in the same vector, so the latest box is the one to check.
        EXPECT_EQ(hooks.maskBoxes.back().ymax, 100 * 20 - 60);
    }
}

TEST_F(FieldImageTest, ImagesOnOneSideStackFromVersion9) {
    // Neither image names a vspace, so 8 applies above and below: 30 + 2 * 8 = 46, and the second
    // box starts where the first one ends. In version 8 both boxes start at 0 and share the same
    // place.
    const char* html = "<img src=\"a\" width=\"20\" height=\"30\"><img src=\"b\" width=\"20\" height=\"30\">text";
    struct Case {
        int version;
        int secondTop;
    };
    // 2 vspace + height = 46 pixels.
    const Case cases[] = {{9, 46}, {10, 46}, {8, 0}};
    for (const Case& c : cases) {
        RichEdit* field = imageField(c.version, html);
        ASSERT_EQ(imageCount(field), 2);
        EXPECT_EQ(field->imageTags->top, 0);
        EXPECT_EQ(field->imageTags->next->top, c.secondTop) << "v" << c.version;
        // A second layout gives the same places.
        field->layoutLines(0, 0);
        // Catches a pass that stacks on tops left over from the pass before; the second image must
        // stay at 46, or at 0 in version 8.
        EXPECT_EQ(field->imageTags->next->top, c.secondTop) << "v" << c.version;
    }
}

TEST_F(FieldImageTest, TextFlowsBesideAnImage) {
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += "word ";
    }
    struct Case {
        const char* align;
        bool right;
    };
    const Case cases[] = {{"left", false}, {"right", true}};
    for (const Case& c : cases) {
        const std::string html =
            std::string("<img src=\"a\" width=\"50\" height=\"40\" align=\"") + c.align + "\">" + words;
        RichEdit* field = imageField(10, html.c_str());
        ASSERT_GT(field->lineCount, 7);
        // 2 vspace + 40 = 56 pixels high: lines at 0, 12, 24, 36 and 48 lie
        // beside it and lose 50 + 2 hspace = 66 pixels on its side.
        const int beside = 66;
        for (int line = 0; line < 7; ++line) {
            const bool besideImage = line < 5;
            if (!c.right) {
                EXPECT_EQ(lineLeft(field, line), field->layoutBox.xmin + (besideImage ? beside : 0))
                    << c.align << " line " << line;
            } else {
                // The right end is only bounded from above, since a line breaks between words and
                // may stop short of its limit. The left edge is exact, because an image on the
                // right must not move it.
                const int limit = field->layoutBox.xmax - (besideImage ? beside : 0);
                EXPECT_LE(lineRight(field, line), limit) << c.align << " line " << line;
                EXPECT_EQ(lineLeft(field, line), field->layoutBox.xmin) << c.align << " line " << line;
            }
        }
        // The narrower lines hold fewer words than the full ones.
        EXPECT_LT(field->lines[1]->length, field->lines[6]->length) << c.align;
        expectInvariants(field);
    }
}

TEST_F(FieldImageTest, DeletingTextMovesAndRemovesImages) {
    RichEdit* field = imageField(10, "ab<img src=\"s\" width=\"10\" height=\"10\">cd");
    ASSERT_EQ(imageCount(field), 1);
    ImageTag* image = field->imageTags;
    EXPECT_EQ(image->charIndex, 2);
    // The handles are copied now because the tag leaves the field's list with its character, while
    // the records stay in the hooks and can still be asked whether they were removed.
    SObject* node = image->node;
    SObject* mask = image->maskNode;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(mask, nullptr);
    // Ranges exclude their end, so this takes just the "a" and the image moves from 2 to 1. The
    // text is then b, image, c, d, which makes the range 2 to 3 below the "c".
    field->deleteRange(0, 1);
    ASSERT_EQ(imageCount(field), 1);
    EXPECT_EQ(field->imageTags->charIndex, 1);
    field->deleteRange(2, 3);  // text after the image
    EXPECT_EQ(field->imageTags->charIndex, 1);
    EXPECT_FALSE(hooks.record(node).removed);
    field->deleteRange(1, 2);  // the image's own character
    EXPECT_EQ(imageCount(field), 0);
    EXPECT_TRUE(hooks.record(node).removed);
    EXPECT_TRUE(hooks.record(mask).removed);
    // Replacing the whole text removes every image.
    field->parseHtml("<img src=\"s\" width=\"10\" height=\"10\"><img src=\"t\" width=\"10\" height=\"10\">", true);
    ASSERT_EQ(imageCount(field), 2);
    // Kept for the check after the next parse, when the list no longer leads to this node.
    SObject* first = field->imageTags->node;
    field->parseHtml("plain", true);
    EXPECT_EQ(imageCount(field), 0);
    EXPECT_TRUE(hooks.record(first).removed);
}

TEST_F(FieldImageTest, InsertedTextMovesTheImagesAfterIt) {
    RichEdit* field = imageField(10, "ab<img src=\"s\" width=\"10\" height=\"10\">cd");
    ImageTag* image = field->imageTags;
    ASSERT_NE(image, nullptr);
    SObject* node = image->node;
    struct Step {
        int at;
        const char* text;
        int charIndex;
    };
    // The image starts at 2. Two characters at 0 move it to 4; two at 5 go in behind it and leave
    // it there. One at 4, exactly its own position, goes in front and pushes it to 5. An empty
    // insert changes nothing.
    const Step steps[] = {{0, "xy", 4}, {5, "zz", 4}, {4, "q", 5}, {6, "", 5}};
    for (const Step& s : steps) {
        field->setSelection(s.at, s.at, true, false, false, false);
        // insertText takes UTF-16 units and their count, not a terminated string, so the empty
        // step passes a count of 0.
        const std::u16string units = u16(s.text);
        field->insertText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()), false, true);
        // The tag pointer was taken before the first insert, so an insert has to shift the
        // existing tag and not replace it. The space checked next is the character that stands for
        // the image, which shows that index and text moved together.
        EXPECT_EQ(image->charIndex, s.charIndex) << "after inserting at " << s.at;
        EXPECT_EQ(field->charCodeAt(image->charIndex), ' ');
    }
    field->deleteRange(image->charIndex, image->charIndex + 1);
    EXPECT_EQ(field->imageTags, nullptr);
    EXPECT_TRUE(hooks.record(node).removed);
}

TEST_F(FieldImageTest, LoadedContentKeepsARequestedSizeOrTakesItsOwn) {
    struct Case {
        const char* html;
        bool sized;
        int width;
        int height;
    };
    // The loaded content is 100 by 80 in both cases. The first image keeps its requested 50 by 40
    // and scales the content; the second has no size to keep and takes 100 by 80.
    const Case cases[] = {
        {"<img src=\"pic.png\" id=\"im\" width=\"50\" height=\"40\">text", true, 50, 40},
        {"<img src=\"pic.png\" id=\"im\">text", false, 100, 80},
    };
    for (const Case& c : cases) {
        // The counter is shared by the cases, so each starts from 0 and does not depend on their
        // order.
        hooks.changeEvents = 0;
        RichEdit* field = imageField(10, c.html);
        ImageTag* image = field->imageTags;
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->node, nullptr);
        EXPECT_EQ(image->maskNode, nullptr) << "a file gets its mask when it loads";
        // A node of another name changes nothing.
        field->imageContentLoaded(hooks.foreignNode("other"), 100, 80);
        // The hooks match nodes by name, and the image's node carries its id "im", so content
        // reported for "other" finds no image.
        EXPECT_FALSE(image->contentSized);
        EXPECT_EQ(hooks.changeEvents, 0);
        field->imageContentLoaded(image->node, 100, 80);
        EXPECT_TRUE(image->contentSized);
        EXPECT_EQ(image->width, c.width) << c.html;
        EXPECT_EQ(image->height, c.height) << c.html;
        NodeRecord& node = nodeOf(image);
        EXPECT_EQ(node.outlineWidth, c.width);
        EXPECT_EQ(node.outlineHeight, c.height);
        ASSERT_NE(image->maskNode, nullptr);
        if (c.sized) {
            // Scales are percentages: 50 of 100 pixels across and 40 of 80 down both give 50.
            EXPECT_EQ(node.properties[kImagePropertyXScale], 50);
            EXPECT_EQ(node.properties[kImagePropertyYScale], 50);
            EXPECT_EQ(hooks.changeEvents, 0) << "a sized image does not lay the text out again";
        } else {
            // Counting the key shows that no scale was written. Reading it through the map's index
            // operator would insert a 0 and hide the difference.
            EXPECT_EQ(node.properties.count(kImagePropertyXScale), 0u);
            EXPECT_EQ(hooks.changeEvents, 1);
            // The text now flows beside the 100-pixel image.
            EXPECT_EQ(lineLeft(field, 0), field->layoutBox.xmin + 100 + 16);
        }
    }
}

TEST_F(FieldImageTest, ScriptMoviesTryAClassFirst) {
    hooks.script = true;
    // The hooks raise for a name outside this set. "Pic" therefore becomes a class instance, while
    // "Nope" and "pic.png" go on to the file path.
    hooks.classNames = {"Pic"};
    struct Case {
        const char* html;
        const char* kind;
        bool isFile;
        bool masked;
    };
    const Case cases[] = {
        {"<img src=\"Pic\" width=\"10\" height=\"10\">", "class", false, true},
        {"<img src=\"Nope\" width=\"10\" height=\"10\">", "file", true, false},
        {"<img src=\"pic.png\" width=\"10\" height=\"10\">", "file", true, false},
    };
    for (const Case& c : cases) {
        RichEdit* field = imageField(10, c.html);
        ImageTag* image = field->imageTags;
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->node, nullptr) << c.html;
        EXPECT_EQ(nodeOf(image).kind, c.kind) << c.html;
        EXPECT_EQ(image->isFile, c.isFile) << c.html;
        // No content is reported as loaded in this test, so the file images are still without a
        // mask.
        EXPECT_EQ(image->maskNode != nullptr, c.masked) << c.html;
    }
}

TEST_F(FieldImageTest, WithoutAFreeDepthTheCharacterStays) {
    // Makes placeClassicImage return null, so the field gets no node for the image.
    hooks.noFreeDepth = true;
    RichEdit* field = imageField(10, "a<img src=\"s\" width=\"10\" height=\"10\">b");
    ASSERT_EQ(imageCount(field), 1);
    // The tag stays in the list with a null node, so code that walks the images has to allow for
    // one.
    EXPECT_EQ(field->imageTags->node, nullptr);
    // The middle space is the image's own character. It keeps its place in the text, so "b" is
    // still at index 2.
    EXPECT_EQ(text(field).substr(0, 3), "a b");
}

TEST_F(FieldImageTest, AnImageInsideALinkIsTheLink) {
    RichEdit* field = imageField(10, "<a href=\"http://img\" target=\"t\"><img src=\"s\" width=\"40\" height=\"30\"></a>x");
    ImageTag* image = field->imageTags;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image->url.buffer()), "http://img");
    // Five pixels in is still within the 8 pixels of hspace and vspace, so a hit here shows that
    // the margin around the picture belongs to the image too.
    const int x = field->layoutBox.xmin + 5;
    const int y = field->layoutBox.ymin + 5;
    EXPECT_EQ(field->imageAtPoint(x, y), image);
    // The box is 40 + 16 by 30 + 16 pixels, edges excluded.
    EXPECT_EQ(field->imageAtPoint(field->layoutBox.xmin, y), nullptr);
    EXPECT_EQ(field->imageAtPoint(field->layoutBox.xmin + 56, y), nullptr);
    EXPECT_EQ(field->imageAtPoint(x, field->layoutBox.ymin + 46), nullptr);
    const char* target = nullptr;
    const char* url = field->getLinkAtPoint(x, y, &target, false);
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, "http://img");
    EXPECT_STREQ(target, "t");
    // A release on an image follows its link however far the pointer moved.
    field->handlePointer(x, y, 0, 1);
    // The release is 25 by 15 pixels from the box corner, still inside the 56 by 46 box, so it
    // lands on the same image as the press.
    field->handlePointer(x + 20, y + 10, 2, 0);
    ASSERT_EQ(hooks.requests.size(), 1u);
    EXPECT_EQ(hooks.requests[0], "http://img t");
}

TEST_F(FieldImageTest, LinesBeforeHeightSumsTheLinesAbove) {
    RichEdit* field = imageField(10, "<font size=\"24\">big</font><br>small<br>small");
    ASSERT_GE(field->lineCount, 3);
    LineMetrics first{};
    LineMetrics second{};
    field->lineMetrics(0, &first);
    field->lineMetrics(1, &second);
    field->computeLinesBefore(0);
    EXPECT_EQ(field->linesBeforeHeight, 0);
    field->computeLinesBefore(1);
    EXPECT_EQ(field->linesBeforeHeight, first.height);
    EXPECT_EQ(field->linesBeforeChars, field->lineLength(0));
    field->computeLinesBefore(2);
    EXPECT_EQ(field->linesBeforeHeight, first.height + second.height);
    EXPECT_EQ(field->linesBeforeChars, field->lineLength(0) + field->lineLength(1));
    // With unequal heights, a result made by multiplying one line's height by the number of lines
    // could not pass.
    EXPECT_GT(first.height, second.height);
}

// Each line's walk goes on from the last line's inside a layout pass: the
// placements, tops, heights and offsets of the images and the margins of
// every line match those of the walk over the whole list, for generated
// texts and after edits that lay out from a line in the middle.
TEST_F(FieldImageTest, ContinuedImageWalkMatchesTheWholeWalk) {
    const auto generated = [](unsigned seed, int pieces) {
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so n must be above 0.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::string html;
        for (int i = 0; i < pieces; ++i) {
            // Two values in six give an image, one a break, one a paragraph with its own leading,
            // and the other two plain text.
            switch (pick(6)) {
            case 0:
            case 1:
                // Widths run from 5 to 64. One height in eight is 0; the rest start at 3 and reach
                // 17, or 92 in about a third of them, so that some images span many lines and
                // others less than one.
                html += "<img src=\"i" + std::to_string(i) + "\" width=\"" + std::to_string(5 + pick(60)) +
                        "\" height=\"" + std::to_string(pick(8) == 0 ? 0 : 3 + pick(pick(3) == 0 ? 90 : 15)) + "\"";
                if (pick(2)) {
                    html += " align=\"right\"";
                }
                if (pick(3) == 0) {
                    // vspace runs from -2 to 9, so negative margins are covered as well.
                    html += " hspace=\"" + std::to_string(pick(12)) + "\" vspace=\"" + std::to_string(pick(12) - 2) +
                            "\"";
                }
                html += ">";
                break;
            case 2:
                html += "<br>";
                break;
            case 3:
                // Leading runs from -8 to 5, which varies the line heights the images are measured
                // against.
                html += "<textformat leading=\"" + std::to_string(pick(14) - 8) + "\">lead</textformat>";
                break;
            default:
                html += pick(2) ? "word word " : "x";
                break;
            }
        }
        return html;
    };
    struct Case {
        const char* name;
        std::string html;
    };
    std::vector<Case> cases = {
        {"a tall image beside many lines",
         "<img src=\"a\" width=\"40\" height=\"90\">" + std::string(40, 'w') + "<br>a<br>b<br>c<br>d"},
        {"several images in one line, both sides",
         "<img src=\"a\" width=\"20\" height=\"30\"><img src=\"b\" width=\"10\" height=\"50\" align=\"right\">"
         "<img src=\"c\" width=\"15\" height=\"10\">x<br><br>y<br>z<br>w"},
        {"an image a line",
         [] {
             std::string html;
             for (int i = 0; i < 60; ++i) {
                 // Heights cycle through 0, 6, 12 and so on up to 36.
                 html += "<img src=\"a\" width=\"20\" height=\"" + std::to_string(i % 7 * 6) + "\">x<br>";
             }
             return html;
         }()},
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Sizes grow from 55 pieces at seed 1 to 220 at seed 12. With the three written texts this
        // makes 15 cases.
        cases.push_back({"generated", generated(seed, 40 + static_cast<int>(seed) * 15)});
    }
    // An ASSERT inside the lambda leaves only the lambda, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The counts are checked first because the loops below walk both
    // lists in step and use one line count for both fields.
    const auto expectSame = [&](RichEdit* continued, RichEdit* whole, const std::string& where) {
        ASSERT_EQ(imageCount(continued), imageCount(whole)) << where;
        ASSERT_EQ(continued->lineCount, whole->lineCount) << where;
        int images = 0;
        for (ImageTag *a = continued->imageTags, *b = whole->imageTags; a && b; a = a->next, b = b->next, ++images) {
            EXPECT_EQ(a->charIndex, b->charIndex) << where << " image " << images;
            EXPECT_EQ(a->placement, b->placement) << where << " image " << images;
            EXPECT_EQ(a->top, b->top) << where << " image " << images;
            EXPECT_EQ(a->boxHeight, b->boxHeight) << where << " image " << images;
            EXPECT_EQ(a->leftOffset, b->leftOffset) << where << " image " << images;
            EXPECT_EQ(a->rightOffset, b->rightOffset) << where << " image " << images;
        }
        for (int line = 0; line < whole->lineCount; ++line) {
            EXPECT_EQ(continued->lineLength(line), whole->lineLength(line)) << where << " line " << line;
            // The paragraph format is found through a line's first character, so a line without
            // characters has none to compare.
            if (whole->lines[line]->length == 0 || continued->lines[line]->length == 0) {
                continue;
            }
            const EParaFormat& a = continued->paraFormats[continued->lines[line]->chars[0].paraFormat];
            const EParaFormat& b = whole->paraFormats[whole->lines[line]->chars[0].paraFormat];
            EXPECT_EQ(a.lineLeftMargin(line), b.lineLeftMargin(line)) << where << " line " << line;
            EXPECT_EQ(a.lineRightMargin(line), b.lineRightMargin(line)) << where << " line " << line;
        }
    };
    int margins = 0;
    // Versions 6 and 8 let images on one side overlap and version 10 stacks them, so both
    // placement rules are walked.
    for (int version : {6, 8, 10}) {
        for (const Case& c : cases) {
            const std::string where = std::string(c.name) + " at v" + std::to_string(version) + ": " + c.html;
            // Each field takes a pin slot for the whole test: 15 cases, 3 versions and 2 fields
            // make 90 of the 256. Further cases or versions count against that limit.
            RichEdit* continued = makeHtmlField(version, SRECT{0, 200 * 20, 0, 100 * 20});
            RichEdit* whole = makeHtmlField(version, SRECT{0, 200 * 20, 0, 100 * 20});
            // Set before the parse, because the parse already lays the text out and has to use the
            // whole walk too.
            whole->imageCursorEnabled = false;
            continued->parseHtml(c.html.c_str(), true);
            whole->parseHtml(c.html.c_str(), true);
            ASSERT_NO_FATAL_FAILURE(expectSame(continued, whole, where));
            for (int line = 0; line < whole->lineCount; ++line) {
                // Counts the lines an image or margin has pushed in, so that the final check can
                // tell a real comparison from one where every margin was 0.
                margins += whole->lines[line]->length > 0 &&
                           whole->paraFormats[whole->lines[line]->chars[0].paraFormat].lineLeftMargin(line) > 0;
            }
            // Edits lay out again from the line they touch.
            std::mt19937 random(static_cast<unsigned>(c.html.size()));
            for (int edit = 0; edit < 6 && whole->textLength > 2; ++edit) {
                // Drawn once, before the loop over the two fields, so both get the same edit. The
                // last character is never picked, and the length check above keeps the divisor at
                // 2 or more.
                const int at = static_cast<int>(random() % static_cast<unsigned>(whole->textLength - 1));
                for (RichEdit* field : {continued, whole}) {
                    if (edit % 2 == 0) {
                        // The character may be an image's own, in which case both fields must drop
                        // that image.
                        field->deleteRange(at, at + 1);
                    } else {
                        field->setSelection(at, at, true, false, false, false);
                        const std::u16string units = u16("more words here ");
                        field->insertText(reinterpret_cast<const uint16_t*>(units.data()),
                                          static_cast<int>(units.size()), false, true);
                    }
                }
                ASSERT_NO_FATAL_FAILURE(expectSame(continued, whole, where + " after edit " + std::to_string(edit)));
            }
        }
    }
    // The texts put lines beside images.
    EXPECT_GT(margins, 0);
}

TEST_F(FieldImageTest, AMegabyteOfStyledHtmlWithThousandsOfImages) {
    // Processor time of this thread is measured, so time spent waiting for other work on the
    // machine does not count against the bound.
    const double kBoundSeconds = 30 * testsupport::kSanitizerSlowdown;
    NamedStyleSheet* sheet = newSheet();
    TextFormatRecord* bold = newStyle();
    bold->flags |= TextFormatRecord::kBold;
    bold->bold = 1;
    // One record serves the class and the tag. The paragraphs' class "c" has no entry, so looking
    // it up gives null.
    sheet->styles[".s"] = bold;
    sheet->styles["p"] = bold;
    const std::string unit =
        "<p class=\"c\">word word <span class=\"s\">styled</span> <img src=\"i.png\" width=\"10\" height=\"10\" "
        "align=\"right\"> more <img src=\"sym\" width=\"12\" height=\"8\"> text</p>";
    std::string html;
    int units = 0;
    // The unit is 159 bytes long, so it is repeated 6595 times to reach a megabyte, which gives
    // 13190 images in each field.
    while (html.size() < (1u << 20)) {
        html += unit;
        ++units;
    }
    for (int version : {10, 8}) {
        RichEdit* field = makeHtmlField(version, boundsForBox(400, 300));
        field->setStyleSheet(sheet);
        // Only the parse lies between the two readings; building the text and creating the field
        // are left out.
        const double started = testsupport::threadCpuSeconds();
        field->parseHtml(html.c_str(), true);
        const double used = testsupport::threadCpuSeconds() - started;
        EXPECT_LT(used, kBoundSeconds) << "v" << version;
        EXPECT_EQ(imageCount(field), 2 * units) << "v" << version;
        // Every image stands on a character of the text.
        int outside = 0;
        for (ImageTag* image = field->imageTags; image; image = image->next) {
            // Misplaced images are counted and checked once after the loop, so a fault gives one
            // failure and not thousands.
            outside += (image->charIndex < 0 || image->charIndex >= field->textLength) ? 1 : 0;
        }
        EXPECT_EQ(outside, 0);
        expectInvariants(field);
        std::printf("v%d: %d images, %d lines, %.2f s\n", version, imageCount(field), field->lineCount, used);
    }
}

}  // namespace
}  // namespace classic_text_test
