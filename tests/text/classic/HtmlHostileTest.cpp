// Hostile HTML: megabyte texts, a hundred thousand nested tags and
// unterminated tags, each imported (and exported) inside a bound of the
// thread's processor time. The importer keeps its saved formats in a heap
// container, so deep nesting never grows the native stack.
#include "HtmlTestSupport.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <string>

namespace classic_text_test {
namespace {

class HtmlHostile : public ClassicTextTest {
protected:
    RichEdit* htmlField(int version) {
        RichEdit* field = makeField(version, kEditHtml | kEditMultiline | kEditWordWrap, boundsForBox(400, 200));
        field->htmlHooks = &hooks;
        return field;
    }
    FakeHtmlHooks hooks;
};

constexpr size_t kHostileMegabyte = size_t{1} << 20;
constexpr int kDeepNesting = 100000;
// Generous for a sanitized build; a quadratic walk takes far more.
constexpr double kHostileTimeBound = 30.0;

std::string repeated(const std::string& chunk, size_t bytes) {
    std::string out;
    out.reserve(bytes + chunk.size());
    while (out.size() < bytes) {
        out += chunk;
    }
    return out;
}

std::string nested(const std::string& open, int depth, const std::string& inner, const std::string& close) {
    std::string out;
    for (int i = 0; i < depth; ++i) {
        out += open;
    }
    out += inner;
    for (int i = 0; i < depth && !close.empty(); ++i) {
        out += close;
    }
    return out;
}

TEST_F(HtmlHostile, LargeAndDeepInputsImportInTime) {
    const std::string words = "lorem ipsum dolor sit amet ";
    const std::string runs = "<b>bold</b> <i>it&amp;al</i> <font size=\"+1\">big</font> ";
    const int runChars = 15;  // "bold it&al big "
    const std::string entities = "&lt;&amp;&gt;";
    const std::string wordText = repeated(words, kHostileMegabyte);
    const std::string runText = repeated(runs, kHostileMegabyte);
    const std::string entityText = repeated(entities, kHostileMegabyte);
    const std::string paragraphText = repeated("<p>" + repeated(words, 1000) + "</p>", kHostileMegabyte);
    const size_t paragraphChars = repeated(words, 1000).size() + 1;
    const std::string paragraphChunk = "<p>" + repeated(words, 1000) + "</p>";
    struct Case {
        const char* name;
        std::string html;
        size_t length;  // characters of the imported text
        // Characters of text tokens that are only white space, which content
        // of versions 6 and 7 skips.
        size_t whiteOnly = 0;
    };
    const Case cases[] = {
        {"a megabyte of words", wordText, wordText.size()},
        {"a megabyte of styled runs", runText, runText.size() / runs.size() * runChars,
         runText.size() / runs.size() * 3},
        {"a megabyte in paragraphs of a kilobyte", paragraphText,
         paragraphText.size() / paragraphChunk.size() * paragraphChars},
        {"a megabyte of entities", entityText, entityText.size() / entities.size() * 3},
        {"nested bold closed", nested("<b>", kDeepNesting, "x", "</b>"), 1},
        {"nested fonts unclosed", nested("<font size=\"+1\">", kDeepNesting, "y", ""), 1},
        {"nested unknown tags", nested("<q>", kDeepNesting, "z", "</q>"), 1},
        {"nested spans and anchors", nested("<span><a href=\"u\">", kDeepNesting / 2, "w", "</a></span>"), 1},
        {"nested textformat", nested("<textformat indent=\"1\">", kDeepNesting, "v", ""), 1},
        {"unterminated tag", "abc<font color=\"#FF0000\" face=\"" + std::string(kHostileMegabyte, 'f'), 3},
        {"unterminated value", "abc<p align=\"" + std::string(kHostileMegabyte, 'c') + ">x", 3},
        {"a megabyte of opening brackets", std::string(kHostileMegabyte, '<'), 0},
        {"unterminated comment", "ab<!--" + std::string(kHostileMegabyte, '-'), 2},
    };
    for (int version : {10, 7}) {
      for (const Case& c : cases) {
        const double started = testsupport::threadCpuSeconds();
        RichEdit* field = htmlField(version);
        field->parseHtml(c.html.c_str(), true);
        EXPECT_EQ(static_cast<size_t>(field->textLength), version >= 8 ? c.length : c.length - c.whiteOnly)
            << c.name << " v" << version;
        expectInvariants(field);
        char* html = field->exportHtml(0, field->textLength);
        ASSERT_NE(html, nullptr) << c.name;
        EXPECT_EQ(html[0] == 0, field->textLength == 0) << c.name;
        Krgc::systemFree(html);
        EXPECT_LT(testsupport::threadCpuSeconds() - started, kHostileTimeBound) << c.name << " v" << version;
      }
    }
}

TEST_F(HtmlHostile, DeepNestingRestoresEveryFormat) {
    // After a hundred thousand unclosed b and font tags everything is popped.
    RichEdit* field = htmlField(10);
    field->parseHtml((nested("<b><font color=\"#123456\">", kDeepNesting / 2, "x", "") + "").c_str(), true);
    EXPECT_EQ(field->currentFormat.flags & kCharFormatBold, 0u);
    EXPECT_EQ(field->currentFormat.color, 0xFF000000u);
    EXPECT_EQ(textOf(field), u"x");
    // A deep export: many distinct formats in one paragraph, each new one a
    // FONT tag kept on the bounded font stack.
    std::string html;
    for (int i = 0; i < 1000; ++i) {
        html += "<font size=\"" + std::to_string(1 + i % 120) + "\" color=\"#" + std::to_string(100000 + i) + "\">a";
    }
    const double started = testsupport::threadCpuSeconds();
    RichEdit* deep = htmlField(10);
    deep->parseHtml(html.c_str(), true);
    std::string out = exportAll(deep);
    EXPECT_EQ(deep->textLength, 1000);
    size_t opens = 0;
    size_t closes = 0;
    for (size_t at = out.find("<FONT"); at != std::string::npos; at = out.find("<FONT", at + 1)) {
        ++opens;
    }
    for (size_t at = out.find("</FONT>"); at != std::string::npos; at = out.find("</FONT>", at + 1)) {
        ++closes;
    }
    EXPECT_EQ(opens, 1000u);
    EXPECT_EQ(closes, opens) << "every FONT tag is closed, recorded or not";
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kHostileTimeBound);
}

}  // namespace
}  // namespace classic_text_test
