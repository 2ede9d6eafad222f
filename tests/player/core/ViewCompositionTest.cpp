// The input method's composition as the view commits it when the focus
// moves: a click that moves the focus from one classic field to another
// commits the pending text into the field left behind (unless the platform
// keeps the composition across the move); without a classic field the
// focused object's input-method client takes it and the object hears
// "textInput" with the text.
#include "tests/player/core/EditTextMovie.h"
#include "tests/player/core/PointerTest.h"
#include "tests/support/coreplayer/SizedStageView.h"

#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace view_composition_test {

constexpr uint16_t kFirst = 1;
constexpr uint16_t kSecond = 2;

// A client whose input method runs no composition of its own and that
// keeps the view's across focus moves when asked to.
class ImeView : public coreplayer_test::SizedStageView {
public:
    bool isIMEComposing(const void*) const override { return false; }
    bool imeFocusChanged(bool) override { return keeps; }
    bool keeps = false;
};

swftest::DefineEditText inputField(uint16_t id, const char* text)
{
    swftest::DefineEditText field;
    field.id = id;
    field.bounds = {0, 4000, 0, 400, {}};
    // The border brings a background: a field is hit where it draws.
    field.border = true;
    field.initialText = text;
    return field;
}

class ViewCompositionTest : public EditTextStageTest {
protected:
    void SetUp() override
    {
        EditTextStageTest::SetUp();
        client.width = 400;
        client.height = 400;
        player->setStageViewClient(&client);
        ASSERT_NO_FATAL_FAILURE(
            loadMovie(editTextMovie(8, {{kFirst, "one", inputField(kFirst, "ab")}, {kSecond, "two", inputField(kSecond, "cd")}})));
        list->refreshTree();
        for (uint16_t depth : {kFirst, kSecond})
            player->updateLayout(engineOf(at(depth)));
    }
    void TearDown() override
    {
        player->setStageViewClient(nullptr);
        EditTextStageTest::TearDown();
    }
    coreplayer::View* view() { return list->asView(); }
    // A click inside the field of the depth (device pixels; each field
    // starts 1000 twips further down).
    void click(uint16_t depth)
    {
        const int32_t y = (depth * 1000 + 200) / 20;
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseDown, 50, y, 1, nullptr);
        player->CorePlayer::processMouseEvent(list, CorePlayer::kMouseUp, 50, y, 1, nullptr);
    }
    void compose(const char* text) { player->compositionText(view())->setFromUtf8(text, static_cast<int>(strlen(text))); }

    ImeView client;
};

TEST_F(ViewCompositionTest, AFocusMoveCommitsThePendingTextIntoTheFieldLeftBehind)
{
    click(kFirst);
    ASSERT_EQ(list->focusNode.value(), at(kFirst));
    compose("xy");
    player->compositionClauses(view())->push_back(1);
    click(kSecond);
    ASSERT_EQ(list->focusNode.value(), at(kSecond));
    const std::string first = engineText(engineOf(at(kFirst)));
    EXPECT_NE(first.find("xy"), std::string::npos) << first;
    EXPECT_EQ(first.size(), std::string("ab").size() + 2) << first;
    EXPECT_EQ(engineText(engineOf(at(kSecond))), "cd");
    EXPECT_EQ(player->compositionText(view())->length, 0) << "the record is emptied";
    EXPECT_TRUE(player->compositionClauses(view())->empty());
}

TEST_F(ViewCompositionTest, APlatformThatKeepsTheCompositionKeepsItAcrossTheMove)
{
    client.keeps = true;
    click(kFirst);
    compose("xy");
    click(kSecond);
    EXPECT_EQ(engineText(engineOf(at(kFirst))), "ab");
    EXPECT_EQ(player->compositionText(view())->length, 2);
}

// Without a classic field: a Sprite has the focus and the view's IME
// client is an object without members (the call finds no method), so the
// confirmation is the "textInput" the focused object hears.
class ViewCompositionClientTest : public pointer_test::PointerTest {
protected:
    void TearDown() override
    {
        for (auto* l : m_made)
            tolvane::TestListener::behaviours().erase(l);
        PointerTest::TearDown();
    }
    // Records the text of each "textInput" the object hears.
    void listenForText(tolvane::ScriptObject* target)
    {
        m_kept = std::make_unique<tolvane::TestListener::Behaviour>([this](tolvane::EventObject* e) {
            tolvane::MethodFrameGuard running(core, toplevel->codeContext());
            heard.push_back(text(core->atomToString(toplevel->getPublicProperty(e, "text"))));
        });
        auto* l = keep(tolvane::TestListener::make(toplevel, m_kept.get()));
        m_made.push_back(l);
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        dynamic_cast<tolvane::EventDispatcherObject*>(target)->addEventListener(core->internConstantCString("textInput"),
                                                                               l, false, 0, false);
    }

    std::vector<std::string> heard;

private:
    std::unique_ptr<tolvane::TestListener::Behaviour> m_kept;
    std::vector<tolvane::TestListener*> m_made;
};

TEST_F(ViewCompositionClientTest, WithoutAClassicFieldTheFocusedObjectsClientTakesTheText)
{
    playMovie();
    listenForText(object("a"));
    list->focusNode = node("a");
    coreplayer::View* view = list->asView();
    // No composition: nothing to confirm.
    player->setImeClient(object("b"));
    player->commitComposition(view, false);
    EXPECT_TRUE(heard.empty());
    player->compositionText(view)->setFromUtf8("xy", 2);
    player->commitComposition(view, false);
    EXPECT_EQ(heard, (std::vector<std::string>{"xy"}));
    EXPECT_EQ(player->getImeClient(), nullptr) << "the client is forgotten after its confirmation";
    EXPECT_EQ(player->compositionText(view)->length, 0);
    list->focusNode = nullptr;
}

}  // namespace view_composition_test
