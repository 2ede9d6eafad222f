// The font and text definition tags of a timeline: font records with their
// name registration, glyph offset checks, layout bounds, kerning and
// alignment zones; static and edit text records.
#include "player/swf/ScriptThread.h"

#include <algorithm>
#include <string>

#include "player/classic/model/FontRecord.h"
#include "player/foundation/tables/HashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The style character of a font-name key is this plus the style bits.
constexpr char kFontStyleKeyBase = 0x20;
// Leaves two style bits, so the first character of a CFF font key lies between 0x20 and 0x23.
constexpr uint8_t kCffStyleMask = 0x03;
// Ascent, descent and leading before the advance table.
constexpr int32_t kLayoutMetricBytes = 6;
constexpr uint8_t kEditTextUseOutlines = 0x01;
constexpr int kZoneDataBytes = 4;

// The handler still returns normally after this. finishTag sees the request and changes the load
// state to refused.
void askToQuit(SwfPlayer* player)
{
    if (player)
        player->setQuitRequested(true);
}

// A font record (type 3) of the tag being read, or null when the id is
// taken; the font body starts after the id.
SCharacter* newFont(ScriptThread* timeline, uint16_t id)
{
    SCharacter* font = timeline->m_movie ? timeline->m_movie->createCharacter(id) : nullptr;
    if (!font)
        return nullptr;
    font->m_type = SCharacter::kFont;
    font->m_tagCode = timeline->m_tagCode;
    // This pointer keeps the start of the whole font body. The character's m_data is set later by
    // the definition handlers and starts further on, after the header fields.
    font->u.font.data = timeline->cursor();
    font->u.font.dataLength = timeline->bytesLeftInTag();
    return font;
}

// A text record of the tag being read: its bounds, and its data from the
// position after them. Null when the id is taken.
SCharacter* newText(ScriptThread* timeline, uint32_t type)
{
    SCharacter* text = timeline->m_movie ? timeline->m_movie->createCharacter(timeline->getWord()) : nullptr;
    if (!text)
        return nullptr;
    text->m_type = type;
    text->m_tagCode = timeline->m_tagCode;
    timeline->getRect(&text->m_bounds);
    text->m_edgeBounds = text->m_bounds;
    text->m_data = timeline->cursor();
    text->m_dataLength = timeline->bytesLeftInTag();
    return text;
}

// The glyph bounds and kerning of a DefineFont2/3 layout block, read from
// the code table on a private reader over the font's data.
void readFontLayout(SCharacter* font, int32_t blockLength, SwfPlayer* player)
{
    SCharacter::FontData& f = font->u.font;
    const int32_t codeTable = font->getCodeTableOffset();
    // Compared as unsigned numbers, so a negative length counts as huge and is refused. A block
    // length of 0, passed when the timeline has no script block, refuses every font.
    if (codeTable < 0 || static_cast<uint32_t>(font->m_dataLength) >= static_cast<uint32_t>(blockLength)) {
        askToQuit(player);
        return;
    }
    // A separate reader leaves the timeline's cursor where it is. Its end is the end of the font
    // data, so the checks below stop there.
    SParser reader;
    reader.attachData(static_cast<uint8_t*>(const_cast<void*>(font->m_data)), codeTable, font->m_dataLength);
    const int32_t n = f.glyphCount;
    const bool wideCodes = (f.flags & SCharacter::kFontWideCodesFlag) != 0;
    // Steps over the codes, the three metrics and a two-byte advance for each glyph. For 100
    // glyphs with wide codes that is 200 + 6 + 200 = 406 bytes.
    reader.skip((wideCodes ? 2 : 1) * n + kLayoutMetricBytes + 2 * n);

    // Entries that the data does not reach stay zero (empty rectangles).
    f.glyphBounds = static_cast<SRECT*>(Krgc::systemAlloc(static_cast<size_t>(n) * sizeof(SRECT),
                                                           Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail));
    for (int32_t i = 0; f.glyphBounds && i < n && reader.bytesLeftInTag() > 0; ++i) {
        SRECT bounds;
        reader.getRect(&bounds);
        // The rectangle is read into a local first, so one that runs past the data is dropped
        // instead of being stored half valid.
        if (reader.m_pos > reader.m_tagEnd)
            break;
        f.glyphBounds[i] = bounds;
    }

    if (reader.bytesLeftInTag() < 2)
        return;
    const int32_t count = reader.getWord();
    // Two character codes and a two-byte adjustment: 2 + 2 + 2 bytes with wide codes, 1 + 1 + 2
    // otherwise.
    const int32_t recordBytes = wideCodes ? 6 : 4;
    if (count == 0)
        return;
    // The declared count is capped by what the remaining bytes can hold. With 60000 declared and
    // 40 bytes left at 4 bytes a record, the table is made for 10 entries; the lower limit is 1.
    f.kerning = new HashTable(std::min(count, std::max(reader.bytesLeftInTag() / recordBytes, 1)));
    for (int32_t i = 0; i < count && reader.bytesLeftInTag() >= recordBytes; ++i) {
        const uint32_t first = wideCodes ? reader.getWord() : reader.getByte();
        const uint32_t second = wideCodes ? reader.getWord() : reader.getByte();
        // The cast keeps the sign, so 0xFFEC is stored as -20, not 65516.
        const auto adjustment = static_cast<int16_t>(reader.getWord());
        // Both codes share one key, the first in the upper half: 65 followed by 86 gives
        // 0x00410056. The order matters, so the reversed pair is a different entry.
        f.kerning->insert(uintptr_t{first} << 16 | second, static_cast<uintptr_t>(static_cast<intptr_t>(adjustment)));
    }
}

}  // namespace

// getFontName works on a FontRecord, so the font's fields are copied in and the language is copied
// back. Flags, language and info tag code must be set before the call. defineFont2 also relies on
// the cursor standing after the name on return.
void ScriptThread::readFontName(SCharacter* font)
{
    SCharacter::FontData& f = font->u.font;
    FontRecord record;
    record.m_tagCode = font->m_tagCode;
    record.m_fontInfoTagCode = f.fontInfoTagCode;
    record.m_fontFlags = f.flags;
    record.m_languageCode = f.language;
    getFontName(&record, m_movie ? &m_movie->m_fontNames : nullptr, m_player, font);
    f.language = record.m_languageCode;
}

void ScriptThread::defineFont()
{
    SCharacter* font = newFont(this, getWord());
    if (!font)
        return;
    font->u.font.csmTableHint = 1;
    // DefineFont stores neither a glyph count nor flags, so both are passed as 0. The data pointer
    // is set after the check has passed.
    if (!checkGlyphOffsets(0, 0)) {
        askToQuit(m_player);
        return;
    }
    font->m_data = cursor();
    font->m_dataLength = bytesLeftInTag();
}

void ScriptThread::defineFontInfo()
{
    SCharacter* font = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!font || font->m_type != SCharacter::kFont)
        return;
    SCharacter::FontData& f = font->u.font;
    // A repeated info tag leaves the first body in place.
    if (!f.fontInfo) {
        f.fontInfo = cursor();
        f.fontInfoLength = bytesLeftInTag();
    }
    // Must come before readFontName, which hands this code to the name reader.
    f.fontInfoTagCode = m_tagCode;
    readFontName(font);
}

void ScriptThread::defineFont2()
{
    SCharacter* font = newFont(this, getWord());
    if (!font)
        return;
    SCharacter::FontData& f = font->u.font;
    f.flags = getByte();
    // A font without DefineFontAlignZones takes the medium CSM table, as
    // DefineFont and DefineFont4 do.
    f.csmTableHint = 1;
    uint8_t language = getByte();
    // Up to version 5 the language byte is read but not used: the Shift-JIS flag gives 2, anything
    // else 1. Later versions keep the byte, with 0 turned into 1.
    if (m_movie->getVersion() <= 5)
        language = (f.flags & SCharacter::kFontShiftJisFlag) ? 2 : 1;
    else if (language == 0)
        language = 1;
    f.language = language;

    const int32_t nameField = m_pos;
    readFontName(font);
    // Reading the name can itself ask for a quit; the glyph count is then not read.
    if (m_player && m_player->quitRequested())
        return;
    f.glyphCount = getWord();
    // The distance includes the two bytes of the glyph count, so a name field of 6 bytes gives 8.
    f.nameToOffsets = m_pos - nameField;
    if (!checkGlyphOffsets(f.glyphCount, f.flags)) {
        askToQuit(m_player);
        return;
    }
    font->m_data = cursor();
    font->m_dataLength = bytesLeftInTag();
    // Cleared before the layout is read, because readFontLayout can return without setting either
    // of them.
    f.glyphBounds = nullptr;
    f.kerning = nullptr;
    if (f.flags & SCharacter::kFontHasLayoutFlag)
        readFontLayout(font, m_script ? m_script->held : 0, m_player);
}

void ScriptThread::defineFont4()
{
    SCharacter* font = newFont(this, getWord());
    if (!font)
        return;
    SCharacter::FontData& f = font->u.font;
    f.isCff = 1;
    f.flags = getByte();
    f.csmTableHint = 1;
    const char* name = getStringInPlace();
    f.cffName = name;
    // The style goes in front of the name, so styles of one family get separate keys. Style 2 of a
    // font named Body gives the byte 0x22 followed by Body.
    std::string key(1, static_cast<char>(kFontStyleKeyBase + (f.flags & kCffStyleMask)));
    key += name ? name : "";
    char* owned = copyCString(key.c_str());
    if (!owned) {
        askToQuit(m_player);
        return;
    }
    uintptr_t existing = 0;
    // The first font under a key keeps it, and the unused copy is freed here. On insertion the
    // table holds the copy, so it must not be freed.
    if (m_movie->m_fontNamesCff.lookup(owned, &existing))
        Krgc::systemFree(owned);
    else
        m_movie->m_fontNamesCff.insert(owned, reinterpret_cast<uintptr_t>(font));
    if (f.flags & SCharacter::kFontCffHasDataFlag) {
        font->m_data = cursor();
        font->m_dataLength = bytesLeftInTag();
    }
    SwfPlayerServices* player = services();
    if (!m_outOfRange && player)
        f.textServices = player->getTextServices();
    else if (m_outOfRange)
        askToQuit(m_player);
}

void ScriptThread::defineFontAlignZones()
{
    SCharacter* font = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!font || font->m_type != SCharacter::kFont)
        return;
    SCharacter::FontData& f = font->u.font;
    // The hint sits in the top two bits: 0x80 gives 2. It is updated even if the zones are already
    // there and the method returns just below.
    f.csmTableHint = static_cast<uint8_t>(getByte() >> 6);
    if (f.alignZones || f.glyphCount == 0)
        return;
    const int32_t codeTable = font->getCodeTableOffset();
    if (codeTable < 0) {
        askToQuit(m_player);
        return;
    }
    // Two readers advance in step: this one takes the glyph's code from the font, while the
    // timeline's own cursor takes the zone record from the tag. The table is keyed by code, not by
    // glyph index.
    SParser codes;
    codes.attachData(static_cast<uint8_t*>(const_cast<void*>(font->m_data)), codeTable, font->m_dataLength);
    const bool wideCodes = (f.flags & SCharacter::kFontWideCodesFlag) != 0;
    auto* zones = new HashTable(f.glyphCount);
    bool failed = false;
    for (int32_t i = 0; i < f.glyphCount && !failed; ++i) {
        const uint32_t code = wideCodes ? codes.getWord() : codes.getByte();
        auto* zone = static_cast<SCharacter::FontAlignZone*>(
            Krgc::systemAlloc(sizeof(SCharacter::FontAlignZone), Krgc::kSystemAllocZero));
        const int32_t count = getByte();
        // Two zones are kept. A record with fewer is skipped and its zones stay zero; one with 3
        // has two read and 4 bytes skipped. Either way the cursor ends at the mask byte.
        if (count < 2) {
            skip(kZoneDataBytes * count);
        } else {
            zone->zones[0] = getDWord();
            zone->zones[1] = getDWord();
            skip(kZoneDataBytes * (count - 2));
        }
        zone->mask = getByte();
        // A code met twice keeps its last record; the earlier one is freed.
        uintptr_t earlier = 0;
        if (zones->lookup(code, &earlier))
            Krgc::systemFree(reinterpret_cast<void*>(earlier));
        zones->insert(code, reinterpret_cast<uintptr_t>(zone));
        // Running out of either source fails the whole table. The zone is already inserted by now,
        // so freeAlignZones can reach it with the others.
        failed = m_outOfRange || codes.m_outOfRange;
    }
    if (!failed) {
        f.alignZones = zones;
        return;
    }
    // The font cannot be drawn from unreadable zones.
    SCharacter::freeAlignZones(zones);
    font->m_data = nullptr;
    font->m_dataLength = 0;
    f.glyphCount = 0;
    askToQuit(m_player);
}

void ScriptThread::defineCSMTextSettings()
{
    SCharacter* text = m_movie ? CharacterDictionary::find(m_movie, getWord()) : nullptr;
    if (!text || (text->m_type != SCharacter::kText && text->m_type != SCharacter::kEditText))
        return;
    text->u.text.csmSettings = cursor();
    text->u.text.csmSettingsLength = bytesLeftInTag();
    // Goes up with every settings tag, including one that replaces earlier settings.
    ++text->u.text.csmSettingsVersion;
}

void ScriptThread::defineText()
{
    // Clears the text fields of the union. The bounds and the body set by newText are stored
    // outside it and remain.
    if (SCharacter* text = newText(this, SCharacter::kText))
        text->u.text = SCharacter::TextData{};
}

void ScriptThread::defineEditText()
{
    SCharacter* text = newText(this, SCharacter::kEditText);
    if (!text)
        return;
    text->u.text.words[1] = 0;
    // The first flags byte is read just to reach the second. newText has already recorded the
    // body, which therefore still begins with both bytes.
    getByte();
    const uint8_t flags2 = getByte();
    SwfPlayerServices* player = services();
    // Without the outlines flag the text is drawn with device fonts, and the view is told so.
    if (!(flags2 & kEditTextUseOutlines) && m_view && player)
        player->markDeviceText(m_view);
}

// The timeline's own movie is searched first, and the second movie only when that finds nothing,
// so a font in both comes from the first.
SCharacter* ScriptThread::findFont(const char* name, uint8_t style, bool cff) const
{
    SCharacter* font = m_movie ? static_cast<ScriptPlayer*>(m_movie)->findFont(name, style, cff, true) : nullptr;
    if (!font && m_secondMovie)
        font = static_cast<ScriptPlayer*>(m_secondMovie)->findFont(name, style, cff, true);
    return font;
}
