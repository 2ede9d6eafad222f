/*
 * Holds text properties in script units, points and pixels, with flags for those that are set, and
 * converts them to and from engine formats, which measure in twips. Reading a range merges the
 * formats of its runs, so a property stays set just where they agree. Writing a range lays the set
 * properties over each run's own format and keeps the rest of it. The same conversions serve a
 * field's default formats. The helpers at the end skip CSS space, convert twips through a matrix
 * and reapply a style sheet across a tree of nodes.
 */
#include "player/classic/natives/TextFormatRecord.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Version 6 and later read the engine's resolved name, older content the
// name the format was given.
constexpr int kFirstResolvedNameVersion = 6;
// From version 7 a missing link text is written as an empty one.
constexpr int kFirstEmptyLinkVersion = 7;
// Besides the arithmetic of lengths, this version also decides which last line applyRange passes
// when it lays lines out again.
constexpr int kFirstDoubleLengthVersion = 8;
// setFontName makes its string by this version's rules, whatever the version of the content.
constexpr int kFontNameVersion = 8;

// The division drops the fraction toward zero, so 39 twips give 1 and -39 give -1. The remainder
// is lost and does not come back through pixelsToTwips.
int32_t twipsToPixels(int32_t twips) {
    return twips / 20;
}

// Multiplied as unsigned because signed overflow would be undefined behavior; a product too large
// for 32 bits wraps.
int32_t pixelsToTwips(int32_t pixels) {
    return static_cast<int32_t>(static_cast<uint32_t>(pixels) * 20u);
}

// Points of an engine height: negative twips, or tenths of a point.
int32_t pointsOfHeight(int32_t h) {
    // -240 and 120 both give 12 points, so two heights can differ and still be one size to script.
    return h < 0 ? -(h / 20) : h / 10;
}

// A UTF-8 (or legacy 8-bit) copy of a record string for the engine.
std::string textOf(StringRep16* s) {
    if (!s) {
        return {};
    }
    char* text = s->toNewCString();
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

}  // namespace

// The record lives on the collector's heap. It asks for zeroed memory and announces that it
// contains pointers, since it refers to the player and to its strings.
TextFormatRecord* TextFormatRecord::create(ClassicPlayer* player) {
    return new (player->gc(), Krgc::GC::kZero | Krgc::GC::kContainsPointers) TextFormatRecord(player);
}

// The tab stops come from systemAlloc, outside the collector's heap, so the record has to free
// them itself.
TextFormatRecord::~TextFormatRecord() {
    clearTabStops();
}

// Pointer and count are reset together because readers rely on the count to index the array. The
// kTabStops flag is left to the callers, as an empty list can be either set or unset.
void TextFormatRecord::clearTabStops() {
    Krgc::systemFree(m_tabStops);
    m_tabStops = nullptr;
    m_tabStopCount = 0;
}

// Frees the old tab stops first, so m_tabStops must already be null or a block from systemAlloc
// when this runs. The values written here are placeholders behind cleared flags; display alone has
// meaning at once, because it has no flag.
void TextFormatRecord::init(ClassicPlayer* player) {
    clearTabStops();
    m_player = player;
    flags = 0;
    StringRep16* empty = player ? player->emptyStringRep16() : nullptr;
    font = empty;
    url = empty;
    target = empty;
    size = 0;
    color = 0;
    bold = italic = underline = 0;
    align = leftMargin = rightMargin = indent = blockIndent = leading = 0;
    bullet = 0;
    display = kDisplayBlock;
    kerning = 0;
    letterSpacing = 0;
}

// A property is in one of three states: open (flag and mixed bit clear), agreed (flag set) or
// mixed (mixed bit set, flag clear). Sizes 12, 12, 14, 12 go from open to agreed at 12, stay
// there, become mixed at 14, and the last 12 returns early. Without the mixed bit that last 12
// would find the flag clear and set the size again.
template <class T>
void TextFormatRecord::mergeValue(uint32_t bit, T* field, T value, uint32_t* mixed) {
    if (*mixed & bit) {
        return;
    }
    if (!(flags & bit)) {
        *field = value;
        flags |= bit;
    } else if (*field != value) {
        // The earlier value stays in the field, but with its flag clear neither the getter nor the
        // conversions use it.
        flags &= ~bit;
        *mixed |= bit;
    }
}

void TextFormatRecord::mergeByte(uint32_t bit, uint8_t* field, uint8_t value, uint32_t* mixed) {
    mergeValue(bit, field, value, mixed);
}

void TextFormatRecord::mergeInt(uint32_t bit, int32_t* field, int32_t value, uint32_t* mixed) {
    mergeValue(bit, field, value, mixed);
}

void TextFormatRecord::mergeDouble(uint32_t bit, double* field, double value, uint32_t* mixed) {
    mergeValue(bit, field, value, mixed);
}

// Follows the same three states as mergeValue, but compares strings by content. The mixed test
// comes first so that no string is created for a property that is already decided.
void TextFormatRecord::mergeString(uint32_t bit, Krgc::WriteBarrier<StringRep16*>* field, const char* text,
                                   uint32_t* mixed, int version) {
    if (*mixed & bit) {
        return;
    }
    StringRep16* s = StringRep16::createFromCString(m_player, text, version);
    if (!(flags & bit)) {
        *field = s;
        flags |= bit;
    } else if (!StringRep16::equalsRef(field->value(), s)) {
        flags &= ~bit;
        *mixed |= bit;
    }
}

const std::string& TextFormatRecord::fontNameOf(const CharFormatFields& format, int version) {
    return version < kFirstResolvedNameVersion ? format.faceName : format.resolvedName;
}

// After previous's merge each character property is set to previous's value
// or mixed. So a number or style equal to previous's changes nothing, and
// one that differs is mixed; a text equal to previous's changes nothing and
// is not made into a string again (texts that differ are merged as strings,
// compared as the version converts them, out of the common path).
inline void TextFormatRecord::mergeCharFormatAfter(const CharFormatFields& format, uint32_t* mixed, int version,
                                                   const CharFormatFields& previous) {
    // The exclusive or keeps just the style bits in which the two formats differ, so four styles
    // are compared in one step.
    const uint32_t styles = format.styleBits ^ previous.styleBits;
    const auto bit = [](bool on, uint32_t flag) { return on ? flag : 0u; };
    // Letter spacing is compared in raw twips, as unequal twips mean unequal pixels. Heights need
    // the second test: -240 and 120 differ as numbers but are both 12 points, so the size stays
    // agreed. Colors are compared without their top byte, which is not part of the script value.
    const uint32_t differ =
        bit(styles & CharFormatFields::kBold, kBold) | bit(styles & CharFormatFields::kItalic, kItalic) |
        bit(styles & CharFormatFields::kUnderline, kUnderline) | bit(styles & CharFormatFields::kKerning, kKerning) |
        bit(format.letterSpacing != previous.letterSpacing, kLetterSpacing) |
        bit(format.height != previous.height && pointsOfHeight(format.height) != pointsOfHeight(previous.height),
            kSize) |
        bit((format.color ^ previous.color) & 0xFFFFFF, kColor);
    // Clearing a flag that is already clear changes nothing, so properties that were mixed before
    // need no test of their own here.
    flags &= ~differ;
    *mixed |= differ;
    // Texts that are already mixed are left out, since no further value can change them.
    const bool textsDiffer = (!(*mixed & kFont) && fontNameOf(format, version) != fontNameOf(previous, version)) ||
                             (!(*mixed & kUrl) && format.url != previous.url) ||
                             (!(*mixed & kTarget) && format.target != previous.target);
    if (textsDiffer) {
        mergeTextsAfter(format, mixed, version, previous);
    }
}

// The texts can differ as bytes and still become equal strings under the version's conversion, so
// mergeString has the last word on whether the property is mixed.
void TextFormatRecord::mergeTextsAfter(const CharFormatFields& format, uint32_t* mixed, int version,
                                       const CharFormatFields& previous) {
    const std::string& name = fontNameOf(format, version);
    if (name != fontNameOf(previous, version)) {
        mergeString(kFont, &font, name.c_str(), mixed, version);
    }
    if (format.url != previous.url) {
        mergeString(kUrl, &url, format.url.c_str(), mixed, version);
    }
    if (format.target != previous.target) {
        mergeString(kTarget, &target, format.target.c_str(), mixed, version);
    }
}

void TextFormatRecord::mergeCharFormat(const CharFormatFields& format, uint32_t* mixed, int version,
                                       const CharFormatFields* previous) {
    // When all the character properties are mixed no further format can change the record, so the
    // string work is skipped.
    if ((*mixed & kCharFlags) == kCharFlags) {
        return;
    }
    if (previous) {
        mergeCharFormatAfter(format, mixed, version, *previous);
        return;
    }
    mergeString(kFont, &font, fontNameOf(format, version).c_str(), mixed, version);
    mergeString(kUrl, &url, format.url.c_str(), mixed, version);
    mergeString(kTarget, &target, format.target.c_str(), mixed, version);
    mergeByte(kBold, &bold, (format.styleBits & CharFormatFields::kBold) ? 1 : 0, mixed);
    mergeByte(kItalic, &italic, (format.styleBits & CharFormatFields::kItalic) ? 1 : 0, mixed);
    mergeByte(kUnderline, &underline, (format.styleBits & CharFormatFields::kUnderline) ? 1 : 0, mixed);
    mergeByte(kKerning, &kerning, (format.styleBits & CharFormatFields::kKerning) ? 1 : 0, mixed);
    // Divided by 20.0 to keep the fraction, so 30 twips give 1.5 pixels. The paragraph lengths use
    // whole pixels instead.
    mergeDouble(kLetterSpacing, &letterSpacing, format.letterSpacing / 20.0, mixed);
    mergeInt(kSize, &size, pointsOfHeight(format.height), mixed);
    mergeInt(kColor, reinterpret_cast<int32_t*>(&color), static_cast<int32_t>(format.color & 0xFFFFFF), mixed);
}

void TextFormatRecord::mergeParaFormat(const ParaFormatFields& format, uint32_t* mixed) {
    if ((*mixed & kParaFlags) == kParaFlags) {
        return;
    }
    mergeInt(kAlign, &align, format.align, mixed);
    mergeInt(kLeftMargin, &leftMargin, twipsToPixels(format.leftMargin), mixed);
    mergeInt(kRightMargin, &rightMargin, twipsToPixels(format.rightMargin), mixed);
    mergeInt(kIndent, &indent, twipsToPixels(format.indent), mixed);
    mergeInt(kLeading, &leading, twipsToPixels(format.leading), mixed);
    mergeInt(kBlockIndent, &blockIndent, twipsToPixels(format.blockIndent), mixed);
    mergeByte(kBullet, &bullet, format.bullet ? 1 : 0, mixed);
    if (*mixed & kTabStops) {
        return;
    }
    if (!(flags & kTabStops)) {
        // For the first paragraph merged, setTabStops copies the list and raises the flag itself.
        if (setTabStops(format.tabStops.data(), static_cast<int64_t>(format.tabStops.size()))) {
            return;
        }
        // A copy that could not be made leaves the tab stops open.
        *mixed |= kTabStops;
        return;
    }
    // The counts are compared first so that memcmp reads no further than either list, and two
    // empty lists skip it because m_tabStops is null then.
    const bool same = static_cast<size_t>(m_tabStopCount) == format.tabStops.size() &&
                      (m_tabStopCount == 0 ||
                       std::memcmp(m_tabStops, format.tabStops.data(), m_tabStopCount * sizeof(int32_t)) == 0);
    if (!same) {
        flags &= ~kTabStops;
        *mixed |= kTabStops;
    }
}

// Unlike the merge, this replaces all the character properties and raises their flags whatever the
// record held before.
void TextFormatRecord::fromCharFormat(const CharFormatFields& format, int version) {
    font = StringRep16::createFromCString(m_player, fontNameOf(format, version).c_str(), version);
    url = StringRep16::createFromCString(m_player, format.url.c_str(), version);
    target = StringRep16::createFromCString(m_player, format.target.c_str(), version);
    bold = (format.styleBits & CharFormatFields::kBold) ? 1 : 0;
    italic = (format.styleBits & CharFormatFields::kItalic) ? 1 : 0;
    underline = (format.styleBits & CharFormatFields::kUnderline) ? 1 : 0;
    kerning = (format.styleBits & CharFormatFields::kKerning) ? 1 : 0;
    letterSpacing = format.letterSpacing / 20.0;
    size = pointsOfHeight(format.height);
    color = format.color & 0xFFFFFF;
    flags |= kCharFlags;
}

void TextFormatRecord::fromParaFormat(const ParaFormatFields& format) {
    align = format.align;
    leftMargin = twipsToPixels(format.leftMargin);
    rightMargin = twipsToPixels(format.rightMargin);
    indent = twipsToPixels(format.indent);
    leading = twipsToPixels(format.leading);
    blockIndent = twipsToPixels(format.blockIndent);
    bullet = format.bullet ? 1 : 0;
    // Raises kTabStops with the others and takes it back if the copy fails. In that case
    // setTabStops keeps the older list, which would otherwise pass for the one in this format.
    flags |= kParaFlags;
    if (!setTabStops(format.tabStops.data(), static_cast<int64_t>(format.tabStops.size()))) {
        flags &= ~kTabStops;
    }
}

// Writes just the properties whose flags are set, so the caller passes in a format already filled
// with the values to keep, such as a run's or a field's own.
void TextFormatRecord::toCharFormat(CharFormatFields* format, int version) const {
    if (flags & kFont) {
        format->faceName = textOf(font);
    }
    if (flags & kSize) {
        // In 64 bits: a size near the 32-bit limit must clamp, not wrap.
        const int64_t t = static_cast<int64_t>(size) * 20;
        // Stored negative, the form in twips that pointsOfHeight reads back: 12 points give -240.
        // A size of 0 or less gives the minimum height, 126 still fits as -2520, and 127 makes
        // 2540 and is held at the maximum.
        format->height = t < 17 ? -kMinHeightTwips : t > 2536 ? -kMaxHeightTwips : static_cast<int32_t>(-t);
    }
    const auto style = [&](uint32_t flag, uint8_t value, uint32_t bit) {
        if (flags & flag) {
            format->styleBits = value ? (format->styleBits | bit) : (format->styleBits & ~bit);
        }
    };
    style(kBold, bold, CharFormatFields::kBold);
    style(kItalic, italic, CharFormatFields::kItalic);
    style(kUnderline, underline, CharFormatFields::kUnderline);
    style(kKerning, kerning, CharFormatFields::kKerning);
    if (flags & kLetterSpacing) {
        // Back to whole twips by rounding, so 1.5 pixels give 30; a huge value stops at the 32-bit
        // limit.
        format->letterSpacing = saturatingRoundToInt32(letterSpacing * 20);
    }
    if (flags & kColor) {
        // The top byte is filled on the way out and masked off on the way in, so script sees the
        // lower 24 bits of an engine color.
        format->color = color | 0xFF000000u;
    }
    const auto link = [&](uint32_t flag, StringRep16* s, bool* has, std::string* text) {
        // An unset link leaves the format's own link in place. One set to empty text clears the
        // has field below version 7 and sets it from version 7 on.
        if (!(flags & flag)) {
            return;
        }
        *text = textOf(s);
        *has = !text->empty() || version >= kFirstEmptyLinkVersion;
    };
    link(kUrl, url, &format->hasUrl, &format->url);
    link(kTarget, target, &format->hasTarget, &format->target);
}

// Works as toCharFormat does: a property whose flag is clear leaves the paragraph's own value
// untouched, so the caller supplies a filled format.
void TextFormatRecord::toParaFormat(ParaFormatFields* format) const {
    if (flags & kAlign) {
        format->align = align;
    }
    if (flags & kLeftMargin) {
        format->leftMargin = pixelsToTwips(leftMargin);
    }
    if (flags & kRightMargin) {
        format->rightMargin = pixelsToTwips(rightMargin);
    }
    if (flags & kIndent) {
        format->indent = pixelsToTwips(indent);
    }
    if (flags & kLeading) {
        format->leading = pixelsToTwips(leading);
    }
    if (flags & kBlockIndent) {
        format->blockIndent = pixelsToTwips(blockIndent);
    }
    if (flags & kBullet) {
        format->bullet = bullet != 0;
    }
    if (flags & kTabStops) {
        // Replaces the paragraph's whole list. A flag that is set with a count of 0 therefore
        // removes its tab stops.
        format->tabStops.assign(m_tabStops, m_tabStops + m_tabStopCount);
    }
}

namespace {

// The range clamp of getRange and applyRange; false for an empty range.
bool clampRange(int32_t length, int32_t* begin, int32_t* end) {
    // With a length of 10, the range -3 to 50 becomes 0 to 10, while 12 to 20 becomes 10 to 10 and
    // is refused as empty. The end is clamped before the two are compared.
    if (*end > length) {
        *end = length;
    }
    if (*end < 0) {
        return false;
    }
    *begin = *begin < 0 ? 0 : (*begin > length ? length : *begin);
    return *begin < *end;
}

}  // namespace

namespace {

// The format indexes a walk has merged: the merge result depends only on
// the set of formats merged (merging a format again changes nothing: each
// property it names is already set to its value or mixed), so a run whose
// index was merged before is skipped.
class MergedIndexes {
public:
    // True the first time index is given.
    bool firstTime(int32_t index) {
        // A negative index has no place in the bit set, so it is reported as new each time.
        // Merging it again costs time but does not change the result.
        if (index < 0) {
            return true;
        }
        const auto word = static_cast<size_t>(index) / 64;
        // One bit for each index: 70 falls in word 1, bit 6.
        const uint64_t bit = uint64_t{1} << (index % 64);
        uint64_t* slot = nullptr;
        if (word < kSmallWords) {
            slot = &m_small[word];
        } else {
            // Indexes from 1024 on, beyond the 16 words held in place, go to the vector. It grows
            // as far as the word that is needed, and the new words start at 0.
            if (m_large.size() <= word - kSmallWords) {
                m_large.resize(word - kSmallWords + 1, 0);
            }
            slot = &m_large[word - kSmallWords];
        }
        if (*slot & bit) {
            return false;
        }
        *slot |= bit;
        return true;
    }

private:
    // 16 words of 64 bits cover indexes 0 to 1023 without any allocation.
    static constexpr size_t kSmallWords = 16;
    uint64_t m_small[kSmallWords] = {};
    std::vector<uint64_t> m_large;
};

}  // namespace

// Merges into what the record already holds: a flag set beforehand counts as an earlier value and
// can turn mixed. Strings are converted by the field's version, not by the player's current one.
void TextFormatRecord::getRange(ClassicTextServices* engine, RichEdit* field, int32_t begin, int32_t end) {
    if (!engine || !field || !clampRange(engine->textLength(field), &begin, &end)) {
        return;
    }
    // One walk over the runs in order; a format is merged the first time its
    // index comes. Nothing changes the field's formats during the walk, so
    // the previous record stays valid.
    struct Merge final : FormatRunVisitor {
        TextFormatRecord* record;
        ClassicTextServices* engine;
        RichEdit* field;
        int version;
        uint32_t mixed = 0;
        const CharFormatFields* previous = nullptr;
        // The indexes of the run before (-2: none yet).
        int32_t lastChar = -2;
        int32_t lastPara = -2;
        MergedIndexes chars;
        MergedIndexes paras;

        Merge(TextFormatRecord* r, ClassicTextServices* e, RichEdit* f, int v)
            : record(r), engine(e), field(f), version(v) {}
        void visit(const FormatRun* runs, int32_t count) override {
            for (const FormatRun* run = runs; run < runs + count; ++run) {
                // A run can differ from the one before in its paragraph index alone, and this test
                // passes over its character index without asking the bit set.
                if (run->charFormat != lastChar) {
                    lastChar = run->charFormat;
                    if ((mixed & kCharFlags) != kCharFlags && chars.firstTime(run->charFormat)) {
                        const CharFormatFields& format = engine->charFormat(field, run->charFormat);
                        if (previous) {
                            record->mergeCharFormatAfter(format, &mixed, version, *previous);
                        } else {
                            record->mergeCharFormat(format, &mixed, version);
                        }
                        // Moves on after a merge and not for a skipped run, because
                        // mergeCharFormatAfter relies on previous being the last format merged.
                        previous = &format;
                    }
                }
                if (run->paraFormat != lastPara) {
                    lastPara = run->paraFormat;
                    if ((mixed & kParaFlags) != kParaFlags && paras.firstTime(run->paraFormat)) {
                        record->mergeParaFormat(engine->paraFormat(field, run->paraFormat), &mixed);
                    }
                }
            }
        }
    } merge(this, engine, field, engine->fieldVersion(field));
    // The mixed word lasts as long as the walk. Afterwards a mixed property and one that was never
    // set look the same, each with a clear flag.
    engine->visitFormatRuns(field, begin, end, merge);
}

void TextFormatRecord::applyRange(ClassicTextServices* engine, RichEdit* field, int32_t begin, int32_t end) const {
    if (!engine || !field || !clampRange(engine->textLength(field), &begin, &end)) {
        return;
    }
    const int version = engine->fieldVersion(field);
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    int32_t newChar = 0;
    int32_t newPara = 0;
    // Makes the first run convert both formats whatever its indexes are, so the starting value of
    // -1 cannot be mistaken for a match.
    bool first = true;
    for (int32_t position = begin; position < end;) {
        // Looked up afresh at each position, since setFormatIndexes below changes the field's runs
        // while the loop goes on.
        const FormatRun run = engine->formatRunAt(field, position);
        // The run is cut at the end of the range. If the engine reports an end at or before
        // position, the loop still moves on by one character and so must finish.
        const int32_t runEnd = run.end > position ? (run.end < end ? run.end : end) : position + 1;
        if (first || run.charFormat != lastChar) {
            // A copy, since the overlay edits it. The result is interned as a format of its own,
            // and text outside the range that shares the old index keeps its look.
            CharFormatFields format = engine->charFormat(field, run.charFormat);
            toCharFormat(&format, version);
            newChar = engine->internCharFormat(field, format);
            lastChar = run.charFormat;
        }
        if (first || run.paraFormat != lastPara) {
            ParaFormatFields format = engine->paraFormat(field, run.paraFormat);
            toParaFormat(&format);
            newPara = engine->internParaFormat(field, format);
            lastPara = run.paraFormat;
        }
        first = false;
        engine->setFormatIndexes(field, position, runEnd, newChar, newPara);
        // newChar and newPara carry over to the next run, which uses them again when its old
        // indexes match the last ones.
        position = runEnd;
    }
    const int32_t firstLine = engine->lineOfPosition(field, begin);
    // The range excludes end, so its last character is at end - 1. Both line numbers are taken
    // before the new layout, which may move text to other lines.
    const int32_t lastLine = engine->lineOfPosition(field, end - 1);
    engine->invalidateLines(field, firstLine, lastLine);
    const int32_t from = firstLine > 0 ? firstLine - 1 : 0;
    engine->relayoutLines(field, from, version < kFirstDoubleLengthVersion ? lastLine : -1);
}

// Gives a complete record: the flags of all the character and paragraph properties are raised,
// except kTabStops when the list could not be copied.
void TextFormatRecord::fromFieldDefaults(ClassicTextServices* engine, RichEdit* field) {
    if (!engine || !field) {
        return;
    }
    fromCharFormat(engine->defaultCharFormat(field), engine->fieldVersion(field));
    fromParaFormat(engine->defaultParaFormat(field));
}

void TextFormatRecord::applyToFieldDefaults(ClassicTextServices* engine, RichEdit* field) const {
    if (!engine || !field) {
        return;
    }
    // The defaults are copied, overlaid and stored back together, so properties the record does
    // not set keep the field's present defaults.
    CharFormatFields character = engine->defaultCharFormat(field);
    ParaFormatFields paragraph = engine->defaultParaFormat(field);
    toCharFormat(&character, engine->fieldVersion(field));
    toParaFormat(&paragraph);
    engine->storeDefaultFormats(field, character, paragraph);
}

void TextFormatRecord::setFontName(const uint16_t* units, int32_t count) {
    // The name is cut at the first character that is not accepted, so Arial<b> becomes Arial.
    // Nothing is read from units when count is 0, which lets setFont pass null.
    int32_t n = 0;
    while (n < count && n < kMaxFontName) {
        const uint16_t c = units[n];
        if (c == '<' || c == '"' || c == '>' || c == '\\' || c == 127 || c < 32) {
            break;
        }
        ++n;
    }
    // A name with nothing left gives the empty string, and the flag is raised all the same.
    font = n ? StringRep16::createFromUtf16N(m_player, units, n, kFontNameVersion) : m_player->emptyStringRep16();
    flags |= kFont;
}

bool TextFormatRecord::setTabStops(const int32_t* positions, int64_t count) {
    // Having no tab stops is a value that can be set, so the flag is raised here too.
    if (count <= 0) {
        clearTabStops();
        flags |= kTabStops;
        return true;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(int32_t);
    // This limit also makes the later cast of count hold: at most 1073741823 positions pass, which
    // fits in 32 signed bits.
    if (bytes > UINT32_MAX) {
        return false;
    }
    auto* copy = static_cast<int32_t*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocCanFail));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, positions, bytes);
    // The old list is freed after the new one has been allocated and filled, so a failure above
    // leaves the record with its former tab stops and flag.
    clearTabStops();
    m_tabStops = copy;
    m_tabStopCount = static_cast<int32_t>(count);
    flags |= kTabStops;
    return true;
}

void TextFormatRecord::parseAlign(const char* text) {
    // The numbers are the engine's align values and also the indexes of the name table the getter
    // uses, so the two must change together. The order of the entries here has no effect.
    static constexpr struct {
        const char* name;
        int32_t align;
    } kAligns[] = {{"left", 0}, {"center", 2}, {"right", 1}, {"justify", 3}};
    if (!text) {
        return;
    }
    for (const auto& entry : kAligns) {
        if (classicnatives::equalsWordIgnoringCase(text, entry.name)) {
            align = entry.align;
            flags |= kAlign;
            return;
        }
    }
}

const char* skipCssSpace(const char* text) {
    const char* p = text;
    for (;;) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) {
                ++p;
            }
            // A comment without its closing mark runs to the end of the text, and the result then
            // points at the terminator.
            if (!*p) {
                return p;
            }
            p += 2;
        } else {
            return p;
        }
    }
}

double twipsToPixelsAlongX(int version, const MATRIX* matrix, int32_t twips) {
    if (version < kFirstDoubleLengthVersion) {
        // Treats the length as a vector along x and measures it after the transform, so scaling
        // changes the result and rotation alone does not. This branch works with integer
        // coordinates, the later one with doubles.
        SPOINT v{twips, 0};
        if (matrix) {
            SPOINT out{};
            matrixDeltaTransformPoint(matrix, &v, &out);
            v = out;
        }
        return fixedVectorLength(&v) / 20.0;
    }
    if (!matrix) {
        return twips / 20.0;
    }
    // 200 twips are 10 pixels; with a = 2 and b = 0 they give 20, and with a = 0 and b = 1, a
    // quarter turn, 10 again.
    const double ax = matrixGetA(matrix) * twips;
    const double bx = matrixGetB(matrix) * twips;
    return std::sqrt(ax * ax + bx * bx) / 20;
}

// Walks the tree from node downward without recursion, children before their parent and node
// itself last. Fields that use another style sheet are left alone.
void applyStyleSheetToTree(ClassicPlayer* player, ClassicTextServices* engine, SObject* node, ScriptObject* sheet) {
    if (!player || !engine || !node) {
        return;
    }
    // Follows first children down to a node that has none, which is where the visit of a subtree
    // begins.
    const auto deepestFirst = [&](SObject* n) {
        while (SObject* child = player->nodeFirstChild(n)) {
            n = child;
        }
        return n;
    };
    SObject* n = deepestFirst(node);
    for (;;) {
        RichEdit* field = engine->nodeTextField(n);
        // The sheets are compared as objects, so two sheets with equal content count as different.
        if (field && engine->styleSheetObject(field) == sheet) {
            engine->applyStyleSheet(field);
            engine->setNodeDirty(n);
        }
        // Tested before the sibling step, so the walk stays inside node's subtree and does not go
        // on to its siblings.
        if (n == node) {
            return;
        }
        if (SObject* next = player->nodeNextSibling(n)) {
            n = deepestFirst(next);
        } else {
            // With no sibling left, all the children of the parent are done and the parent is
            // next. A null parent ends the walk if node is not met on the way up.
            n = player->nodeParent(n);
            if (!n) {
                return;
            }
        }
    }
}
