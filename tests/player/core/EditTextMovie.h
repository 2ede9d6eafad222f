// A built movie of DefineEditText fields: frame 1 places each field by name
// at its depth, moved down 1000 twips a depth, on a 400 x 400 pixel stage.
#pragma once

#include "player/classic/model/ScriptObject.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/MemoryStage.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlacedEditText {
    uint16_t depth;
    const char* name;
    swftest::DefineEditText field;
};

inline std::vector<uint8_t> editTextMovie(uint8_t version, const std::vector<PlacedEditText>& fields)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    for (const PlacedEditText& placed : fields)
        b.add(swftest::defineEditText(placed.field));
    for (const PlacedEditText& placed : fields) {
        swftest::PlaceObject2 p;
        p.depth = placed.depth;
        p.characterId = placed.field.id;
        p.name = placed.name;
        p.matrix = swftest::Matrix::translation(0, placed.depth * 1000);
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The fixture of the movies' tests: the movie's own security context is
// active, and a loaded movie's root object belongs to it.
class EditTextMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        own = player->securityContextTable().contextForUrl("http://one.test/movie.swf", 8);
        player->setActiveSecurityContext(own);
    }
    void TearDown() override
    {
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }
    void loadMovie(std::vector<uint8_t> bytes)
    {
        file = std::move(bytes);
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        ASSERT_NE(movie->rootNode(), nullptr);
        root = player->ensureTimelineScriptObject(movie);
        ASSERT_NE(root, nullptr);
        root->setSecurityContext(own);
    }
    SObject* at(int32_t depth) { return childAtDepth(movie->rootNode(), depth); }
    // The movie's variable as text; "undefined" when it has none.
    std::string variable(const char* name)
    {
        const ScriptAtom value = player->getVariableByCString(movie, name);
        if (value.isUndefined())
            return "undefined";
        char* text = player->atomToNewCString(value);
        std::string out = text ? text : "";
        Krgc::systemFreeIfSet(text);
        return out;
    }
    static RichEdit* engineOf(SObject* node) { return node ? node->ext().editText.value() : nullptr; }
    // The field's text with "\r" between paragraphs.
    static std::string engineText(RichEdit* field)
    {
        char* text = field->getTextRange(0, field->textLength, "\r");
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }

    SecurityContext* own = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ScriptObject* root = nullptr;
};

// The same with a 400-pixel stage drawn into memory on the main display
// list: hit tests and focus need the surface.
class EditTextStageTest : public EditTextMovieTest {
protected:
    void SetUp() override
    {
        EditTextMovieTest::SetUp();
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        stage.attach(list, 400);
    }
    void TearDown() override
    {
        stage.detach();
        EditTextMovieTest::TearDown();
    }

    DisplayList* list = nullptr;
    coreplayer_test::MemoryStage stage;
};
