#pragma once
// Inputs and records shared by the text services' tests and the lines
// benchmark: the fuzz tests' random paragraphs, the benchmark's paragraph,
// and every word of a composed line (result, spacing, encoded bytes) for
// comparing two ways of composing it.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/text/LineParagraph.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykLines.h"

namespace tyk::test {

// Random UTF-16 with the characters that matter to the analysis.
inline std::u16string randomParagraphText(std::mt19937& random, std::size_t length)
{
    static const char16_t pool[] = {
        u'a', u'Z', u' ', u'1', u'-', u'+', u'$', u',', u'.', u'(', u')', u'\t', u'\r', u'\n', 0x0000, 0x0085,
        0x00A0, 0x00DF, 0x0130, 0x0131, 0x0300, 0x0345, 0x05D0, 0x05D1, 0x0627, 0x0644, 0x0660, 0x06F1, 0x0915,
        0x094D, 0x0937, 0x0BB7, 0x0E40, 0x0E01, 0x1100, 0x1161, 0x11A8, 0x1B44, 0x1B13, 0x1F80, 0x200B, 0x200D,
        0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x3042, 0x30A2, 0x4E00, 0xAC00, 0xAC01, 0xD800,
        0xDBFF, 0xDC00, 0xDFFF, 0xFB03, 0xFEFF, 0xFFFF, 0xFFFC};
    std::u16string text;
    while (text.size() < length) {
        std::uint32_t pick = random() % 16;
        if (pick == 0) {
            // Embeddings 70 deep, closed or not.
            static const char16_t openers[] = {0x202A, 0x202B, 0x202D, 0x202E};
            for (int depth = 0; depth < 70; depth++)
                text += openers[random() % 4];
            if (random() % 2)
                text += std::u16string(70, u'\u202C');
        } else if (pick == 1) {
            text += char16_t(random());
        } else {
            text += pool[random() % (sizeof pool / sizeof pool[0])];
        }
    }
    return text;
}

// The lines benchmark's paragraph: its words in its order.
inline std::u16string benchmarkParagraph(std::size_t count)
{
    static const char16_t* const words[] = {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy",
                                            u"dogs", u"while", u"financial", u"officers", u"file", u"reports",
                                            u"about", u"a", u"well-known", u"market,", u"today."};
    std::u16string text;
    for (std::size_t i = 0; i < count; i++) {
        if (i)
            text += u' ';
        text += words[(i * 7 + i / 3) % (sizeof words / sizeof *words)];
    }
    return text;
}

// Appends a composed line's result, every glyph's spacing, advance and line
// end, and the line encoded at the paragraph level base (-1 when encoding
// fails).
inline void appendComposedLine(std::vector<std::int64_t>* out, tykGlyphBuffer* buffer, const ComposedLine& l,
                               std::uint32_t base)
{
    const tykLineResult& r = l.result;
    out->insert(out->end(),
                {l.first, r.contentEnd, r.lineEnd, r.naturalWidth, r.finalWidth, r.tabFound, r.alternativeApplied});
    for (std::uint32_t i = l.first; i < r.lineEnd; i++)
        out->insert(out->end(), {tykGlyphLeadingSpace(buffer, i), tykGlyphTrailingSpace(buffer, i),
                                 tykGlyphAdvance(buffer, i), tykGlyphLineEnd(buffer, i)});
    tykGlyphLine* encoded = tykGlyphLineEncode(buffer, l.first, r.contentEnd, r.lineEnd, base, nullptr);
    if (!encoded) {
        out->push_back(-1);
        return;
    }
    out->push_back(encoded->opcodeCount);
    out->insert(out->end(), encoded->opcodes, encoded->opcodes + encoded->opcodeCount);
    out->push_back(encoded->operandCount);
    out->insert(out->end(), encoded->operands, encoded->operands + encoded->operandCount);
    tykGlyphLineDestroy(buffer->memory, encoded);
}

} // namespace tyk::test
