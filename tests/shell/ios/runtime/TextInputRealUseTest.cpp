// The product's road for typing: the focus goes into a movie's input
// field on the stage, the shell lays its native text input over the field
// and shows the keyboard, the script's text reaches the field through that
// input (maxChars cutting a long paste), and Return ends the editing and
// takes the keyboard away. The field is drawn into the shell's CPU canvas
// through its cached canvas: the frames show its box, its text only while
// no native session edits it.
#include "tests/shell/ios/runtime/TextInputRunFixture.h"

#include "host/cg/Image.h"
#include "host/ui/TextInput.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"

#include <map>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

struct TickState {
    bool session = false;
    bool keyboard = false;
    bool inputShown = false;
    bool nativeBit = false;
    bool cachedCanvas = false;
    std::string fieldText;
    std::string inputText;
    // Pixels of the frame in the field's white box and in its red text.
    int64_t boxPixels = 0;
    int64_t inkPixels = 0;
};

constexpr uint32_t kStageBlue = 0x2040C0;

void countFieldPixels(const host::Image& frame, TickState* state)
{
    for (uint32_t y = 0; y < frame.height(); ++y) {
        for (uint32_t x = 0; x < frame.width(); ++x) {
            const uint32_t p = frame.pixel(x, y);
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            state->boxPixels += (p & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
            state->inkPixels += r >= 0x80 && g < 0x60 && b < 0x60 ? 1 : 0;
        }
    }
}

class TextInputRealUseTest : public TextInputRunFixture {
protected:
    // A classic movie on a blue stage with one input field (red device text)
    // of the given maximum length.
    static std::vector<uint8_t> fieldMovie(uint16_t maxLength)
    {
        return inputFieldMovie(8, maxLength, swftest::Rgb{(kStageBlue >> 16) & 0xFF, (kStageBlue >> 8) & 0xFF,
                                                          kStageBlue & 0xFF},
                               swftest::Rgba{0xFF, 0, 0, 0xFF});
    }
    std::map<int64_t, TickState> run(const std::string& lines, uint16_t maxLength)
    {
        std::map<int64_t, TickState> states;
        // The user puts the caret into the field at tick 10, as a tap on it
        // does.
        auto onTick = [&](host::Frontend&, int64_t tick, CTPlayer* player, TextEditController*) {
            if (tick == 10)
                focusField(player, 0);
        };
        auto onFrame = [&](host::Frontend& frontend, int64_t tick, CTPlayer* player, TextEditController* controller) {
            TickState& state = states[tick];
            state.session = controller->sessionOpen();
            state.keyboard = controller->isKeyboardActive();
            host::TextInput* input = controller->textInputField();
            state.inputShown = !input->isHidden();
            state.inputText = input->textUtf8();
            runInVM(player, [&] {
                if (RichEdit* field = fieldAt(player, 0)) {
                    state.fieldText = textOf(field);
                    state.nativeBit = (field->flags & kEditNativeSession) != 0;
                    state.cachedCanvas = field->tempCanvas != nullptr;
                }
            });
            if (const std::shared_ptr<const host::Image>& frame = frontend.lastFrame())
                countFieldPixels(*frame, &state);
        };
        runMovie(fieldMovie(maxLength), lines, 50, onTick, onFrame);
        return states;
    }
};

TEST_F(TextInputRealUseTest, TypedTextReachesTheFieldAndReturnEndsTheEditing)
{
    const auto states = run("30 text \"Hola\"\n32 key backspace\n34 text \"a!\"\n40 key return\n", 0);
    ASSERT_TRUE(states.count(9) && states.count(12) && states.count(30) && states.count(34) && states.count(40));
    EXPECT_FALSE(states.at(9).session) << "nothing before the focus";
    EXPECT_FALSE(states.at(9).keyboard);
    const TickState& open = states.at(12);
    EXPECT_TRUE(open.session) << "the focus opened the native input";
    EXPECT_TRUE(open.keyboard);
    EXPECT_TRUE(open.inputShown);
    EXPECT_TRUE(open.nativeBit) << "the field leaves its text to the input while it edits";
    EXPECT_EQ(states.at(30).fieldText, "Hola");
    EXPECT_EQ(states.at(30).inputText, "Hola");
    EXPECT_EQ(states.at(32).fieldText, "Hol");
    EXPECT_EQ(states.at(34).fieldText, "Hola!");
    const TickState& closed = states.at(40);
    EXPECT_FALSE(closed.session) << "Return ended the editing";
    EXPECT_FALSE(closed.keyboard) << "and took the keyboard away";
    EXPECT_FALSE(closed.inputShown);
    EXPECT_FALSE(closed.nativeBit);
    EXPECT_EQ(closed.fieldText, "Hola!");

    // The frames: the field's box throughout, drawn through its cached
    // canvas; its text once the editing ended (while the native input edits,
    // the field shows only its box).
    EXPECT_GT(states.at(9).boxPixels, 1000) << "the empty field's box on the stage";
    EXPECT_TRUE(states.at(9).cachedCanvas);
    EXPECT_EQ(states.at(9).inkPixels, 0);
    EXPECT_GT(states.at(30).boxPixels, 1000);
    EXPECT_EQ(states.at(30).inkPixels, 0) << "the input edits, the field shows no text";
    const TickState& last = states.rbegin()->second;
    EXPECT_GT(last.boxPixels, 1000);
    EXPECT_GT(last.inkPixels, 20) << "the field shows what was typed";
    EXPECT_TRUE(last.cachedCanvas);
}

TEST_F(TextInputRealUseTest, APastePastMaxCharsKeepsWhatTheFieldTakes)
{
    const auto states = run("20 text \"abcdefghij\"\n22 text \"k\"\n", 4);
    ASSERT_TRUE(states.count(20) && states.count(22));
    EXPECT_EQ(states.at(20).fieldText, "abcd");
    EXPECT_EQ(states.at(20).inputText, "abcd") << "the input shows what the field kept";
    EXPECT_EQ(states.at(22).fieldText, "abcd") << "a typed character past the limit is refused";
}

}  // namespace

}  // namespace shellruntime
