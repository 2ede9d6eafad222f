// Megabyte texts laid out within a time bound: a long paragraph of words,
// many short paragraphs, one word without any break, and a rewrap of all of
// them at another width.
#include "ClassicTextTest.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <string>

namespace classic_text_test {
namespace {

class LargeText : public ClassicTextTest {};

constexpr size_t kMegabyte = size_t{1} << 20;
// Processor seconds of the test's thread: generous for a sanitized build; the
// linear layout takes a small fraction of it, a quadratic one far more.
constexpr double kTimeBound = 30.0;

std::u16string wordsOfMegabyte(int newlineEvery) {
    static const char16_t* const words[] = {u"lorem ", u"ipsum ", u"do ", u"sit ", u"amet, ", u"consectetur "};
    std::u16string text;
    text.reserve(kMegabyte + 16);
    int sinceNewline = 0;
    for (size_t i = 0; text.size() < kMegabyte; ++i) {
        text += words[i % 6];
        if (newlineEvery > 0 && ++sinceNewline == newlineEvery) {
            text += u'\n';
            sinceNewline = 0;
        }
    }
    return text;
}

TEST_F(LargeText, MegabyteTextsWrapInTime) {
    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case cases[] = {
        {"one paragraph of words", wordsOfMegabyte(0)},
        {"short paragraphs", wordsOfMegabyte(12)},
        {"one word without breaks", std::u16string(kMegabyte, u'x')},
    };
    for (int version : {10, 7}) {
      for (const Case& c : cases) {
        const double started = testsupport::threadCpuSeconds();
        RichEdit* field = makeField(version, kEditWordWrap, boundsForBox(120, 100));
        append(field, c.text);
        ASSERT_EQ(field->textLength, static_cast<int>(c.text.size())) << c.name;
        // Every line fits the 120-pixel box (trailing spaces aside), and only
        // the last line may be empty.
        int overfull = -1;
        int empty = -1;
        for (int line = 0; line < field->lineCount; ++line) {
            const ELine* l = field->lines[line];
            int cells = l->length;
            while (cells > 0 && (l->chars[cells - 1].code == ' ' || isParagraphEnd(l->chars[cells - 1].code))) {
                --cells;
            }
            if (cells * 6 > 120 && overfull < 0) {
                overfull = line;
            }
            if (l->length == 0 && line != field->lineCount - 1 && empty < 0) {
                empty = line;
            }
        }
        EXPECT_EQ(overfull, -1) << c.name << " " << version;
        EXPECT_EQ(empty, -1) << c.name << " " << version;
        expectInvariants(field);
        int lines = field->lineCount;
        field->setBounds(boundsForBox(240, 100));
        EXPECT_LT(field->lineCount, lines) << c.name;
        expectInvariants(field);
        EXPECT_GT(field->calcMaxScrollV(), 0);
        EXPECT_GT(field->textHeight(), 0);
        EXPECT_LT(testsupport::threadCpuSeconds() - started, kTimeBound) << c.name << " " << version;
      }
    }
}

TEST_F(LargeText, MegabyteLineWithoutWrapAnswersQueries) {
    const double started = testsupport::threadCpuSeconds();
    RichEdit* field = makeField(10, 0, boundsForBox(120, 100));
    append(field, wordsOfMegabyte(0));
    EXPECT_EQ(field->lineCount, 1);
    EXPECT_EQ(field->textWidth(), field->textLength * 6);
    EXPECT_EQ(field->calcMaxScrollH(), field->textLength * 6 + 30 - 120);
    EXPECT_EQ(field->pointToCharIndex(2 + 6 * 10, 3), 10);
    field->deleteRange(0, field->textLength / 2);
    expectInvariants(field);
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kTimeBound);
}

}  // namespace
}  // namespace classic_text_test
