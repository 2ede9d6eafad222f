// Keyboard focus of a display list: focus changes and the order of their
// notifications in both object models, the offer of a change to script,
// Tab and arrow moves, keyboard activation, and the selection of text
// fields entered by key.
#include "tests/player/core/InputTest.h"
#include "player/core/input/DisplayListFocus.h"

#include <gtest/gtest.h>

namespace {


// Moves focus through a DisplayListFocus built on the test's input and display list, then compares
// the text the input recorded with the expected order of notifications. The record grows across
// calls, so tests clear it after their setup when only the next change matters. The recorded text
// and the list's focusNode are checked separately, since a refused or dropped change can leave
// entries behind without moving the focus.
class FocusTest : public InputTest {
protected:
    // A new helper is made for each call, so the focus and the remembered tab node have to live in
    // the input or the list to carry from one step to the next.
    DisplayListFocus focus() { return DisplayListFocus(input, tree->list); }
    // An ActionScript 3 root movie: focus changes are offered to script.
    void as3Root()
    {
        ScriptPlayer* movie = rootWithPeriod(50);
        movie->m_isAS3 = 1;
        movie->m_version = 10;
    }
};

TEST_F(FocusTest, FocusChangesAndTheirNotifications)
{
    SObject* a = tree->add(nullptr, SCharacter::kButton, "A", {0, 10, 0, 10});
    SObject* b = tree->add(nullptr, SCharacter::kSprite, "B", {0, 10, 50, 60});
    focus().setFocus(a, DisplayListFocus::kReasonScript, true, 0);
    EXPECT_EQ(input->joined(), "focusIn A");
    // The record is deliberately not cleared before this repeat: the unchanged text shows that
    // nothing was appended.
    focus().setFocus(a, DisplayListFocus::kReasonScript, true, 0);
    EXPECT_EQ(input->joined(), "focusIn A") << "the node that has focus raises nothing";
    input->events.clear();
    focus().setFocus(b, DisplayListFocus::kReasonKey, true, 65);
    // The node losing focus is told first. The name after > is the other party of the change, and
    // the key code 65 shows only on the focusIn entry.
    EXPECT_EQ(input->joined(), "focusOut A>B, focusIn B>A key=65");
    EXPECT_EQ(tree->list->focusNode.value(), b);
    EXPECT_EQ(focus().tabFocusNode(), b);
    EXPECT_EQ(input->lastFocusNode(), b);
    EXPECT_EQ(input->mouseState(), -1);
    input->events.clear();
    // With no node to take the focus, the focusOut entry names no other party and no focusIn
    // follows.
    input->setFocus(nullptr);
    EXPECT_EQ(input->joined(), "focusOut B");
    EXPECT_EQ(tree->list->focusNode.value(), nullptr);
}

TEST_F(FocusTest, ClassicNotificationsComeInOrderAndPerDomain)
{
    SObject* button = tree->add(nullptr, SCharacter::kButton, "Button", {0, 10, 0, 10});
    SObject* field = tree->add(nullptr, SCharacter::kEditText, "Field", {0, 10, 50, 60});
    input->classic = {button, field};
    // Nodes listed here raise no focusOut or focusIn entries, which leaves only the classic ones
    // to compare. The next test lists its node as classic alone and sees a focusOut too.
    input->withoutObject = {button, field};
    struct Case {
        const char* name;
        int buttonDomain;
        int fieldDomain;
        const char* expected;
    };
    // Selection is told once for each distinct domain of the two nodes, the loser's first: domains
    // 1 and 1 give a single @1, domains 1 and 2 give @1 and then @2.
    const Case cases[] = {
        {"one domain", 1, 1, "onKillFocus Button(Field), onSetFocus Field(Button), Selection(Button,Field)@1"},
        {"two domains", 1, 2,
         "onKillFocus Button(Field), onSetFocus Field(Button), Selection(Button,Field)@1, Selection(Button,Field)@2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        input->domains = {{button, k.buttonDomain}, {field, k.fieldDomain}};
        input->setFocus(button);
        input->events.clear();
        input->setFocus(field);
        EXPECT_EQ(input->joined(), k.expected);
        // Each case starts with nothing focused, so giving the button focus is not itself a change
        // away from the field.
        input->setFocus(nullptr);
    }
}

TEST_F(FocusTest, AFocusClearedByOnKillFocusDropsTheNewNode)
{
    SObject* a = tree->add(nullptr, SCharacter::kButton, "A", {0, 10, 0, 10});
    SObject* b = tree->add(nullptr, SCharacter::kButton, "B", {0, 10, 50, 60});
    input->classic = {a};
    input->setFocus(a);
    input->events.clear();
    // The hook runs inside setFocus(b), while the change is under way. Clearing the last focus
    // node there replaces B with null in the entries, so B gets no focusIn and the list ends
    // without focus.
    input->onKillFocus = [&] { input->clearLastFocusNode(); };
    input->setFocus(b);
    EXPECT_EQ(input->joined(), "onKillFocus A(null), Selection(A,null)@0, focusOut A");
    EXPECT_EQ(tree->list->focusNode.value(), nullptr);
}

TEST_F(FocusTest, TabMovesThroughTheStopsAndWraps)
{
    SObject* first = tree->add(nullptr, SCharacter::kButton, "First", {0, 10, 0, 10});
    SObject* second = tree->add(nullptr, SCharacter::kButton, "Second", {0, 10, 50, 60});
    SObject* third = tree->add(nullptr, SCharacter::kButton, "Third", {0, 10, 100, 110});
    struct Step {
        bool backwards;
        SObject* expected;
    };
    // Each step starts where the one before ended: the first enters from no focus, the fourth
    // wraps from Third to First, and the first backward step wraps from First to Third. The table
    // ends on First, which the check after the loop relies on.
    const Step steps[] = {{false, first}, {false, second}, {false, third}, {false, first},
                          {true, third},  {true, second},  {true, first}};
    for (const Step& s : steps) {
        EXPECT_TRUE(focus().tabFocus(s.backwards));
        EXPECT_EQ(tree->list->focusNode.value(), s.expected) << input->nameOf(s.expected);
    }
    int wrap = 0;
    // Given a place to report it, tabFocus answers false at either end and stores the direction
    // instead of wrapping: -1 going back from First, 1 going forward from Third.
    EXPECT_FALSE(focus().tabFocus(true, &wrap));
    EXPECT_EQ(wrap, -1);
    EXPECT_EQ(tree->list->focusNode.value(), first) << "a reported wrap does not move";
    focus().setFocus(third, DisplayListFocus::kReasonScript, true, 0);
    EXPECT_FALSE(focus().tabFocus(false, &wrap));
    EXPECT_EQ(wrap, 1);
}

TEST_F(FocusTest, TabbingIntoATextFieldSelectsAllThenRestores)
{
    SObject* one = tree->add(nullptr, SCharacter::kEditText, "One", {0, 10, 0, 10});
    tree->add(nullptr, SCharacter::kEditText, "Two", {0, 10, 50, 60});
    // Three moves over two fields go to One, to Two, and round to One again. Only the return to
    // One restores its earlier selection; each first visit selects all.
    focus().tabFocus(false);
    focus().tabFocus(false);
    focus().tabFocus(false);
    std::string lines;
    for (const std::string& l : input->textLines)
        lines += (lines.empty() ? "" : ", ") + l;
    EXPECT_EQ(lines, "selectAll One, selectAll Two, restore One");
    EXPECT_EQ(focus().textFocus(), one);
}

TEST_F(FocusTest, ScriptMayCancelAKeyMove)
{
    as3Root();
    SObject* a = tree->add(nullptr, SCharacter::kButton, "A", {0, 10, 0, 10});
    SObject* b = tree->add(nullptr, SCharacter::kButton, "B", {0, 10, 50, 60});
    focus().setFocus(a, DisplayListFocus::kReasonScript, true, 0);
    input->events.clear();
    input->cancels = {"keyFocusChange"};
    // A cancelled offer leaves only the keyFocusChange entry: tabFocus answers false and A keeps
    // the focus. Once the cancel is lifted, the same move makes the offer first and then the
    // focusOut and focusIn pair.
    EXPECT_FALSE(focus().tabFocus(false));
    EXPECT_EQ(tree->list->focusNode.value(), a);
    EXPECT_EQ(input->joined(), "keyFocusChange A>B key=9");
    input->events.clear();
    input->cancels.clear();
    EXPECT_TRUE(focus().tabFocus(false));
    EXPECT_EQ(tree->list->focusNode.value(), b);
    EXPECT_EQ(input->joined(), "keyFocusChange A>B key=9, focusOut A>B, focusIn B>A");
    // The arrow moves offer the arrow's key code.
    input->events.clear();
    input->cancels = {"keyFocusChange"};
    // Direction 0 is up: B spans 50 to 60 vertically and A 0 to 10, so A is the node offered. From
    // A the same move finds no target.
    EXPECT_FALSE(focus().arrowFocus(0));
    EXPECT_EQ(input->joined(), "keyFocusChange B>A key=38");
    input->cancels.clear();
    EXPECT_TRUE(focus().arrowFocus(0));
    EXPECT_EQ(tree->list->focusNode.value(), a);
    EXPECT_FALSE(focus().arrowFocus(0)) << "nothing above";
    EXPECT_EQ(focus().tabFocusNode(), a) << "the remembered node stays";
    // The same node by pointer is not offered again.
    input->events.clear();
    EXPECT_FALSE(input->dispatchFocusChange(tree->list, a, 1, 0));
    EXPECT_EQ(input->joined(), "");
}

TEST_F(FocusTest, KeyboardActivationClicksAButton)
{
    SObject* button = tree->add(nullptr, SCharacter::kButton, "Button", {0, 10, 0, 10});
    SObject* sprite = tree->add(nullptr, SCharacter::kSprite, "Sprite", {0, 10, 50, 60});
    EXPECT_FALSE(focus().clickFocus()) << "nothing focused";
    focus().setFocus(sprite, DisplayListFocus::kReasonScript, true, 0);
    EXPECT_FALSE(focus().clickFocus()) << "a plain sprite does not act as a button";
    focus().setFocus(button, DisplayListFocus::kReasonScript, true, 0);
    // Drops the entries left by focusing the sprite and the button, so the click must be the only
    // thing recorded.
    input->events.clear();
    EXPECT_TRUE(focus().clickFocus());
    EXPECT_EQ(input->joined(), "click Button");
    EXPECT_EQ(input->mouseState(), -1);
}

}  // namespace
