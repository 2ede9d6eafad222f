// The product's road for typing: the focus goes into a movie's input
// field, the shell lays its native text input
// over the field and shows the keyboard, the script's text reaches the
// field through that input (maxChars cutting a long paste), and Return ends
// the editing and takes the keyboard away.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "host/frontend/Frontend.h"
#include "host/ui/TextInput.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/text/TextEditController.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTViewClient.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"

#include <fstream>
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
    std::string fieldText;
    std::string inputText;
};

class TextInputRealUseTest : public RuntimeBundleTest {
protected:
    // A classic movie with one input field of the given maximum length.
    static std::vector<uint8_t> fieldMovie(uint16_t maxLength)
    {
        swftest::SwfMovieBuilder b;
        b.version(8).frameRate(0x1800);
        swftest::DefineEditText field;
        field.id = 1;
        field.bounds = {0, 4000, 0, 600};
        field.maxLength = maxLength;
        b.add(swftest::defineEditText(field));
        // The field lies above the stage's top edge: the stage's drawing of
        // edit text into the shell's CPU canvas is not what this test is
        // about (see the report of issue 132), and an unseen field is not
        // drawn.
        swftest::Matrix above;
        above.translateY = -2000;
        b.add(swftest::placeObject(1, 1, above));
        for (int i = 0; i < kFrames; ++i)
            b.add(swftest::showFrame());
        b.add(swftest::end());
        return b.bytes();
    }
    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
    static SObject* theFieldNode(CTPlayer* player)
    {
        CTViewClient* client = player->ctViewClient();
        DisplayList* list = client ? DisplayList::fromView(client->view()) : nullptr;
        std::vector<SObject*> pending;
        if (list && list->getRootNode())
            pending.push_back(list->getRootNode());
        while (!pending.empty()) {
            SObject* at = pending.back();
            pending.pop_back();
            if (at->kind == SCharacter::kEditText && at->extension.value() && at->ext().editText.value())
                return at;
            for (SObject* child = at->firstChild.value(); child; child = child->nextSibling.value())
                pending.push_back(child);
        }
        return nullptr;
    }
    static RichEdit* theField(CTPlayer* player)
    {
        SObject* node = theFieldNode(player);
        return node ? node->ext().editText.value() : nullptr;
    }
    std::map<int64_t, TickState> run(const std::string& lines, uint16_t maxLength)
    {
        movie = fieldMovie(maxLength);
        CTPlayer::setEmbeddedRootMovie(movie);
        const std::string script = folder + "/typing.txt";
        {
            std::ofstream out(script);
            out << lines;
        }
        host::FrontendOptions options;
        options.mode = host::FrontendMode::Headless;
        options.ticks = 50;
        options.script = script;
        options.bundle = bundlePath();
        options.virtualClock = true;
        std::map<int64_t, TickState> states;
        // The user puts the caret into the field at tick 10, as a tap on it
        // does.
        options.onTick = [&](host::Frontend&, int64_t tick) {
            CTPlayer* player = runningPlayer();
            if (tick != 10 || !player)
                return;
            runInVM(player, [&] {
                if (SObject* node = theFieldNode(player))
                    player->setFocus(node);
            });
        };
        options.onFrame = [&](host::Frontend&, int64_t tick) {
            CTPlayer* player = runningPlayer();
            CTViewClient* client = player ? player->ctViewClient() : nullptr;
            TextEditController* controller = client ? client->textEditController() : nullptr;
            if (!controller)
                return;
            TickState& state = states[tick];
            state.session = controller->sessionOpen();
            state.keyboard = controller->isKeyboardActive();
            host::TextInput* input = controller->textInputField();
            state.inputShown = !input->isHidden();
            state.inputText = input->textUtf8();
            runInVM(player, [&] {
                if (RichEdit* field = theField(player)) {
                    char* text = field->getTextRange(0, field->textLength, "\n");
                    state.fieldText = text ? text : "";
                    delete[] text;
                    state.nativeBit = (field->flags & kEditNativeSession) != 0;
                }
            });
        };
        EXPECT_EQ(ctRunApplication(
                          options, {"cosvela"},
                          [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                          [this](int status) { exits.push_back(status); }),
                  0);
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
