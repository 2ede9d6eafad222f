// The field's positional walks and format interning, checked against plain
// linear walks over the same lines and tables after every step of random
// edit sequences, and the large cases that made the linear walks quadratic,
// under a bound on the thread's processor time.
#include "ClassicTextTest.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <random>
#include <string>

namespace classic_text_test {
namespace {

// ---- the linear walks the field's answers must equal

struct WalkPosition {
    int line;
    int offset;
};

WalkPosition linearLocate(const RichEdit* field, int pos) {
    if (field->lineCount == 0) {
        return {0, 0};
    }
    pos = std::max(pos, 0);
    int sum = 0;
    for (int i = 0; i < field->lineCount; ++i) {
        if (sum + field->lines[i]->length > pos) {
            return {i, pos - sum};
        }
        sum += field->lines[i]->length;
    }
    const ELine* last = field->lines[field->lineCount - 1];
    return last->endsParagraph() ? WalkPosition{field->lineCount, 0} : WalkPosition{field->lineCount - 1, last->length};
}

int linearLineStart(const RichEdit* field, int line) {
    if (line < 0 || line >= field->lineCount) {
        return -1;
    }
    int sum = 0;
    for (int i = 0; i < line; ++i) {
        sum += field->lines[i]->length;
    }
    return sum;
}

int linearParagraphStart(const RichEdit* field, int pos) {
    if (pos < 0 || pos > field->textLength) {
        return -1;
    }
    int line = linearLocate(field, pos).line;
    if (line >= field->lineCount) {
        return field->textLength;
    }
    while (line > 0 && !field->lines[line - 1]->endsParagraph()) {
        --line;
    }
    return linearLineStart(field, line);
}

int linearParagraphEnd(const RichEdit* field, int pos) {
    if (pos < 0 || pos > field->textLength) {
        return -1;
    }
    int line = linearLocate(field, pos).line;
    int start = line < field->lineCount ? linearLineStart(field, line) : field->textLength;
    for (; line < field->lineCount; ++line) {
        start += field->lines[line]->length;
        if (field->lines[line]->endsParagraph()) {
            return start - 1;
        }
    }
    return field->textLength;
}

// Asks the field about position pos and compares with the linear walks.
void expectPositionAgrees(RichEdit* field, int pos, const std::string& step) {
    WalkPosition expected = linearLocate(field, pos);
    int line = -1;
    int offset = -1;
    field->locate(pos, &line, &offset);
    ASSERT_EQ(line, expected.line) << step << " pos " << pos;
    ASSERT_EQ(offset, expected.offset) << step << " pos " << pos;
    int expectedLine = pos < 0 || pos >= field->textLength ? -1 : expected.line;
    ASSERT_EQ(field->lineIndexOfChar(pos), expectedLine) << step << " pos " << pos;
    ASSERT_EQ(field->paragraphStart(pos), linearParagraphStart(field, pos)) << step << " pos " << pos;
    ASSERT_EQ(field->paragraphEnd(pos), linearParagraphEnd(field, pos)) << step << " pos " << pos;
}

void expectLineAgrees(RichEdit* field, int line, int offset, const std::string& step) {
    int start = linearLineStart(field, line);
    ASSERT_EQ(field->lineStart(line), start) << step << " line " << line;
    if (line >= 0 && line < field->lineCount) {
        const ELine* l = field->lines[line];
        int limit = l->endsParagraph() ? l->length - 1 : l->length;
        ASSERT_EQ(field->lineStartClamped(line, offset), start + std::clamp(offset, 0, limit))
            << step << " line " << line;
    }
}

// Every position and line once, in an order that starts anywhere, so that
// the field's table is asked both inside and past what it has covered.
void expectAllAgree(RichEdit* field, std::mt19937& random, const std::string& step) {
    int span = field->textLength + 3;
    int first = static_cast<int>(random() % static_cast<uint32_t>(span));
    for (int k = 0; k < span; ++k) {
        expectPositionAgrees(field, (first + k) % span - 1, step);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    for (int line = -1; line <= field->lineCount; ++line) {
        expectLineAgrees(field, line, static_cast<int>(random() % 8) - 1, step);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

std::u16string randomText(std::mt19937& random, int maxLength) {
    static const char16_t kAlphabet[] = u"abcdefgh   \n\n\r-";
    int n = static_cast<int>(random() % static_cast<uint32_t>(maxLength + 1));
    std::u16string text;
    for (int i = 0; i < n; ++i) {
        text.push_back(kAlphabet[random() % (sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1)]);
    }
    return text;
}

class FieldWalks : public ClassicTextTest {};

// Edits of every kind the model has, each followed by a few queries near it
// (which leave the table partly covered) and, every few steps, by the full
// comparison.
TEST_F(FieldWalks, AnswersEqualTheLinearWalkOverRandomEdits) {
    struct Config {
        int version;
        uint32_t flags;
        int boxWidth;
    };
    const Config configs[] = {
        {10, kEditMultiline | kEditWordWrap, 60},
        {8, kEditMultiline | kEditWordWrap, 36},
        {7, kEditMultiline | kEditWordWrap, 48},
        {6, kEditMultiline | kEditWordWrap, 30},
        {10, kEditMultiline, 60},
    };
    for (const Config& config : configs) {
        std::mt19937 random(1000u + static_cast<uint32_t>(config.version) * 7u + config.flags);
        RichEdit* field = makeField(config.version, config.flags, boundsForBox(config.boxWidth, 100));
        for (int step = 0; step < 400; ++step) {
            std::string name = "version " + std::to_string(config.version) + " step " + std::to_string(step);
            int length = field->textLength;
            int a = static_cast<int>(random() % static_cast<uint32_t>(length + 1));
            int b = static_cast<int>(random() % static_cast<uint32_t>(length + 1));
            switch (random() % 9) {
            case 0:
            case 1:
            case 2: {
                std::u16string text = randomText(random, 12);
                field->setSelection(a, a, true, false, false, false);
                field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                                  false, true);
                break;
            }
            case 3: {
                // Typing one character replaces the selection.
                uint16_t c = static_cast<uint16_t>(random() % 3 == 0 ? '\n' : 'a' + random() % 26);
                field->setSelection(std::min(a, b), std::max(a, b), true, false, false, false);
                field->insertText(&c, 1, true, true);
                break;
            }
            case 4:
                field->deleteRange(a, b);
                break;
            case 5: {
                // Cells overwritten in place, paragraph ends included.
                EChar cells[3] = {EChar{'x', 0, 0}, EChar{'y', 0, 0}, EChar{0, 0, 0}};
                field->setCells(a, cells);
                break;
            }
            case 6:
                // Empty lines in the middle: starts that repeat.
                field->insertLine(static_cast<int>(random() % static_cast<uint32_t>(field->lineCount + 1)));
                break;
            case 7:
                if (field->lineCount > 2) {
                    // At least one line stays.
                    int first = static_cast<int>(random() % static_cast<uint32_t>(field->lineCount - 1));
                    field->deleteLines(first, first + static_cast<int>(random() % 2));
                }
                break;
            case 8:
                if (random() % 4 == 0) {
                    field->parseHtml("<p>one</p><p>two words</p>", false);
                } else {
                    field->invalidateMetrics();
                    field->setBounds(boundsForBox(config.boxWidth + static_cast<int>(random() % 20), 100));
                }
                break;
            }
            for (int q = 0; q < 3; ++q) {
                int pos = static_cast<int>(random() % static_cast<uint32_t>(field->textLength + 2));
                expectPositionAgrees(field, pos, name);
                ASSERT_FALSE(HasFatalFailure());
            }
            if (step % 10 == 9) {
                expectAllAgree(field, random, name);
                ASSERT_FALSE(HasFatalFailure());
            }
        }
    }
}

// ---- interning

// Formats from small pools, so that many are equal: faces, targets that
// differ only in case, URLs, sizes, colours, flags with and without the
// metrics bit.
ECharFormat randomCharFormat(std::mt19937& random, int version) {
    static const char* const faces[] = {"_sans", "_serif", "Arial"};
    static const char* const targets[] = {"", "_blank", "_BLANK", "frame"};
    static const char* const urls[] = {"", "http://a/", "http://b/"};
    ECharFormat format;
    format.set(faces[random() % 3], -20 * static_cast<int32_t>(10 + random() % 3), random() % 4,
               0xFF000000u | static_cast<uint32_t>(random() % 3), version);
    format.setTarget(targets[random() % 4]);
    format.setURL(urls[random() % 3], false);
    format.letterSpacing = static_cast<int32_t>(random() % 2);
    if (random() % 2) {
        format.flags |= kCharFormatMetricsValid;
    }
    return format;
}

EParaFormat randomParaFormat(std::mt19937& random) {
    EParaFormat format;
    format.align = static_cast<int>(random() % 4);
    format.leftMargin = static_cast<int>(random() % 2) * 20;
    format.indent = static_cast<int>(random() % 2) * 40;
    format.bullet = random() % 2 == 0;
    if (random() % 2) {
        const int stops[] = {10, 20 + static_cast<int>(random() % 2)};
        format.setTabStops(stops, 2);
    }
    if (random() % 3 == 0) {
        format.setLineMarginCount(2);
        format.setLineLeftMargin(1, static_cast<int>(random() % 2) * 5);
    }
    return format;
}

template <class Format>
int firstEqual(const Format* table, int count, const Format& format) {
    for (int i = 0; i < count; ++i) {
        if (table[i].equals(format)) {
            return i;
        }
    }
    return -1;
}

TEST_F(FieldWalks, InterningAnswersTheFirstEqualEntry) {
    std::mt19937 random(77);
    RichEdit* field = makeField(10, kEditMultiline, boundsForBox(100, 100));
    for (int step = 0; step < 3000; ++step) {
        int choice = static_cast<int>(random() % 100);
        if (choice == 0) {
            // Every colour the same: entries become equal to earlier ones.
            field->setTextColor(0xFF000000u | static_cast<uint32_t>(random() % 3));
        } else if (choice == 1) {
            field->resetLineMargins();
        } else if (choice == 2) {
            // A new text keeps only the first character format.
            field->parseHtml("x", false);
        } else if (choice < 60) {
            ECharFormat format = randomCharFormat(random, 10);
            int count = field->charFormatCount;
            int expected = firstEqual(field->charFormats, count, format);
            int got = field->internCharFormat(&format);
            ASSERT_EQ(got, expected >= 0 ? expected : count) << "step " << step;
            ASSERT_EQ(field->charFormatCount, expected >= 0 ? count : count + 1) << "step " << step;
        } else {
            EParaFormat format = randomParaFormat(random);
            int count = field->paraFormatCount;
            int expected = firstEqual(field->paraFormats, count, format);
            int got = field->internParaFormat(&format);
            ASSERT_EQ(got, expected >= 0 ? expected : count) << "step " << step;
            ASSERT_EQ(field->paraFormatCount, expected >= 0 ? count : count + 1) << "step " << step;
        }
    }
}

// ---- large cases that were quadratic

// Processor seconds of the test's thread: generous for a sanitized build on
// a loaded machine; the linear walks took far more on these cases (the
// format table 19 s, the positions minutes). The import also lays out
// 100,000 lines (about 4 s sanitized; the linear walks took 86 s).
constexpr double kWalkTimeBound = 8.0;
constexpr double kImportTimeBound = 30.0;

TEST_F(FieldWalks, TheFormatTableFillsToItsLimitInTime) {
    const double started = testsupport::threadCpuSeconds();
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    constexpr int kLimit = 0xFFFF;
    ECharFormat format;
    for (int i = 0; i < kLimit; ++i) {
        format.set("_sans", -240, 0, 0xFF000000u | static_cast<uint32_t>(i), 10);
        ASSERT_EQ(field->internCharFormat(&format), i);
    }
    // Full: a new format is refused, known ones are still found.
    format.set("_sans", -240, 0, 0xFF000000u | kLimit, 10);
    EXPECT_EQ(field->internCharFormat(&format), -1);
    for (int i : {0, 1, 30000, kLimit - 1}) {
        format.set("_sans", -240, 0, 0xFF000000u | static_cast<uint32_t>(i), 10);
        EXPECT_EQ(field->internCharFormat(&format), i);
    }
    EXPECT_EQ(field->charFormatCount, kLimit);
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kWalkTimeBound);
}

TEST_F(FieldWalks, ManyShortParagraphsImportInTime) {
    constexpr int kParagraphs = 100000;
    std::string html;
    for (int i = 0; i < kParagraphs; ++i) {
        html += "<p>p" + std::to_string(i) + "</p>";
    }
    const double started = testsupport::threadCpuSeconds();
    RichEdit* field = makeField(10, kEditMultiline | kEditWordWrap | kEditHtml, boundsForBox(200, 100));
    field->parseHtml(html.c_str(), true);
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kImportTimeBound);
    // Each paragraph is its own line ending in a paragraph end, then the empty
    // last line.
    ASSERT_EQ(field->lineCount, kParagraphs + 1);
    EXPECT_EQ(lineText(field, 0), "p0|");
    EXPECT_EQ(lineText(field, kParagraphs - 1), "p" + std::to_string(kParagraphs - 1) + "|");
    EXPECT_EQ(field->lineStart(kParagraphs / 2), linearLineStart(field, kParagraphs / 2));
    expectInvariants(field);
}

TEST_F(FieldWalks, RandomPositionsInAMegabyteInTime) {
    std::u16string text;
    while (text.size() < (size_t{1} << 20)) {
        text += u"lorem ipsum dolor sit amet\n";
    }
    RichEdit* field = makeField(10, kEditMultiline | kEditWordWrap, boundsForBox(120, 100));
    append(field, text);
    ASSERT_EQ(field->textLength, static_cast<int>(text.size()));
    std::mt19937 random(5);
    // A sample checked against the linear walk; then a million queries timed.
    for (int k = 0; k < 200; ++k) {
        expectPositionAgrees(field, static_cast<int>(random() % (text.size() + 1)), "sample");
        ASSERT_FALSE(HasFatalFailure());
    }
    const double started = testsupport::threadCpuSeconds();
    int64_t sum = 0;
    for (int k = 0; k < 1000000; ++k) {
        int line = 0;
        int offset = 0;
        field->locate(static_cast<int>(random() % (text.size() + 1)), &line, &offset);
        sum += line;
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kWalkTimeBound);
    EXPECT_GT(sum, 0);
}

TEST_F(FieldWalks, TypingAtTheEndOfManyLinesInTime) {
    // 50,000 lines, then 50,000 characters typed one at a time at the end:
    // each keystroke finds the caret's line.
    std::u16string text;
    for (int i = 0; i < 50000; ++i) {
        text += u"line\n";
    }
    RichEdit* field = makeField(10, kEditMultiline, boundsForBox(200, 100));
    append(field, text);
    const double started = testsupport::threadCpuSeconds();
    for (int i = 0; i < 50000; ++i) {
        uint16_t c = i % 40 == 39 ? '\n' : 'a';
        field->insertText(&c, 1, true, true);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - started, kWalkTimeBound);
    EXPECT_EQ(field->textLength, static_cast<int>(text.size()) + 50000);
    EXPECT_EQ(field->selEnd, field->textLength);
    expectInvariants(field);
}

}  // namespace
}  // namespace classic_text_test
