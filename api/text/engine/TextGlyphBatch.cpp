/*
 * Collects the glyphs of a shaped line into runs that share one key and hands each run to the
 * drawer. Reserving sizes the slot array and then walks the line itself; the walk appends the
 * glyphs its mode takes, and flushes when the key changes, a nested run opens, the array is full
 * or the line ends.
 */
#include "api/text/engine/TextGlyphBatch.h"

#include "api/text/engine/ShapedRunWalk.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykPositioning.h"

#include <vector>

namespace tolvane {

TextGlyphBatch::TextGlyphBatch(const tyk::tykGlyphLine* line, uint32_t lineRotation, Mode mode, Drawer& drawer)
    : m_line(line), m_lineRotation(lineRotation & 3), m_mode(mode), m_drawer(drawer)
{
}

TextGlyphBatch::~TextGlyphBatch()
{
    // m_glyphs may point at the inline slots, which must not be deleted.
    if (m_allocated)
        delete[] m_glyphs;
}

bool TextGlyphBatch::isDeviceFont(tyk::tykFont* font)
{
    // A null font counts as not a device font, so its glyphs go with the embedded outlines.
    return font && tyk::tykFontFormatWord(font) != 0;
}

void TextGlyphBatch::reserve(int32_t n, Toplevel* toplevel)
{
    if (n < 1)
        return;
    if (m_capacity < n) {
        if (m_allocated)
            delete[] m_glyphs;
        // The batch goes back to the inline slots before allocating, so if new throws, the
        // destructor does not delete the old array again. Old slots need no copying because the
        // count restarts at zero.
        m_allocated = false;
        m_glyphs = m_inline;
        m_capacity = kInlineSlots;
        if (n > kInlineSlots) {
            m_glyphs = new TextGlyphSlot[static_cast<size_t>(n)];
            m_allocated = true;
            m_capacity = n;
        }
    }
    m_count = 0;
    const int32_t status = walkRuns();
    throwIfTextServicesFailed(status, toplevel);
}

int32_t TextGlyphBatch::walkRuns()
{
    if (!m_line)
        return 0;
    const tyk::tykStatus status = walkShapedRuns(
        m_line, tyk::tykRunGlyphs | tyk::tykRunGroups, 0, 0, m_lineRotation,
        [&](const tyk::tykShapingRecord& record, const ShapedRunLevel& level, bool) {
        // Every nested run starts a run of its own (the walk opens it).
        if (record.kind == tyk::tykRunGroup) {
            flush();
            return true;
        }
        if (record.kind != tyk::tykRunGlyph)
            return true;
        auto* font = static_cast<tyk::tykFont*>(record.object);
        const TextRunKey key{font, record.values[1], static_cast<uint32_t>(record.values[2]),
                             static_cast<uint32_t>(record.values[3]),
                             tyk::tykCombineRotation(level.rotation, static_cast<uint32_t>(record.values[6]))};
        // The waiting glyphs belong to the old key and drawRun is given m_key, so the flush must
        // come before the assignment. Glyphs the mode skips change the key too, and so also end a
        // run.
        if (!(key == m_key))
            flush();
        m_key = key;
        const bool device = isDeviceFont(font);
        const bool taken = m_mode == kAllOutlines || (m_mode == kEmbeddedOutlines && !device) ||
                           (m_mode == kDeviceFonts && device);
        if (!taken)
            return true;
        int32_t x = 0, y = 0;
        level.moveBy(record.values[4], record.values[5], &x, &y);
        append(x, y, static_cast<uint16_t>(record.values[0]));
        return true;
    });
    // No key change follows the last run, so it is drawn here. After a failure the waiting glyphs
    // stay undrawn, though earlier runs have already gone to the drawer.
    if (status == 0)
        flush();
    return status;
}

void TextGlyphBatch::append(int32_t x, int32_t y, uint16_t glyph)
{
    // The capacity holds the line's clusters of the kind; a batch that is
    // full all the same is drawn before it takes more.
    if (m_count >= m_capacity)
        flush();
    // Flushing makes no room when the capacity itself is zero, so the glyph is dropped.
    if (m_capacity < 1)
        return;
    m_glyphs[m_count++] = TextGlyphSlot{x, y, glyph};
}

void TextGlyphBatch::flush()
{
    if (m_count == 0)
        return;
    m_drawer.drawRun(m_key, m_glyphs, m_count);
    // Resetting the count makes a repeated flush do nothing, so callers need not check for waiting
    // glyphs.
    m_count = 0;
}

}  // namespace tolvane
