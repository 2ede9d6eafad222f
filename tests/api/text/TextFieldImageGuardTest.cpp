// A field's text written from inside its own layout: an inline image naming
// a class is made while the engine fits the lines, and that class's
// constructor is script that may set the text of the same field. The image
// hook here stands where the player's class construction runs and does what
// such a constructor does.
#include "tests/api/text/TextFieldFixture.h"

#include "text/classic/RichEditPlayerHooks.h"

#include <string>

namespace tolvane {

namespace {

// The image hook of a field whose image class's constructor sets the
// field's htmlText (once) and makes no node.
class ReenteringImageHooks final : public RichEditPlayerHooks {
public:
    ReenteringImageHooks(TextFieldObject* field, std::string replacement)
        : m_field(field), m_replacement(std::move(replacement))
    {
    }
    bool scriptImages(const RichEdit&) override { return true; }
    SObject* createImageFromClass(RichEdit& engine, ImageTag&, bool* raised) override
    {
        *raised = false;
        ++constructed;
        if (constructed == 1) {
            linesDuringLayout = engine.lineCount;
            m_field->set_htmlText(m_field->core()->newStringFromUtf8CString(m_replacement.c_str()));
            // Still the import that made the image: its lines are untouched.
            linesAfterSet = engine.lineCount;
        }
        return nullptr;
    }

    int constructed = 0;
    int32_t linesDuringLayout = -1;
    int32_t linesAfterSet = -1;

private:
    TextFieldObject* m_field;
    std::string m_replacement;
};

}  // namespace

class TextFieldImageGuard : public TextFieldFixture {};

TEST_F(TextFieldImageGuard, TextSetByAnImageConstructorWaitsForTheLayoutAndWins)
{
    RichEdit* engine = engineOf(placed);
    // 10,000 characters in 100 paragraphs, no image of their own.
    std::string replacement;
    for (int p = 0; p < 100; ++p)
        replacement += "<p>" + std::string(100, static_cast<char>('a' + p % 26)) + "</p>";
    ReenteringImageHooks hooks(placed, replacement);
    RichEditPlayerHooks* own = engine->playerHooks;
    engine->playerHooks = &hooks;
    const std::string withImage = "<p>before</p><p><img src=\"Gadget\" width=\"20\" height=\"10\">after</p>";
    const Thrown thrown = run([&] { placed->set_htmlText(str(withImage.c_str())); });
    engine->playerHooks = own;
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_GE(hooks.constructed, 1);
    EXPECT_EQ(hooks.linesAfterSet, hooks.linesDuringLayout);
    // The constructor's text, imported after the import that deferred it:
    // the field reads as a field given that text directly.
    ASSERT_FALSE(run([&] { embedded->set_htmlText(str(replacement.c_str())); }).raised);
    const std::string direct = text(embedded->get_text());
    const std::string got = text(placed->get_text());
    ASSERT_GE(direct.size(), 10000u);
    EXPECT_EQ(got.size(), direct.size());
    EXPECT_TRUE(got == direct) << "the field's text is not the constructor's";
    EXPECT_EQ(placed->get_numLines(), embedded->get_numLines());
    EXPECT_EQ(got.find("after"), std::string::npos);
}

}  // namespace tolvane
