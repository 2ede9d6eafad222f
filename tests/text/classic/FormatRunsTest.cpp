// The field's format runs: the cell change count moves with every path that
// changes a cell's code or format indexes or inserts or removes cells (and
// with nothing else), and the run table, kept from one reading to the next,
// always equals the runs of a plain walk over the cells, after each edit
// path and after every step of random edits that mix text and formats.
#include "FieldHooksSupport.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// A run stores its exclusive end; it begins where the run before it ended.
struct Run {
    int32_t end;
    int charFormat;
    int paraFormat;
    bool operator==(const Run& other) const {
        return end == other.end && charFormat == other.charFormat && paraFormat == other.paraFormat;
    }
};

// Runs are compared as text so that a failure prints both lists. The runs {2, 0, 0} and {8, 1, 0}
// read "[2 0/0][8 1/0]".
std::string show(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& r : runs) {
        out += "[" + std::to_string(r.end) + " " + std::to_string(r.charFormat) + "/" + std::to_string(r.paraFormat) +
               "]";
    }
    return out;
}

// The runs of begin .. end - 1 read cell by cell over the lines.
std::vector<Run> linearRuns(const RichEdit* field, int begin, int end) {
    // This is the reference the table is held against, so it reads the cells directly and uses
    // nothing the field has cached. position numbers the cells across lines, which means that a
    // line end does not split a run.
    std::vector<Run> runs;
    int position = 0;
    for (int line = 0; line < field->lineCount; ++line) {
        const ELine* l = field->lines[line];
        for (int i = 0; i < l->length; ++i, ++position) {
            // Cells outside the range are passed over while position still advances. That clips
            // the range by itself: -5 .. n + 5 gives the runs of the whole text, and an empty or
            // reversed range gives none.
            if (position < begin || position >= end) {
                continue;
            }
            const EChar& cell = l->chars[i];
            if (!runs.empty() && runs.back().charFormat == cell.charFormat &&
                runs.back().paraFormat == cell.paraFormat) {
                runs.back().end = position + 1;
            } else {
                runs.push_back({position + 1, cell.charFormat, cell.paraFormat});
            }
        }
    }
    return runs;
}

std::vector<Run> tableRuns(RichEdit* field) {
    const EFormatRun* runs = nullptr;
    // Starting from -1, a call that fails without setting the count skips the loop below and
    // yields an empty list instead of reading through a null pointer.
    int32_t count = -1;
    EXPECT_TRUE(field->formatRuns(&runs, &count));
    std::vector<Run> out;
    // The entries are copied because the table belongs to the field and may be rebuilt after the
    // next edit.
    for (int32_t i = 0; i < count; ++i) {
        out.push_back({runs[i].end, runs[i].charFormat, runs[i].paraFormat});
    }
    return out;
}

std::vector<Run> scannedRuns(const RichEdit* field, int begin, int end) {
    std::vector<Run> out;
    // The scan reports each run through a plain callback, so the lambda captures nothing and the
    // result vector travels as the client pointer.
    field->scanFormatRuns(
        begin, end,
        [](void* client, const EFormatRun& run) {
            static_cast<std::vector<Run>*>(client)->push_back({run.end, run.charFormat, run.paraFormat});
        },
        &out);
    return out;
}

// The table over the whole text and the cell walk over a few ranges (whole,
// inside, past both ends, empty) equal the plain walk.
void expectRunsAgree(RichEdit* field, const std::string& step) {
    // The ranges follow the current length, so short texts produce odd ones: with n = 0 the second
    // row becomes 1 .. -1 and the last -1 .. 0, and both must give no runs.
    const int n = field->textLength;
    EXPECT_EQ(show(tableRuns(field)), show(linearRuns(field, 0, n))) << step;
    const struct {
        int begin;
        int end;
    } ranges[] = {{0, n}, {1, n - 1}, {n / 3, 2 * n / 3}, {-5, n + 5}, {n / 2, n / 2}, {n - 1, n}};
    for (const auto& r : ranges) {
        EXPECT_EQ(show(scannedRuns(field, r.begin, r.end)), show(linearRuns(field, r.begin, r.end)))
            << step << " cells " << r.begin << ".." << r.end;
    }
}

class FormatRunsTest : public FieldHooksTest {
protected:
    // A multiline, wrapping field of three paragraphs whose characters use
    // three character formats and two paragraph formats.
    RichEdit* makeFormattedField() {
        RichEdit* field = makeHtmlField(10, boundsForBox(60, 100));
        append(field, u"alpha beta\ngamma delta\nepsilon zeta");
        ECharFormat large;
        large.set("_sans", kLargeSize, 0, 0xFF000000u, 10);
        ECharFormat red;
        red.set("_sans", kSmallSize, 0, 0xFFFF0000u, 10);
        EParaFormat indented;
        indented.leftMargin = 100;
        const auto c1 = static_cast<uint16_t>(field->internCharFormat(&large));
        const auto c2 = static_cast<uint16_t>(field->internCharFormat(&red));
        const auto p1 = static_cast<uint16_t>(field->internParaFormat(&indented));
        // The second and third calls write the same indexes over adjoining ranges, 8 .. 14 and 14
        // .. 23, which must merge. The runs therefore end at 2, 8, 23 and the text's end, four in
        // all.
        field->setFormatIndexes(2, 8, c1, 0);
        field->setFormatIndexes(8, 14, c2, p1);
        field->setFormatIndexes(14, 23, c2, p1);
        field->layoutLines(0, 0);
        return field;
    }
};

TEST_F(FormatRunsTest, EveryEditPathMovesTheCellCountAndTheRunsFollow) {
    RichEdit* field = makeFormattedField();
    ASSERT_EQ(tableRuns(field).size(), 4u) << "before, large, red indented, after";
    // The cells name character formats 1 and 2 and paragraph format 1, which exist because
    // makeFormattedField interned them. insertCells is told to take two cells; setCells gets no
    // count, and the zero cell closes the array for it.
    const EChar overwrite[] = {{'X', 1, 0}, {'Y', 2, 1}, {0, 0, 0}};
    // All rows edit the same field, each working on the text the one before left behind, so the
    // fixed positions depend on this order. Rewrapping counts as a move although no code or format
    // changes, since cells pass from one line to another.
    const struct {
        const char* edit;
        std::function<void()> run;
        bool moves;
    } rows[] = {
        {"text typed in the middle", [&] {
             field->setSelection(3, 3, true, false, false, false);
             const char16_t typed[] = u"zz";
             field->insertText(reinterpret_cast<const uint16_t*>(typed), 2, false, true);
         },
         true},
        {"a range deleted across a paragraph end", [&] { field->deleteRange(9, 13); }, true},
        {"cells overwritten in place", [&] { field->setCells(5, overwrite); }, true},
        {"cells overwritten through the line", [&] { field->lines[0]->insertCells(1, overwrite, 2, true); },
         true},
        {"format indexes written", [&] { field->setFormatIndexes(0, 4, 2, 1); }, true},
        {"a style applied over a range", [&] {
             // The value and its flag bit are set together.
             TextFormatRecord* bold = newStyle();
             bold->bold = 1;
             bold->flags |= TextFormatRecord::kBold;
             applyToRange(*bold, field, 2, 12);
         },
         true},
        {"the lines wrapped again, narrower", [&] { field->setBounds(boundsForBox(30, 100)); }, true},
        {"a line removed", [&] { field->deleteLines(1, 1); }, true},
        {"the whole text replaced", [&] { field->replaceAllText("one two three"); }, true},
        {"an HTML text imported", [&] { field->parseHtml("<p>one <b>two</b></p><p><i>three</i> four</p>", true); },
         true},
        {"the metric caches forgotten", [&] { field->invalidateMetrics(); }, false},
        {"scrolled", [&] { field->setScrollV(1); }, false},
        {"a format interned", [&] {
             // Interning touches the format tables alone. No cell refers to the new entry yet, so
             // the runs and the cell count stay as they were.
             ECharFormat f;
             f.set("_serif", -300, 0, 0xFF000000u, 10);
             field->internCharFormat(&f);
         },
         false},
        {"the text colour", [&] { field->setTextColor(0xFF00FF00u); }, false},
        {"an empty line inserted", [&] { field->insertLine(field->lineCount); }, false},
    };
    for (const auto& row : rows) {
        // Without this reading no table would be kept when the edit runs, and a stale one could
        // not show up afterwards.
        tableRuns(field);  // the table is built before the edit
        const uint64_t before = field->cellChangeCount();
        row.run();
        EXPECT_EQ(field->cellChangeCount() != before, row.moves) << row.edit;
        // The runs are compared for the rows that must not move the count as well, where the table
        // kept from before has to be still right.
        expectRunsAgree(field, row.edit);
        expectInvariants(field);
    }
}

// Random edits of text and formats, the table read between them (so that a
// table kept past a change shows).
TEST_F(FormatRunsTest, TheTableEqualsTheCellsOverRandomEdits) {
    const struct {
        int version;
        uint32_t flags;
        int boxWidth;
    } configs[] = {{10, kEditMultiline | kEditWordWrap, 50}, {6, kEditMultiline | kEditWordWrap, 30},
                   {8, kEditMultiline, 80}};
    for (const auto& config : configs) {
        // The seed is fixed per version (41, 37 and 39), so a failing step comes up again on the
        // next run.
        std::mt19937 random(31u + static_cast<uint32_t>(config.version));
        RichEdit* field = pin(makeField(config.version, config.flags, boundsForBox(config.boxWidth, 100)));
        // Several formats are interned up front so that the random index writes below have more
        // than one entry to choose from.
        for (int size : {kSmallSize, kLargeSize, -300}) {
            ECharFormat f;
            f.set("_sans", size, 0, 0xFF000000u, config.version);
            field->internCharFormat(&f);
        }
        for (int margin : {0, 40}) {
            EParaFormat p;
            p.leftMargin = margin;
            field->internParaFormat(&p);
        }
        for (int step = 0; step < 300; ++step) {
            const std::string name = "version " + std::to_string(config.version) + " step " + std::to_string(step);
            const int length = field->textLength;
            // The remainder by length + 1 lets a position fall just behind the last cell, and it
            // keeps the divisor at 1 when the text has become empty.
            const int a = static_cast<int>(random() % static_cast<uint32_t>(length + 1));
            const int b = static_cast<int>(random() % static_cast<uint32_t>(length + 1));
            // Typing and index writes take two of the six values each, deletion and rewrapping one
            // each.
            switch (random() % 6) {
            case 0:
            case 1: {
                static const char16_t kAlphabet[] = u"abc de\n";
                std::u16string text(1 + random() % 8, u'a');
                for (char16_t& c : text) {
                    // Seven is the number of letters without the terminator. The space and the
                    // line feed among them create places to wrap and new paragraphs.
                    c = kAlphabet[random() % 7];
                }
                field->setSelection(a, a, true, false, false, false);
                field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                                  false, true);
                break;
            }
            case 2:
                // a and b go in unsorted here, so the deletion also meets reversed and empty
                // ranges, whereas the index write below sorts them first.
                field->deleteRange(a, b);
                break;
            case 3:
            case 4:
                field->setFormatIndexes(std::min(a, b), std::max(a, b),
                                        static_cast<uint16_t>(random() % field->charFormatCount),
                                        static_cast<uint16_t>(random() % field->paraFormatCount));
                break;
            case 5:
                // The width varies from the configured one up to 29 more, which changes the
                // wrapping between steps.
                field->setBounds(boundsForBox(config.boxWidth + static_cast<int>(random() % 30), 100));
                break;
            }
            EXPECT_EQ(show(tableRuns(field)), show(linearRuns(field, 0, field->textLength))) << name;
            // A failed EXPECT does not stop the test. This ends it at the first bad step, before
            // later edits bury the cause.
            ASSERT_FALSE(HasFailure()) << name;
        }
        expectRunsAgree(field, "end of version " + std::to_string(config.version));
    }
}

}  // namespace
}  // namespace classic_text_test
