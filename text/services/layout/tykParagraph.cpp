#include "text/services/layout/tykParagraph.h"

#include "text/services/sites/GlyphBufferSites.h"
#include "text/services/sites/ParagraphSites.h"
#include "text/services/tykLocale.h"
#include "text/services/tykUnicode.h"

#include <cstring>

namespace tyk {

namespace {

constexpr std::uint32_t kOverrideNone = 3;

std::uint32_t markClusters(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, bool storeScripts,
                           const std::uint32_t* info);
void markWords(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const std::uint32_t* info);

// Properties of the characters of a range without groups, one word per
// glyph, gathered once for all passes of tykAnalyseParagraph: bidi class in
// bits 0-4, grapheme class in 5-8, script in 9-15, word class in 16-19.
constexpr std::uint32_t infoBidi(std::uint32_t info) { return info & 0x1F; }
constexpr std::uint32_t infoGrapheme(std::uint32_t info) { return (info >> 5) & 0xF; }
constexpr std::uint32_t infoScript(std::uint32_t info) { return (info >> 9) & 0x7F; }
constexpr std::uint32_t infoWord(std::uint32_t info) { return (info >> 16) & 0xF; }
constexpr std::uint32_t kInfoObject = 1u << 31;
void assignScriptsFromInfo(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const std::uint32_t* info);
void assignScripts(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, bool stored);

bool isObject(const tykGlyph& glyph)
{
    std::uint32_t kind = glyph.bits & 7;
    return kind == tykGlyphGroup || kind == tykGlyphGraphic;
}

bool isGroup(const tykGlyph& glyph) { return (glyph.bits & 7) == tykGlyphGroup && glyph.content; }

const tykGlyphBuffer* contentOf(const tykGlyph& glyph) { return static_cast<const tykGlyphBuffer*>(glyph.content); }
tykGlyphBuffer* contentOf(tykGlyph& glyph) { return static_cast<tykGlyphBuffer*>(glyph.content); }

struct ExplicitState {
    std::uint32_t level;
    std::uint32_t override;
    std::uint32_t overflow;
    std::uint32_t depth;
    std::uint16_t stack[64];
    std::uint8_t* classes;
    std::uint8_t* levels;
    std::uint32_t at;
    const std::uint32_t* info;  // by flattened index, or nothing
};

void pushEmbedding(ExplicitState& s, std::uint32_t level, std::uint32_t override)
{
    s.stack[s.depth++] = std::uint16_t(s.override | s.level << 8);
    s.level = level;
    s.override = override;
}

void explicitRange(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, ExplicitState& s)
{
    for (std::uint32_t i = first; i < end; i++) {
        const tykGlyph& glyph = buffer->records[i];
        if (isGroup(glyph)) {
            const tykGlyphBuffer* nested = contentOf(glyph);
            explicitRange(nested, 0, nested->count, s);
            continue;
        }
        std::uint32_t cls;
        if (isObject(glyph)) {
            cls = s.override != kOverrideNone ? s.override : tykBidiWS;
        } else {
            std::uint32_t code = glyph.code;
            if (code - 0x202A > 4) {  // not an embedding, override or pop
                std::uint32_t own = s.info ? infoBidi(s.info[s.at]) : tykBidiClass(code);
                s.classes[s.at] = std::uint8_t(s.override != kOverrideNone ? s.override : own);
                s.levels[s.at] = std::uint8_t(s.level);
                s.at++;
                continue;
            }
            std::uint32_t nextEven = (s.level + 2) & ~1u;
            std::uint32_t nextOdd = (s.level + 1) | 1u;
            bool control = true;
            switch (code) {
            case 0x202A:  // LRE
                if (s.level > 59)
                    s.overflow++;
                else
                    pushEmbedding(s, nextEven, kOverrideNone);
                break;
            case 0x202B:  // RLE
                if (s.level > 60)
                    s.overflow++;
                else
                    pushEmbedding(s, nextOdd, kOverrideNone);
                break;
            case 0x202D:  // LRO
                if (s.level >= 60)
                    s.overflow++;
                else
                    pushEmbedding(s, nextEven, tykBidiL);
                break;
            case 0x202E:  // RLO
                if (s.level >= 61)
                    s.overflow++;
                else
                    pushEmbedding(s, nextOdd, tykBidiR);
                break;
            case 0x202C:  // PDF
                if (s.overflow > 0) {
                    s.overflow--;
                } else if (s.depth > 0) {
                    std::uint16_t top = s.stack[--s.depth];
                    s.override = top & 0xFF;
                    s.level = top >> 8;
                }
                break;
            default:
                control = false;
                break;
            }
            if (control)
                cls = tykBidiBN;
            else
                cls = s.override != kOverrideNone ? s.override : tykBidiClass(code);
        }
        s.classes[s.at] = std::uint8_t(cls);
        s.levels[s.at] = std::uint8_t(s.level);
        s.at++;
    }
}

bool isRLike(std::uint32_t c) { return c == tykBidiR || c == tykBidiEN || c == tykBidiAN; }
bool isNeutral(std::uint32_t c) { return c == tykBidiB || c == tykBidiWS || c == tykBidiON; }

// Rules W1-W7, N1-N2 and I1-I2 over one run of equal levels [s, e), in
// four passes: W1-W3, W4, W5-W7, then N1-N2 with I1-I2. Each rule sees the
// results of the rules before it, as when they are applied one by one.
void resolveRun(std::uint8_t* cls, std::uint8_t* lev, std::uint32_t s, std::uint32_t e, std::uint32_t sor,
                std::uint32_t eor)
{
    const std::uint32_t level = lev[s];
    // W1: NSM takes the class before it (sor at the start); W2: EN after AL
    // (the last strong class) becomes AN; W3: AL becomes R.
    std::uint32_t previous = sor;
    std::uint32_t strong = sor;
    bool separators = false;
    bool terminators = false;
    bool plain = true;  // no right-to-left class, number or embedding code
    for (std::uint32_t i = s; i < e; i++) {
        std::uint32_t c = cls[i];
        if (c == tykBidiBN)
            continue;
        if (c == tykBidiNSM)
            c = previous;
        previous = c;  // the class before W2 and W3 change it
        plain = plain && c != tykBidiR && c != tykBidiAL && c != tykBidiEN && c != tykBidiAN && c != tykBidiLRE &&
                c != tykBidiLRO && c != tykBidiRLE && c != tykBidiRLO && c != tykBidiPDF;
        if (c == tykBidiL || c == tykBidiR || c == tykBidiAL)
            strong = c;
        else if (c == tykBidiEN && strong == tykBidiAL)
            c = tykBidiAN;
        if (c == tykBidiAL)
            c = tykBidiR;
        separators = separators || c == tykBidiES || c == tykBidiCS;
        terminators = terminators || c == tykBidiET;
        cls[i] = std::uint8_t(c);
    }
    // A plain run at an even level between left-to-right neighbours (sor and
    // eor L): the rules below leave every class L except segment separators,
    // and every level the run's. W5 and W6 turn separators and terminators
    // into ON, and N1 and N2 resolve each neutral between L, S, sor and eor
    // to L or the embedding direction, L.
    if (plain && !(level & 1) && sor == tykBidiL && eor == tykBidiL) {
        for (std::uint32_t i = s; i < e; i++) {
            if (cls[i] == tykBidiBN)
                continue;
            if (cls[i] != tykBidiS)
                cls[i] = tykBidiL;
            lev[i] = std::uint8_t(level);
        }
        return;
    }
    // W4: a single separator between two numbers of one type.
    if (separators) {
        std::uint32_t before = e;  // the previous non-BN character
        for (std::uint32_t i = s; i < e; i++) {
            std::uint32_t c = cls[i];
            if (c == tykBidiBN)
                continue;
            if ((c == tykBidiES || c == tykBidiCS) && before != e) {
                std::uint32_t after = i + 1;
                while (after < e && cls[after] == tykBidiBN)
                    after++;
                if (after < e) {
                    std::uint32_t a = cls[before];
                    std::uint32_t b = cls[after];
                    if (a == tykBidiEN && b == tykBidiEN)
                        cls[i] = tykBidiEN;
                    else if (c == tykBidiCS && a == tykBidiAN && b == tykBidiAN)
                        cls[i] = tykBidiAN;
                }
            }
            before = i;
        }
    }
    // W5: terminators next to a European number become EN; W6: remaining
    // separators and terminators become ON; W7: EN after L becomes L.
    strong = sor;
    std::uint32_t lastNonBN = tykBidiON;
    for (std::uint32_t i = s; i < e;) {
        std::uint32_t c = cls[i];
        if (c == tykBidiBN) {
            i++;
            continue;
        }
        if (c == tykBidiET && terminators) {
            std::uint32_t j = i;
            while (j < e && (cls[j] == tykBidiET || cls[j] == tykBidiBN))
                j++;
            bool touches = lastNonBN == tykBidiEN || (j < e && cls[j] == tykBidiEN);
            std::uint32_t to = touches ? (strong == tykBidiL ? tykBidiL : tykBidiEN) : tykBidiON;
            for (std::uint32_t p = i; p < j; p++)
                if (cls[p] == tykBidiET)
                    cls[p] = std::uint8_t(to);
            lastNonBN = touches ? tykBidiEN : tykBidiON;
            i = j;
            continue;
        }
        lastNonBN = c;  // W5 looks at classes before W6 and W7 change them
        if (c == tykBidiES || c == tykBidiET || c == tykBidiCS)
            c = tykBidiON;
        if (c == tykBidiL || c == tykBidiR)
            strong = c;
        else if (c == tykBidiEN && strong == tykBidiL)
            c = tykBidiL;
        cls[i] = std::uint8_t(c);
        i++;
    }
    // N1 and N2: runs of neutrals take the direction around them when both
    // sides agree, else the embedding direction; I1 and I2 raise the levels.
    const std::uint32_t embedding = (level & 1) ? tykBidiR : tykBidiL;
    auto implicitLevel = [level](std::uint32_t c) {
        if (level & 1)
            return c == tykBidiL || c == tykBidiEN || c == tykBidiAN ? level + 1 : level;
        if (c == tykBidiR)
            return level + 1;
        return c == tykBidiAN || c == tykBidiEN ? level + 2 : level;
    };
    std::uint32_t leading = sor;
    for (std::uint32_t i = s; i < e;) {
        std::uint32_t c = cls[i];
        if (c == tykBidiBN) {
            i++;
            continue;
        }
        if (!isNeutral(c)) {
            leading = isRLike(c) ? tykBidiR : (c == tykBidiL ? tykBidiL : tykBidiS);
            lev[i] = std::uint8_t(implicitLevel(c));
            i++;
            continue;
        }
        std::uint32_t j = i;
        while (j < e && (isNeutral(cls[j]) || cls[j] == tykBidiBN))
            j++;
        std::uint32_t trailing = eor;
        if (j < e)
            trailing = isRLike(cls[j]) ? tykBidiR : (cls[j] == tykBidiL ? tykBidiL : tykBidiS);
        std::uint32_t resolved = leading == trailing && leading != tykBidiS ? leading : embedding;
        std::uint8_t resolvedLevel = std::uint8_t(implicitLevel(resolved));
        for (std::uint32_t p = i; p < j; p++) {
            if (cls[p] != tykBidiBN) {
                cls[p] = std::uint8_t(resolved);
                lev[p] = resolvedLevel;
            }
        }
        i = j;
    }
}

void writeLevels(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t base,
                 const std::uint8_t* levels, std::uint32_t& at)
{
    for (std::uint32_t i = first; i < end; i++) {
        tykGlyph& glyph = buffer->records[i];
        std::uint32_t level;
        if (isGroup(glyph)) {
            tykGlyphBuffer* nested = contentOf(glyph);
            writeLevels(nested, 0, nested->count, base, levels, at);
            level = base;
        } else {
            level = levels[at++];
        }
        glyph.bits = (glyph.bits & ~(0x7Fu << 3)) | (level & 0x7F) << 3;
    }
}

} // namespace

void tykBidiExplicit(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                     std::uint8_t* classes, std::uint8_t* levels)
{
    ExplicitState state{};
    state.level = baseLevel;
    state.override = kOverrideNone;
    state.classes = classes;
    state.levels = levels;
    explicitRange(buffer, first, end, state);
}

void tykBidiResolveImplicit(std::uint8_t* cls, std::uint8_t* lev, std::uint32_t n, std::uint32_t baseLevel)
{
    // sor and eor come from the explicit levels: the run before has been
    // resolved already, so its explicit level is kept aside.
    std::uint32_t before = baseLevel;
    for (std::uint32_t s = 0; s < n;) {
        std::uint32_t e = s + 1;
        while (e < n && lev[e] == lev[s])
            e++;
        std::uint32_t level = lev[s];
        std::uint32_t after = e == n ? baseLevel : lev[e];
        std::uint32_t sor = ((level > before ? level : before) & 1) ? tykBidiR : tykBidiL;
        std::uint32_t eor = ((level > after ? level : after) & 1) ? tykBidiR : tykBidiL;
        resolveRun(cls, lev, s, e, sor, eor);
        before = level;
        s = e;
    }
    // Segment separators take the base level; boundary neutrals the level
    // of the character before them.
    for (std::uint32_t i = 0; i < n; i++) {
        if (cls[i] == tykBidiS)
            lev[i] = std::uint8_t(baseLevel);
        else if (cls[i] == tykBidiBN)
            lev[i] = i == 0 ? std::uint8_t(baseLevel) : lev[i - 1];
    }
}

void tykBidiWriteLevels(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel,
                        const std::uint8_t* levels)
{
    std::uint32_t at = 0;
    writeLevels(buffer, first, end, baseLevel, levels, at);
}

namespace {

bool hasGroups(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t i = first; i < end; i++)
        if (isGroup(buffer->records[i]))
            return true;
    return false;
}

// Fills the property words of glyphs first..end-1; a small cache of the
// code points met so far saves most lookups, text repeating its letters.
void gatherInfo(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t* info)
{
    struct Entry {
        std::uint32_t cp = 0xFFFFFFFF;
        std::uint32_t info = 0;
    };
    Entry cache[256];
    for (std::uint32_t i = first; i < end; i++) {
        const tykGlyph& glyph = buffer->records[i];
        if (isObject(glyph)) {
            info[i - first] = kInfoObject;
            continue;
        }
        std::uint32_t cp = glyph.code;
        Entry& entry = cache[(cp ^ (cp >> 7)) & 0xFF];
        if (entry.cp != cp) {
            std::uint32_t script;
            std::uint32_t grapheme = tykGraphemeBreakClassAndScript(cp, &script);
            entry.cp = cp;
            entry.info = tykBidiClass(cp) | grapheme << 5 | script << 9 | tykWordBreakClass(cp) << 16;
        }
        info[i - first] = entry.info;
    }
}

} // namespace

void tykAnalyseParagraph(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t baseLevel)
{
    if (!buffer || buffer->status != 0)
        return;
    if (end > buffer->count)
        end = buffer->count;
    baseLevel &= 1;
    std::uint32_t n = first < end ? tykGlyphCount(buffer, first, end) : 0;
    // One block: the property words (for a range without groups), then the
    // bidi classes and levels.
    bool flat = n > 0 && !hasGroups(buffer, first, end);
    std::size_t infoBytes = flat ? std::size_t(n) * sizeof(std::uint32_t) : 0;
    void* block = n > 0 ? tykAlloc(buffer->memory, infoBytes + 2 * std::size_t(n)) : nullptr;
    std::uint32_t* info = nullptr;
    if (n > 0 && !block) {
        tykSetStatus(&buffer->status, sites::kAnalyseBidiArrays);
    } else if (n > 0) {
        info = flat ? static_cast<std::uint32_t*>(block) : nullptr;
        auto* classes = static_cast<std::uint8_t*>(block) + infoBytes;
        auto* levels = classes + n;
        if (info)
            gatherInfo(buffer, first, end, info);
        ExplicitState state{};
        state.level = baseLevel;
        state.override = kOverrideNone;
        state.classes = classes;
        state.levels = levels;
        state.info = info;
        explicitRange(buffer, first, end, state);
        tykBidiResolveImplicit(classes, levels, n, baseLevel);
        tykBidiWriteLevels(buffer, first, end, baseLevel, levels);
    }
    // The remaining steps run even when the bidi arrays could not be had.
    std::uint32_t boundaries = markClusters(buffer, first, end, true, info);
    markWords(buffer, first, end, info);
    tykClusterMapBuild(buffer, first, end, boundaries);
    if (info)
        assignScriptsFromInfo(buffer, first, end, info);
    else
        assignScripts(buffer, first, end, true);
    tykResolveKerning(buffer, first, end);
    tykFree(buffer->memory, block);
}

// ---- clusters

namespace {

// Boundaries before glyphs that expansions insert carry character index 0
// and forbid line breaks.
bool inserted(const tykGlyphBuffer* buffer, std::uint32_t i, std::uint32_t first)
{
    const tykGlyphAux& aux = buffer->aux[i];
    return i > first && (aux.index & tykAuxIndexMask) == 0 && ((aux.flags >> 3) & 3) == 1;
}

} // namespace

namespace {

void setScript(tykGlyph& glyph, std::uint32_t script)
{
    glyph.bits2 = (glyph.bits2 & ~(0x7Fu << 10)) | (script & 0x7F) << 10;
}

// With storeScripts each character glyph's script field gets its
// character's own script (from the same lookup as its grapheme class), which
// the script pass of tykAnalyseParagraph then reads instead of looking up again.
std::uint32_t markClusters(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, bool storeScripts,
                           const std::uint32_t* info)
{
    if (!buffer || !buffer->aux)
        return 0;
    if (end > buffer->count)
        end = buffer->count;
    constexpr std::uint32_t kNone = 0xFF;
    std::uint32_t previous = kNone;
    std::uint32_t remembered = 0;
    std::uint32_t boundaries = 0;
    for (std::uint32_t i = first; i < end; i++) {
        tykGlyphAux& aux = buffer->aux[i];
        // With the property words at hand the glyph records are not read.
        bool object = info ? (info[i - first] & kInfoObject) != 0 : isObject(buffer->records[i]);
        if (object) {
            tykGlyph& glyph = buffer->records[i];
            aux.index |= tykAuxClusterStart;
            previous = kNone;
            if (isGroup(glyph)) {
                tykGlyphBuffer* nested = contentOf(glyph);
                // The group's own boundary is replaced by its content's in the map.
                boundaries +=
                    nested->count > 0 ? markClusters(nested, 0, nested->count, storeScripts, nullptr) - 1 : 0;
            } else {
                boundaries++;
            }
            continue;
        }
        std::uint32_t script;
        std::uint32_t current;
        if (info) {
            current = infoGrapheme(info[i - first]);
            script = infoScript(info[i - first]);
        } else {
            tykGlyph& glyph = buffer->records[i];
            current = tykGraphemeBreakClassAndScript(glyph.code, &script);
            if (storeScripts)
                setScript(glyph, script);
        }
        std::uint32_t carried = current;
        bool boundary = true;
        if (previous != kNone && inserted(buffer, i, first)) {
            // A glyph that an expansion inserted (case mapping, shaping) has
            // no character of its own: it stays in the cluster before it.
            aux.index &= ~(tykAuxClusterStart | tykAuxMayEndLine);
            continue;
        }
        if (current == tykGbOther && previous != kNone) {
            // The common case: only a prepended vowel before holds an Other.
            boundary = previous != tykGbPrepend;
        } else if (previous != kNone) {
            if (previous == tykGbCR && current == tykGbLF)
                boundary = false;
            else if (previous <= tykGbControl && previous >= tykGbCR)
                boundary = true;
            else if (current >= tykGbCR && current <= tykGbControl)
                boundary = true;
            else if ((previous == tykGbL && (current == tykGbL || current == tykGbV || current == tykGbLV ||
                                             current == tykGbLVT)) ||
                     ((previous == tykGbV || previous == tykGbLV) && (current == tykGbV || current == tykGbT)) ||
                     ((previous == tykGbT || previous == tykGbLVT) && current == tykGbT))
                boundary = false;
            else if (current == tykGbExtend || current == tykGbSpacingMark) {
                boundary = false;
                if (previous == tykGbSpacingVirama || previous == tykGbVirama)
                    carried = previous;
            } else if (current == tykGbSpacingVirama || current == tykGbVirama) {
                boundary = false;
            } else if (previous == tykGbPrepend) {
                boundary = false;
            } else if ((previous == tykGbSpacingVirama || previous == tykGbVirama) && current == tykGbConsonant &&
                       script == remembered) {
                boundary = false;
            }
        }
        if (current == tykGbSpacingVirama || current == tykGbVirama)
            remembered = script;
        if (boundary) {
            aux.index |= tykAuxClusterStart;
            boundaries++;
        } else {
            aux.index &= ~(tykAuxClusterStart | tykAuxMayEndLine);
        }
        previous = carried;
    }
    buffer->aux[end].index |= tykAuxClusterStart;
    return boundaries + 1;
}

} // namespace

std::uint32_t tykMarkClusters(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    return markClusters(buffer, first, end, false, nullptr);
}

// ---- words

namespace {

struct WordClasses : tykClassSource {
    const tykGlyphBuffer* buffer;
    const std::uint32_t* info;  // from index first on, or nothing
    std::uint32_t first;
};

std::uint32_t wordClassAt(tykClassSource* self, std::uint32_t index)
{
    auto* source = static_cast<WordClasses*>(self);
    if (source->info) {
        std::uint32_t word = source->info[index - source->first];
        return (word & kInfoObject) ? tykWbOther : infoWord(word);
    }
    const tykGlyph& glyph = source->buffer->records[index];
    return isObject(glyph) ? tykWbOther : tykWordBreakClass(glyph.code);
}

void markWordStretch(tykGlyphBuffer* buffer, std::uint32_t from, std::uint32_t to, const std::uint32_t* info,
                     std::uint32_t first)
{
    WordClasses source;
    source.classAt = wordClassAt;
    source.buffer = buffer;
    source.info = info;
    source.first = first;
    for (std::uint32_t at = from; at < to;) {
        std::uint32_t next = tykFindWordBoundary(at, to, &source);
        if (next <= at)
            next = at + 1;
        if (buffer->aux[next].index & tykAuxClusterStart)
            buffer->aux[next].index |= tykAuxWordBoundary;
        at = next;
    }
}

void markWords(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const std::uint32_t* info)
{
    if (!buffer || !buffer->aux)
        return;
    if (end > buffer->count)
        end = buffer->count;
    for (std::uint32_t i = first; i <= end; i++)
        buffer->aux[i].index &= ~tykAuxWordBoundary;
    buffer->aux[first].index |= tykAuxWordBoundary;
    std::uint32_t stretch = first;
    for (std::uint32_t i = first; i < end; i++) {
        if (!isGroup(buffer->records[i]))
            continue;
        markWordStretch(buffer, stretch, i, nullptr, first);
        buffer->aux[i].index |= tykAuxWordBoundary;
        tykGlyphBuffer* nested = contentOf(buffer->records[i]);
        if (nested->count > 0)
            markWords(nested, 0, nested->count, nullptr);
        stretch = i + 1;
        buffer->aux[stretch].index |= tykAuxWordBoundary;
    }
    markWordStretch(buffer, stretch, end, info, first);
}

} // namespace

void tykMarkWords(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    markWords(buffer, first, end, nullptr);
}

// ---- scripts

namespace {

constexpr std::uint32_t kNoScript = 0xFF;

// The script of the cluster starting at glyph i (ending before next), or
// kNoScript; stored: the glyphs' script fields hold their characters' scripts.
std::uint32_t clusterScript(const tykGlyphBuffer* buffer, std::uint32_t i, std::uint32_t next, bool stored)
{
    for (std::uint32_t k = i; k < next; k++) {
        const tykGlyph& glyph = buffer->records[k];
        if (isObject(glyph))
            continue;
        std::uint32_t script = stored ? (glyph.bits2 >> 10) & 0x7F : tykScriptCode(glyph.code);
        if (script == tykScriptUnassigned)
            break;
        if (script != 125 && script != tykScriptCommon)
            return script;
    }
    return kNoScript;
}

std::uint32_t nextClusterStart(const tykGlyphBuffer* buffer, std::uint32_t i, std::uint32_t end)
{
    std::uint32_t k = i + 1;
    while (k < end && !(buffer->aux[k].index & tykAuxClusterStart))
        k++;
    return k;
}

// Gives the character glyphs of first..end-1 the script; groups get theirs inside.
void fillScript(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t script, bool stored)
{
    for (std::uint32_t k = first; k < end; k++) {
        tykGlyph& glyph = buffer->records[k];
        if (isGroup(glyph)) {
            tykGlyphBuffer* nested = contentOf(glyph);
            assignScripts(nested, 0, nested->count, stored);
        } else if (!isObject(glyph)) {
            setScript(glyph, script);
        }
    }
}

void assignScripts(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, bool stored)
{
    if (!buffer || !buffer->aux)
        return;
    if (end > buffer->count)
        end = buffer->count;
    // One pass; the clusters before the first one with a script wait for it.
    std::uint32_t current = kNoScript;
    for (std::uint32_t i = first; i < end;) {
        std::uint32_t next = nextClusterStart(buffer, i, end);
        std::uint32_t script = clusterScript(buffer, i, next, stored);
        if (script != kNoScript) {
            if (current == kNoScript)
                fillScript(buffer, first, i, script, stored);
            current = script;
        }
        if (current != kNoScript)
            fillScript(buffer, i, next, current, stored);
        i = next;
    }
    if (current == kNoScript)
        fillScript(buffer, first, end, tykScriptCommon, stored);
}

// The same over a range without groups whose property words are at hand:
// the scripts are read from the compact words instead of the glyph records.
void assignScriptsFromInfo(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, const std::uint32_t* info)
{
    std::uint32_t current = kNoScript;
    std::uint32_t waiting = first;  // glyphs before the first cluster with a script
    for (std::uint32_t i = first; i < end;) {
        std::uint32_t next = nextClusterStart(buffer, i, end);
        std::uint32_t script = kNoScript;
        for (std::uint32_t k = i; k < next; k++) {
            std::uint32_t word = info[k - first];
            if (word & kInfoObject)
                continue;
            std::uint32_t own = infoScript(word);
            if (own == tykScriptUnassigned)
                break;
            if (own != 125 && own != tykScriptCommon) {
                script = own;
                break;
            }
        }
        if (script != kNoScript)
            current = script;
        if (current != kNoScript) {
            for (std::uint32_t k = waiting; k < next; k++)
                if (!(info[k - first] & kInfoObject))
                    setScript(buffer->records[k], current);
            waiting = next;
        }
        i = next;
    }
    for (std::uint32_t k = waiting; k < end; k++)
        if (!(info[k - first] & kInfoObject))
            setScript(buffer->records[k], tykScriptCommon);
}

} // namespace

void tykAssignScripts(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    assignScripts(buffer, first, end, false);
}

// ---- kerning

namespace {

bool kernable(const tykGlyph& glyph)
{
    if (isObject(glyph))
        return false;
    std::uint32_t script = (glyph.bits2 >> 10) & 0x7F;
    return script != 24 && script != 27 && script != 28 && script != 30;
}

} // namespace

void tykResolveKerning(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    if (!buffer || !buffer->aux)
        return;
    if (end > buffer->count)
        end = buffer->count;
    for (std::uint32_t i = first; i <= end; i++) {
        tykGlyphAux& aux = buffer->aux[i];
        if (i < end && isGroup(buffer->records[i])) {
            tykGlyphBuffer* nested = contentOf(buffer->records[i]);
            tykResolveKerning(nested, 0, nested->count);
        }
        if (((aux.flags >> 6) & 3) != 2)
            continue;
        bool on = i > 0 && i < buffer->count && kernable(buffer->records[i - 1]) && kernable(buffer->records[i]);
        aux.flags = (aux.flags & ~(3u << 6)) | (on ? 1u : 0u) << 6;
    }
}

// ---- case

namespace {

std::uint32_t caseMapping(const tykGlyph& glyph, std::uint32_t mode, std::uint32_t* out, std::uint32_t& mark)
{
    std::uint32_t conditions = tykLocaleTurkicCasing(static_cast<const tykLocale*>(glyph.content)) ? 5 : 4;
    std::uint32_t n = mode == tykCaseLower ? tykToLower(glyph.code, conditions, out)
                                           : tykToUpper(glyph.code, conditions, out);
    if (n == 0) {  // no mapping written: the character stays
        out[0] = glyph.code;
        n = 1;
    }
    if (mode == tykCaseUpper)
        mark = 2;
    else if (mode == tykCaseLower)
        mark = 0;
    else
        mark = (n > 1 || out[0] != glyph.code) ? 3 : 0;
    return n;
}

} // namespace

std::uint32_t tykApplyCase(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t mode)
{
    if (!buffer || buffer->status != 0 || mode == tykCaseNone || mode > tykCaseSmallCaps)
        return end;
    if (end > buffer->count)
        end = buffer->count;
    // Count the output first, reserve once, then expand from the end so
    // that every glyph moves once: the same result as expanding glyph by
    // glyph, in linear time.
    std::uint64_t growth = 0;
    std::uint64_t copies = 0;
    std::uint32_t out[3];
    std::uint32_t mark;
    for (std::uint32_t i = first; i < end; i++) {
        const tykGlyph& glyph = buffer->records[i];
        if ((glyph.bits & 7) != tykGlyphCharacter)
            continue;
        std::uint32_t n = caseMapping(glyph, mode, out, mark);
        growth += n - 1;
        if (n > 1 && glyph.attr != tykGlyphAttrDefault())
            copies += n - 1;
    }
    if (growth == 0) {
        for (std::uint32_t i = first; i < end; i++) {
            tykGlyph& glyph = buffer->records[i];
            if ((glyph.bits & 7) != tykGlyphCharacter)
                continue;
            caseMapping(glyph, mode, out, mark);
            glyph.code = out[0];
            glyph.bits2 = (glyph.bits2 & ~(3u << 2)) | mark << 2;
        }
        return end;
    }
    if (std::uint64_t(buffer->count) + growth > 0xFFFFFFFFu || growth > tykMaxCharacterIndex) {
        tykSetStatus(&buffer->status, sites::kApplyCaseReserve);
        return end;
    }
    tykGlyphBufferReserve(buffer, std::uint32_t(buffer->count + growth));
    if (buffer->status != 0)
        return end;
    // Attribute copies for expanded glyphs that own a record.
    tykGlyphAttr** attrs = nullptr;
    if (copies > 0) {
        attrs = static_cast<tykGlyphAttr**>(tykAlloc(buffer->memory, std::size_t(copies) * sizeof(tykGlyphAttr*)));
        bool ok = attrs != nullptr;
        std::uint64_t made = 0;
        for (; ok && made < copies; made++) {
            attrs[made] = static_cast<tykGlyphAttr*>(tykAlloc(buffer->memory, sizeof(tykGlyphAttr)));
            ok = attrs[made] != nullptr;
        }
        if (!ok) {
            if (attrs) {
                for (std::uint64_t k = 0; k + 1 < made; k++)
                    tykFree(buffer->memory, attrs[k]);
                tykFree(buffer->memory, attrs);
            }
            tykSetStatus(&buffer->status, sites::kGlyphAttrOwn);
            return end;
        }
    }
    std::uint32_t count = buffer->count;
    std::uint32_t grow = std::uint32_t(growth);
    std::memmove(&buffer->records[end + grow], &buffer->records[end], (count - end) * sizeof(tykGlyph));
    std::memmove(&buffer->aux[end + grow], &buffer->aux[end], (count - end + 1) * sizeof(tykGlyphAux));
    std::uint64_t nextCopy = 0;
    std::uint32_t write = end + grow;
    for (std::uint32_t i = end; i-- > first;) {
        const tykGlyph glyph = buffer->records[i];
        const tykGlyphAux before = buffer->aux[i];
        std::uint32_t n = 1;
        if ((glyph.bits & 7) == tykGlyphCharacter)
            n = caseMapping(glyph, mode, out, mark);
        write -= n;
        if ((glyph.bits & 7) != tykGlyphCharacter) {
            buffer->records[write] = glyph;
            buffer->aux[write] = before;
            continue;
        }
        for (std::uint32_t j = 0; j < n; j++) {
            tykGlyph made = glyph;
            made.code = out[j];
            made.bits2 = (made.bits2 & ~(3u << 2)) | mark << 2;
            if (j > 0 && glyph.attr != tykGlyphAttrDefault()) {
                tykGlyphAttr* copy = attrs[nextCopy++];
                *copy = *glyph.attr;
                copy->replaced = nullptr;
                copy->alternativeCount = 0;
                copy->componentList = nullptr;
                made.attr = copy;
            }
            buffer->records[write + j] = made;
            buffer->aux[write + j] = j == 0 ? before : tykGlyphAux{0, 0x4C};
        }
    }
    tykFree(buffer->memory, attrs);
    buffer->count = count + grow;
    return end + grow;
}

} // namespace tyk
