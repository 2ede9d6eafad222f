/*
 * Implements the embedded-font interface on the tyk font library. A caller goes from bytes to a
 * stream, from the stream to a font and from the font to a scaler. Stream and font handles are
 * library pointers under another type, while a scaler handle is a record that joins the library's
 * scaler with reusable buffers. Outline and bitmap calls fill those buffers and return pointers
 * into them, so the next call of the same kind overwrites the result. The scaler calls do not take
 * the guard themselves; the caller brackets them with it.
 */
#include "player/swf/EmbeddedFontTextServices.h"

#include "text/services/fonts/cff/tykCffScaler.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/tykMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kLcdRenderMode = 2;
constexpr int32_t kLargestMetricsEm = 2000;

// malloc(0) may return null, which would look like a lack of memory, and realloc to 0 may free the
// block. Asking for at least one byte avoids both.
void* fontHeapAlloc(tyk::tykMemory*, size_t size) { return std::malloc(size ? size : 1); }
void* fontHeapRealloc(tyk::tykMemory*, void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void fontHeapFree(tyk::tykMemory*, void* block) { std::free(block); }

tyk::tykMemory fontProcessHeap{fontHeapAlloc, fontHeapRealloc, fontHeapFree};

// What a glyph scaler handle is: the CFF scaler, the outline buffer it
// writes its stream into, and the two arrays the stream is split into.
// Every buffer grows through the services' memory and is reused.
struct GlyphScalerRecord {
    tyk::tykCffScaler* scaler;
    // The services' memory, kept here so that splitOutline can grow the arrays without the
    // services object.
    tyk::tykMemory* memory;
    // Shared by glyphMetrics and glyphOutline: each call replaces its contents.
    tyk::tykCffOutline outline;
    tyk::tykCffBitmap bitmap;
    int32_t* commands;
    // Counted in int32 words, not in bytes, as is coordinateCapacity.
    uint32_t commandCapacity;
    int32_t* coordinates;
    uint32_t coordinateCapacity;
};

// Valid for handles from createScaler alone, since the cast checks nothing.
GlyphScalerRecord* scalerRecordOf(EmbeddedGlyphScaler* scaler) { return reinterpret_cast<GlyphScalerRecord*>(scaler); }
tyk::tykFontSource* fontSourceOf(EmbeddedFontStream* stream) { return reinterpret_cast<tyk::tykFontSource*>(stream); }

int32_t fontServicesError(tyk::tykStatus status) { return static_cast<int32_t>(status); }

// Grows an int32 array to hold count words; false when memory is short
// (the array is then unchanged).
bool reserveOutlineWords(tyk::tykMemory* memory, int32_t** words, uint32_t* capacity, uint32_t count)
{
    // The array is never made smaller, so a run of glyphs soon stops allocating. A count of 0
    // leaves a null array null.
    if (count <= *capacity)
        return true;
    void* grown = tyk::tykRealloc(memory, *words, size_t{count} * sizeof(int32_t));
    if (!grown)
        return false;
    *words = static_cast<int32_t*>(grown);
    *capacity = count;
    return true;
}

// Splits the scaler's stream (a kind word, then its points) into command
// words and coordinates; false when it is not whole elements of known kinds.
bool splitOutline(GlyphScalerRecord* r)
{
    const tyk::tykCffOutline& o = r->outline;
    // Added in 64 bits so that large counts cannot wrap round to a small sum.
    const uint64_t elements = uint64_t{o.moves} + o.lines + o.quadratics + o.cubics;
    // Each element takes at least its kind word, so more elements than words is a contradiction.
    // The test also keeps the subtraction below from going under zero.
    if (elements > o.words || (o.words > 0 && !o.buffer))
        return false;
    const uint32_t words = o.words;
    // What is left after the kind words. A move, a line and a quadratic curve take 3 + 3 + 5 = 11
    // words, which makes 3 commands and 8 coordinates.
    const uint32_t coordinateLimit = words - static_cast<uint32_t>(elements);
    if (!reserveOutlineWords(r->memory, &r->commands, &r->commandCapacity, static_cast<uint32_t>(elements)) ||
        !reserveOutlineWords(r->memory, &r->coordinates, &r->coordinateCapacity, coordinateLimit))
        return false;
    uint32_t commands = 0;
    uint32_t coordinates = 0;
    for (uint32_t at = 0; at < words;) {
        int32_t kind = 0;
        // Copied out because the buffer is addressed in bytes and need not be aligned for an
        // int32.
        std::memcpy(&kind, o.buffer + size_t{at} * sizeof(int32_t), sizeof kind);
        uint32_t points = 0;
        switch (kind) {
        case 1:
        case 2:
            points = 1;
            break;
        case 3:
            points = 2;
            break;
        case 4:
            points = 3;
            break;
        // The length of an unknown element cannot be told, so the next kind word could not be
        // found either.
        default:
            return false;
        }
        const uint32_t values = 2 * points;
        // at is below words here, so the subtraction cannot wrap. The three tests keep the copy
        // inside the stream and inside both arrays, whatever the counts claimed.
        if (words - at - 1 < values || commands >= elements || coordinates + values > coordinateLimit)
            return false;
        r->commands[commands++] = kind;
        std::memcpy(r->coordinates + coordinates, o.buffer + (size_t{at} + 1) * sizeof(int32_t),
                    values * sizeof(int32_t));
        coordinates += values;
        at += 1 + values;
    }
    // glyphOutline reports its sizes from the outline's counts and not from this loop, so the two
    // must agree.
    return commands == elements;
}

// One of the scaler's three mode setters with its range check; the error
// code, 0 when the value is taken.
template <class Value>
int32_t setScalerMode(EmbeddedGlyphScaler* scaler, void (*set)(tyk::tykCffScaler*, tyk::tykStatus*, Value),
                      Value value)
{
    if (!scaler)
        return fontServicesError(tyk::tykScalerUnavailable);
    // Starts at 0, so a setter that reports nothing counts as success.
    tyk::tykStatus status = 0;
    set(scalerRecordOf(scaler)->scaler, &status, value);
    return fontServicesError(status);
}

} // namespace

// Null memory selects the process heap. Memory passed in is borrowed and must outlive what is
// allocated through it.
EmbeddedFontTextServices::EmbeddedFontTextServices(tyk::tykMemory* memory) : m_memory(memory ? memory : &fontProcessHeap)
{
}

EmbeddedFontTextServices::~EmbeddedFontTextServices() = default;

EmbeddedFontTextServices* EmbeddedFontTextServices::processServices()
{
    // Built on the first call, which C++ makes safe between threads. All users of this instance
    // share one guard and one metrics size.
    static EmbeddedFontTextServices services;
    return &services;
}

tyk::tykFont* EmbeddedFontTextServices::textServicesFont(EmbeddedFontObject* font)
{
    return reinterpret_cast<tyk::tykFont*>(font);
}

EmbeddedFontObject* EmbeddedFontTextServices::fontObject(tyk::tykFont* font)
{
    return reinterpret_cast<EmbeddedFontObject*>(font);
}

// A block from here must go back through release of services with the same memory, not through
// free or delete.
void* EmbeddedFontTextServices::allocate(size_t bytes)
{
    return tyk::tykAlloc(m_memory, bytes);
}

void EmbeddedFontTextServices::release(void* block)
{
    tyk::tykFree(m_memory, block);
}

EmbeddedFontStream* EmbeddedFontTextServices::createStream(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length <= 0)
        return nullptr;
    tyk::tykStatus status = 0;
    tyk::tykFontSource* source =
        tyk::tykMemorySourceCreate(m_memory, &status, bytes, static_cast<uint32_t>(length), 0, nullptr);
    // The status decides, not the pointer.
    if (status != 0)
        return nullptr;
    return reinterpret_cast<EmbeddedFontStream*>(source);
}

void EmbeddedFontTextServices::closeStream(EmbeddedFontStream* stream)
{
    tyk::tykFontSource* source = fontSourceOf(stream);
    // The source brings its own destroy function; a null stream or a source without one is left
    // alone.
    if (source && source->destroy)
        source->destroy(source);
}

EmbeddedFontObject* EmbeddedFontTextServices::openFont(EmbeddedFontStream* stream)
{
    if (!stream)
        return nullptr;
    tyk::tykStatus status = 0;
    tyk::tykFont* font = tyk::tykFontCreateUnstyled(m_memory, &status, fontSourceOf(stream), 0);
    if (status != 0)
        return nullptr;
    return fontObject(font);
}

void EmbeddedFontTextServices::setFontUserData(EmbeddedFontObject* font, void* data)
{
    if (font)
        tyk::tykFontSetUserData(textServicesFont(font), data, nullptr);
}

void EmbeddedFontTextServices::closeFont(EmbeddedFontObject* font)
{
    tyk::tykFontDestroy(textServicesFont(font));
}

// On an error *glyph keeps its old value, so it has a meaning only after a 0 result. An index of
// 0x10005 is answered as 0, where a plain cast would give glyph 5.
int32_t EmbeddedFontTextServices::glyphForCode(EmbeddedFontObject* font, uint16_t code, uint16_t* glyph)
{
    tyk::tykStatus status = 0;
    if (!font || !glyph)
        return fontServicesError(tyk::tykErrorCode(0, tyk::tykComponentCmap, tyk::tykKindInvalidArgument));
    const uint32_t found = tyk::tykFontGlyphForChar(&status, textServicesFont(font), code);
    if (status != 0)
        return fontServicesError(status);
    // A glyph index the 16-bit interface cannot carry is no glyph.
    *glyph = found <= 0xFFFF ? static_cast<uint16_t>(found) : 0;
    return 0;
}

uint32_t EmbeddedFontTextServices::fontStyleFlags(EmbeddedFontObject* font)
{
    return font ? tyk::tykFontStyleFlags(textServicesFont(font)) : 0;
}

EmbeddedGlyphScaler* EmbeddedFontTextServices::createScaler(EmbeddedFontObject* font, int32_t mode)
{
    if (!font)
        return nullptr;
    auto* record = static_cast<GlyphScalerRecord*>(tyk::tykAlloc(m_memory, sizeof(GlyphScalerRecord)));
    if (!record)
        return nullptr;
    // Zeroed so that the buffers start null with capacity 0, the state from which they grow and
    // which closeScaler can meet if no glyph was ever asked for.
    std::memset(record, 0, sizeof *record);
    record->memory = m_memory;
    tyk::tykStatus status = 0;
    // A negative mode reaches the scaler as flags out of range: refused.
    record->scaler = tyk::tykCffScalerOpen(m_memory, &status, textServicesFont(font), m_memory, kLcdRenderMode,
                                           static_cast<uint32_t>(mode));
    // A scaler that comes with an error status is a failure too. The record has no buffers yet, so
    // nothing else in it needs freeing.
    if (!record->scaler || status != 0) {
        tyk::tykCffScalerClose(record->scaler);
        tyk::tykFree(m_memory, record);
        return nullptr;
    }
    return reinterpret_cast<EmbeddedGlyphScaler*>(record);
}

// Ends the life of the arrays and rows that glyphOutline and glyphBitmap returned. The record goes
// last because it holds the pointers to the rest.
void EmbeddedFontTextServices::closeScaler(EmbeddedGlyphScaler* scaler)
{
    GlyphScalerRecord* r = scalerRecordOf(scaler);
    if (!r)
        return;
    tyk::tykCffScalerClose(r->scaler);
    tyk::tykFree(m_memory, r->outline.buffer);
    tyk::tykFree(m_memory, r->bitmap.buffer);
    tyk::tykFree(m_memory, r->commands);
    tyk::tykFree(m_memory, r->coordinates);
    tyk::tykFree(m_memory, r);
}

uint16_t EmbeddedFontTextServices::glyphCount(EmbeddedGlyphScaler* scaler)
{
    GlyphScalerRecord* r = scalerRecordOf(scaler);
    if (!r)
        return 0;
    const uint32_t count = tyk::tykCffScalerGlyphCount(r->scaler);
    // Held at the 16-bit limit: 70000 glyphs are reported as 65535, where a plain cast would give
    // 4464.
    return static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

// The size mode is the scaler's render mode, which glyphBitmap reads to tell the bytes per pixel.
int32_t EmbeddedFontTextServices::setSizeMode(EmbeddedGlyphScaler* scaler, int32_t mode)
{
    return setScalerMode(scaler, tyk::tykCffScalerSetRenderMode, mode);
}

int32_t EmbeddedFontTextServices::setFlags(EmbeddedGlyphScaler* scaler, int32_t flags)
{
    // Negative flags reach the scaler out of range: refused.
    return setScalerMode(scaler, tyk::tykCffScalerSetFlags, static_cast<uint32_t>(flags));
}

int32_t EmbeddedFontTextServices::setThirdMode(EmbeddedGlyphScaler* scaler, int32_t mode)
{
    return setScalerMode(scaler, tyk::tykCffScalerSetOutlineFormat, mode);
}

// Gets the metrics by building the glyph's outline at the metrics size. It overwrites the raw
// outline but not the split arrays, so pointers from an earlier glyphOutline call stay valid. On
// failure *out is unchanged.
int32_t EmbeddedFontTextServices::glyphMetrics(EmbeddedGlyphScaler* scaler, uint16_t glyph, EmbeddedGlyphMetrics* out)
{
    GlyphScalerRecord* r = scalerRecordOf(scaler);
    if (!r || !out)
        return fontServicesError(tyk::tykScalerUnavailable);
    // The largest size setMetricsEmPixels takes, 2000, gives 131072000, which fits in an int32.
    const int32_t em = m_metricsEm * 0x10000;
    const tyk::tykCffMatrix matrix{em, 0, 0, em, 0, 0};
    tyk::tykStatus status = 0;
    tyk::tykCffScalerGetOutline(r->scaler, &status, glyph, &matrix, &r->outline);
    if (status != 0)
        return fontServicesError(status);
    out->advanceX = r->outline.advanceX;
    out->advanceY = r->outline.advanceY;
    out->xMin = r->outline.xMin;
    out->yMin = r->outline.yMin;
    out->xMax = r->outline.xMax;
    out->yMax = r->outline.yMax;
    return 0;
}

int32_t EmbeddedFontTextServices::glyphOutline(EmbeddedGlyphScaler* scaler, uint16_t glyph, const int32_t transform[4],
                                               EmbeddedGlyphOutline* out)
{
    GlyphScalerRecord* r = scalerRecordOf(scaler);
    // Tested first so that *out can be cleared before the other checks: a later failure leaves
    // null pointers and counts of 0.
    if (!out)
        return fontServicesError(tyk::tykScalerUnavailable);
    *out = EmbeddedGlyphOutline{};
    if (!r || !transform)
        return fontServicesError(tyk::tykScalerUnavailable);
    const tyk::tykCffMatrix matrix{transform[0], transform[1], transform[2], transform[3], 0, 0};
    tyk::tykStatus status = 0;
    tyk::tykCffScalerGetOutline(r->scaler, &status, glyph, &matrix, &r->outline);
    if (status != 0)
        return fontServicesError(status);
    if (!splitOutline(r))
        return kBrokenOutline;
    const tyk::tykCffOutline& o = r->outline;
    // Cannot wrap, because splitOutline has found the sum to be no larger than the word count.
    const uint32_t commands = o.moves + o.lines + o.quadratics + o.cubics;
    out->commands = r->commands;
    out->commandCount = static_cast<int32_t>(commands);
    out->coordinates = r->coordinates;
    out->coordinateCount = static_cast<int32_t>(o.words - commands);
    return 0;
}

// Draws into the record's reusable bitmap and checks its shape before passing it on. An upright
// scale of 12 pixels, d = 0xC0000, reaches the scaler as -0xC0000.
int32_t EmbeddedFontTextServices::glyphBitmap(EmbeddedGlyphScaler* scaler, uint16_t glyph,
                                              const EmbeddedGlyphMatrix& m, EmbeddedGlyphBitmap* out)
{
    GlyphScalerRecord* r = scalerRecordOf(scaler);
    if (!out)
        return fontServicesError(tyk::tykScalerUnavailable);
    *out = EmbeddedGlyphBitmap{};
    if (!r)
        return fontServicesError(tyk::tykScalerUnavailable);
    // One-bit bitmaps are not coverage bytes.
    if (r->scaler->renderMode == tyk::tykRenderMonochrome)
        return fontServicesError(tyk::tykScalerBadRenderMode);
    // The scaler's rows run down its y axis, which points up in the font.
    const tyk::tykCffMatrix matrix{m.a, -m.b, m.c, -m.d, m.tx, m.ty};
    tyk::tykStatus status = 0;
    tyk::tykCffScalerRenderGlyph(r->scaler, &status, glyph, &matrix, &r->bitmap);
    if (status != 0)
        return fontServicesError(status);
    const tyk::tykCffBitmap& b = r->bitmap;
    const int32_t bytesPerPixel = r->scaler->renderMode == tyk::tykRenderLcd ? 3 : 1;
    // A row must fit in its stride: 10 pixels in sub-pixel mode need at least 30 bytes, worked out
    // in 64 bits to avoid overflow. A negative stride fails as well, while an empty bitmap may
    // come without a buffer.
    if (b.width < 0 || b.height < 0 || int64_t{b.stride} < int64_t{b.width} * bytesPerPixel ||
        (b.width > 0 && b.height > 0 && !b.buffer))
        return kBrokenOutline;
    out->left = b.left;
    out->top = b.top;
    out->width = b.width;
    out->height = b.height;
    out->stride = b.stride;
    out->bytesPerPixel = bytesPerPixel;
    // Not copied: the rows stay in the record's buffer.
    out->rows = b.buffer;
    return 0;
}

// The mutex is held just long enough to change the flag, not for the whole guarded stretch. The
// guard does not nest: a thread that enters twice would wait for itself.
void EmbeddedFontTextServices::enterGuard()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested again after each wake-up, since a wait can end without a notice and
    // another thread may have taken the guard first.
    m_released.wait(lock, [this] { return !m_busy; });
    m_busy = true;
}

// Does not wait for a busy guard. After true the caller owes a leaveGuard, after false it must not
// call it.
bool EmbeddedFontTextServices::tryEnterGuard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void EmbeddedFontTextServices::leaveGuard()
{
    {
        // The inner block gives up the mutex before the notice, so the woken thread does not run
        // straight into it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
    }
    // One waiter is enough, as just one can take the guard.
    m_released.notify_one();
}

// A refused size leaves the old one in force. The size applies to later glyphMetrics calls on all
// scalers of these services; outlines and bitmaps follow the caller's own matrix.
bool EmbeddedFontTextServices::setMetricsEmPixels(int32_t pixels)
{
    if (pixels < 1 || pixels > kLargestMetricsEm)
        return false;
    m_metricsEm = pixels;
    return true;
}
