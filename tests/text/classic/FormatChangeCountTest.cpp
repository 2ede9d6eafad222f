// The format tables' change count: every write that changes what an entry
// holds, appends an entry or cuts the tables takes a fresh count (readers
// keep converted copies of entries by index while it holds); a lookup that
// finds an equal entry and the metric caches leave it; no two fields share
// a count.
#include "tests/text/classic/ClassicTextTest.h"

#include <functional>
#include <string>
#include <vector>

namespace format_change_count_test {

using classic_text_test::boundsForBox;
using classic_text_test::ClassicTextTest;

class FormatChangeCount : public ClassicTextTest {};

// The size is what sets one of these formats apart from another: equal sizes give equal entries,
// different sizes give new ones.
ECharFormat sizedFormat(int32_t size) {
    ECharFormat format;
    format.set("_sans", size, 0, 0xFF000000u, 10);
    return format;
}

EParaFormat marginFormat(int margin) {
    EParaFormat format;
    format.leftMargin = margin;
    return format;
}

TEST_F(FormatChangeCount, EveryWriteOfTheTablesTakesANewCount) {
    RichEdit* field = makeField(10, kEditMultiline, boundsForBox(100, 100));
    append(field, u"one\rtwo");
    ECharFormat second = sizedFormat(-400);
    field->internCharFormat(&second);
    ASSERT_GE(field->charFormatCount, 2);
    // The rows share one field and run in order. Each "equal" row relies on the row before it
    // having interned the same format, so moving or removing a row can change what the next one
    // should report.
    const struct {
        const char* write;
        std::function<void()> run;
        bool changes;
    } rows[] = {
        {"a new character format interned", [&] { ECharFormat f = sizedFormat(-600); field->internCharFormat(&f); },
         true},
        {"an equal character format interned", [&] { ECharFormat f = sizedFormat(-600); field->internCharFormat(&f); },
         false},
        {"a new paragraph format interned", [&] { EParaFormat f = marginFormat(60); field->internParaFormat(&f); },
         true},
        {"an equal paragraph format interned", [&] { EParaFormat f = marginFormat(60); field->internParaFormat(&f); },
         false},
        {"the text colour", [&] { field->setTextColor(0xFF00FF00u); }, true},
        {"the per-line margins reset", [&] { field->resetLineMargins(); }, true},
        {"an entry edited in place and announced", [&] {
             // A direct write to an entry bypasses the interning calls, so the writer has to
             // announce it; otherwise readers would go on using copies converted from the old
             // entry.
             field->charFormats[0].letterSpacing = 40;
             field->formatTablesChanged();
         },
         true},
        {"an HTML text (the tables cut)", [&] { field->parseHtml("x", false); }, true},
        {"the metric caches forgotten", [&] { field->invalidateMetrics(); }, false},
        {"the text laid out", [&] { field->layoutLines(0, 0); }, false},
    };
    for (const auto& row : rows) {
        // The test asks whether the count differs, not by how much, so a write may take more than
        // one fresh count.
        const uint64_t before = field->formatChangeCount();
        row.run();
        EXPECT_EQ(field->formatChangeCount() != before, row.changes) << row.write;
    }
}

TEST_F(FormatChangeCount, NoTwoFieldsShareACount) {
    std::vector<uint64_t> seen;
    for (int i = 0; i < 4; ++i) {
        // The versions run 8, 9, 10, 8. The last field repeats the first one's setup and must
        // still get a count of its own.
        RichEdit* field = makeField(8 + i % 3, 0, boundsForBox(50, 50));
        seen.push_back(field->formatChangeCount());
        ECharFormat f = sizedFormat(-200 - 20 * i);
        field->internCharFormat(&f);
        seen.push_back(field->formatChangeCount());
    }
    // Four fields give two counts each, before and after their own write, so 8 values and 28 pairs
    // are compared.
    for (size_t i = 0; i < seen.size(); ++i) {
        for (size_t k = i + 1; k < seen.size(); ++k) {
            EXPECT_NE(seen[i], seen[k]) << i << " and " << k;
        }
    }
}

}  // namespace format_change_count_test
