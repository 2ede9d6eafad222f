// The classic Selection object's methods (class 600) through "ASnative" on
// a built movie: a clip holding a button, a plain clip, a named text field
// and a text field known only by its variable, on a stage drawn into
// memory. The selection of the focused field, focus moves by target or by
// variable with the version rules, and the path of what has the focus.
#include "tests/player/core/classic/ClassicStageMovie.h"

#include "player/core/classic/ClassicSelectionNative.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/ChildAtDepth.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/text/PrivateFontConfig.h"
#include "text/classic/RichEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace classic_selection_test {

// The fields use device fonts, which fontconfig finds. The program gives it
// a configuration of its own (the DejaVu faces) before any test runs: the
// system's configuration, whose parsing leaks inside the library, is never
// loaded and the lookups do not depend on the machine's fonts.
const auto* const kDejaVuOnly =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-classic-fonts-"));

constexpr int32_t kSelectionClass = 600;
enum Depth : uint16_t { kClipDepth = 1, kPlainDepth, kFieldDepth, kAnswerDepth, kTopButtonDepth };
enum Character : uint16_t { kFieldId = 1, kAnswerId, kSquareId = 30, kButtonId, kClipId, kPlainId };
constexpr const char* kFieldText = "abcdefghijklmnopqrst";  // 20 characters

// The root movie: "clip" (a sprite holding the button "btn" behind a
// square), "plain" (a sprite holding a square), the text field "field", a
// field placed without a name, bound to the variable "answer", and the
// button "top" above them all.
std::vector<uint8_t> selectionMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    swftest::FillStyle fill;
    fill.color = {0x20, 0x40, 0x80, 0xFF};
    b.add(swftest::squareShape(kSquareId, 20, fill));
    swftest::DefineButton2 button;
    button.id = kButtonId;
    button.records.push_back(swftest::ButtonRecord{swftest::kButtonAllStates, kSquareId, 1, {}, {}, {}, {}});
    button.conditions.push_back(swftest::ButtonCondAction{});
    b.add(swftest::defineButton2(button));
    const auto sprite = [&](uint16_t id, std::vector<swftest::PlaceObject2> places) {
        swftest::DefineSprite s;
        s.id = id;
        for (const swftest::PlaceObject2& p : places)
            s.tags.push_back(swftest::placeObject2(p));
        s.tags.push_back(swftest::showFrame());
        b.add(swftest::defineSprite(s));
    };
    swftest::PlaceObject2 square;
    square.depth = 1;
    square.characterId = kSquareId;
    swftest::PlaceObject2 btn;
    btn.depth = 2;
    btn.characterId = kButtonId;
    btn.name = "btn";
    sprite(kClipId, {square, btn});
    sprite(kPlainId, {square});
    const auto field = [&](uint16_t id, const char* variable, const char* text) {
        swftest::DefineEditText t;
        t.id = id;
        t.bounds = {0, 4000, 0, 400, {}};
        t.border = true;
        t.variableName = variable;
        t.initialText = text;
        b.add(swftest::defineEditText(t));
    };
    field(kFieldId, "", kFieldText);
    field(kAnswerId, "answer", "42");
    const struct {
        Depth depth;
        Character id;
        const char* name;
    } places[] = {{kClipDepth, kClipId, "clip"},
                  {kPlainDepth, kPlainId, "plain"},
                  {kFieldDepth, kFieldId, "field"},
                  {kAnswerDepth, kAnswerId, nullptr},
                  {kTopButtonDepth, kButtonId, "top"}};
    for (const auto& place : places) {
        swftest::PlaceObject2 p;
        p.depth = place.depth;
        p.characterId = place.id;
        if (place.name)
            p.name = place.name;
        // The plain clip's clip actions answer a key going down.
        if (place.depth == kPlainDepth) {
            const std::vector<swftest::ClipActionRecord> records = {{0x40, std::nullopt, {0x01, 0x00}}};
            p.clipActions = swftest::clipActions(records, version);
        }
        p.matrix = swftest::Matrix::translation(0, place.depth * 1000);
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicSelectionTest : public ClassicStageMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicStageMovieTest::SetUp());
        for (Depth depth : {kFieldDepth, kAnswerDepth}) {
            RichEdit* field = editorAt(depth);
            ASSERT_NE(field, nullptr) << depth;
            player->updateLayout(field);
        }
        ASSERT_EQ(editorAt(kFieldDepth)->textLength, 20);
        // Paths name what has a script object of the movie's domain.
        nameTimelines(movie->rootNode());
    }
    void nameTimelines(SObject* parent)
    {
        for (SObject* n = parent->firstChild.value(); n; n = n->nextSibling.value()) {
            ScriptThread* own_ = n->thread.value();
            if (own_ && own_->rootNode() == n) {
                if (ScriptObject* object = player->ensureTimelineScriptObject(own_))
                    object->setSecurityContext(own);
            }
            nameTimelines(n);
        }
    }
    std::vector<uint8_t> movieBytes() const override { return selectionMovie(static_cast<uint8_t>(version())); }

    SObject* at(Depth depth) { return childAtDepth(movie->rootNode(), depth); }
    RichEdit* editorAt(Depth depth)
    {
        SObject* node = at(depth);
        return node ? node->ext().editText.value() : nullptr;
    }
    SObject* button() { return childAtDepth(at(kClipDepth), 2); }
    ScriptAtom selection(int32_t index, std::vector<ScriptAtom> args = {})
    {
        return native(kSelectionClass, index, nullptr, std::move(args));
    }
    SObject* focused() { return list->focusNode.value(); }
    SObject* textFocus() { return DisplayListFocus(player.get(), list).textFocus(); }
    // The begin, end and caret indexes, as "b,e,c".
    std::string indexes()
    {
        return text(selection(0)) + "," + text(selection(1)) + "," + text(selection(2));
    }
    ScriptObject* scriptObjectOf(Depth depth) { return player->ensureTimelineScriptObject(at(depth)->thread); }

};

class ClassicSelection6Test : public ClassicSelectionTest {
protected:
    int version() const override { return 6; }
};

class ClassicSelection5Test : public ClassicSelectionTest {
protected:
    int version() const override { return 5; }
};

TEST_F(ClassicSelection6Test, IndexesFollowTheFocusedFieldsSelection)
{
    EXPECT_EQ(indexes(), "-1,-1,-1") << "no focused field";
    selection(5, {i(1), i(2)});
    EXPECT_EQ(indexes(), "-1,-1,-1") << "setSelection without a focused field does nothing";
    ASSERT_EQ(selection(4, {str("field")}), ScriptAtom::boolean(true));
    ASSERT_EQ(textFocus(), at(kFieldDepth));
    const struct {
        const char* name;
        std::vector<ScriptAtom> args;
        const char* expected;
    } cases[] = {
        {"backwards: the caret is the end given", {i(8), i(3)}, "3,8,3"},
        {"clamped to the text", {i(-5), i(100)}, "0,20,20"},
        {"the integer rule", {num(4.7), str("2")}, "2,4,2"},
        {"one argument: nothing", {i(7)}, "2,4,2"},
        {"three arguments: nothing", {i(1), i(2), i(3)}, "2,4,2"},
        {"an empty selection", {i(6), i(6)}, "6,6,6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(selection(5, c.args).isUndefined()) << "no result";
        EXPECT_EQ(indexes(), c.expected);
    }
    EXPECT_TRUE(selection(6).isUndefined()) << "an index past the class";
}

// One step after another on the same stage: each row's answer and where
// the focus is afterwards (a name of the movie, or "" for none).
TEST_F(ClassicSelection6Test, SetFocusByTargetOrVariableWithTheLaterRules)
{
    const auto nameOfFocus = [&]() -> std::string {
        SObject* node = focused();
        SObject* fieldNode = textFocus();
        if (fieldNode)
            node = fieldNode;
        if (!node)
            return "";
        if (node == at(kAnswerDepth))
            return "answer field";
        if (node == button())
            return "btn";
        return text(node->name.atom());
    };
    ScriptObject* plain = scriptObjectOf(kPlainDepth);
    ASSERT_NE(plain, nullptr);
    const struct {
        const char* name;
        std::vector<ScriptAtom> args;
        bool enablePlain;
        ScriptAtom expected;
        const char* focus;
    } steps[] = {
        {"a named field", {str("field")}, false, ScriptAtom::boolean(true), "field"},
        {"two arguments", {str("clip"), str("plain")}, false, ScriptAtom::boolean(false), "field"},
        {"no argument", {}, false, ScriptAtom::boolean(false), "field"},
        {"a clip without button handlers", {str("clip")}, false, ScriptAtom::boolean(false), "field"},
        {"a plain clip", {str("plain")}, false, ScriptAtom::boolean(false), "field"},
        {"a plain clip with focusEnabled", {str("plain")}, true, ScriptAtom::boolean(true), "plain"},
        {"the button by its path", {str("clip.btn")}, false, ScriptAtom::boolean(true), "btn"},
        {"a field by its variable", {str("answer")}, false, ScriptAtom::boolean(true), "answer field"},
        {"nothing of that name", {str("missing")}, false, ScriptAtom::boolean(false), "answer field"},
        {"null clears", {ScriptAtom::null()}, false, ScriptAtom::boolean(true), ""},
        {"the field by a slash path", {str("/field")}, false, ScriptAtom::boolean(true), "field"},
        {"undefined clears", {ScriptAtom::undefined()}, false, ScriptAtom::boolean(true), ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.enablePlain)
            set(plain, "focusEnabled", ScriptAtom::boolean(true));
        EXPECT_EQ(selection(4, s.args), s.expected);
        EXPECT_EQ(nameOfFocus(), s.focus);
    }
}

TEST_F(ClassicSelection6Test, GetFocusNamesTheHolderOfTheFocus)
{
    EXPECT_TRUE(selection(3).isNull()) << "nothing has the focus";
    const struct {
        const char* name;
        ScriptAtom target;
        const char* path;
    } cases[] = {
        {"a named field: its own path", str("field"), "_level0.field"},
        {"a field placed without a name: the name it was given", str("answer"), nullptr},
        {"a button inside a clip: the clip", str("clip.btn"), "_level0.clip"},
        {"a button on the main timeline: the level", str("top"), "_level0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(selection(4, {c.target}), ScriptAtom::boolean(true));
        const ScriptAtom path = selection(3);
        ASSERT_TRUE(path.isStringType());
        EXPECT_EQ(text(path), c.path ? c.path : "_level0." + text(at(kAnswerDepth)->name.atom()));
    }
    // A focused clip is not its own holder: the walk starts at its parent.
    set(scriptObjectOf(kPlainDepth), "focusEnabled", ScriptAtom::boolean(true));
    ASSERT_EQ(selection(4, {str("plain")}), ScriptAtom::boolean(true));
    const ScriptAtom holder = selection(3);
    ASSERT_TRUE(holder.isStringType());
    EXPECT_EQ(text(holder), "_level0") << "the level's own root holds it";
    // A focused button whose focus rectangle is hidden names nothing.
    list->stageFocusRect = 0;
    ASSERT_EQ(selection(4, {ScriptAtom::null()}), ScriptAtom::boolean(true));
    ASSERT_EQ(selection(4, {str("clip.btn")}), ScriptAtom::boolean(true));
    EXPECT_EQ(focused(), button());
    EXPECT_TRUE(selection(3).isNull());
}

TEST_F(ClassicSelection5Test, EarlierContentFocusesTheFirstButtonOfAClip)
{
    EXPECT_EQ(selection(4, {str("clip")}), ScriptAtom::boolean(true));
    EXPECT_EQ(focused(), button()) << "the first button inside the clip";
    EXPECT_EQ(selection(4, {str("plain")}), ScriptAtom::boolean(false)) << "no button inside";
    EXPECT_EQ(focused(), button());
    EXPECT_EQ(selection(4, {str("answer")}), ScriptAtom::boolean(true)) << "a field by its variable";
    EXPECT_EQ(textFocus(), at(kAnswerDepth));
    ASSERT_EQ(editorAt(kAnswerDepth)->textLength, 2);
    selection(5, {i(2), i(1)});
    EXPECT_EQ(indexes(), "1,2,1") << "the field that took the focus";
    // A field of earlier content has no timeline of its own: it is named
    // by its variable, on the timeline that holds it.
    const ScriptAtom path = selection(3);
    ASSERT_TRUE(path.isStringType());
    EXPECT_EQ(text(path), "_level0.answer");
}

// A clip event of a key going down that moves the focus spends the key:
// the key's own focus move (Tab here) is skipped. A refused move leaves
// the key its move.
TEST_F(ClassicSelection6Test, AFocusMoveWhileAKeyGoesDownSpendsTheKey)
{
    const struct {
        const char* target;
        bool moved;
    } rows[] = {{"field", true}, {"missing", false}};
    const ZinthKey tab(kKeyTab, true, false, false, false, false, false, false, true, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        ASSERT_EQ(selection(4, {ScriptAtom::null()}), ScriptAtom::boolean(true));
        // The clip's keyDown block "runs" as the player runs its actions:
        // the script's one call is made there.
        ScriptAtom answer;
        bool called = false;
        player->onActions = [&] {
            if (called)
                return;
            called = true;
            answer = selection(4, {str(row.target)});
        };
        player->handleKeyDown(tab, nullptr);
        player->onActions = nullptr;
        ASSERT_TRUE(called) << "the keyDown clip event ran the actions";
        EXPECT_EQ(answer, ScriptAtom::boolean(row.moved));
        EXPECT_EQ((player->keyFlags() & CorePlayer::kScriptFocusFlag) != 0, row.moved);
        EXPECT_EQ(player->keyFlags() & CorePlayer::kKeyDownFlag, 0) << "the key-down bit ends with the delivery";
        int handled = 0;
        player->handleKey(tab, false, &handled);
        player->handleKeyUp(tab);
        EXPECT_EQ(player->keyFlags(), 0);
        if (row.moved) {
            EXPECT_EQ(textFocus(), at(kFieldDepth)) << "the Tab key did not move the focus on";
        } else {
            EXPECT_TRUE(focused() || textFocus()) << "Tab moved the focus to a stop";
        }
    }
}

// The depth-first order: the node itself, then each child's subtree in
// child order; a button deeper in an earlier child comes before a later
// child's button.
TEST_F(ClassicSelection6Test, FindFirstButtonWalksDepthFirst)
{
    SObject* clip = at(kClipDepth);
    EXPECT_EQ(findFirstButton(clip), button());
    EXPECT_EQ(findFirstButton(button()), button()) << "the node itself";
    EXPECT_EQ(findFirstButton(at(kPlainDepth)), nullptr);
    EXPECT_EQ(findFirstButton(nullptr), nullptr);
    EXPECT_EQ(findFirstButton(movie->rootNode()), button())
        << "inside the first clip, before the later child that is a button itself";
    EXPECT_EQ(findFirstButton(at(kTopButtonDepth)), at(kTopButtonDepth));
}

}  // namespace classic_selection_test
