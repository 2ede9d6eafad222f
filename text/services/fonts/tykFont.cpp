// The font object: creation from a source, the font-wide metrics and
// baselines, and the per-glyph and per-pair queries.

#include "text/services/fonts/tykFont.h"

#include <atomic>
#include <cstring>

#include "text/services/fonts/tykReads.h"
#include "text/services/sites/FontObjectSites.h"
#include "text/services/sites/FontTableSites.h"
#include "text/services/sites/HeadSites.h"
#include "text/services/tykFixed.h"

namespace tyk {

using namespace reads;

namespace {

// Script tag given to tykBaseLookup, where it means "take the first script record", not just a
// search for a record tagged DFLT.
constexpr std::uint32_t kDFLT = tykTag('D', 'F', 'L', 'T');

// Once the status holds an error this returns null without calling the source, so tykFontCreate
// can ask for table after table and test the status later. A null reader with a clean status is
// treated by the callers as an absent table.
tykTableReader* createReader(tykFont* font, tykStatus* status, std::uint32_t tag)
{
    if (*status != 0)
        return nullptr;
    return font->source->createReader(font->memory, status, font->source, font->key, tag);
}

// Takes the pointer by reference and clears it, so releasing the same slot again does nothing.
// tykFontCreate relies on this when it drops loca and glyf before a possible tykFontDestroy.
void releaseReader(tykTableReader*& reader)
{
    if (reader)
        reader->release(reader);
    reader = nullptr;
}

// round(unitsPerEm * k / 2048): the defaults are fractions of the em.
std::int32_t emFraction(std::int32_t unitsPerEm, std::int32_t k)
{
    // The shift goes through unsigned because shifting a negative signed value is not portable.
    // Adding 1024, half of 2048, before the arithmetic shift rounds to nearest: an em of 1000 with
    // k = 1481 gives 1481000 + 1024, shifted to 723, and k = -558 gives -272.
    return (tykFixedMul11(std::int32_t(std::uint32_t(unitsPerEm) << 11), k) + 1024) >> 11;
}

// Builds a metrics object from hhea or vhea (header) and hmtx or vmtx.
tykMetrics* buildMetrics(tykFont* font, tykStatus* status, tykTableReader* header, tykTableReader* metrics,
                         std::uint32_t badVersion)
{
    // A font without hhea or vhea is no error here; the metrics object is simply absent and the
    // advance queries use their fallbacks.
    if (!header || *status != 0)
        return nullptr;
    if (u16(header, status, 0) != 1) {
        tykSetStatus(status, badVersion);
        return nullptr;
    }
    // Number of full four-byte records (advance, then side bearing) at the start of the metrics
    // table. Glyphs from this number on have only a two-byte side bearing and share the last
    // advance.
    std::uint32_t longMetrics = u16(header, status, 34);
    if (!metrics || *status != 0)
        return nullptr;
    // The object borrows the metrics reader. tykFontDestroy frees this block with tykFree and
    // releases the reader separately, through the font's own reader member.
    auto* m = static_cast<tykMetrics*>(tykAlloc(font->memory, sizeof(tykMetrics)));
    if (!m) {
        tykSetStatus(status, sites::kFontMetricsOutOfMemory);
        return nullptr;
    }
    *m = tykMetrics{font->memory, metrics, longMetrics, 0};
    // Reads the advance of record longMetrics - 1, for example byte 8 when there are 3 records.
    // With no records the subtraction would wrap, so lastAdvance stays 0.
    if (longMetrics > 0)
        m->lastAdvance = u16(metrics, status, 4 * longMetrics - 4);
    return m;
}

// Glyphs beyond the full records repeat the last advance, which is how monospaced fonts keep the
// table short. The glyph is not compared with the font's glyph count.
std::int32_t advanceOf(tykStatus* status, const tykMetrics* m, std::uint32_t glyph)
{
    if (glyph >= m->longMetrics)
        return std::int32_t(m->lastAdvance);
    return std::int32_t(u16(m->reader, status, 4 * glyph));
}

std::int32_t sideBearingOf(tykStatus* status, const tykMetrics* m, std::uint32_t glyph)
{
    if (glyph < m->longMetrics)
        return s16(m->reader, status, 4 * glyph + 2);
    // The short side bearings follow the full records, at 4 * longMetrics + 2 * (glyph -
    // longMetrics), which reduces to this sum. With 3 full records, glyph 5 is at 12 + 4 = 16 = 2
    // * (5 + 3). The sum is done in 64 bits so that a large glyph number cannot wrap.
    return s16(m->reader, status, add(0, 2ull * (std::uint64_t(glyph) + m->longMetrics)));
}

// The six baselines of one direction (0 horizontal, 1 vertical).
void computeBaselines(tykFont* font, tykStatus* status, tykTableReader* base, std::uint32_t direction,
                      std::int32_t* out)
{
    int found = 0;
    std::int32_t roman = 0;
    if (base)
        roman = tykBaseLookup(status, base, kDFLT, tykTag('r', 'o', 'm', 'n'), direction, &found);
    // Without a BASE value the horizontal roman baseline is the origin, and the vertical one is
    // moved by the descent so that the bottom of the line falls on 0. An ascender of 800 and a
    // descender of -200 give a vertical roman of 200, a top of 1000 and a bottom of 0.
    if (!found)
        roman = direction == 0 ? 0 : -font->descender;
    // Starting values for a font without ideographic baselines: the ascender and descender lines
    // measured from the roman baseline. They need readLineMetrics to have run.
    std::int32_t top = roman + font->ascender;
    std::int32_t bottom = roman + font->descender;
    if (base) {
        int hasTop = 0, hasIdeo = 0;
        std::int32_t idtp = tykBaseLookup(status, base, kDFLT, tykTag('i', 'd', 't', 'p'), direction, &hasTop);
        std::int32_t ideo = tykBaseLookup(status, base, kDFLT, tykTag('i', 'd', 'e', 'o'), direction, &hasIdeo);
        // An explicit top wins. With only the bottom known, the ideographic box is taken to be one
        // em high: a bottom of -120 in a 1000-unit em puts the top at 880 and the centre at 380.
        if (hasTop)
            top = idtp;
        else if (hasIdeo)
            top = ideo + font->unitsPerEm;
        if (hasIdeo)
            bottom = ideo;
    }
    out[tykBaselineIdeographicTop] = top;
    out[tykBaselineIdeographicCentre] = (top + bottom) / 2;
    out[tykBaselineIdeographicBottom] = bottom;
    out[tykBaselineRoman] = roman;
    out[tykBaselineRomanAscender] = roman + font->ascender;
    out[tykBaselineRomanDescender] = roman + font->descender;
}

// Fills the fields that later steps build on, unitsPerEm above all: readLineMetrics and readOs2
// scale their defaults by it, so this has to run before them. A missing head table is an error,
// unlike a missing OS/2, hhea or post.
void readHead(tykFont* font, tykStatus* status, tykTableReader* head, const tykFontRequest* request)
{
    if (!head) {
        tykSetStatus(status, sites::kFontNoHead);
        return;
    }
    if (u16(head, status, 0) != 1) {
        tykSetStatus(status, sites::kHeadBadMajorVersion);
        return;
    }
    font->headFlags = u16(head, status, 16);
    font->unitsPerEm = std::int32_t(u16(head, status, 18));
    font->xMin = s16(head, status, 36);
    font->yMin = s16(head, status, 38);
    font->xMax = s16(head, status, 40);
    font->yMax = s16(head, status, 42);
    font->macStyle = u16(head, status, 44);
    font->indexToLocFormat = s16(head, status, 50);
    // A style is synthesized only if it was requested and the face does not already have it:
    // macStyle bit 0 marks bold, bit 1 italic. Without a request both flags keep the zero from
    // tykFontCreate.
    if (request) {
        font->syntheticBold = request->bold && !(font->macStyle & 1) ? 1 : 0;
        font->syntheticItalic = request->italic && !(font->macStyle & 2) ? 1 : 0;
    }
}

// Chooses the line metrics from OS/2 typographic values, then hhea, then fractions of the em. The
// three values come from one source together, apart from the sign taken from hhea below.
void readLineMetrics(tykFont* font, tykStatus* status, tykTableReader* hhea, tykTableReader* os2)
{
    std::int32_t em = font->unitsPerEm;
    font->hheaDescender = hhea ? s16(hhea, status, 6) : emFraction(em, -558);
    std::int32_t typoAscender = os2 ? s16(os2, status, 68) : 0;
    std::int32_t typoDescender = os2 ? s16(os2, status, 70) : 0;
    // Equal or inverted typographic values, such as 0 and 0, count as unset and send the choice on
    // to hhea.
    if (os2 && typoAscender > typoDescender) {
        font->ascender = typoAscender;
        font->descender = typoDescender;
        font->lineGap = s16(os2, status, 72);
        // Some fonts store the typographic descender as a positive distance. If hhea has a
        // negative one, the sign is turned: 750 and 250 with an hhea descender of -250 become 750
        // and -250.
        if (hhea && typoDescender > 0 && s16(hhea, status, 6) < 0)
            font->descender = -typoDescender;
    } else if (hhea) {
        font->ascender = s16(hhea, status, 4);
        font->descender = s16(hhea, status, 6);
        font->lineGap = s16(hhea, status, 8);
    } else {
        font->ascender = emFraction(em, 1481);
        font->descender = emFraction(em, -558);
        font->lineGap = emFraction(em, 410);
    }
}

void readOs2(tykFont* font, tykStatus* status, tykTableReader* os2)
{
    std::int32_t em = font->unitsPerEm;
    if (os2) {
        // Contrast digit of the PANOSE classification, which starts at byte 32. The resulting flag
        // halves the synthetic bold stroke in tykFontBoldStroke, so that thin strokes do not fill
        // in.
        std::uint32_t contrast = u8(os2, status, 36);
        font->highContrast = contrast >= 5 && contrast <= 9 ? 1 : 0;
        font->subscriptXSize = s16(os2, status, 10);
        font->subscriptYSize = s16(os2, status, 12);
        font->subscriptXOffset = s16(os2, status, 14);
        font->subscriptYOffset = s16(os2, status, 16);
        font->superscriptXSize = s16(os2, status, 18);
        font->superscriptYSize = s16(os2, status, 20);
        font->superscriptXOffset = s16(os2, status, 22);
        font->superscriptYOffset = s16(os2, status, 24);
        font->strikeoutPosition = s16(os2, status, 28);
        font->strikeoutSize = s16(os2, status, 26);
        // The x-height field exists from OS/2 version 2 on, so the version and the table length
        // are both checked before it is read. A 0 here is replaced at the end of this method.
        font->xHeight = u16(os2, status, 0) >= 2 && length(os2) >= 96 ? s16(os2, status, 86) : 0;
        font->weightClass = std::int32_t(u16(os2, status, 4));
    } else {
        font->subscriptXSize = emFraction(em, 1229);
        font->subscriptYSize = emFraction(em, 1331);
        font->subscriptXOffset = 0;
        font->subscriptYOffset = emFraction(em, 154);
        font->superscriptXSize = emFraction(em, 1229);
        font->superscriptYSize = emFraction(em, 1331);
        font->superscriptXOffset = 0;
        font->superscriptYOffset = emFraction(em, 717);
        font->strikeoutPosition = emFraction(em, 537);
        font->strikeoutSize = emFraction(em, 102);
        // Marks that the font states no weight, which a real weight class, being unsigned in the
        // table, cannot be confused with.
        font->weightClass = -1;
    }
    // Covers an absent OS/2 table, an older one and a stored value of zero or less, so xHeight is
    // positive for a normal em: 438 for an em of 1000.
    if (font->xHeight < 1)
        font->xHeight = emFraction(em, 897);
}

void chooseCmap(tykFont* font, tykStatus* status)
{
    font->cmap = tykCmapCreate(font->memory, status, font->cmapReader);
    if (!font->cmap) {
        tykSetStatus(status, sites::kFontNoUnicodeCmap);
        return;
    }
    // Order of preference as (platform, encoding). The two encodings for full Unicode, (3, 10) and
    // (0, 4), come before those limited to the Basic Multilingual Plane, so supplementary
    // characters are not lost when a font has both. The Windows symbol encoding (3, 0) is the last
    // resort.
    static constexpr std::uint16_t kOrder[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};
    std::int32_t record = -1;
    for (const auto& pair : kOrder) {
        record = tykCmapFind(font->cmap, pair[0], pair[1]);
        if (record >= 0) {
            // Symbol fonts usually map their glyphs in a private range rather than at the ordinary
            // characters, so the choice is remembered in the font.
            font->symbol = pair[0] == 3 && pair[1] == 0 ? 1 : 0;
            break;
        }
    }
    if (record < 0) {
        tykSetStatus(status, sites::kFontNoUnicodeCmap);
        // Cleared right after it is destroyed, because tykFontCreate answers the error with
        // tykFontDestroy, which would otherwise destroy the same cmap again.
        tykCmapDestroy(font->cmap);
        font->cmap = nullptr;
        return;
    }
    font->unicodeSubtable = tykCmapSubtableCreate(font->memory, status, font->cmap, std::uint32_t(record));
    // Variation sequences live under (0, 5) in format 14. They are optional: without such a record
    // variationSubtable stays null and tykFontVariantGlyph returns 0.
    std::int32_t variation = tykCmapFind(font->cmap, 0, 5);
    if (variation >= 0 && font->cmap->encodings[variation].format == 14)
        font->variationSubtable = tykCmapSubtableCreate(font->memory, status, font->cmap, std::uint32_t(variation));
}

} // namespace

// Builds the font in one pass and returns it only if the status is still clean at the end; on an
// error the partly built font goes to tykFontDestroy and the result is null. The font keeps the
// source pointer and the key, and later queries still use the source, so it has to outlive the
// font.
tykFont* tykFontCreate(tykMemory* memory, tykStatus* status, tykFontSource* source, std::uintptr_t key,
                       const tykFontRequest* request)
{
    if (*status != 0)
        return nullptr;
    if (!source || !source->createReader || !memory) {
        tykSetStatus(status, sites::kFontNoSource);
        return nullptr;
    }
    auto* font = static_cast<tykFont*>(tykAlloc(memory, sizeof(tykFont)));
    if (!font) {
        tykSetStatus(status, sites::kFontCreateOutOfMemory);
        return nullptr;
    }
    // All pointers start as null and all numbers as zero. tykFontDestroy depends on this to clean
    // up after a failure at any step, and the readers of optional tables leave their fields
    // untouched when the table is absent.
    std::memset(static_cast<void*>(font), 0, sizeof(*font));
    font->memory = memory;
    font->source = source;
    font->key = key;
    font->constantOne = 1;
    // Client sources may bracket the loading. The matching endLoad below runs on failure too,
    // since nothing between the two calls returns early.
    if (source->kind == tykSourceKindClient && source->beginLoad)
        source->beginLoad(status, source, font);

    // These six readers are needed only while the font is built and are released before endLoad.
    // The ones stored in the font stay open until tykFontDestroy.
    tykTableReader* head = createReader(font, status, tykTag('h', 'e', 'a', 'd'));
    tykTableReader* hhea = createReader(font, status, tykTag('h', 'h', 'e', 'a'));
    tykTableReader* vhea = createReader(font, status, tykTag('v', 'h', 'e', 'a'));
    tykTableReader* os2 = createReader(font, status, tykTag('O', 'S', '/', '2'));
    tykTableReader* post = createReader(font, status, tykTag('p', 'o', 's', 't'));
    tykTableReader* base = createReader(font, status, tykTag('B', 'A', 'S', 'E'));

    // Kept in the font rather than released with hhea and vhea, because the metrics objects read
    // advances and side bearings through them on demand.
    font->hmtxReader = createReader(font, status, tykTag('h', 'm', 't', 'x'));
    font->vmtxReader = createReader(font, status, tykTag('v', 'm', 't', 'x'));
    font->hmtx = buildMetrics(font, status, hhea, font->hmtxReader, sites::kHheaBadVersion);
    font->vmtx = buildMetrics(font, status, vhea, font->vmtxReader, sites::kVheaBadVersion);
    if (*status == 0)
        readHead(font, status, head, request);
    // The em size from head must be known before any default can be scaled, and the baselines
    // further down need the ascender and descender set here.
    if (*status == 0) {
        readLineMetrics(font, status, hhea, os2);
        readOs2(font, status, os2);
        // Without a post table the underline position and thickness stay 0.
        if (post) {
            font->underlinePosition = s16(post, status, 8);
            font->underlineThickness = s16(post, status, 10);
        }
    }
    font->cmapReader = createReader(font, status, tykTag('c', 'm', 'a', 'p'));
    if (*status == 0)
        chooseCmap(font, status);
    if (*status == 0) {
        computeBaselines(font, status, base, 0, font->horizontalBaselines);
        computeBaselines(font, status, base, 1, font->verticalBaselines);
    }
    font->loca = createReader(font, status, tykTag('l', 'o', 'c', 'a'));
    font->glyf = createReader(font, status, tykTag('g', 'l', 'y', 'f'));
    // Outlines in glyf can be found only through loca, so the pair is kept or dropped as a whole.
    // With both present the font also opens the tables of TrueType instructions and limits;
    // otherwise it looks for CFF outlines.
    if (font->loca && font->glyf) {
        font->cvt = createReader(font, status, tykTag('c', 'v', 't', ' '));
        font->prep = createReader(font, status, tykTag('p', 'r', 'e', 'p'));
        font->fpgm = createReader(font, status, tykTag('f', 'p', 'g', 'm'));
        font->maxp = createReader(font, status, tykTag('m', 'a', 'x', 'p'));
        font->glyphLocations = static_cast<tykGlyphLocations*>(tykAlloc(memory, sizeof(tykGlyphLocations)));
        // Borrows the two readers; tykFontDestroy frees this block by itself and releases the
        // readers with the others.
        if (font->glyphLocations)
            *font->glyphLocations = tykGlyphLocations{memory, font->glyf, font->loca};
        else
            tykSetStatus(status, sites::kFontMetricsOutOfMemory);
    } else {
        releaseReader(font->loca);
        releaseReader(font->glyf);
        font->cff = createReader(font, status, tykTag('C', 'F', 'F', ' '));
    }
    font->gsub = createReader(font, status, tykTag('G', 'S', 'U', 'B'));
    font->gpos = createReader(font, status, tykTag('G', 'P', 'O', 'S'));
    font->gdef = createReader(font, status, tykTag('G', 'D', 'E', 'F'));
    font->vorg = createReader(font, status, tykTag('V', 'O', 'R', 'G'));
    font->kern = createReader(font, status, tykTag('k', 'e', 'r', 'n'));
    font->name = createReader(font, status, tykTag('n', 'a', 'm', 'e'));
    font->hdmx = createReader(font, status, tykTag('h', 'd', 'm', 'x'));
    // Not tested yet. The zero from the memset would already mean "no" to
    // tykFontHasReversedBacktrack, which does its test on first use.
    font->toolBuilt = -1;

    releaseReader(head);
    releaseReader(os2);
    releaseReader(post);
    releaseReader(hhea);
    releaseReader(vhea);
    releaseReader(base);
    if (source->kind == tykSourceKindClient && source->endLoad)
        source->endLoad(status, source);
    if (*status != 0) {
        tykFontDestroy(font);
        return nullptr;
    }
    return font;
}

// Without a request neither bold nor italic is synthesized, whatever the face looks like.
tykFont* tykFontCreateUnstyled(tykMemory* memory, tykStatus* status, tykFontSource* source, std::uintptr_t key)
{
    return tykFontCreate(memory, status, source, key, nullptr);
}

// Grows with each non-null font given to tykFontDestroy, including those whose creation failed. A
// changed value therefore says that some font address may be in use again, not which one.
std::atomic<std::uint64_t> tykFontsDestroyedCount{0};

void tykFontDestroy(tykFont* font)
{
    if (!font)
        return;
    // Counted before the memory is given back, so that a cache that reads
    // the old count cannot take a font allocated at this address for it.
    tykFontsDestroyedCount.fetch_add(1, std::memory_order_acq_rel);
    // Runs first, while the font and its tables are still intact.
    if (font->userData && font->userDataRelease)
        font->userDataRelease(font->userData);
    tykFree(font->memory, font->glyphLocations);
    // The subtables go before the cmap reader is released below, because each holds a range locked
    // on that reader.
    tykCmapSubtableDestroy(font->unicodeSubtable);
    tykCmapSubtableDestroy(font->variationSubtable);
    tykCmapDestroy(font->cmap);
    tykFree(font->memory, font->hmtx);
    tykFree(font->memory, font->vmtx);
    // Treats the reader members as an array, so the members declared from cmapReader through maxp
    // must all be tykTableReader pointers with nothing else between them. A reader added outside
    // that span would be neither released here nor purged by tykFontPurgeTables.
    for (tykTableReader** r = &font->cmapReader; r <= &font->maxp; r++)
        releaseReader(*r);
    tykFree(font->memory, font);
}

// Drops cached table data but keeps the readers, so the font stays usable. The readers are purged
// before the source behind them.
void tykFontPurgeTables(tykFont* font)
{
    if (!font)
        return;
    for (tykTableReader** r = &font->cmapReader; r <= &font->maxp; r++)
        if (*r)
            (*r)->purgeCache(*r);
    if (font->source->purgeCache)
        font->source->purgeCache(font->source);
}

// ---- accessors

void tykFontSetUserData(tykFont* font, void* data, tykUserDataRelease release)
{
    // The old data is released with the callback it was stored with, before both are replaced.
    // Data stored with a null callback remains the caller's to free.
    if (font->userData && font->userDataRelease)
        font->userDataRelease(font->userData);
    font->userData = data;
    font->userDataRelease = release;
}

void* tykFontUserData(const tykFont* font) { return font->userData; }
int tykFontHasCFF(const tykFont* font) { return font->cff != nullptr; }
std::uintptr_t tykFontFormatWord(const tykFont* font) { return font->source->clientWord; }
// The one accessor here that accepts a null font, for which it returns 0.
std::int32_t tykFontUnitsPerEm(tykStatus*, const tykFont* font) { return font ? font->unitsPerEm : 0; }

void tykFontBounds(const tykFont* font, std::int32_t* xMin, std::int32_t* yMin, std::int32_t* xMax, std::int32_t* yMax)
{
    *xMin = font->xMin;
    *yMin = font->yMin;
    *xMax = font->xMax;
    *yMax = font->yMax;
}

void tykFontSubscript(const tykFont* font, std::int32_t* xSize, std::int32_t* ySize, std::int32_t* xOffset,
                      std::int32_t* yOffset)
{
    *xSize = font->subscriptXSize;
    *ySize = font->subscriptYSize;
    *xOffset = font->subscriptXOffset;
    *yOffset = font->subscriptYOffset;
}

void tykFontSuperscript(const tykFont* font, std::int32_t* xSize, std::int32_t* ySize, std::int32_t* xOffset,
                        std::int32_t* yOffset)
{
    *xSize = font->superscriptXSize;
    *ySize = font->superscriptYSize;
    *xOffset = font->superscriptXOffset;
    *yOffset = font->superscriptYOffset;
}

void tykFontUnderline(const tykFont* font, std::int32_t* position, std::int32_t* thickness)
{
    *position = font->underlinePosition;
    *thickness = font->underlineThickness;
}

void tykFontStrikeout(const tykFont* font, std::int32_t* position, std::int32_t* size)
{
    *position = font->strikeoutPosition;
    *size = font->strikeoutSize;
}

void tykFontLineMetrics(const tykFont* font, std::int32_t* ascender, std::int32_t* descender, std::int32_t* lineGap)
{
    *ascender = font->ascender;
    *descender = font->descender;
    *lineGap = font->lineGap;
}

int tykFontHasGSUB(const tykFont* font) { return font->gsub != nullptr; }
int tykFontHasGPOS(const tykFont* font) { return font->gpos != nullptr; }
int tykFontHasKern(const tykFont* font) { return font->kern != nullptr; }
tykTableReader* tykFontCFF(const tykFont* font) { return font->cff; }
std::uint32_t tykFontSyntheticBold(const tykFont* font) { return font->syntheticBold; }
// Holds just the synthetic italic flag, 0 or 1; bold is reported by tykFontSyntheticBold.
std::uint32_t tykFontStyleFlags(const tykFont* font) { return font->syntheticItalic; }

// Extra advance for synthetic bold, in font units: 3 percent of the em, cut to a whole number, so
// 30 for an em of 1000 and 61 for 2048. tykFontAdvanceWidth does not include it.
std::int32_t tykFontBoldAdvance(const tykFont* font)
{
    return font->syntheticBold ? font->unitsPerEm * 3 / 100 : 0;
}

std::int32_t tykFontBoldStroke(const tykFont* font)
{
    // The stroke is 1 percent of the em for a high-contrast face and 2 percent for others: 10 or
    // 20 units for an em of 1000.
    return font->syntheticBold ? font->unitsPerEm * (font->highContrast ? 1 : 2) / 100 : 0;
}

std::int32_t tykFontBaseline(tykStatus* status, const tykFont* font, std::uint32_t index, int vertical)
{
    // The index is unsigned, so a negative number passed by a caller arrives as a large one and is
    // turned away here as well.
    if (index >= tykBaselineCount) {
        tykSetStatus(status, sites::kFontBaselineIndex);
        return 0;
    }
    return vertical ? font->verticalBaselines[index] : font->horizontalBaselines[index];
}

void tykFontIdeographicBaselines(tykStatus*, const tykFont* font, std::int32_t* verticalBottom,
                                 std::int32_t* horizontalBottom, std::int32_t* verticalTop,
                                 std::int32_t* horizontalTop)
{
    *verticalBottom = font->verticalBaselines[tykBaselineIdeographicBottom];
    *horizontalBottom = font->horizontalBaselines[tykBaselineIdeographicBottom];
    *verticalTop = font->verticalBaselines[tykBaselineIdeographicTop];
    *horizontalTop = font->horizontalBaselines[tykBaselineIdeographicTop];
}

// ---- per-glyph queries

std::uint32_t tykFontGlyphForChar(tykStatus* status, const tykFont* font, std::uint32_t codePoint)
{
    // Glyph 0 is the missing glyph, so a font without a usable subtable answers like one that
    // lacks the character.
    if (!font->unicodeSubtable)
        return 0;
    return tykCmapSubtableLookup(font->unicodeSubtable, status, codePoint);
}

std::uint32_t tykFontVariantGlyph(tykStatus* status, const tykFont* font, std::uint32_t base, std::uint32_t selector)
{
    tykCmapSubtable* v = font->variationSubtable;
    if (!v || !v->variantLookup)
        return 0;
    // The Unicode subtable goes along because a default variation sequence has no glyph of its own
    // in format 14; it stands for the glyph the base character normally has.
    return v->variantLookup(v, status, font->unicodeSubtable, base, selector);
}

std::int32_t tykFontAdvanceWidth(tykStatus* status, const tykFont* font, std::uint32_t glyph)
{
    return font->hmtx ? advanceOf(status, font->hmtx, glyph) : 0;
}

std::int32_t tykFontAdvanceHeight(tykStatus* status, const tykFont* font, std::uint32_t glyph)
{
    // Without vertical metrics each glyph advances by one em, the usual cell of upright
    // ideographs.
    return font->vmtx ? advanceOf(status, font->vmtx, glyph) : font->unitsPerEm;
}

// Bounding box of a glyf outline in font units. The outputs are zeroed first, so an error about
// missing locations and an empty glyph both leave a zero box.
void tykGlyfBox(tykStatus* status, const tykGlyphLocations* locations, std::int32_t indexToLocFormat,
                 std::uint32_t glyph, std::int32_t* xMin, std::int32_t* yMin, std::int32_t* xMax, std::int32_t* yMax)
{
    *xMin = *yMin = *xMax = *yMax = 0;
    if (!locations) {
        tykSetStatus(status, sites::kGlyfNoLocations);
        return;
    }
    std::uint32_t start, end;
    // loca stores one offset more than there are glyphs, and a glyph's data runs from its own
    // entry to the next. Long entries are byte offsets; short ones are halved, so a stored 150
    // means byte 300. Glyph 5 uses the entries at 20 and 24 in the long form, 10 and 12 in the
    // short.
    if (indexToLocFormat != 0) {
        start = u32(locations->loca, status, add(0, 4ull * glyph));
        end = u32(locations->loca, status, add(0, 4ull * glyph + 4));
    } else {
        start = 2 * u16(locations->loca, status, add(0, 2ull * glyph));
        end = 2 * u16(locations->loca, status, add(0, 2ull * glyph + 2));
    }
    // A glyph without an outline, such as a space, has no header to read; reading on would take
    // the box of the following glyph. The box otherwise starts at byte 2, after the contour count.
    if (start == end)
        return;
    *xMin = s16(locations->glyf, status, add(start, 2));
    *yMin = s16(locations->glyf, status, add(start, 4));
    *xMax = s16(locations->glyf, status, add(start, 6));
    *yMax = s16(locations->glyf, status, add(start, 8));
}

// Y coordinate of the vertical origin. VORG is preferred, then the top of the glyph's box plus its
// top side bearing, then the font's ideographic top.
std::int32_t tykFontVerticalOrigin(tykStatus* status, const tykFont* font, std::uint32_t glyph)
{
    if (tykTableReader* vorg = font->vorg) {
        if (u16(vorg, status, 0) != 1)
            tykSetStatus(status, sites::kVorgBadVersion);
        // The table's default, returned for a glyph the search does not find.
        std::int32_t value = s16(vorg, status, 4);
        // Records of four bytes (glyph, origin) start at byte 8, sorted by glyph. The bounds are
        // signed so that an empty list gives hi = -1 and skips the loop.
        std::int64_t lo = 0, hi = std::int64_t(u16(vorg, status, 6)) - 1;
        while (lo <= hi) {
            std::int64_t i = (lo + hi) / 2;
            std::uint32_t record = std::uint32_t(8 + 4 * i);
            std::uint32_t g = u16(vorg, status, record);
            if (glyph > g) {
                lo = i + 1;
            } else if (glyph < g) {
                hi = i - 1;
            } else {
                value = s16(vorg, status, record + 2);
                break;
            }
        }
        return value;
    }
    if (font->vmtx && font->glyphLocations) {
        std::int32_t xMin, yMin, xMax, yMax;
        tykGlyfBox(status, font->glyphLocations, font->indexToLocFormat, glyph, &xMin, &yMin, &xMax, &yMax);
        return yMax + sideBearingOf(status, font->vmtx, glyph);
    }
    return font->horizontalBaselines[tykBaselineIdeographicTop];
}

// Advance in whole pixels. A device width stored in hdmx for exactly this size wins; otherwise the
// unscaled advance is scaled and rounded.
std::int32_t tykFontAdvanceAtSize(tykStatus* status, const tykFont* font, std::uint32_t glyph, std::uint32_t ppem)
{
    if (tykTableReader* hdmx = font->hdmx) {
        tykStatus own = 0;  // hdmx errors fall back to scaling
        if (u16(hdmx, &own, 0) == 0) {
            std::int32_t records = s16(hdmx, &own, 2);
            std::int32_t size = std::int32_t(u32(hdmx, &own, 4));
            // Each record has a pixel size and a maximum width before its glyph widths, hence the
            // 2. A glyph past the stored widths goes to scaling instead of reading into the next
            // record.
            if (own == 0 && size > 2 && std::int64_t(glyph) < std::int64_t(size) - 2) {
                // Binary search over records sorted by pixel size. With a record size of 260,
                // record 3 starts at 8 + 780 = 788, and the width of glyph 36 is the byte at 788 +
                // 2 + 36 = 826.
                std::int64_t lo = 0, hi = std::int64_t(records) - 1;
                while (lo <= hi && own == 0) {
                    std::int64_t i = (lo + hi) / 2;
                    std::uint32_t record = add(8, std::uint64_t(size) * std::uint64_t(i));
                    std::uint32_t pixelSize = u8(hdmx, &own, record);
                    if (ppem > pixelSize) {
                        lo = i + 1;
                    } else if (ppem < pixelSize) {
                        hi = i - 1;
                    } else {
                        std::uint32_t width = u8(hdmx, &own, add(record, 2ull + glyph));
                        if (own == 0)
                            return std::int32_t(width);
                        break;
                    }
                }
            }
        }
    }
    std::int32_t advance = tykFontAdvanceWidth(status, font, glyph);
    // Guards the division below; an em size of 0 would otherwise be the divisor.
    if (font->unitsPerEm == 0)
        return 0;
    // Works with 11 fraction bits and rounds at the end: an advance of 1229 at 16 pixels in a
    // 2048-unit em gives 19664, and (19664 + 1024) >> 11 is 10, for an exact 9.6.
    std::int32_t scaled = tykFixedMulDiv(advance << 11, std::int32_t(ppem), font->unitsPerEm);
    return std::int32_t((std::int64_t(scaled) + 1024) >> 11);
}

// ---- kerning

namespace {

std::int32_t kernFormat0(tykTableReader* k, tykStatus* status, std::uint32_t data, std::uint32_t left,
                         std::uint32_t right)
{
    std::uint32_t nPairs = u16(k, status, data);
    // Pairs are sorted by left glyph, then right, so both fit one 32-bit key that compares in the
    // same order: left 36 and right 57 give 0x00240039. This needs both glyphs within 16 bits,
    // which tykFontKernValue ensures by masking.
    std::uint32_t key = left << 16 | right;
    std::int64_t lo = 0, hi = std::int64_t(nPairs) - 1;
    while (lo <= hi) {
        std::int64_t i = (lo + hi) / 2;
        // Four 16-bit header fields come first, then records of six bytes: the two glyphs and the
        // kerning value.
        std::uint32_t pair = add(data + 8, 6ull * i);
        std::uint32_t at = u32(k, status, pair);
        if (key > at)
            lo = i + 1;
        else if (key < at)
            hi = i - 1;
        else
            return s16(k, status, pair + 4);
    }
    return 0;
}

// Class value of glyph in a format 2 class table, or -1 outside it.
std::int64_t kernClass(tykTableReader* k, tykStatus* status, std::uint32_t table, std::uint32_t glyph)
{
    std::uint32_t first = u16(k, status, table);
    std::uint32_t count = u16(k, status, add(table, 2));
    // -1 keeps a glyph outside the table apart from one whose stored value is 0.
    if (glyph < first || glyph >= first + count)
        return -1;
    return u16(k, status, add(table, 4ull + 2ull * (glyph - first)));
}

std::int32_t kernFormat2(tykTableReader* k, tykStatus* status, std::uint32_t subtable, std::uint32_t data,
                         std::uint32_t left, std::uint32_t right)
{
    // The class table offsets count from the start of the subtable, not from data, which is why
    // both positions are passed in.
    std::uint32_t leftTable = u16(k, status, add(data, 2));
    std::uint32_t rightTable = u16(k, status, add(data, 4));
    std::int64_t l = kernClass(k, status, add(subtable, leftTable), left);
    std::int64_t r = kernClass(k, status, add(subtable, rightTable), right);
    if (l < 0 || r < 0)
        return 0;
    // The class values are already byte offsets: the left one includes the start of the array and
    // the row, the right one the column. Left 40 and right 6 therefore read the value 46 bytes
    // into the subtable, with no multiplication.
    return s16(k, status, add(subtable, std::uint64_t(l) + std::uint64_t(r)));
}

} // namespace

// Adds up the kerning of all usable horizontal subtables for one pair, in font units. The second
// output is 0 on all paths. A font without a kern table gives 0 with no error.
void tykFontKernValue(tykStatus* status, const tykFont* font, std::int32_t left, std::int32_t right,
                      std::int32_t* value, std::int32_t* second)
{
    *value = 0;
    *second = 0;
    tykTableReader* k = font->kern;
    if (!k)
        return;
    if (left < 0 || right < 0) {
        tykSetStatus(status, sites::kKernNegativeGlyph);
        return;
    }
    std::uint32_t l = std::uint32_t(left) & 0xFFFF, r = std::uint32_t(right) & 0xFFFF;
    std::uint32_t tableLength = length(k);
    std::uint32_t version = u32(k, status, 0);
    // Two layouts share the tag. The newer one starts with the 32-bit version 0x00010000 and a
    // 32-bit count. The older one has a 16-bit version 0 and a 16-bit count, so read as 32 bits it
    // is the count itself: bytes 00 00 00 02 mean two subtables.
    bool newer = version == 0x00010000;
    if (!newer && version >= 0x10000) {
        tykSetStatus(status, sites::kKernBadVersion);
        return;
    }
    std::uint32_t nTables = newer ? u32(k, status, 4) : version;
    std::uint32_t headerSize = newer ? 8 : 6;
    // Kept in 64 bits so that adding a large subtable length cannot wrap round and pass the loop's
    // bounds test.
    std::uint64_t at = newer ? 8 : 4;
    std::int32_t sum = 0;
    // The count comes from the font: the walk stops at the table's end and
    // at the first subtable whose length cannot move it forward.
    for (std::uint32_t i = 0; i < nTables && at + headerSize <= tableLength && *status == 0; i++) {
        std::uint32_t subtable = std::uint32_t(at);
        std::uint32_t subLength, coverage, format;
        bool use;
        if (newer) {
            subLength = u32(k, status, subtable);
            coverage = u16(k, status, subtable + 4);
            std::uint32_t tupleIndex = u16(k, status, subtable + 6);
            // Leaves out vertical and cross-stream subtables, and those tied to a variation tuple.
            // In this layout the format is in the low byte of the coverage.
            use = !(coverage & 0xC000) && tupleIndex == 0;
            format = coverage & 0xFF;
        } else {
            subLength = u16(k, status, subtable + 2);
            coverage = u16(k, status, subtable + 4);
            // Of the low three bits only "horizontal" may be set; "minimum" and "cross-stream"
            // values are not kerning to be added. The format is in the high byte here.
            use = (coverage & 7) == 1;
            format = coverage >> 8;
        }
        std::uint32_t data = subtable + headerSize;
        if (use && format == 0)
            sum += kernFormat0(k, status, data, l, r);
        else if (use && format == 2)
            sum += kernFormat2(k, status, subtable, data, l, r);
        // Tested after the subtable was used, so one with a bad length still contributes before
        // the walk ends.
        if (subLength < headerSize)
            break;
        at += subLength;
    }
    *value = sum;
}

// ---- the name-table test

namespace {

// strncmp stops at the terminator, so a text shorter than the prefix simply does not match.
bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// "OTF x;PS y;Core 1.0.2d" or "…Core…;tessaform.lib…".
int toolBuiltVersion(const char* text)
{
    const char* p = text;
    // First form: a field starting with OTF, one starting with PS, then the Core version. The
    // tests on p[3] and p[2] require something between each name and its semicolon.
    if (startsWith(p, "OTF") && p[3] != ';') {
        const char* semi = std::strchr(p, ';');
        if (semi) {
            p = semi + 1;
            if (startsWith(p, "PS") && p[2] != ';') {
                semi = std::strchr(p, ';');
                if (semi) {
                    p = semi + 1;
                    // The ninth character must be 2 or 3 and the next a digit, so "Core 1.0.25"
                    // matches and "Core 1.0.2" does not. The tests run left to right, so p[10] is
                    // read only when p[9] is not the terminator.
                    if (startsWith(p, "Core 1.0.") && (p[9] == '2' || p[9] == '3') && p[10] >= '0' && p[10] <= '9')
                        return 1;
                }
            }
        }
    }
    // Second form, also tried when the first one fails partway: the field right after the first
    // "Core" must begin with the library name, as in "Core 2;tessaform.lib 3".
    const char* core = std::strstr(text, "Core");
    if (!core)
        return 0;
    const char* semi = std::strchr(core + 4, ';');
    return semi && startsWith(semi + 1, "tessaform.lib") ? 1 : 0;
}

} // namespace

// Decides from the version text in the name table and keeps the answer in toolBuilt, so the table
// is searched at most once per font.
int tykFontHasReversedBacktrack(tykFont* font)
{
    if (font->toolBuilt >= 0)
        return font->toolBuilt;
    // Stored before anything can fail, so a missing or unreadable name table is remembered as "no"
    // and not tried again.
    font->toolBuilt = 0;
    tykTableReader* name = font->name;
    if (!name)
        return 0;
    // A separate status keeps a failed lock out of the caller's sight; the font just counts as not
    // matching.
    tykStatus own = 0;
    tykTableRange range;
    name->lock(name, &own, &range);
    if (own != 0 || !range.lockedBase) {
        name->unlock(name, &range);
        return 0;
    }
    const std::uint8_t* bytes = range.pointer;
    std::uint32_t size = std::uint32_t(range.length);
    // Table numbers are big-endian. This does no bounds check itself, so each use below comes
    // after a test against size.
    auto at16 = [&](std::uint32_t o) { return std::uint32_t(bytes[o]) << 8 | bytes[o + 1]; };
    int result = 0;
    if (size >= 6) {
        std::uint32_t count = at16(2);
        std::uint32_t strings = at16(4);
        // Covers the 6-byte header and all 12-byte records at once, which makes the record reads
        // in the loop stay inside the table.
        if (6ull + 12ull * count <= size) {
            for (std::uint32_t i = 0; i < count; i++) {
                std::uint32_t r = 6 + 12 * i;
                // Looks for the version string (name 5) in the Macintosh Roman, English record,
                // whose text has one byte per character. The first such record decides, whether or
                // not its text can be used.
                if (at16(r) != 1 || at16(r + 2) != 0 || at16(r + 4) != 0 || at16(r + 6) != 5)
                    continue;
                std::uint32_t textLength = at16(r + 8);
                std::uint64_t textAt = std::uint64_t(strings) + at16(r + 10);
                // The text must lie inside the table. Up to 15 characters cannot match anyway: the
                // shortest text of either form, "Core;tessaform.lib", has 18.
                if (textAt + textLength > size || textLength <= 15)
                    break;
                // Copied because the text in the table has no terminator and the string functions
                // need one.
                auto* text = static_cast<char*>(tykAlloc(font->memory, textLength + 1));
                if (!text)
                    break;
                std::memcpy(text, bytes + textAt, textLength);
                text[textLength] = 0;
                result = toolBuiltVersion(text);
                tykFree(font->memory, text);
                break;
            }
        }
    }
    name->unlock(name, &range);
    font->toolBuilt = result;
    return result;
}

// ---- BASE

std::int32_t tykBaseLookup(tykStatus* status, tykTableReader* base, std::uint32_t script, std::uint32_t baselineTag,
                           std::uint32_t direction, int* found)
{
    *found = 0;
    if (!base) {
        tykSetStatus(status, sites::kBaseNoReader);
        return 0;
    }
    if (u16(base, status, 0) != 1) {
        tykSetStatus(status, sites::kBaseBadVersion);
        return 0;
    }
    // The BASE header holds one offset for the horizontal axis and one for the vertical. Here and
    // below, an offset of 0 means the part is absent: the result is 0 with found left at 0, and no
    // error is set.
    std::uint32_t axis = u16(base, status, direction == 0 ? 4 : 6);
    if (axis == 0)
        return 0;
    std::uint32_t tagList = u16(base, status, axis);
    if (tagList == 0)
        return 0;
    // Offsets in BASE count from the table that holds them, so each is added to its parent's
    // position before use.
    tagList += axis;
    std::uint32_t tagCount = u16(base, status, tagList);
    // The position of the tag in this list is also the index of its coordinate in each script's
    // values, so it is kept for the last step.
    std::int64_t tagIndex = -1;
    for (std::uint32_t i = 0; i < tagCount && *status == 0; i++)
        if (u32(base, status, tagList + 2 + 4 * i) == baselineTag) {
            tagIndex = i;
            break;
        }
    if (tagIndex < 0)
        return 0;
    std::uint32_t scriptList = u16(base, status, axis + 2);
    if (scriptList == 0)
        return 0;
    scriptList += axis;
    std::uint32_t scriptCount = u16(base, status, scriptList);
    std::int64_t chosen = -1, fallback = -1;
    for (std::uint32_t i = 0; i < scriptCount && *status == 0; i++) {
        std::uint32_t tag = u32(base, status, scriptList + 2 + 6 * i);
        // A request for DFLT takes the first record whatever its tag. Other scripts need an exact
        // match and otherwise fall back to the first DFLT record, if there is one.
        if (script == kDFLT || tag == script) {
            chosen = i;
            break;
        }
        if (tag == kDFLT && fallback < 0)
            fallback = i;
    }
    if (chosen < 0)
        chosen = fallback;
    if (chosen < 0)
        return 0;
    // Script records are six bytes, a tag and an offset, after a two-byte count. The offset of
    // record 1 is thus at 2 + 6 + 4 = 12, which is 6 + 6 * 1.
    std::uint32_t scriptOffset = u16(base, status, std::uint32_t(scriptList + 6 + 6 * chosen));
    std::uint32_t baseScript = scriptList + scriptOffset;
    std::uint32_t values = u16(base, status, baseScript);
    if (values == 0 || *status != 0)
        return 0;
    values += baseScript;
    // Skips the default index and the coordinate count, two bytes each; tag index 2 is read at
    // values + 8.
    std::uint32_t coord = u16(base, status, std::uint32_t(values + 4 + 2 * tagIndex));
    if (coord == 0) {
        tykSetStatus(status, sites::kBaseNoCoord);
        return 0;
    }
    coord += values;
    std::uint32_t format = u16(base, status, coord);
    *found = 1;
    if (format < 1 || format > 3) {
        tykSetStatus(status, sites::kBaseCoordFormat);
        return 0;
    }
    // The coordinate follows the format number in all three formats; the extra device or
    // contour-point data of formats 2 and 3 is not used.
    return s16(base, status, coord + 2);
}

} // namespace tyk
