// A text field of an ActionScript 3 movie whose edit-text record names its
// font by class: the movie's SymbolClass tag binds a DefineFont3 character
// to a class of its script domain, and the field placed after it takes that
// font's face and style, as a font id would give them. A class the domain
// lacks, and a class bound to no font, leave the face unnamed. The movie's
// block is the field application's (fieldapp/): its document class runs,
// and the API's Font class serves as the bound class.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corefield.ids.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/RichEdit.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace record_font_class_test {

constexpr uint16_t kFontId = 6;

// Fields at depths 1, 2, ... each naming one class, placed after the
// block and its bindings.
std::vector<uint8_t> fontClassMovie(const std::vector<uint8_t>& stub, const std::vector<const char*>& classes)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(20 << 8);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    b.add(swftest::fileAttributes());
    swftest::FontGlyph x;
    x.shape = {0x10, 0x00};
    x.code = 'x';
    x.advance = 500;
    swftest::DefineFont2 ledger;
    ledger.version = 3;
    ledger.id = kFontId;
    ledger.name = "Ledger Serif";
    ledger.italic = true;
    ledger.glyphs = {x};
    b.add(swftest::defineFont2(ledger));
    b.add(swftest::doAbc2(0, "corefield", stub));
    const swftest::AssetEntry entries[] = {{0, "FieldApp"}, {kFontId, "zinth.text.Font"}};
    b.add(swftest::symbolClass(entries));
    uint16_t depth = 1;
    for (const char* name : classes) {
        swftest::DefineEditText text;
        text.id = static_cast<uint16_t>(100 + depth);
        text.bounds = {0, 2000, 0, 400, {}};
        text.fontClass = name;
        text.fontHeight = 300;
        text.initialText = "x";
        b.add(swftest::defineEditText(text));
        swftest::PlaceObject2 p;
        p.depth = depth++;
        p.characterId = text.id;
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class RecordFontClassMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    RecordFontClassMovieTest() : BlockMovieTest(&tolvane::aot::corefield::kAbcInfo) {}
};

TEST_F(RecordFontClassMovieTest, AFontClassGivesTheBoundFontsFaceAndStyle)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_COREFIELD_STUB);
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    const struct Row {
        const char* className;
        const char* face;  // empty: the face stays unnamed
        uint32_t style;
    } rows[] = {
        {"zinth.text.Font", "Ledger Serif", kCharFormatItalic},
        // A class of the domain bound to no font, and a class it lacks.
        {"zinth.geom.Point", "", 0},
        {"nowhere.Missing", "", 0},
    };
    std::vector<const char*> classes;
    for (const Row& row : rows)
        classes.push_back(row.className);
    const std::vector<uint8_t> file = fontClassMovie(stub, classes);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->rootNode(), nullptr);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].className);
        SObject* node = childAtDepth(movie->rootNode(), static_cast<int32_t>(i) + 1);
        ASSERT_NE(node, nullptr);
        RichEdit* engine = node->ext().editText.value();
        ASSERT_NE(engine, nullptr);
        const ECharFormat& format = engine->currentFormat;
        const std::string face = format.face.length() > 0 ? std::string(format.face.buffer()) : std::string();
        EXPECT_EQ(face, rows[i].face);
        EXPECT_EQ(format.flags & (kCharFormatBold | kCharFormatItalic), rows[i].style);
        EXPECT_EQ(format.size, -300) << "the record's height";
    }
}

}  // namespace record_font_class_test
