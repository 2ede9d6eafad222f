// Classic text fields of a built movie played by a real core player: two
// DefineEditText fields bound to one timeline variable get real engines on
// their nodes, form a chain in the movie's EditTextTable, show the initial
// text and write it into the empty variable; setting the variable from the
// classic model refreshes both; "scroll" and "maxscroll" of the bound value
// read the field; a field whose node goes leaves the chain.
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/player/core/EditTextMovie.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/text/PrivateFontConfig.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/RichEdit.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bound_text_field_test {

// Device-font fields look faces up through fontconfig. The program gives it
// a configuration of its own (the DejaVu faces) before any test runs, so the
// system's configuration, whose parsing leaks inside the library, is never
// loaded and the lookups do not depend on the machine's fonts.
const auto* const kDejaVuOnly =
    ::testing::AddGlobalTestEnvironment(tyk::test::PrivateFontConfig::dejaVu("zinth-core-fonts-"));

constexpr uint16_t kFirstId = 1;
constexpr uint16_t kSecondId = 2;
enum FieldDepth : uint16_t { kFirstDepth = 1, kSecondDepth };

// Frame 1 places "first" (with initial text "start") and "second", both
// bound to "score"; 100 x 20 pixel boxes.
std::vector<uint8_t> boundFieldsMovie(uint8_t version)
{
    swftest::DefineEditText first;
    first.id = kFirstId;
    first.bounds = {0, 2000, 0, 400, {}};
    first.multiline = true;
    first.variableName = "score";
    first.initialText = "start";
    first.maxLength = 40;
    swftest::DefineEditText second = first;
    second.id = kSecondId;
    second.initialText.reset();
    second.maxLength.reset();
    return editTextMovie(version, {{kFirstDepth, "first", first}, {kSecondDepth, "second", second}});
}

class BoundTextFieldMovieTest : public EditTextMovieTest {
protected:
    void TearDown() override
    {
        EditTextMovieTest::TearDown();
        // The player took the device fonts' context with it.
        EXPECT_EQ(currentTextServices(), nullptr);
    }
    void load(uint8_t version) { loadMovie(boundFieldsMovie(version)); }
    RichEdit* fieldAt(FieldDepth depth) { return engineOf(at(depth)); }
    static std::string textOf(RichEdit* field) { return engineText(field); }
    // A value bound to the fields' variable, as the classic model boxes it.
    ScriptObject* boundValue(const char* path)
    {
        ScriptObject* value = newHeldObject();
        value->setBoundName(player->internName(path));
        return value;
    }
    // Sets the bound variable as a script does: the model marks the bound
    // fields changed, and each takes the value at its next update.
    // (This rig's timeline object has no class, so the model's setter does
    // not reach the path mark itself: the test makes it.)
    void setScore(const char* text)
    {
        player->setBoundVariable(root, "score", text);
        player->markBoundTextFieldChanged("_level0/:score");
        EXPECT_EQ(variable("score"), text);
        for (FieldDepth depth : {kFirstDepth, kSecondDepth}) {
            if (RichEdit* field = fieldAt(depth))
                player->updateLayout(field);
        }
    }
    double member(ScriptObject* object, const char* name)
    {
        ScriptAtom out = ScriptAtom::undefined();
        EXPECT_TRUE(player->getMemberByCString(object, name, &out)) << name;
        return out.numberValue();
    }

};

TEST_F(BoundTextFieldMovieTest, PlacedFieldsBindAsAChainAndShareTheInitialText)
{
    load(8);
    RichEdit* first = fieldAt(kFirstDepth);
    RichEdit* second = fieldAt(kSecondDepth);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->node, at(kFirstDepth));
    EXPECT_EQ(first->maxChars, 40);
    EXPECT_EQ(second->maxChars, 0);
    ASSERT_NE(first->variableName, nullptr);
    const std::string path = first->variableName;
    EXPECT_EQ(path, "_level0/:score");
    EXPECT_STREQ(second->variableName, path.c_str());
    // The field placed last heads the chain.
    EXPECT_EQ(player->editTextTable().firstRecord(path.c_str()), second);
    EXPECT_EQ(player->nextEditTextOfName(second), first);
    EXPECT_EQ(player->nextEditTextOfName(first), nullptr);
    // The first found the variable empty: it shows its initial text and
    // writes it; the second, placed after, takes the variable's text.
    EXPECT_EQ(textOf(first), "start");
    EXPECT_EQ(variable("score"), "start");
    EXPECT_EQ(textOf(second), "start");
    EXPECT_TRUE(player->editTextNodeIsLive(first));
}

TEST_F(BoundTextFieldMovieTest, SettingTheVariableRefreshesEveryBoundField)
{
    load(8);
    RichEdit* first = fieldAt(kFirstDepth);
    RichEdit* second = fieldAt(kSecondDepth);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    setScore("42 points");
    EXPECT_EQ(textOf(first), "42 points");
    EXPECT_EQ(textOf(second), "42 points");
    EXPECT_FALSE(first->variableDirty);
    // The model's pending mark reaches the engine's dirty rule.
    player->setEditTextPendingChange(first, 1);
    EXPECT_TRUE(first->variableDirty);
}

TEST_F(BoundTextFieldMovieTest, ScrollAndMaxScrollOfTheBoundValueReadTheField)
{
    load(8);
    RichEdit* second = fieldAt(kSecondDepth);
    ASSERT_NE(second, nullptr);
    std::string lines;
    for (int i = 1; i <= 12; ++i)
        lines += (i > 1 ? "\r" : "") + std::to_string(i);
    setScore(lines.c_str());
    ASSERT_EQ(second->lineCount, 12);
    ScriptObject* value = boundValue(second->variableName);
    EXPECT_EQ(member(value, "scroll"), 1);
    const double maxScroll = member(value, "maxscroll");
    // A 20-pixel box shows fewer than 12 lines.
    EXPECT_GT(maxScroll, 1);
    EXPECT_EQ(maxScroll, second->calcMaxScrollV() + 1);
    player->setEditTextScrollV(second, 3);
    EXPECT_EQ(member(value, "scroll"), 4);
    // Version 8 names match exactly; a value bound to no field has no such
    // member either.
    ScriptAtom out = ScriptAtom::undefined();
    EXPECT_FALSE(player->getMemberByCString(value, "MAXSCROLL", &out));
    EXPECT_FALSE(player->getMemberByCString(boundValue("_level0/:nothing"), "scroll", &out));
}

TEST_F(BoundTextFieldMovieTest, ScrollNamesIgnoreCaseBeforeVersion7)
{
    load(6);
    RichEdit* first = fieldAt(kFirstDepth);
    ASSERT_NE(first, nullptr);
    ScriptObject* value = boundValue(first->variableName);
    EXPECT_EQ(member(value, "Scroll"), 1);
    EXPECT_EQ(member(value, "MAXSCROLL"), first->calcMaxScrollV() + 1);
}

TEST_F(BoundTextFieldMovieTest, AFieldWhoseNodeGoesLeavesTheChain)
{
    load(8);
    RichEdit* first = fieldAt(kFirstDepth);
    RichEdit* second = fieldAt(kSecondDepth);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string path = second->variableName;
    setScore("before");
    ASSERT_EQ(textOf(second), "before");
    player->unbindRichEdit(second);
    EXPECT_EQ(second->node, nullptr);
    EXPECT_FALSE(player->editTextNodeIsLive(second));
    EXPECT_EQ(player->editTextTable().firstRecord(path.c_str()), first);
    // Only the field still bound is marked and takes the value.
    player->setBoundVariable(root, "score", "later");
    player->markBoundTextFieldChanged("_level0/:score");
    EXPECT_TRUE(first->variableDirty);
    EXPECT_FALSE(second->variableDirty);
    player->updateLayout(first);
    player->updateLayout(second);
    EXPECT_EQ(textOf(first), "later");
    EXPECT_EQ(textOf(second), "before");
}

TEST_F(BoundTextFieldMovieTest, TheFieldFollowsItsNodesDeviceMatrix)
{
    load(8);
    RichEdit* second = fieldAt(kSecondDepth);
    ASSERT_NE(second, nullptr);
    DisplayList* list = player->mainDisplayList();
    matrixSetScaleFloat(1.0f / 20, 1.0f / 20, &list->stageMatrix);
    const MATRIX device = list->getDeviceMatrix();
    const double scale = matrixGetA(&device);
    ASSERT_GT(scale, 0);
    ASSERT_EQ(device.tx, 0);
    ASSERT_EQ(device.ty, 0);
    player->updateStageMatrix(second);
    // Device fonts: the bounds inset by 40 twips, moved 2000 twips down by
    // the node, in device pixels (within a pixel of rounding).
    EXPECT_NEAR(second->layoutBox.xmin, 40 * scale, 1);
    EXPECT_NEAR(second->layoutBox.xmax, 1960 * scale, 1);
    EXPECT_NEAR(second->layoutBox.ymin, 2040 * scale, 1);
    EXPECT_NEAR(second->layoutBox.ymax, 2360 * scale, 1);
    EXPECT_NEAR(matrixGetD(&second->matrix), scale, 1e-6);
    EXPECT_NEAR(second->matrix.ty, 2000 * scale, 1);
    EXPECT_NEAR(matrixGetD(&second->inverseMatrix), 1 / scale, 1e-3);
    EXPECT_TRUE(second->inverseValid);
}

TEST_F(BoundTextFieldMovieTest, TheCorePlayerDrawsBoundDeviceTextThroughTheFieldsCanvas)
{
    load(10);
    coreplayer_test::MovieCanvas screen;
    ASSERT_TRUE(screen.attach(player.get(), globals, 120, 120));
    screen.list->updateScreen();
    raster_test::MemoryCanvas* canvas = screen.canvas();
    ASSERT_NE(canvas, nullptr);
    // Both fields show "start": 100 x 20 pixels, 50 and 100 pixels down.
    struct Box {
        FieldDepth depth;
        int32_t top;
    };
    const Box boxes[] = {{kFirstDepth, 50}, {kSecondDepth, 100}};
    const uint32_t paper = canvas->pixel32(110, 0);
    auto marked = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += canvas->pixel32(x, y) != paper ? 1 : 0;
        return n;
    };
    auto rows = [&](int32_t top) {
        std::vector<uint32_t> out;
        for (int32_t y = top; y < top + 20; ++y)
            for (int32_t x = 0; x < 100; ++x)
                out.push_back(canvas->pixel32(x, y));
        return out;
    };
    int32_t inFields = 0;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.top);
        RichEdit* field = fieldAt(b.depth);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(textOf(field), "start");
        EXPECT_NE(field->tempCanvas, nullptr) << "drawn through the field's canvas";
        EXPECT_EQ(field->stageHooks, player->richEditStageAnswers());
        EXPECT_FALSE(field->focusedEditing);
        inFields += marked(0, 100, b.top, b.top + 20);
    }
    EXPECT_GT(marked(0, 100, 50, 70), 0);
    EXPECT_EQ(marked(0, 120, 0, 120), inFields) << "nothing outside the fields";
    EXPECT_EQ(rows(100), rows(50)) << "the same text in the same format";
    screen.detach();
}

}  // namespace bound_text_field_test
