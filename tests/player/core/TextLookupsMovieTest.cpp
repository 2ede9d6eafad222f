// The core player's font lookup for classic text fields and the refresh of
// their variable bindings, on a built movie: fonts are found by name and
// style in the movie that defined the field, and every field of a subtree
// (and none outside it) registers its binding again.
#include "player/classic/model/EditTextTable.h"
#include "player/core/CorePlayer.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/swf/ShapeRecordWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace text_lookups_test {

constexpr uint16_t kRegularFont = 20;
constexpr uint16_t kBoldFont = 21;
enum : uint16_t { kFirstDepth = 1, kSecondDepth = 2 };

swftest::SwfTag boxesFont(uint16_t id, bool bold)
{
    swftest::ShapeRecordWriter w(3);
    w.indexBits(1, 0);
    swftest::StyleChange start;
    start.moveTo = {0, -1024};
    start.fill1 = 1;
    w.styleChange(start);
    w.straightEdge(1024, 0);
    w.straightEdge(0, 1024);
    w.straightEdge(-1024, 0);
    w.straightEdge(0, -1024);
    w.end();
    swftest::FontGlyph glyph;
    glyph.shape = w.bytes();
    glyph.code = 'A';
    glyph.advance = 1024;
    swftest::DefineFont2 f;
    f.version = 3;
    f.id = id;
    f.bold = bold;
    f.name = "Boxes";
    f.glyphs = {glyph};
    f.layout = swftest::FontLayout{1024, 0, 0, {}};
    return swftest::defineFont2(f);
}

// Two fonts and two fields bound to "score", the fields placed as the
// edit-text movies place them.
std::vector<uint8_t> fontsAndFieldsMovie()
{
    swftest::DefineEditText field;
    field.bounds = {0, 2000, 0, 400, {}};
    field.variableName = "score";
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    b.add(boxesFont(kRegularFont, false));
    b.add(boxesFont(kBoldFont, true));
    for (uint16_t depth : {kFirstDepth, kSecondDepth}) {
        field.id = depth;
        b.add(swftest::defineEditText(field));
        swftest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = depth;
        p.name = depth == kFirstDepth ? "first" : "second";
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class TextLookupsMovieTest : public EditTextMovieTest {
protected:
    void SetUp() override
    {
        EditTextMovieTest::SetUp();
        loadMovie(fontsAndFieldsMovie());
    }
    // The fields the table chains under name, in chain order.
    std::multiset<RichEdit*> boundTo(const char* name)
    {
        std::multiset<RichEdit*> out;
        for (RichEdit* f = player->editTextTable().firstRecord(name); f && out.size() < 8;
             f = player->nextEditTextOfName(f))
            out.insert(f);
        return out;
    }
};

TEST_F(TextLookupsMovieTest, AFieldFindsTheFontsOfItsMovieByNameAndStyle)
{
    RichEdit* field = engineOf(at(kFirstDepth));
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* name;
        uint8_t style;
        int32_t id;  // -1: none
    };
    const Case cases[] = {
        {"Boxes", 0, kRegularFont},
        {"Boxes", 1, kBoldFont},
        {"Missing", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " style " + std::to_string(c.style));
        SCharacter* font = player->lookupFontForText(field, c.name, c.style);
        if (c.id < 0) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->m_type, SCharacter::kFont);
        EXPECT_EQ(font->m_id, c.id);
    }
    EXPECT_EQ(player->lookupFontForText(nullptr, "Boxes", 0), nullptr);
    // A field without a node has no movie to search.
    RichEdit* measuring = player->newMeasuringRichEdit(nullptr);
    EXPECT_EQ(player->lookupFontForText(measuring, "Boxes", 0), nullptr);
}

TEST_F(TextLookupsMovieTest, RefreshingASubtreeRebindsEveryFieldInItAndNoOther)
{
    RichEdit* first = engineOf(at(kFirstDepth));
    RichEdit* second = engineOf(at(kSecondDepth));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string path = first->variableName;
    ASSERT_EQ(boundTo(path.c_str()), (std::multiset<RichEdit*>{first, second}));

    // The table forgets the name (as when the fields' scope went away).
    player->editTextTable().remove(path.c_str());
    ASSERT_TRUE(boundTo(path.c_str()).empty());
    player->refreshTextBindings(at(kSecondDepth));
    EXPECT_EQ(boundTo(path.c_str()), (std::multiset<RichEdit*>{second}));

    player->editTextTable().remove(path.c_str());
    player->refreshTextBindings(movie->rootNode());
    EXPECT_EQ(boundTo(path.c_str()), (std::multiset<RichEdit*>{first, second}));
    // Refreshing again binds each field once.
    player->refreshTextBindings(movie->rootNode());
    EXPECT_EQ(boundTo(path.c_str()), (std::multiset<RichEdit*>{first, second}));
    player->refreshTextBindings(nullptr);
}

}  // namespace text_lookups_test
