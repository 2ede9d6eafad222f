/*
 * Feeds libjpeg from a parser and turns the samples it delivers into bitmap rows. begin builds the
 * library state and reads a first header; readHeaderInto and decode then share that header through
 * ensureImageHeader, and each decode uses it up. Input is pulled through a small buffer, so the
 * parser runs ahead of the library until returnUnreadBytes moves it back after a successful
 * decode. Rows without deblocking are converted as they arrive, while deblocking first collects
 * the whole image in bordered planes, filters those and converts last. Library errors come back as
 * negative codes from the small wrapper functions, and callers go on only with codes of zero or
 * more.
 */
#include "render/software/JpegReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "player/classic/model/SParser.h"
#include "render/software/PixelReaders.h"
#include "render/software/PixelConverters.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

// The libjpeg structures used below are laid out differently between interface versions, so a
// build against another one stops here.
static_assert(JPEG_LIB_VERSION == 62, "the reader is written against the version 6.2 interface");

namespace {

constexpr size_t kInputBufferBytes = 512;
// Error codes have to stay negative: 0 and the positive JPEG_HEADER_ values are successes, and
// callers test only for code < 0.
constexpr int32_t kGenericError = -1;
constexpr int kApp14 = JPEG_APP0 + 14;
constexpr uint8_t kDeblockMarkerTag[7] = {'Z', 'i', 'n', 't', 'h', 0, 0};
// Planes of the deblocking filter carry an 8-sample border on every side.
constexpr int32_t kPlaneBorder = 8;

}  // namespace

// The managers and the header state are fields of JpegReaderState, so they
// share its linkage.
enum class JpegHeaderState : uint8_t { None, TablesOnly, Image };

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    // Set by errorExit just before it jumps; the wrapper that catches the jump returns it.
    int32_t code;
};

// Lives as long as the library state and keeps its contents from one header read to the next, so a
// tables part and the image behind it may share one buffer load.
struct JpegSourceManager {
    jpeg_source_mgr pub;  // first
    SParser* parser;
    // Bytes of the buffer that came from the parser (0 for the inserted end
    // of image).
    size_t fromParser;
    JOCTET buffer[kInputBufferBytes];
};

// The library's state and its managers, plain data in one block.
struct JpegReaderState {
    // Holds pointers to error.pub and source.pub in this same block, so the block must not be
    // moved or copied while the library state exists.
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegSourceManager source;
    // True only between a successful library create and its destroy; jpegAbort and jpegDestroy do
    // nothing without it.
    bool created;
    // Image means a header was read and not yet used by a decode. TablesOnly and None both make
    // ensureImageHeader read on.
    JpegHeaderState header;
};

namespace {

// Must not return, because libjpeg carries on as if the error never happened if it does. The jump
// lands in the wrapper that called the library last, which is why each wrapper arms its own
// setjmp: the buffer is valid only while that wrapper's frame is active.
void errorExit(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    error->code = error->pub.msg_code == JERR_OUT_OF_MEMORY ? JpegReader::kOutOfMemory : kGenericError;
    std::longjmp(error->jump, 1);
}

// Replaces the default handler, which prints to stderr.
void outputMessage(j_common_ptr) {}

// Left empty on purpose of the buffer: libjpeg calls this at the start of every header read, and
// emptying the buffer here would lose the image bytes already loaded behind a tables part.
// setSource does the emptying instead.
void initSource(j_decompress_ptr) {}

// Called when the library has used up the buffer. It never answers FALSE, so the library never
// suspends and the wrappers need no case for waiting on more data.
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<JpegSourceManager*>(cinfo->src);
    SParser* parser = source->parser;
    const int32_t available = parser ? parser->bytesLeftInTag() : 0;
    size_t count = std::min<size_t>(kInputBufferBytes, static_cast<size_t>(available));
    if (count > 0) {
        std::memcpy(source->buffer, parser->cursor(), count);
        // The parser now stands behind everything buffered, up to 512 bytes further than the
        // library has read.
        parser->m_pos += static_cast<int32_t>(count);
        source->fromParser = count;
    } else {
        // The data ended: an end of image lets the library finish cleanly.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
        // Marks the two bytes as invented, so returnUnreadBytes does not move the parser back for
        // them.
        source->fromParser = 0;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    return TRUE;
}

// Skips inside the buffer when it can, otherwise moves the parser directly. With 300 bytes
// buffered and 700 to skip, the buffer is emptied and the parser advances by the other 400.
void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<JpegSourceManager*>(cinfo->src);
    const size_t skip = static_cast<size_t>(count);
    if (skip <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += skip;
        source->pub.bytes_in_buffer -= skip;
        return;
    }
    size_t rest = skip - source->pub.bytes_in_buffer;
    source->pub.bytes_in_buffer = 0;
    source->fromParser = 0;
    if (SParser* parser = source->parser) {
        // A skip past the end of the data stops at the end; the next fill then supplies the end of
        // image.
        const size_t inData = std::min(rest, static_cast<size_t>(parser->bytesLeftInTag()));
        parser->m_pos += static_cast<int32_t>(inData);
    }
}

// Nothing to do here: decode calls returnUnreadBytes itself once the library has finished.
void termSource(j_decompress_ptr) {}

// The wrappers: each catches the library's error jump in a frame without
// objects to destroy and answers a code.

int32_t jpegCreate(JpegReaderState* state)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    jpeg_create_decompress(&state->cinfo);
    state->created = true;
    // Has to be set before a header is read, or the APP14 data is dropped. The limit 0xFFFF keeps
    // a marker at its full length, and the setting holds for later headers too.
    jpeg_save_markers(&state->cinfo, kApp14, 0xFFFF);
    return 0;
}

// JPEG_HEADER_OK, JPEG_HEADER_TABLES_ONLY or an error code.
int32_t jpegReadHeader(JpegReaderState* state, bool requireImage)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    return jpeg_read_header(&state->cinfo, requireImage ? TRUE : FALSE);
}

int32_t jpegCalcOutput(JpegReaderState* state)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    jpeg_calc_output_dimensions(&state->cinfo);
    return 0;
}

int32_t jpegStart(JpegReaderState* state)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    return jpeg_start_decompress(&state->cinfo) ? 0 : kGenericError;
}

// 1 when a scanline was read, else an error code.
int32_t jpegReadScanline(JpegReaderState* state, JSAMPROW row)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&state->cinfo, rows, 1) == 1 ? 1 : kGenericError;
}

int32_t jpegFinish(JpegReaderState* state)
{
    if (setjmp(state->error.jump))
        return state->error.code;
    jpeg_finish_decompress(&state->cinfo);
    return 0;
}

// Drops the current image but keeps the library object and its tables, so the reader can go on to
// another image after a failure.
void jpegAbort(JpegReaderState* state)
{
    if (state->created)
        jpeg_abort_decompress(&state->cinfo);
}

void jpegDestroy(JpegReaderState* state)
{
    if (state->created)
        jpeg_destroy_decompress(&state->cinfo);
    state->created = false;
}

uint8_t clampByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Fixed-point conversion with 16 fraction bits. Each subtracted constant is 128 times its factors
// (91881 x 128 = 11760768), which centres the chroma, so cb = cr = 128 gives exactly r = g = b =
// y. With y = 100 and cr = 228, r is 100 + (9188100 >> 16) = 240. Results outside 0..255 are
// clamped.
uint32_t ycbcrToArgb(int32_t y, int32_t cb, int32_t cr)
{
    const int32_t r = y + ((cr * 91881 - 11760768) >> 16);
    const int32_t g = y - ((cb * 22554 + cr * 46802 - 8877568) >> 16);
    const int32_t b = y + ((cb * 116130 - 14864640) >> 16);
    return 0xFF000000u | uint32_t {clampByte(r)} << 16 | uint32_t {clampByte(g)} << 8 | clampByte(b);
}

// Whether the library's direct BGRA output is trusted for the stream's
// sampling: luma at 1 or 2 in each direction and chroma at 1 x 1 (4:4:4,
// 4:2:2, 4:4:0, 4:2:0). For other factors (3 x 2 and 1 x 3 among them)
// libjpeg-turbo 2.1's direct colour conversion computes bytes of the output
// from memory it never wrote, so those images are asked for YCbCr samples
// and converted here.
bool directColourSampling(const jpeg_decompress_struct& cinfo)
{
    // The factors are compared as the stream states them, so 2 x 2 for all three components
    // answers false although nothing is subsampled.
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const int most = c == 0 ? 2 : 1;
        if (component.h_samp_factor > most || component.v_samp_factor > most)
            return false;
    }
    return true;
}

// Inverted CMYK component times inverted black, divided by 255.
uint32_t cmykChannel(uint32_t c, uint32_t k)
{
    const uint32_t v = c * k;
    // Divides by 255 without a division. Full values stay full: 255 x 255 = 65025, and (65025 + 1
    // + 254) >> 8 = 255.
    return (v + 1 + (v >> 8)) >> 8;
}

// A larger sum means coarser quantization and so stronger filtering. 64 entries of 16 bits cannot
// overflow the 32-bit sum.
int32_t quantTableSum(const JQUANT_TBL* table)
{
    int32_t sum = 0;
    for (int i = 0; i < DCTSIZE2; ++i)
        sum += table->quantval[i];
    return sum;
}

// The strength of a plane: (sum x strength) >> 14, kept below 2^31.
int32_t planeStrength(int64_t sum, int32_t strength)
{
    // A table sum of 1000 at strength 256 gives 256000 >> 14 = 15.
    return static_cast<int32_t>(std::min<int64_t>((sum * strength) >> 14, 0x7FFFFFFF));
}

}  // namespace

JpegReader::JpegReader() = default;

// The library's own memory has to go first, since the block freed after it holds the only pointers
// to that memory.
JpegReader::~JpegReader()
{
    if (m_state) {
        jpegDestroy(m_state);
        Krgc::systemFree(m_state);
    }
}

// May be called again on the same reader: the old library state is destroyed and its block reused.
// The order of the setup matters: the error manager comes first because creating can already fail,
// and the source comes after creating because the library clears its structure then, keeping the
// error pointer.
bool JpegReader::begin(SParser* parser, bool* fatal)
{
    *fatal = false;
    if (m_state) {
        jpegDestroy(m_state);
    } else {
        m_state = static_cast<JpegReaderState*>(
            Krgc::systemAlloc(sizeof(JpegReaderState), Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail));
        if (!m_state) {
            *fatal = true;
            return false;
        }
    }
    JpegReaderState* state = m_state;
    std::memset(state, 0, sizeof *state);
    state->cinfo.err = jpeg_std_error(&state->error.pub);
    state->error.pub.error_exit = errorExit;
    state->error.pub.output_message = outputMessage;
    int32_t code = jpegCreate(state);
    if (code < 0) {
        *fatal = code == kOutOfMemory;
        jpegDestroy(state);
        return false;
    }
    state->source.pub.init_source = initSource;
    state->source.pub.fill_input_buffer = fillInputBuffer;
    state->source.pub.skip_input_data = skipInputData;
    state->source.pub.resync_to_restart = jpeg_resync_to_restart;
    state->source.pub.term_source = termSource;
    state->cinfo.src = &state->source.pub;
    setSource(parser);

    // No image is required, so a stream holding only tables succeeds and leaves them in the
    // library for later images.
    code = jpegReadHeader(state, false);
    if (code < 0) {
        *fatal = code == kOutOfMemory;
        jpegAbort(state);
        state->header = JpegHeaderState::None;
        return false;
    }
    state->header = code == JPEG_HEADER_TABLES_ONLY ? JpegHeaderState::TablesOnly : JpegHeaderState::Image;
    readDeblockMarker();
    return true;
}

// Changes only where input comes from; the tables already read stay. Bytes still buffered from the
// previous parser are discarded, and the empty buffer makes the next read call fillInputBuffer.
// Without a state from begin it does nothing.
void JpegReader::setSource(SParser* parser)
{
    if (!m_state)
        return;
    m_state->source.parser = parser;
    m_state->source.fromParser = 0;
    m_state->source.pub.next_input_byte = m_state->source.buffer;
    m_state->source.pub.bytes_in_buffer = 0;
}

// The full width from the header, before any scaling; 0 while there is no library state.
int32_t JpegReader::imageWidth() const
{
    return m_state && m_state->created ? static_cast<int32_t>(m_state->cinfo.image_width) : 0;
}

int32_t JpegReader::imageHeight() const
{
    return m_state && m_state->created ? static_cast<int32_t>(m_state->cinfo.image_height) : 0;
}

// Leaves a header that decode can start from, or an error code with the library reset. Calling it
// twice before a decode reads nothing the second time, so readHeaderInto followed by decode uses
// the same header.
int32_t JpegReader::ensureImageHeader()
{
    if (!m_state || !m_state->created)
        return kGenericError;
    if (m_state->header == JpegHeaderState::Image)
        return 0;
    // A stream may carry its tables in a first part of its own (SOI, tables,
    // EOI) before the image: the second header read finds the image.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int32_t code = jpegReadHeader(m_state, false);
        if (code < 0) {
            jpegAbort(m_state);
            m_state->header = JpegHeaderState::None;
            return code;
        }
        if (code == JPEG_HEADER_OK) {
            m_state->header = JpegHeaderState::Image;
            readDeblockMarker();
            return 0;
        }
    }
    // Two headers without an image are taken as a failure.
    jpegAbort(m_state);
    m_state->header = JpegHeaderState::None;
    return kGenericError;
}

// Clears the previous result first, so an image without the marker does not inherit the strength
// of the one before. If several markers match, the last one counts.
void JpegReader::readDeblockMarker()
{
    hasDeblockMarker = 0;
    deblockStrength = 0;
    for (jpeg_saved_marker_ptr marker = m_state->cinfo.marker_list; marker; marker = marker->next) {
        // Other data may use APP14 as well, so length and tag are both checked. At least 9 bytes
        // are needed, 7 of tag and 2 of strength, before data[7] and data[8] may be read.
        if (marker->marker != kApp14 || marker->data_length < sizeof kDeblockMarkerTag + 2)
            continue;
        if (std::memcmp(marker->data, kDeblockMarkerTag, sizeof kDeblockMarkerTag) != 0)
            continue;
        hasDeblockMarker = 1;
        // High byte first: 0x01 0x80 gives 384, which is 1.5 times the 256 that decode uses when
        // there is no marker.
        deblockStrength = static_cast<uint16_t>(marker->data[7] << 8 | marker->data[8]);
    }
}

// Leaves the header unused for a following decode. The size is the unscaled one: an image 100 wide
// gets rowBytes of 200 with allow16 and 400 without.
bool JpegReader::readHeaderInto(SBitmapCore* bitmap, bool allow16, bool* fatal)
{
    *fatal = false;
    const int32_t code = ensureImageHeader();
    if (code < 0) {
        *fatal = code == kOutOfMemory;
        return false;
    }
    bitmap->kind = allow16 ? kRgb555 : kArgb32;
    bitmap->m_width = imageWidth();
    bitmap->m_height = imageHeight();
    bitmap->rowBytes = bitmap->m_width * (allow16 ? 2 : 4);
    bitmap->pixelReader = pixelReaderFor(bitmap->kind, bitmap->m_width, bitmap->m_height);
    return true;
}

// Puts the parser where the library stopped reading. If the last fill took 512 bytes and 100 are
// unread, m_pos goes back by 100.
void JpegReader::returnUnreadBytes()
{
    JpegSourceManager& source = m_state->source;
    SParser* parser = source.parser;
    if (!parser)
        return;
    // The smaller of the two counts is 0 after an inserted end of image, so only bytes that came
    // from the parser are returned.
    const size_t unread = std::min(source.pub.bytes_in_buffer, source.fromParser);
    parser->m_pos -= static_cast<int32_t>(unread);
    source.pub.bytes_in_buffer = 0;
    source.fromParser = 0;
    // APP markers after the image (0xFF 0xE0..0xEF, a length that counts
    // itself) are stepped over while they fit.
    for (;;) {
        const int32_t left = parser->bytesLeftInTag();
        if (left < 4)
            break;
        const uint8_t* p = parser->cursor();
        if (p[0] != 0xFF || p[1] < 0xE0 || p[1] > 0xEF)
            break;
        const int32_t length = p[2] << 8 | p[3];
        if (2 + length > left)
            break;
        // The marker's own two bytes are not part of its length: a length of 16 advances by 18.
        parser->m_pos += 2 + length;
    }
}

// Runs in the order size check, pixels, library start, work buffers, rows, optional filter,
// finish. Every failure after the header resets the library, so the reader stays usable. *fatal is
// set when the library runs out of memory or the work buffers cannot be made, but not when the
// bitmap's own allocation fails.
bool JpegReader::decode(SBitmapCore* bitmap, bool* fatal, uint16_t deblocking, bool allow16, int32_t scaleDenominator)
{
    *fatal = false;
    m_lastStrength = m_lastLuma = m_lastChroma = -1;
    int32_t code = ensureImageHeader();
    if (code < 0) {
        *fatal = code == kOutOfMemory;
        return false;
    }
    JpegReaderState* state = m_state;
    jpeg_decompress_struct& cinfo = state->cinfo;
    // The image header is used up by this decode whatever happens.
    state->header = JpegHeaderState::None;

    // 256 stands for 1.0. The parameter scales the marker's strength: 512 with a parameter of 128
    // gives (512 x 128) >> 8 = 256. The result is capped at 0xFFFF.
    int32_t strength = hasDeblockMarker ? deblockStrength : 256;
    if (deblocking != 0)
        strength = static_cast<int32_t>(std::min<int64_t>((int64_t {strength} * deblocking) >> 8, 0xFFFF));
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool ycc = cinfo.jpeg_color_space == JCS_YCbCr;
    // Only grey and YCbCr are filtered, as separate planes are needed. With a parameter of 0, a
    // marker of strength 0 leaves the filter off.
    const bool deblock = (deblocking != 0 || (hasDeblockMarker && deblockStrength != 0)) && (grey || ycc);

    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenominator < 1 ? 1 : scaleDenominator);
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_YCbCr:
        // The filter works on luma and chroma, so conversion to colour has to wait until it has
        // run.
        cinfo.out_color_space = deblock || !directColourSampling(cinfo) ? JCS_YCbCr : JCS_EXT_BGRA;
        break;
    case JCS_RGB: cinfo.out_color_space = JCS_EXT_BGRA; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo.out_color_space = JCS_CMYK; break;
    default:
        // No conversion to colour pixels is known for the stream's space.
        jpegAbort(state);
        return false;
    }

    // The size is checked before the library allocates anything for it.
    code = jpegCalcOutput(state);
    // The scaled size, which the library rounds up: 101 pixels at 1/8 give 13.
    const int32_t outWidth = static_cast<int32_t>(cinfo.output_width);
    const int32_t outHeight = static_cast<int32_t>(cinfo.output_height);
    if (code < 0 || outWidth <= 0 || outHeight <= 0 || outWidth >= kMaxOutputSide || outHeight >= kMaxOutputSide) {
        *fatal = code == kOutOfMemory;
        jpegAbort(state);
        // A refused size drops the bitmap's pixels, while a library error leaves the bitmap as it
        // was.
        if (code >= 0)
            bitmap->releasePixels(false);
        return false;
    }
    const int32_t kind = allow16 ? kRgb555 : kArgb32;
    if (allow16)
        initPixelConverters();
    if (!bitmap->pixels && !bitmap->externalPixels) {
        if (!bitmap->allocatePixels(kind, outWidth, outHeight, nullptr, false, false)) {
            jpegAbort(state);
            return false;
        }
    } else if (bitmap->kind != kind || bitmap->m_width != outWidth || bitmap->m_height != outHeight) {
        // Pixels of another shape cannot take the image.
        jpegAbort(state);
        return false;
    }

    code = jpegStart(state);
    if (code < 0) {
        *fatal = code == kOutOfMemory;
        jpegAbort(state);
        // Pixels that were never written are not kept.
        bitmap->releasePixels(false);
        return false;
    }
    const int32_t components = cinfo.output_components;
    // Room for 8 samples before the image and at least 16 after it, rounded to whole blocks. A
    // width of 100 gives 128: 8 left, 100 image, 20 right. The filter leaves the last block row of
    // each pass unwritten, and the extra room keeps that row outside the image.
    const int32_t planeWidth = (outWidth + 31) & ~7;
    const int32_t planeHeight = (outHeight + 31) & ~7;
    const int64_t planeBytes = int64_t {planeWidth} * planeHeight;
    uint8_t* planes = nullptr;
    uint8_t* scratch = nullptr;
    uint8_t* scanline = nullptr;
    uint32_t* row32 = nullptr;
    bool buffersMade = true;
    const int flags = Krgc::kSystemAllocCanFail;
    if (deblock) {
        // One full plane per component, stored one after the other. The single scratch plane
        // serves them in turn.
        planes = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(planeBytes * components), flags));
        // Zero-filled: the filter's first pass does not write the outer
        // border, and the second pass reads it.
        scratch = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(planeBytes), flags | Krgc::kSystemAllocZero));
        buffersMade = planes && scratch;
    }
    // Colour pixels without deblocking go straight into the bitmap's rows.
    const bool direct = cinfo.out_color_space == JCS_EXT_BGRA && !allow16;
    if (!direct) {
        scanline = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(outWidth) * components, flags));
        buffersMade = buffersMade && scanline;
    }
    if (allow16) {
        row32 = static_cast<uint32_t*>(Krgc::systemAlloc(static_cast<size_t>(outWidth) * 4, flags));
        buffersMade = buffersMade && row32;
    }
    // Used by every exit from here on, success included.
    const auto freeBuffers = [&] {
        Krgc::systemFree(planes);
        Krgc::systemFree(scratch);
        Krgc::systemFree(scanline);
        Krgc::systemFree(row32);
    };
    // The pixels are released too, because no row has been written into them.
    if (!buffersMade) {
        freeBuffers();
        jpegAbort(state);
        bitmap->releasePixels(false);
        *fatal = true;
        return false;
    }

    bitmap->lockBits(true);
    if (!bitmap->lockedPixels) {
        bitmap->unlockBits();
        freeBuffers();
        jpegAbort(state);
        return false;
    }
    // With allow16, rows are made in row32 and converted into the bitmap.
    const auto storeRow16 = [&](int32_t y) {
        convertRowDithered555(y, 0, outWidth, row32, reinterpret_cast<uint16_t*>(bitmap->lockedRow(y)));
    };

    for (int32_t y = 0; y < outHeight; ++y) {
        // Without a scanline buffer the library writes the bitmap row itself.
        uint8_t* target = scanline ? scanline : bitmap->lockedRow(y);
        code = jpegReadScanline(state, target);
        // A partly decoded image is not kept: the bitmap is unlocked and then loses its pixels.
        if (code < 0) {
            bitmap->unlockBits();
            bitmap->releasePixels(false);
            freeBuffers();
            jpegAbort(state);
            *fatal = code == kOutOfMemory;
            return false;
        }
        if (deblock) {
            for (int32_t c = 0; c < components; ++c) {
                uint8_t* planeRow = planes + c * planeBytes + static_cast<int64_t>(y + kPlaneBorder) * planeWidth;
                for (int32_t x = 0; x < outWidth; ++x)
                    planeRow[x + kPlaneBorder] = scanline[x * components + c];
                // Repeats the first and last sample of the row into the side borders, so the
                // filter sees no false edge at the image's rim.
                std::memset(planeRow, planeRow[kPlaneBorder], kPlaneBorder);
                std::memset(planeRow + kPlaneBorder + outWidth, planeRow[kPlaneBorder + outWidth - 1],
                            static_cast<size_t>(planeWidth - kPlaneBorder - outWidth));
            }
            continue;
        }
        // Colour images arrive as 4 bytes B, G, R, A per pixel with A 0xFF
        // (the 32-bit word 0xFFRRGGBB), straight into a 32-bit row.
        uint32_t* out = allow16 ? row32 : reinterpret_cast<uint32_t*>(bitmap->lockedRow(y));
        if (cinfo.out_color_space == JCS_EXT_BGRA) {
            if (scanline)
                std::memcpy(out, scanline, static_cast<size_t>(outWidth) * 4);
        } else if (cinfo.out_color_space == JCS_YCbCr) {
            for (int32_t x = 0; x < outWidth; ++x) {
                const uint8_t* p = scanline + x * 3;
                out[x] = ycbcrToArgb(p[0], p[1], p[2]);
            }
        } else if (cinfo.out_color_space == JCS_CMYK) {
            // The library delivers the components inverted.
            for (int32_t x = 0; x < outWidth; ++x) {
                const uint8_t* p = scanline + x * 4;
                out[x] = 0xFF000000u | cmykChannel(p[0], p[3]) << 16 | cmykChannel(p[1], p[3]) << 8 | cmykChannel(p[2], p[3]);
            }
        } else {
            for (int32_t x = 0; x < outWidth; ++x)
                out[x] = 0xFF000000u | uint32_t {scanline[x]} * 0x010101u;
        }
        if (allow16)
            storeRow16(y);
    }

    if (deblock) {
        for (int32_t c = 0; c < components; ++c) {
            uint8_t* plane = planes + c * planeBytes;
            const uint8_t* first = plane + static_cast<int64_t>(kPlaneBorder) * planeWidth;
            const uint8_t* last = plane + static_cast<int64_t>(outHeight + kPlaneBorder - 1) * planeWidth;
            // Whole rows are copied with their side borders already filled, so the corners are
            // filled as well.
            for (int32_t y = 0; y < kPlaneBorder; ++y)
                std::memcpy(plane + static_cast<int64_t>(y) * planeWidth, first, static_cast<size_t>(planeWidth));
            for (int32_t y = outHeight + kPlaneBorder; y < planeHeight; ++y)
                std::memcpy(plane + static_cast<int64_t>(y) * planeWidth, last, static_cast<size_t>(planeWidth));
        }
        const JQUANT_TBL* lumaTable = cinfo.quant_tbl_ptrs[0];
        const JQUANT_TBL* chromaTable = cinfo.quant_tbl_ptrs[1];
        const int32_t luma = lumaTable ? planeStrength(quantTableSum(lumaTable), strength) : 0;
        // Chroma builds on the luma strength. With luma 15, a chroma table sum of 1500 and
        // strength 256, it is (1515 x 256) >> 14 = 23. Without a second table chroma uses the luma
        // strength, and without a first one luma is 0.
        const int32_t chroma = chromaTable ? planeStrength(int64_t {luma} + quantTableSum(chromaTable), strength) : luma;
        const int32_t blocksAcross = planeWidth / 8, blocksDown = planeHeight / 8;
        // All planes are filtered before any pixel is made, since a colour pixel needs its sample
        // from each of them.
        for (int32_t c = 0; c < components; ++c)
            jpegDeblockPlane(planeWidth, blocksAcross, blocksDown, planes + c * planeBytes, scratch, c == 0 ? luma : chroma);
        m_lastStrength = strength;
        m_lastLuma = luma;
        m_lastChroma = chroma;
        uint32_t* out = row32;
        for (int32_t y = 0; y < outHeight; ++y) {
            if (!allow16)
                out = reinterpret_cast<uint32_t*>(bitmap->lockedRow(y));
            // Skips the top and left borders to reach the first image sample of row y; the same
            // offset holds in every plane.
            const int64_t offset = static_cast<int64_t>(y + kPlaneBorder) * planeWidth + kPlaneBorder;
            const uint8_t* luminance = planes + offset;
            if (components == 1) {
                for (int32_t x = 0; x < outWidth; ++x)
                    out[x] = 0xFF000000u | uint32_t {luminance[x]} * 0x010101u;
            } else {
                const uint8_t* cb = planes + planeBytes + offset;
                const uint8_t* cr = planes + 2 * planeBytes + offset;
                for (int32_t x = 0; x < outWidth; ++x)
                    out[x] = ycbcrToArgb(luminance[x], cb[x], cr[x]);
            }
            if (allow16)
                storeRow16(y);
        }
    }

    freeBuffers();
    bitmap->unlockBits();
    // All rows are in the bitmap by now, so a failure here only resets the library and decode
    // still succeeds.
    if (jpegFinish(state) < 0)
        jpegAbort(state);
    // Has to follow the finish call, which may read on to the end of the image.
    returnUnreadBytes();
    return true;
}
