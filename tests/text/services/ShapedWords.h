#pragma once
// The lines benchmark's words shaped in one font at 12 px, for the
// encoder's tests: with DejaVu Sans "fi" and "ffi" come out as ligatures of
// two and three components.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/text/LineParagraph.h"
#include "tests/text/services/LinesShared.h"
#include "text/services/layout/tykGlyphBuffer.h"
#include "text/services/layout/tykLines.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk::test {

// A new buffer (the caller destroys it) holding words of the paragraph,
// analysed at level 0, given break classes by justifier, and shaped.
inline tykGlyphBuffer* shapeBenchmarkWords(tykMemory* memory, tykStatus* status, tykFont* font,
                                           tykJustifier* justifier, std::size_t words)
{
    tykGlyphBuffer* buffer = tykGlyphBufferCreate(memory, status);
    if (!buffer)
        return nullptr;
    const std::u16string text = benchmarkParagraph(words);
    tykGlyphBufferAppendText(buffer, text.data(), 0, std::uint32_t(text.size()), tykDecodeUtf16, 0);
    for (std::uint32_t i = 0; i < buffer->count; i++) {
        tykGlyphSetFont(buffer, i, font);
        tykGlyphSetFontSize(buffer, i, 12 * kPixel);
        tykGlyphSetLocale(buffer, i, tykFindLocale("en"));
    }
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    tykAssignBreakClasses(buffer, 0, buffer->count, justifier);
    tykShapeParagraph(buffer, 0, buffer->count, nullptr, 0);
    return buffer;
}

} // namespace tyk::test
