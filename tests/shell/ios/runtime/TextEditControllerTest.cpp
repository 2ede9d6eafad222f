// The native text input's controller in the running product: which input
// opens over which field (single-line, password, multi-line, HTML), the
// clear button by the input's width, the field's font and colour in the
// input, the multi-line input's margin and sideways scroll, the selection
// both ways, Return in a multi-line field, a keyboard hidden by a rotation,
// the caret the field reports; and the soft-keyboard events as a script
// movie's listeners on its field hear them, in order.
#include "tests/shell/ios/runtime/ContentListeners.h"
#include "tests/shell/ios/runtime/TextInputRunFixture.h"

#include "api/events/EventObject.h"
#include "host/runloop/NotificationCenter.h"
#include "host/ui/TextInput.h"
#include "api/display/InteractiveObject.h"
#include "library/api/events/SoftKeyboardEventClass.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTStandaloneViewController.h"
#include "text/classic/CTEDevice.h"
#include "vm/gc/SystemAlloc.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfTextTags.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

// Opaque red with the alpha in the top byte, which is how the input's text colour is compared; the
// field's Rgba{0xFF, 0, 0, 0xFF} has to arrive as this value.
constexpr uint32_t kRed = 0xFFFF0000;

// A movie (classic, or a script movie) with the fields side by side 40
// pixels apart from the top, each 10 pixels lower than the last.
constexpr uint16_t kSansFontId = 100;

// The fields come in by value because their ids are overwritten here. A script movie is version 10
// and opens with the file attributes tag; a classic one is version 8 and goes without it.
std::vector<uint8_t> fieldsMovie(std::vector<swftest::DefineEditText> fields, bool script)
{
    swftest::SwfMovieBuilder b;
    // The frame rate is in 8.8 fixed point: 0x1800 is 24 x 256, so 24 frames a second.
    b.version(script ? 10 : 8).frameRate(0x1800);
    if (script)
        b.add(swftest::fileAttributes());
    // The device's sans-serif face, as a font without glyphs names it.
    swftest::DefineFont2 sans;
    sans.id = kSansFontId;
    sans.name = "_sans";
    // The font goes in ahead of the fields because a field names its font by id, and a tag can
    // only refer to a character defined before it.
    b.add(swftest::defineFont2(sans));
    uint16_t depth = 1;
    for (swftest::DefineEditText& field : fields) {
        // One counter serves as character id and depth, starting at 1. The font's id 100 therefore
        // stays free only while a movie has fewer than 100 fields.
        field.id = depth;
        b.add(swftest::defineEditText(field));
        swftest::Matrix at;
        at.translateX = 2600;
        // Positions are in twips, 20 to the pixel. The first field lands at x 130, y 10 (2600 and
        // 200 twips), the second at the same x and y 50 (200 + 800 twips).
        at.translateY = static_cast<int32_t>(200 + (depth - 1) * 800);
        b.add(swftest::placeObject(depth, depth, at));
        ++depth;
    }
    // No tag after this point places or removes anything, so the fields stay on the display list
    // while the movie plays through its 60 frames.
    for (int i = 0; i < 60; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// Sizes are given in pixels and stored in twips as left, right, top, bottom: 200 by 30 becomes {0,
// 4000, 0, 600}. Callers set the font, colour, layout and flags on the returned copy.
swftest::DefineEditText inputField(int32_t widthPixels, int32_t heightPixels = 30)
{
    swftest::DefineEditText f;
    f.bounds = {0, widthPixels * 20, 0, heightPixels * 20};
    f.border = true;
    return f;
}

class TextEditControllerTest : public TextInputRunFixture {
protected:
    // The stage view's points per stage pixel across.
    static float stageScaleX(CTPlayer* player)
    {
        // Without a view, or with content of no width, the scale is 1, which also avoids a
        // division by zero. A view 480 points wide showing content 240 pixels wide would give 2.
        CTStageView* view = player->stageView();
        return view && view->contentSize().width > 0 ? view->bounds().width() / view->contentSize().width : 1;
    }
};

// One kind of field and the input it must get. When opens is false there is no input to look at,
// so the three flags after it are not checked.
struct OpenRow {
    const char* name;
    swftest::DefineEditText field;
    bool opens;
    bool multiline;
    bool secure;
    bool clearButton;
};

// Works on a copy, so it can wrap a call of inputField directly in the table. All three flags are
// written each time; a false clears the flag rather than leaving it as it was.
swftest::DefineEditText withFlags(swftest::DefineEditText f, bool password, bool multiline, bool html)
{
    f.password = password;
    f.multiline = multiline;
    f.html = html;
    return f;
}

// The fixture already descends from the test base class, so the rows are added through the
// parameter interface alone; a second test base would make the class ambiguous.
class TextEditOpenTest : public TextEditControllerTest, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(TextEditOpenTest, EachKindOfFieldOpensItsInput)
{
    const OpenRow& row = GetParam();
    // The controller is handed only to the callbacks, while the expectations run after runMovie
    // returns, so whatever they need is copied out into this record.
    struct Seen {
        bool session = false, multiline = false, secure = false, clearButton = false, focused = false;
    } seen;
    runMovie(
            fieldsMovie({row.field}, false), "", 16,
            [](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
                // The focus moves at tick 10 and the result is read at tick 14, which leaves the
                // session some ticks to open.
                if (tick == 10)
                    focusField(player, 0);
            },
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                if (tick != 14)
                    return;
                seen.session = controller->sessionOpen();
                // The HTML row has no session and so no input; each flag below tests the pointer
                // first and stays false in that case.
                host::TextInput* input = controller->activeInput();
                seen.multiline = input && input->isMultiline();
                seen.secure = input && input->secureTextEntry();
                seen.clearButton = input && input->showsClearButton();
                // The player's own text objects are looked up and compared inside runInVM, as
                // everywhere in these tests.
                runInVM(player, [&] { seen.focused = controller->focusedEditText() == fieldAt(player, 0); });
            });
    EXPECT_EQ(seen.session, row.opens);
    EXPECT_TRUE(seen.focused) << "the focus moves to the field either way";
    // The HTML row ends here: its focus was checked above, and the remaining flags describe an
    // input it does not have.
    if (!row.opens)
        return;
    EXPECT_EQ(seen.multiline, row.multiline);
    EXPECT_EQ(seen.secure, row.secure);
    EXPECT_EQ(seen.clearButton, row.clearButton);
}

// The clear button needs 80 points of input, which lies 2 points in from
// the field's left edge: 82 points of field.
INSTANTIATE_TEST_SUITE_P(
        Fields, TextEditOpenTest,
        ::testing::Values(OpenRow{"single-line", inputField(200), true, false, false, true},
                          OpenRow{"password", withFlags(inputField(200), true, false, false), true, false, true, true},
                          OpenRow{"multi-line", withFlags(inputField(200, 60), false, true, false), true, true, false,
                                  false},
                          OpenRow{"narrow", inputField(81), true, false, false, false},
                          OpenRow{"wide enough", inputField(82), true, false, false, true},
                          OpenRow{"html", withFlags(inputField(200), false, false, true), false, false, false, false}),
        [](const ::testing::TestParamInfo<OpenRow>& info) {
            // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
            // "wide enough" becomes wide_enough and "single-line" becomes single_line.
            std::string name = info.param.name;
            std::replace(name.begin(), name.end(), ' ', '_');
            std::replace(name.begin(), name.end(), '-', '_');
            return name;
        });

// Everything is compared with the field as the stage view shows it, not with fixed numbers, so the
// test holds at whatever scale the view gives the movie.
TEST_F(TextEditControllerTest, TheInputShowsTheFieldsFaceColourAndSizeOverTheField)
{
    swftest::DefineEditText field = inputField(200);
    field.color = swftest::Rgba{0xFF, 0, 0, 0xFF};
    field.fontId = kSansFontId;
    field.fontHeight = 360;  // 18 pixels
    struct {
        std::string face;
        float points = 0;
        uint32_t colour = 0;
        host::Rect frame, fieldFrame;
        std::string expectedFace;
        float scaleY = 1;
    } seen;
    runMovie(
            fieldsMovie({field}, false), "", 16,
            [](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
                if (tick == 10)
                    focusField(player, 0);
            },
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                // If no input is open, the record keeps its starting values and the size check
                // fails with 0 against 18, instead of a null pointer being read here.
                if (tick != 14 || !controller->activeInput())
                    return;
                host::TextInput* input = controller->activeInput();
                seen.face = input->fontName();
                seen.points = input->fontSize();
                seen.colour = input->textColor();
                seen.frame = input->frame();
                runInVM(player, [&] {
                    // The field's bounds are taken in the same tick as the input's frame, so no
                    // layout change can come between the two rectangles compared below.
                    if (RichEdit* f = fieldAt(player, 0))
                        seen.fieldFrame = controller->editFieldBounds(f);
                });
                // _sans is Helvetica, a face this host may lack: then the
                // system font shows.
                seen.expectedFace = CTEDevice::fontExists("Helvetica") ? "Helvetica" : "";
                CTStageView* view = player->stageView();
                seen.scaleY = view->bounds().height() / view->contentSize().height;
            });
    EXPECT_EQ(seen.face, seen.expectedFace);
    // Adding a half and truncating rounds to the nearest whole point, halves upwards: at a scale
    // of 1.25 the 18 pixels are 22.5 points, and the input must show 23.
    EXPECT_EQ(seen.points, std::trunc(18 * seen.scaleY + 0.5f)) << "18 pixels at the stage view's scale";
    EXPECT_EQ(seen.colour, kRed);
    // The single-line input lies 2 points in from the field's left edge and
    // 1 below its top.
    EXPECT_EQ(seen.frame.origin.x, seen.fieldFrame.origin.x + TextEditController::kSingleLineInset);
    EXPECT_EQ(seen.frame.origin.y, seen.fieldFrame.origin.y + 1);
    // The inset is taken off the width as well as added to the left edge, so the right edges of
    // input and field coincide.
    EXPECT_EQ(seen.frame.width(), seen.fieldFrame.width() - TextEditController::kSingleLineInset);
    // The checks above are relative to the field's rectangle; this one ties that rectangle to the
    // 200-pixel field, so that a tiny one would not pass.
    EXPECT_GT(seen.fieldFrame.width(), 190.f);
}

// The steps build on each other: focus at 10, margins read at 14 before anything is typed, text
// typed from 20 to 24, then a selection made in the input at 26 and one made in the field at 28.
// Both selections count characters of "ab\ncd", so they must follow the typing.
TEST_F(TextEditControllerTest, AMultiLineFieldKeepsItsMarginTakesReturnAndMirrorsTheSelection)
{
    swftest::DefineEditText field = withFlags(inputField(200, 80), false, true, false);
    field.layout = swftest::EditTextLayout{0, 200, 0, 0, 0};  // a 10-pixel left margin
    // The selection ends start at -1, which no real selection has, so a step that never ran cannot
    // look like a result.
    struct {
        float scaleX = 1;
        float margin = -1;
        host::EdgeInsets insets;
        float scrolledX = 0, scrolledY = 0;
        bool sessionAfterReturn = false;
        std::string text;
        int fieldSelStart = -1, fieldSelEnd = -1;
        host::TextRange inputSelection;
    } seen;
    runMovie(
            fieldsMovie({field}, false), "20 text \"ab\"\n22 key return\n24 text \"cd\"\n", 40,
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                if (tick == 10)
                    focusField(player, 0);
                host::TextInput* input = controller->activeInput();
                if (tick == 26 && input) {
                    // A scroll sideways and down: the sideways part is undone.
                    host::Rect b = input->bounds();
                    // The origin of the input's bounds is its scroll offset. Both parts are read
                    // back at once: x 40 must already have gone back to the margin, while y 25 is
                    // kept.
                    b.origin = {40, 25};
                    input->setBounds(b);
                    seen.scrolledX = input->bounds().origin.x;
                    seen.scrolledY = input->bounds().origin.y;
                    // The user selects "b\nc" in the input.
                    input->setSelectedRange({1, 3});
                }
                // The field is read two ticks after the input's selection was set, and before the
                // script's own selection replaces it.
                if (tick == 28 && input) {
                    runInVM(player, [&] {
                        RichEdit* f = fieldAt(player, 0);
                        seen.fieldSelStart = f->selStart;
                        seen.fieldSelEnd = f->selEnd;
                        // The script selects "cd" in the field.
                        f->setSelection(3, 5, true, false, false, false);
                    });
                    // The test itself tells the controller that the field's selection has changed,
                    // then reads the input's range in the same tick.
                    controller->onEditTextSelectionChanged(false);
                    seen.inputSelection = input->selectedRange();
                }
            },
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                if (tick == 14 && controller->activeInput()) {
                    seen.scaleX = stageScaleX(player);
                    seen.margin = controller->textInputViewLeftMargin();
                    seen.insets = controller->activeInput()->contentInset();
                }
                // Tick 24 is also the tick in which the script types "cd". This callback must see
                // the text with it, so it depends on running after the script's input.
                if (tick == 24) {
                    seen.sessionAfterReturn = controller->sessionOpen();
                    runInVM(player, [&] { seen.text = textOf(fieldAt(player, 0)); });
                }
            });
    // 6 points less the field's 10-pixel margin in stage-view points.
    const float margin = TextEditController::kMultiLineInset - 10 * seen.scaleX;
    EXPECT_FLOAT_EQ(seen.margin, margin);
    // The left inset is the margin with its sign turned. At a scale of 1 the margin is 6 - 10 = -4
    // and the inset 4: the text starts 4 points in, and the input rests at a scroll offset of -4.
    EXPECT_EQ(seen.insets, (host::EdgeInsets{TextEditController::kMultiLineTopInset, -margin, 0, 0}));
    EXPECT_EQ(seen.scrolledX, seen.margin) << "a sideways scroll snaps back to the margin";
    EXPECT_EQ(seen.scrolledY, 25) << "a scroll down stays";
    EXPECT_TRUE(seen.sessionAfterReturn) << "Return types a line break in a multi-line field";
    EXPECT_EQ(seen.text, "ab\ncd");
    EXPECT_EQ(seen.fieldSelStart, 1) << "the input's selection reached the field";
    EXPECT_EQ(seen.fieldSelEnd, 4);
    // The field counts a start and an end, the input a start and a length. The field's 3 to 5 is
    // therefore {3, 2} here, just as the input's {1, 3} became 1 to 4 above.
    EXPECT_EQ(seen.inputSelection, (host::TextRange{3, 2})) << "the field's selection reached the input";
}

// The same notice is posted twice and only the reorienting flag differs. The rotation has to come
// first, because the plain hide ends the editing and would leave no focus for the other case to
// keep.
TEST_F(TextEditControllerTest, AKeyboardHiddenByARotationKeepsTheFocusAndTheCaretIsReported)
{
    struct {
        bool focusedAfterRotation = false, focusedAfterHide = false;
        int32_t caretReports = 0, caretReportsAfterTyping = 0;
        host::Rect caret, caretAfterTyping;
        bool active = false;
    } seen;
    runMovie(
            fieldsMovie({inputField(200)}, false), "20 text \"Hello\"\n", 30,
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                if (tick == 10)
                    focusField(player, 0);
                // The caret is read at 14, before the script types at 20, and again at 22, so that
                // the two readings differ by the word "Hello" alone.
                if (tick == 14) {
                    seen.caretReports = controller->caretReports();
                    seen.caret = controller->caretRect();
                    seen.active = controller->isTextInputActive();
                }
                if (tick == 22) {
                    seen.caretReportsAfterTyping = controller->caretReports();
                    // This second rectangle comes from the input itself, where the first came from
                    // the controller.
                    seen.caretAfterTyping = controller->activeInput() ? controller->activeInput()->caretRect()
                                                                      : host::Rect();
                }
                // The cast gives null if the application's controller is of another kind. The
                // rotation step is then skipped, focusedAfterRotation stays false and the test
                // fails.
                auto* screen = dynamic_cast<CTStandaloneViewController*>(CTAppController::current()->controller().get());
                if (tick == 24 && screen && controller->activeInput()) {
                    // The flag is raised just around the post, so only this one notice counts as
                    // part of a rotation and the one at tick 26 does not.
                    screen->setReorienting(true);
                    host::NotificationCenter::defaultCenter().post(host::TextInput::kKeyboardDidHideNotification,
                                                                    controller->activeInput(),
                                                                    host::TextInput::KeyboardInfo{});
                    screen->setReorienting(false);
                    runInVM(player, [&] { seen.focusedAfterRotation = controller->focusedEditText() != nullptr; });
                }
                if (tick == 26 && controller->activeInput()) {
                    host::NotificationCenter::defaultCenter().post(host::TextInput::kKeyboardDidHideNotification,
                                                                    controller->activeInput(),
                                                                    host::TextInput::KeyboardInfo{});
                    runInVM(player, [&] { seen.focusedAfterHide = controller->focusedEditText() != nullptr; });
                }
            },
            nullptr);
    EXPECT_TRUE(seen.active);
    EXPECT_GE(seen.caretReports, 1) << "the session's start reports the caret";
    EXPECT_GT(seen.caret.height(), 0);
    EXPECT_GT(seen.caretReportsAfterTyping, seen.caretReports) << "typing moves the caret";
    EXPECT_GT(seen.caretAfterTyping.origin.x, seen.caret.origin.x) << "past the typed text, in the input too";
    EXPECT_TRUE(seen.focusedAfterRotation);
    EXPECT_FALSE(seen.focusedAfterHide) << "a keyboard gone otherwise ends the editing";
}

// A classic movie with a field bound to "v" and a second frame labelled
// "v_changed" (a change runs its actions; the classic actions of this
// platform's content are dropped, so only the variable shows).
std::vector<uint8_t> boundFieldMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    swftest::DefineEditText input = inputField(200);
    input.id = 1;
    // Binds the field's text to a variable; the test reads it back by this name from the scope the
    // field itself reports.
    input.variableName = "v";
    b.add(swftest::defineEditText(input));
    swftest::Matrix at;
    at.translateX = 2600;
    at.translateY = 200;
    b.add(swftest::placeObject(1, 1, at));
    b.add(swftest::showFrame());
    // push "w", "changed"; setVariable.
    const uint8_t setW[] = {0x96, 12, 0, 0x00, 'w', 0, 0x00, 'c', 'h', 'a', 'n', 'g', 'e', 'd', 0, 0x1D, 0x00};
    // Tags belong to the frame that the next showFrame closes, so the label and the actions are
    // those of the second frame.
    b.add(swftest::frameLabel("v_changed"));
    b.add(swftest::doAction(setW));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The lines are the headless script, text is what the field must hold at the end, and variable is
// the bound variable's value turned into a string.
struct BoundRow {
    const char* name;
    const char* lines;
    const char* text;
    const char* variable;
};

class TextEditBoundTest : public TextEditControllerTest, public ::testing::WithParamInterface<BoundRow> {};

// The bound variable is set only when the session changed the text.
TEST_P(TextEditBoundTest, TheBoundVariableFollowsAChangedText)
{
    // Neither result can be "?", so a run that never reaches the reading fails. An empty start
    // would match the text the unchanged row expects.
    std::string text = "?";
    std::string variable = "?";
    runMovie(
            boundFieldMovie(), GetParam().lines, 40,
            [](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
                if (tick == 10)
                    focusField(player, 0);
            },
            [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
                // The reading comes nine ticks after the script's Return at 30, which gives the
                // end of the edit time to reach the variable.
                if (tick != 39)
                    return;
                runInVM(player, [&] {
                    text = textOf(fieldAt(player, 0));
                    ScriptThread* scope = fieldNodes(player)[0]->getVariableScope();
                    // The converted string belongs to the caller. It is copied into the
                    // std::string first and freed after that; the other way round the copy would
                    // read freed memory.
                    char* v = player->atomToNewCString(player->getVariableByCString(scope, "v"));
                    variable = v ? v : "";
                    Krgc::systemFreeIfSet(v);
                });
            });
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(variable, GetParam().variable);
}

// The unchanged row tells a variable that was never set from one set to the empty field's text:
// the first reads "undefined", the second would read "".
INSTANTIATE_TEST_SUITE_P(Edits, TextEditBoundTest,
                         ::testing::Values(BoundRow{"typed", "20 text \"ok\"\n30 key return\n", "ok", "ok"},
                                           BoundRow{"unchanged", "30 key return\n", "", "undefined"}),
                         [](const ::testing::TestParamInfo<BoundRow>& info) { return std::string(info.param.name); });

// ---- The soft-keyboard events in a script movie

// Every script field exports HTML, so its focus opens no native input: the
// keyboard comes and goes as the device brings the controller's input up
// for the focused field that asked for it (the view records the asking
// field as the keyboard's requester), and its notices go through the
// controller to the player's view.
class SoftKeyboardEventsTest : public TextEditControllerTest {
protected:
    // Listens on the movie's field for the three events, logging "type
    // trigger", and "related" on the activate event (the requester there).
    void listenOnField(CTPlayer* player, bool preventActivating)
    {
        runInVM(player, [&] {
            const std::vector<SObject*> nodes = fieldNodes(player);
            field = nodes.empty() ? nullptr : nodes[0]->getScriptObject();
        });
        // A failed ASSERT leaves only this function, not the run: no listener is added, the log
        // stays empty, and the comparison of the log fails too.
        ASSERT_NE(field, nullptr) << "the script movie's field has its TextField";
        for (const char* type : {"softKeyboardActivating", "softKeyboardActivate", "softKeyboardDeactivate"}) {
            // The flag is captured by value because the listener runs in later ticks, when this
            // function and its parameter are gone.
            ASSERT_TRUE(listeners.listen(runtime(), player, field, type, [this, preventActivating](tolvane::EventObject* e) {
                auto* k = dynamic_cast<tolvane::SoftKeyboardEventObject*>(e);
                const std::string type = utf8(e->get_type());
                // An event of another class gives "?" as its trigger, so the mistake shows up in
                // the log comparison instead of reading through a null pointer.
                std::string entry = type + " " + (k ? utf8(k->slots.m_triggerType) : "?");
                if (type == "softKeyboardActivate")
                    entry += k && static_cast<tolvane::ScriptObject*>(k->slots.m_relatedObject) == field
                                     ? " by the field"
                                     : " by another";
                log.push_back(entry);
                // Only the activating event is ever cancelled, and it is logged first, so the log
                // shows it in both tests.
                if (preventActivating && type == "softKeyboardActivating")
                    e->preventDefault();
            }));
        }
    }
    // One timeline serves both tests: listen at 5, focus at 10, keyboard up at 12, read at 14,
    // keyboard down at 20, read again at 22. The listeners go on before the focus moves so that no
    // event is missed.
    void runKeyboard(bool preventActivating)
    {
        runMovie(
                fieldsMovie({inputField(200)}, true), "", 30,
                [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController* controller) {
                    if (tick == 5)
                        listenOnField(player, preventActivating);
                    if (tick == 10)
                        focusField(player, 0);
                    if (tick == 12) {
                        runInVM(player, [&] {
                            // The requester is recorded before the input becomes first responder,
                            // because the activate event has to name this field as its related
                            // object.
                            player->setSoftKeyboardRequester(player->ctViewClient()->view(), field);
                        });
                        controller->textInputField()->becomeFirstResponder();
                    }
                    if (tick == 14) {
                        keyboardUp = controller->isKeyboardActive();
                        sessionOpen = controller->sessionOpen();
                        runInVM(player, [&] {
                            rect = player->softKeyboardRect(player->ctViewClient()->view());
                        });
                        // The view's height is taken in the same tick as the keyboard's rectangle,
                        // whose bottom edge is compared with it.
                        viewHeight = player->stageView()->bounds().height();
                    }
                    if (tick == 20)
                        controller->textInputField()->resignFirstResponder();
                    if (tick == 22) {
                        keyboardUpAfter = controller->isKeyboardActive();
                        runInVM(player, [&] {
                            requesterAfter = player->softKeyboardRequester(player->ctViewClient()->view());
                        });
                    }
                },
                nullptr);
    }

    ContentListeners listeners;
    tolvane::ScriptObject* field = nullptr;
    std::vector<std::string> log;
    // These start as the opposite of what the first test expects, so a run that stops before tick
    // 14 or 22 cannot pass on untouched values.
    bool keyboardUp = false, keyboardUpAfter = true, sessionOpen = true;
    SRECT rect{};
    float viewHeight = 0;
    tolvane::ScriptObject* requesterAfter = nullptr;
};

TEST_F(SoftKeyboardEventsTest, TheFieldHearsActivatingActivateAndDeactivateInOrder)
{
    runKeyboard(false);
    EXPECT_TRUE(keyboardUp);
    EXPECT_FALSE(sessionOpen) << "a script field exports HTML: no native input edits it";
    EXPECT_EQ(log, (std::vector<std::string>{"softKeyboardActivating contentTriggered",
                                             "softKeyboardActivate contentTriggered by the field",
                                             "softKeyboardDeactivate contentTriggered"}));
    // The keyboard's rectangle: x 0, its bottom edge at the stage view's.
    EXPECT_EQ(rect.xmin, 0);
    EXPECT_GT(rect.xmax, 0);
    // The rectangle is in whole numbers, so the view's height, and the keyboard's below, are cut
    // to integers in the same way before they are compared.
    EXPECT_EQ(rect.ymax, static_cast<int32_t>(viewHeight));
    EXPECT_EQ(rect.ymax - rect.ymin, static_cast<int32_t>(host::TextInput::keyboardFrame().height()));
    EXPECT_FALSE(keyboardUpAfter);
    EXPECT_EQ(requesterAfter, nullptr) << "the requester is cleared when the keyboard goes";
}

TEST_F(SoftKeyboardEventsTest, APreventedActivatingRaisesNoActivateAndTheKeyboardStaysUp)
{
    runKeyboard(true);
    // This flag is set in the same tick 14 step that fills the rectangle, so its being true shows
    // that the empty rectangle below was really read and is not just the starting value.
    EXPECT_TRUE(keyboardUp);
    EXPECT_EQ(rect, (SRECT{0, 0, 0, 0})) << "no keyboard rectangle";
    // Cancelling drops only the middle event. The keyboard still goes down at tick 20, and the
    // field still hears the deactivate.
    EXPECT_EQ(log, (std::vector<std::string>{"softKeyboardActivating contentTriggered",
                                             "softKeyboardDeactivate contentTriggered"}));
}

}  // namespace

}  // namespace shellruntime
