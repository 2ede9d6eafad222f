/*
 * Reads the glyphs of a DefineText node, for walking them with their matrices and for extracting
 * their text. forEachGlyph and extract each open their own TextRecords over the node's character,
 * carry the current font from record to record and drop glyph indices beyond the font's count. The
 * walk hands each glyph to a callback, and addSelectionBounds is one user of it. Extraction first
 * gathers all runs, then finds line breaks, then maps glyph indices to codes through codeForGlyph,
 * which knows where each kind of font keeps its code table.
 */
#include "player/display/text/StaticText.h"

#include "player/classic/model/SParser.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/text/StaticTextRecords.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include <algorithm>
#include <vector>

namespace {

using statictext::hasData;
using statictext::readLE;
using statictext::TextRecords;
using namespace statictext::recordflags;

constexpr int32_t kEmSquare = 1024;
// Twenty times finer than the other em square, so a DefineFont3 glyph needs a scale twenty times
// smaller for the same height.
constexpr int32_t kEmSquareFont3 = 20480;
// DefineFontInfo's flags: 16-bit codes.
constexpr uint8_t kFontInfoWideCodes = 0x01;

bool isStaticText(const SObject* node)
{
    return node && node->character && node->character->m_type == SCharacter::kText;
}

// The font a record names, or null when the id names no font.
SCharacter* fontOf(const SObject* node, uint16_t id)
{
    ScriptPlayer* movie = node->character->m_player;
    SCharacter* font = movie ? CharacterDictionary::find(movie, id) : nullptr;
    return font && font->m_type == SCharacter::kFont ? font : nullptr;
}

// DefineFont4 counts as known here, so its text can be extracted, although forEachGlyph turns that
// font away.
bool isKnownFontKind(const SCharacter* font)
{
    switch (font->m_tagCode) {
    case swftag::kDefineFont:
    case swftag::kDefineFont2:
    case swftag::kDefineFont3:
    case swftag::kDefineFont4:
        return true;
    default:
        return false;
    }
}

// A glyph scale of height / em in the player's matrix form.
void setGlyphScale(MATRIX* m, int32_t height, int32_t em, bool useFloat)
{
    if (useFloat) {
        m->form = kMatrixFormFloat;
        const float s = static_cast<float>(height) / static_cast<float>(em);
        m->_fp = MatrixFloatCoefficients{s, 0, 0, s};
        return;
    }
    m->form = kMatrixFormFixed;
    // The product is formed in 64 bits because it would overflow 32 bits from a height of 32768. A
    // height of 240 on an em of 1024 gives 15360, which is 0.234 in 16.16.
    const int32_t s = static_cast<int32_t>(int64_t{0x10000} * height / em);
    m->_fixed = MatrixFixedCoefficients{s, 0, 0, s};
}

// The code table of a DefineFont2/3 font: its offset from the data start
// and the width of a code; false when the font's data cannot hold it.
bool codeTableOf(const SCharacter* font, int32_t* offset, int* width)
{
    *offset = font->getCodeTableOffset();
    *width = (font->u.font.flags & SCharacter::kFontWideCodesFlag) ? 2 : 1;
    return *offset >= 0;
}

// What addSelectionBounds passes through forEachGlyph's user pointer. The rectangle belongs to the
// caller and is grown in place.
struct SelectionBounds {
    const MATRIX* toDevice;
    SRECT* bounds;
};

bool uniteHighlight(StaticTextGlyph& g)
{
    auto* b = static_cast<SelectionBounds*>(g.user);
    SRECT box;
    // A glyph without a box is passed over with true, since false would end the whole walk.
    if (!StaticText::glyphBox(g.node, g.font, g.glyphIndex, &box))
        return true;
    SRECT local;
    matrixTransformRect(&g.matrix, &box, &local);
    // The margin is added in the node's space, before the device transform, so it scales with the
    // drawing.
    rectInflate(StaticText::kHighlightMargin, &local);
    SRECT device;
    matrixTransformRect(b->toDevice, &local, &device);
    rectUnion(b->bounds, &device, b->bounds);
    return true;
}

} // namespace

bool StaticText::addSelectionBounds(SObject* node, const MATRIX* toDevice, SRECT* bounds)
{
    if (!isStaticText(node))
        return false;
    const auto* selection = static_cast<const TextSelection*>(node->ext().textSelection);
    // On false the caller's rectangle is untouched. Otherwise it is united with the glyph boxes,
    // so it must hold a valid rectangle beforehand.
    if (!selection || selection->selectedCount <= 0)
        return false;
    // The glyph matrices in the node's own space: the text matrix alone.
    MATRIX identity;
    matrixSetScale(0x10000, 0x10000, &identity);
    // The identity is passed explicitly because a null matrix would make forEachGlyph apply the
    // node's own matrix as well.
    SelectionBounds b{toDevice, bounds};
    forEachGlyph(node, &identity, uniteHighlight, &b);
    return true;
}

int32_t StaticText::fontEmSquare(const SCharacter* font)
{
    return font && font->m_tagCode == swftag::kDefineFont3 ? kEmSquareFont3 : kEmSquare;
}

int32_t StaticText::fontGlyphCount(SCharacter* font)
{
    if (!font || font->m_type != SCharacter::kFont)
        return 0;
    switch (font->m_tagCode) {
    case swftag::kDefineFont2:
    case swftag::kDefineFont3:
        return font->u.font.glyphCount;
    case swftag::kDefineFont: {
        // The first offset is the offset table's size.
        if (!hasData(font) || font->m_dataLength < 2)
            return 0;
        const int32_t first = static_cast<int32_t>(readLE(static_cast<const uint8_t*>(font->m_data), 2));
        // A first offset of 20 means ten two-byte entries. An offset beyond the data is cut to the
        // data's length, so the count never exceeds the entries that can be there.
        return (first <= font->m_dataLength ? first : font->m_dataLength) / 2;
    }
    case swftag::kDefineFont4:
        return font->getTextServicesFont() ? font->u.font.scalerGlyphCount : 0;
    default:
        return 0;
    }
}

int32_t StaticText::codeForGlyph(SCharacter* font, uint16_t glyph, int version)
{
    if (!font || font->m_type != SCharacter::kFont || glyph >= fontGlyphCount(font))
        return -1;
    switch (font->m_tagCode) {
    case swftag::kDefineFont: {
        const SCharacter::FontData& f = font->u.font;
        if (!f.fontInfo || f.fontInfoLength <= 0)
            return -1;
        // With a name of 5 bytes the flags are at 6 and the codes start at 7, or at 8 when a
        // language byte follows. Glyph 3 with 16-bit codes is then read at 7 + 6 = 13.
        const uint8_t* info = f.fontInfo;
        const int64_t length = f.fontInfoLength;
        // Name length, name, flags, then (DefineFontInfo2 from SWF 6) the
        // language code.
        int64_t pos = 1 + int64_t{info[0]};
        if (pos >= length)
            return -1;
        const int width = (info[pos] & kFontInfoWideCodes) ? 2 : 1;
        ++pos;
        // The same block in older content is read without the language byte, so the caller's
        // version decides where the codes begin.
        if (f.fontInfoTagCode == swftag::kDefineFontInfo2 && version >= 6)
            ++pos;
        pos += int64_t{glyph} * width;
        if (pos + width > length)
            return -1;
        return static_cast<int32_t>(readLE(info + pos, width));
    }
    case swftag::kDefineFont2:
    case swftag::kDefineFont3: {
        int32_t table = 0;
        int width = 0;
        if (!codeTableOf(font, &table, &width))
            return -1;
        const int64_t pos = int64_t{table} + int64_t{glyph} * width;
        // The glyph count comes from the font's header and does not prove that the table is
        // complete, so the end of each entry is checked against the data.
        if (pos + width > font->m_dataLength)
            return -1;
        return static_cast<int32_t>(readLE(static_cast<const uint8_t*>(font->m_data) + pos, width));
    }
    case swftag::kDefineFont4:
        return font->codeForGlyphIndex(glyph);
    default:
        return -1;
    }
}

bool StaticText::forEachGlyph(SObject* node, const MATRIX* matrix, GlyphCallback callback, void* user)
{
    if (!isStaticText(node))
        return false;
    TextRecords records(node->character);
    // Text whose records cannot be opened counts as walked with no glyphs; false is kept for other
    // nodes and for fonts the walk cannot handle.
    if (!records.isOpen())
        return true;
    MATRIX textMatrix;
    // A glyph point goes through the glyph matrix, then the text matrix, then the drawing matrix.
    // The last two are the same for the whole node, so they are joined once here.
    matrixConcat(&records.textMatrix, matrix ? matrix : &node->matrix, &textMatrix);
    DisplayPlayer* player = corePlayerOfGCObject(node);
    const bool useFloat = player && player->isVersion8OrLater();
    const auto* selection = static_cast<const TextSelection*>(node->ext().textSelection);

    StaticTextGlyph glyph;
    glyph.node = node;
    glyph.user = user;
    glyph.textMatrix = records.textMatrix;
    MATRIX glyphMatrix{};
    // Scale 1 stands until a record names a font.
    setGlyphScale(&glyphMatrix, kEmSquare, kEmSquare, useFloat);
    SCharacter* font = nullptr;
    int32_t glyphLimit = 0;
    int32_t indexInNode = 0;
    while (records.nextRecord()) {
        if (records.flags & kRecordHasFont) {
            font = fontOf(node, records.fontId);
            // Glyphs of earlier records may already have reached the callback when this returns
            // false, so a caller cannot take false to mean that nothing was handled.
            if (!font || font->m_tagCode == swftag::kDefineFont4)
                return false;
            glyphLimit = fontGlyphCount(font);
        }
        if (records.flags & kRecordHasColour)
            std::copy(records.colour, records.colour + 4, glyph.colour);
        glyphMatrix.tx = records.x;
        glyphMatrix.ty = records.y;
        // The scale changes only with a font record; later records without one keep the last font,
        // limit and scale. Setting it leaves tx and ty as assigned above.
        if (records.flags & kRecordHasFont)
            setGlyphScale(&glyphMatrix, records.height, fontEmSquare(font), useFloat);
        uint32_t index = 0;
        int32_t advance = 0;
        for (int32_t inRun = 0; records.nextGlyph(&index, &advance); ++inRun) {
            // A dropped glyph still counts in inRun but neither moves the pen nor takes an
            // indexInNode. extract drops the same indices, so indexInNode matches the positions
            // extractGlyphRange takes.
            if (!font || index >= static_cast<uint32_t>(glyphLimit))
                continue;
            glyph.font = font;
            glyph.glyphIndex = static_cast<uint16_t>(index);
            glyph.indexInNode = indexInNode;
            glyph.indexInRun = inRun;
            glyph.height = records.height;
            glyph.selected = selection ? selection->byteAt(indexInNode) : 0;
            glyph.penX = glyphMatrix.tx;
            glyph.penY = glyphMatrix.ty;
            matrixConcat(&glyphMatrix, &textMatrix, &glyph.matrix);
            // A callback that stops early is a normal end, hence true.
            if (!callback(glyph))
                return true;
            glyphMatrix.tx += advance;
            // The pen is written back to the reader, so a record that leaves x alone goes on where
            // this run ended.
            records.x = glyphMatrix.tx;
            ++indexInNode;
        }
    }
    return true;
}

bool StaticText::glyphBox(SObject* node, SCharacter* font, uint16_t glyph, SRECT* out)
{
    if (!isStaticText(node) || !font || font->m_type != SCharacter::kFont)
        return false;
    if (font->m_tagCode != swftag::kDefineFont2 && font->m_tagCode != swftag::kDefineFont3)
        return false;
    const SCharacter::FontData& f = font->u.font;
    // The advances read below exist only in fonts with layout data, so fonts without it have no
    // box.
    if (!(f.flags & SCharacter::kFontHasLayoutFlag) || !hasData(font) || glyph >= f.glyphCount)
        return false;
    int32_t table = 0;
    int width = 0;
    if (!codeTableOf(font, &table, &width))
        return false;
    // Ascent, descent and leading, then one advance per glyph.
    const int64_t layout = int64_t{table} + int64_t{f.glyphCount} * width;
    // With 100 wide codes at 5000 the layout starts at 5200: ascent at 5200, descent at 5202,
    // leading at 5204 and advances from 5206, so glyph 3 has its advance at 5212.
    const int64_t advanceAt = layout + 6 + int64_t{glyph} * 2;
    // The advance lies behind ascent and descent, so this one check covers all three reads.
    if (advanceAt + 2 > font->m_dataLength)
        return false;
    const auto* data = static_cast<const uint8_t*>(font->m_data);
    out->xmin = 0;
    // The box is the advance wide and the font's ascent and descent high, not the glyph's outline.
    // The advance is signed and may be negative; ascent and descent are read unsigned, and ascent
    // is negated because y grows downwards.
    out->xmax = static_cast<int16_t>(readLE(data + advanceAt, 2));
    out->ymin = -static_cast<int32_t>(readLE(data + layout, 2));
    out->ymax = static_cast<int32_t>(readLE(data + layout + 2, 2));
    return true;
}

bool StaticText::extractText(SObject* node, int32_t first, int32_t last, const char16_t* separator,
                             std::u16string* out, bool* hadLineBreak)
{
    return extract(node, first, last, separator, false, out, hadLineBreak);
}

bool StaticText::extractGlyphRange(SObject* node, int32_t first, int32_t last, const char16_t* separator,
                                   std::u16string* out)
{
    return extract(node, first, last, separator, true, out, nullptr);
}

bool StaticText::extract(SObject* node, int32_t first, int32_t last, const char16_t* separator, bool byGlyph,
                         std::u16string* out, bool* hadLineBreak)
{
    // Nothing is appended until every record has been read, so each false return leaves the output
    // empty.
    out->clear();
    if (hadLineBreak)
        *hadLineBreak = false;
    if (!isStaticText(node))
        return false;
    TextRecords records(node->character);
    if (!records.isOpen())
        return true;
    ScriptPlayer* movie = node->character->m_player;
    const int version = movie ? movie->getVersion() : 0;

    // The runs: each a font, a line position and its glyph indices.
    struct Run {
        SCharacter* font;
        int32_t y;
        int32_t height;
        std::vector<uint16_t> glyphs;
    };
    std::vector<Run> runs;
    SCharacter* font = nullptr;
    int32_t glyphLimit = 0;
    while (records.nextRecord()) {
        if (records.flags & kRecordHasFont) {
            font = fontOf(node, records.fontId);
            if (!font || !isKnownFontKind(font))
                return false;
            // A DefineFont2 or DefineFont3 font without its data is taken as fatal for the movie:
            // the player is asked to quit and the text is given up.
            if ((font->m_tagCode == swftag::kDefineFont2 || font->m_tagCode == swftag::kDefineFont3) &&
                !hasData(font)) {
                if (SwfPlayerServices* services = movie ? movie->services() : nullptr)
                    services->requestQuit();
                return false;
            }
            glyphLimit = fontGlyphCount(font);
        }
        Run run{font, records.y, records.height, {}};
        uint32_t index = 0;
        int32_t advance = 0;
        while (records.nextGlyph(&index, &advance)) {
            if (font && index < static_cast<uint32_t>(glyphLimit))
                run.glyphs.push_back(static_cast<uint16_t>(index));
        }
        // Runs with no glyphs are kept too, because their y still takes part in the line-break
        // test.
        runs.push_back(std::move(run));
    }

    const std::u16string lineSeparator = separator ? std::u16string(separator) : std::u16string();
    // Count the characters: every glyph, and the separator at each break.
    std::vector<bool> breaks(runs.size(), false);
    int64_t count = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        // A break needs a drop of more than the new run's height: after y 400, a run of height 240
        // breaks at 700 (640 < 700) but not at 600. A null separator turns the test off, while an
        // empty one still reports breaks. The report covers the whole node, whatever range was
        // asked for.
        if (separator && i > 0 && runs[i - 1].y + runs[i].height < runs[i].y) {
            breaks[i] = true;
            count += static_cast<int64_t>(lineSeparator.size());
            if (hadLineBreak)
                *hadLineBreak = true;
        }
        count += static_cast<int64_t>(runs[i].glyphs.size());
    }
    // Past this point count - 1 is a valid last position.
    if (count == 0)
        return true;
    if (byGlyph) {
        int64_t glyphs = 0;
        for (const Run& run : runs)
            glyphs += static_cast<int64_t>(run.glyphs.size());
        if (glyphs == 0)
            return true;
        // Of 10 glyphs, a range of -2 to 50 becomes 0 to 9. A last before first gives the single
        // glyph at first.
        const int64_t from = std::clamp<int64_t>(first, 0, glyphs - 1);
        const int64_t to = std::clamp<int64_t>(last, from, glyphs - 1);
        int64_t index = 0;
        // A break waits here until the next glyph in range is written, so separators appear only
        // between glyphs: none leads or trails, and breaks around empty runs merge into one.
        bool pendingBreak = false;
        for (size_t i = 0; i < runs.size() && index <= to; ++i) {
            pendingBreak = pendingBreak || breaks[i];
            for (uint16_t g : runs[i].glyphs) {
                if (index >= from && index <= to) {
                    if (pendingBreak && !out->empty())
                        *out += lineSeparator;
                    pendingBreak = false;
                    const int32_t code = codeForGlyph(runs[i].font, g, version);
                    // 0xFFFF stands for a glyph without a code, which keeps one character per
                    // glyph and the positions in step.
                    out->push_back(static_cast<char16_t>(code < 0 ? 0xFFFF : code));
                }
                ++index;
            }
        }
        return true;
    }
    // Here positions count separator characters as well. With runs of 3 and 2 glyphs and a
    // separator of two characters, 3 and 4 are the separator, so a range of 4 to 5 gives its
    // second character and the second run's first glyph.
    const int64_t from = std::min<int64_t>(first, count - 1);
    const int64_t to = std::max<int64_t>(std::min<int64_t>(last, count - 1), from);
    int64_t position = 0;
    auto put = [&](char16_t c) {
        if (position >= from && position <= to)
            out->push_back(c);
        // The position moves on for characters outside the range too, since it is what the range
        // is measured against.
        ++position;
    };
    for (size_t i = 0; i < runs.size() && position <= to; ++i) {
        if (breaks[i])
            for (char16_t c : lineSeparator)
                put(c);
        for (uint16_t g : runs[i].glyphs) {
            const int32_t code = codeForGlyph(runs[i].font, g, version);
            put(static_cast<char16_t>(code < 0 ? 0xFFFF : code));
        }
    }
    return true;
}
