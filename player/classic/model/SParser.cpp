/*
 * Walks SWF bytes in a shared, counted block: getTag sets the bounds of the current tag, and the
 * other readers move m_pos through it. Bit fields pass through m_bitBuf, which refill loads four
 * bytes at a time, so a bit record starts with initBits and ends with flushBits before byte reads
 * can go on from m_pos. readableEnd bounds the access to the data, and the byte readers stop at
 * m_tagEnd as well. Failures gather in m_outOfRange, which the readers set but do not clear, so a
 * caller can test it once after several reads.
 */
#include "player/classic/model/SParser.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/FontRecord.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/CStringCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int kBitsPerWord = 32;
constexpr int kRefillBytes = 4;
constexpr int kNbitsFieldWidth = 5;
constexpr int kColorNbitsFieldWidth = 4;
constexpr int32_t kFixedOne = 0x10000;
// The font tags whose record carries the style in its own flags byte
// (DefineFont2, DefineFont3), and the information tag that carries a
// language byte (DefineFontInfo2).
constexpr uint16_t kDefineFont2 = 48;
constexpr uint16_t kDefineFont3 = 75;
constexpr uint16_t kDefineFontInfo2 = 62;
constexpr uint8_t kFontStyleMask = 0x43;
// The style character of a font-name key is this plus the style bits.
constexpr char kFontStyleKeyBase = 0x20;

// Positions move by small steps; saturating keeps the arithmetic defined on
// positions a hostile movie drives to the limit (such a position lies outside
// every block anyway).
int32_t advance(int32_t pos, int32_t by) {
    const int64_t next = int64_t{pos} + by;
    return static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// One past the last byte a read may touch: the bytes held, and no further
// than a known length.
int64_t readableEnd(const SharedDataRef* d) {
    // An end of 0 makes the callers' bounds tests fail before they touch the data pointer.
    if (!d || !d->data || d->held <= 0) {
        return 0;
    }
    if (d->hasOpenLength()) {
        return d->held;
    }
    // A block of length 100 with 40 bytes held ends at 40; a negative known length ends at 0.
    return std::clamp<int64_t>(d->length, 0, d->held);
}

// The length the post-checks of the record readers compare against: 0
// without a header, otherwise the length as announced, taken signed.
int32_t announcedLength(const SharedDataRef* d) {
    return d ? d->length : 0;
}

}  // namespace

SParser::~SParser() {
    detach();
}

// ---- The block

void SParser::detach() {
    SharedDataRef::release(m_script);
    // Cleared so that the destructor does not drop the same reference again after an explicit
    // detach.
    m_script = nullptr;
}

SharedDataRef* SParser::script() {
    // Created on demand, so that readers can dereference the result without a null test.
    if (!m_script) {
        m_script = SharedDataRef::createEmpty();
    }
    return m_script;
}

void SParser::adoptData(SharedDataRef* ref) {
    // The caller hands over a reference to a block the reader already counts once, so the surplus
    // one is dropped and the block stays.
    if (ref == m_script) {
        SharedDataRef::release(ref);
        return;
    }
    SharedDataRef::release(m_script);
    m_script = ref;
}

void SParser::attachData(uint8_t* data, int32_t start, int32_t length) {
    SharedDataRef* block =
        SharedDataRef::createOver(data, length, length < 0 ? SharedDataRef::kUnboundedLength : length);
    // The owner is copied before adoptData, which may drop the last reference to the old block.
    block->owner = m_script ? m_script->owner : nullptr;
    adoptData(block);
    m_pos = start;
    m_tagEnd = length < 0 ? kOpenTagEnd : length;
}

void SParser::shareData(const SParser& other, int32_t start, int32_t end) {
    shareBlock(other.m_script, start, end);
}

void SParser::shareBlock(SharedDataRef* block, int32_t start, int32_t end) {
    // adoptData consumes a reference, so one is added first for a new block. Sharing the block
    // already held takes none and only moves the bounds.
    if (block != m_script) {
        if (block) {
            block->addRef();
        }
        adoptData(block);
    }
    m_pos = start;
    m_tagEnd = end < 0 ? kOpenTagEnd : end;
    if (!m_script) {
        m_tagEnd = 0;
    } else if (!m_script->hasOpenLength() && m_script->length < m_tagEnd) {
        m_tagEnd = m_script->length;
    }
}

bool SParser::isInsideBlock(int64_t position) const {
    if (position < 0) {
        return false;
    }
    if (!m_script) {
        return position == 0;
    }
    // A position equal to the length counts as inside: a reader stands there after the last byte.
    return m_script->hasOpenLength() || position <= m_script->length;
}

// ---- Tag header

int32_t SParser::getTag(int32_t limit) {
    if (!isInsideBlock(m_pos) || !m_script || !m_script->data) {
        m_outOfRange = true;
        return kTagInvalid;
    }
    m_tagPos = m_pos;
    // Every byte below available is held, so the header is read in place.
    const int64_t available = std::min<int64_t>(limit, readableEnd(m_script));
    if (available - m_pos < 2) {
        return kTagIncomplete;
    }
    const uint8_t* p = m_script->data + m_pos;
    const uint16_t word = static_cast<uint16_t>(p[0] | p[1] << 8);
    m_pos += 2;
    // m_tagCode holds the whole header word until the last step, and keeps it when a later check
    // returns early.
    m_tagCode = word;
    // The low 6 bits are the length and the upper 10 the code: bytes 0x43 0x02 give the word
    // 0x0243, code 9 and length 3. A length of 0x3F means that a 32-bit length follows.
    int64_t length = word & 0x3F;
    if (length == 0x3F) {
        if (available - m_pos < 4) {
            // Back to the start of the header, so that the same call can be repeated when more
            // bytes are held.
            m_pos = m_tagPos;
            return kTagIncomplete;
        }
        p = m_script->data + m_pos;
        const uint32_t longLength = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        m_pos += 4;
        if (longLength & 0x80000000u) {
            return kTagInvalid;
        }
        length = longLength;
    }
    const int64_t end = int64_t{m_pos} + length;
    // The body must be available too, not just the header: with 105 bytes available, a 10-byte
    // body starting at 100 is incomplete.
    if (end > available) {
        m_pos = m_tagPos;
        return kTagIncomplete;
    }
    m_tagEnd = static_cast<int32_t>(end);
    m_tagCode = static_cast<uint16_t>(word >> 6);
    return m_tagCode;
}

// ---- Bit fields

uint32_t SParser::refill() {
    const SharedDataRef* d = script();
    const int64_t end = readableEnd(d);
    uint32_t word = 0;
    for (int k = 0; k < kRefillBytes; ++k) {
        const int64_t at = int64_t{m_pos} + k;
        if (at >= 0 && at < end) {
            // The first byte lands in the top 8 bits. If only 0x12 and 0x34 remain, the word is
            // 0x12340000.
            word |= uint32_t{d->data[at]} << (kBitsPerWord - 8 * (k + 1));
        }
    }
    // Moves by four even when fewer bytes were held, because flushBits steps back on the
    // assumption that a refill took four.
    m_pos = advance(m_pos, kRefillBytes);
    return word;
}

uint32_t SParser::getBits(int n) {
    if (n <= 0) {
        return 0;
    }
    n = std::min(n, kBitsPerWord);
    if (m_bitCount >= n) {
        // Unread bits sit at the top of m_bitBuf, so a field is taken from there and the rest
        // shifted up.
        const uint32_t result = m_bitBuf >> (kBitsPerWord - n);
        // A full 32-bit read empties the buffer (a shift by 32 is no shift).
        m_bitBuf = n == kBitsPerWord ? 0 : m_bitBuf << n;
        m_bitCount -= n;
        return result;
    }
    const int held = std::max(m_bitCount, 0);
    const int needed = n - held;
    // The bits still held form the high part of the result.
    const uint64_t high = held == 0 ? 0 : uint64_t{m_bitBuf >> (kBitsPerWord - held)} << needed;
    // One refill is enough, as needed is 1 to 32. With 3 bits held and n of 5, the held bits are
    // shifted up by 2, the top 2 bits of the new word fill the gap, and 30 remain.
    const uint32_t word = refill();
    const uint32_t low = word >> (kBitsPerWord - needed);
    m_bitBuf = needed == kBitsPerWord ? 0 : word << needed;
    m_bitCount = kBitsPerWord - needed;
    return static_cast<uint32_t>(high | low);
}

int32_t SParser::getSBits(int n) {
    if (n <= 0) {
        return 0;
    }
    n = std::min(n, kBitsPerWord);
    uint32_t value = getBits(n);
    // Copies the sign bit into the bits above the field: 4 bits 1101 become 0xFFFFFFFD, which is
    // -3. A 32-bit field already has its sign in place, and shifting by 32 would be undefined.
    if (n < kBitsPerWord && (value & (uint32_t{1} << (n - 1)))) {
        value |= ~uint32_t{0} << n;
    }
    return static_cast<int32_t>(value);
}

void SParser::flushBits() {
    // For a rectangle with 9-bit fields, 41 bits are used out of two refills (64 bits). The 23
    // left contain two whole bytes, so m_pos ends 6 bytes after the start of the record.
    while (m_bitCount >= 8) {
        m_pos = advance(m_pos, -1);
        m_bitCount -= 8;
    }
}

// ---- Records

void SParser::getRect(SRECT* out) {
    initBits();
    const int nbits = static_cast<int>(getBits(kNbitsFieldWidth));
    out->xmin = getSBits(nbits);
    out->xmax = getSBits(nbits);
    out->ymin = getSBits(nbits);
    out->ymax = getSBits(nbits);
    flushBits();
}

void SParser::getMatrix(MATRIX* out) {
    initBits();
    // Each optional pair has a flag bit in front. Without the first pair the scale is 1.0 in 16.16
    // fixed point, without the second b and c are 0; the translation is always read.
    if (getBit()) {
        const int nbits = static_cast<int>(getBits(kNbitsFieldWidth));
        out->_fixed.a = getSBits(nbits);
        out->_fixed.d = getSBits(nbits);
    } else {
        out->_fixed.a = kFixedOne;
        out->_fixed.d = kFixedOne;
    }
    if (getBit()) {
        const int nbits = static_cast<int>(getUBits(kNbitsFieldWidth));
        out->_fixed.b = getSBits(nbits);
        out->_fixed.c = getSBits(nbits);
    } else {
        out->_fixed.b = 0;
        out->_fixed.c = 0;
    }
    out->form = kMatrixFormFixed;
    const int nbits = static_cast<int>(getBits(kNbitsFieldWidth));
    out->tx = getSBits(nbits);
    out->ty = getSBits(nbits);
    flushBits();
    // Tested after flushBits, since a refill may have carried m_pos beyond a record that itself
    // ends in bounds.
    if (announcedLength(m_script) < m_pos) {
        m_outOfRange = true;
    }
}

bool SParser::positionInsideBlock() {
    // An open length does not limit the position here; the bytes a record
    // really reads are bounded by the block in any case.
    if (!isInsideBlock(m_pos)) {
        m_outOfRange = true;
        return false;
    }
    return true;
}

void SParser::getMatrixChecked(MATRIX* out) {
    // On this return *out is left untouched, so the caller must look at m_outOfRange before using
    // it.
    if (!positionInsideBlock()) {
        return;
    }
    getMatrix(out);
    if (m_pos > m_tagEnd) {
        m_outOfRange = true;
    }
}

void SParser::getColorTransform(ColorTransform* out, bool withAlpha) {
    initBits();
    // The first bit read is bit 1 (offsets follow), the second bit 0
    // (multipliers follow).
    out->flags = static_cast<int32_t>(getBits(2));
    const int nbits = static_cast<int>(getBits(kColorNbitsFieldWidth));
    // Alpha gets its neutral values first, so it is defined when withAlpha is false or a group is
    // absent.
    out->aMul = kColorTransformUnitMultiplier;
    out->aAdd = 0;
    // nbits comes from a 4-bit field and is at most 15, so narrowing to 16 bits loses nothing.
    const auto field = [&] { return static_cast<int16_t>(getSBits(nbits)); };
    if (out->flags & kColorTransformHasMultipliers) {
        out->rMul = field();
        out->gMul = field();
        out->bMul = field();
        if (withAlpha) {
            out->aMul = field();
        }
    } else {
        out->rMul = out->gMul = out->bMul = kColorTransformUnitMultiplier;
    }
    if (out->flags & kColorTransformHasAddends) {
        out->rAdd = field();
        out->gAdd = field();
        out->bAdd = field();
        if (withAlpha) {
            out->aAdd = field();
        }
    } else {
        out->rAdd = out->gAdd = out->bAdd = 0;
    }
    flushBits();
}

void SParser::getColorTransformChecked(ColorTransform* out, bool withAlpha) {
    if (!positionInsideBlock()) {
        return;
    }
    getColorTransform(out, withAlpha);
    // getColorTransform makes no length test of its own, unlike getMatrix, so both limits are
    // tested here.
    if (announcedLength(m_script) < m_pos || m_pos > m_tagEnd) {
        m_outOfRange = true;
    }
}

// ---- Strings

bool SParser::scanString(int32_t* start) {
    const SharedDataRef* d = script();
    if (!isInsideBlock(m_pos)) {
        m_outOfRange = true;
        return false;
    }
    *start = m_pos;
    const int64_t end = readableEnd(d);
    for (;;) {
        if (int64_t{m_pos} + 1 > end) {
            m_outOfRange = true;
            return false;
        }
        // isInsideBlock has ruled out a negative position and the test above keeps m_pos below
        // end, so this index lies in the held bytes.
        const uint8_t byte = d->data[m_pos];
        ++m_pos;
        if (byte == 0) {
            return true;
        }
    }
}

char* SParser::getString() {
    int32_t start = 0;
    if (!scanString(&start)) {
        return nullptr;
    }
    // Copies from start, because scanString has already moved m_pos past the terminator.
    return copyCString(reinterpret_cast<const char*>(m_script->data + start));
}

const char* SParser::getStringInPlace() {
    int32_t start = 0;
    if (!scanString(&start)) {
        return nullptr;
    }
    // The pointer is good only as long as the block's bytes are.
    return reinterpret_cast<const char*>(m_script->data + start);
}

void SParser::skipString() {
    int32_t start = 0;
    scanString(&start);
}

const char* SParser::getStringPointer() {
    const SharedDataRef* d = script();
    if (d->hasOpenLength()) {
        return getStringInPlace();
    }
    if (!isInsideBlock(m_pos)) {
        m_outOfRange = true;
        return nullptr;
    }
    // A known length bounds the walk; the bytes held bound it as well.
    const int64_t end = readableEnd(d);
    // Walks with its own index, so a missing terminator leaves m_pos alone and, unlike in
    // scanString, does not set m_outOfRange.
    for (int64_t at = m_pos; at < end; ++at) {
        if (d->data[at] == 0) {
            const char* result = reinterpret_cast<const char*>(d->data + m_pos);
            m_pos = static_cast<int32_t>(at + 1);
            return result;
        }
    }
    return nullptr;
}

char* SParser::getStringCopy() {
    const char* s = getStringPointer();
    return s ? copyCString(s) : nullptr;
}

// ---- Bytes

uint32_t SParser::readLittleEndian(int count) {
    const SharedDataRef* d = script();
    // Bounded by the tag as well as the block, so a read cannot run into the next tag's bytes.
    const int64_t end = std::min<int64_t>(readableEnd(d), m_tagEnd);
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
        const int64_t at = int64_t{m_pos} + k;
        if (at >= 0 && at < end) {
            // Bytes 0x34 0x12 give 0x1234. A four-byte read with only these two left gives the
            // same value, sets the flag and still advances by four.
            value |= uint32_t{d->data[at]} << (8 * k);
        } else {
            m_outOfRange = true;
        }
    }
    m_pos = advance(m_pos, count);
    return value;
}

void SParser::skip(int32_t count) {
    m_pos = advance(m_pos, count);
}

uint32_t SParser::getEncodedU32() {
    constexpr int kMaxBytes = 5;
    constexpr int kBitsPerByte = 7;
    constexpr uint32_t kMore = 0x80;
    uint32_t value = 0;
    for (int k = 0; k < kMaxBytes; ++k) {
        const uint32_t byte = getByte();
        // The fifth byte is shifted whole; its bits above 31 fall off.
        value |= (k + 1 < kMaxBytes ? byte & (kMore - 1) : byte) << (kBitsPerByte * k);
        // Bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. Past the end getByte gives 0, which has no
        // continuation bit, so the loop stops there.
        if (!(byte & kMore)) {
            break;
        }
    }
    return value;
}

SRGB SParser::getRGBA(bool withAlpha) {
    // One statement per byte fixes the reading order, which the operands of a single expression
    // would not. Bytes 0x11 0x22 0x33 without alpha give 0xFF112233.
    const uint32_t red = getByte();
    const uint32_t green = getByte();
    const uint32_t blue = getByte();
    const uint32_t alpha = withAlpha ? getByte() : 0xFFu;
    return SRGB{alpha << 24 | red << 16 | green << 8 | blue};
}

uint32_t SParser::getPackedColor() {
    return getRGBA(m_packedColorHasAlpha).all;
}

void SParser::getColor16(uint16_t (&channels)[4], bool withAlpha) {
    const SRGB colour = getRGBA(withAlpha);
    channels[0] = colour.blue();
    channels[1] = colour.green();
    channels[2] = colour.red();
    channels[3] = colour.alpha();
}

int32_t SParser::bytesLeftInTag() const {
    if (m_pos < 0) {
        return 0;
    }
    const int64_t end = std::min<int64_t>(readableEnd(m_script), m_tagEnd);
    return end > m_pos ? static_cast<int32_t>(end - m_pos) : 0;
}

const uint8_t* SParser::cursor() const {
    // A position exactly at the end is accepted and gives a pointer one past the last byte, which
    // must not be read; bytesLeftInTag is 0 there.
    if (!m_script || !m_script->data || m_pos < 0 || m_pos > readableEnd(m_script)) {
        return nullptr;
    }
    return m_script->data + m_pos;
}

int SParser::readBytes(void* destination, int n) {
    const SharedDataRef* d = script();
    // The request is cut to the tag: asking for 20 bytes with 8 left copies 8 and sets no flag, so
    // callers compare the returned count. It is negative when m_pos is already past m_tagEnd.
    const int64_t count = std::min<int64_t>(n, int64_t{m_tagEnd} - m_pos);
    const int64_t end = int64_t{m_pos} + std::max<int64_t>(count, 0);
    // If the block does not hold the whole cut range, nothing is copied and m_pos stays.
    if (m_pos < 0 || (!d->hasOpenLength() && end > d->length) || end > readableEnd(d)) {
        m_outOfRange = true;
        return 0;
    }
    if (count < 1) {
        return 0;
    }
    std::memcpy(destination, d->data + m_pos, static_cast<size_t>(count));
    m_pos = static_cast<int32_t>(end);
    return static_cast<int>(count);
}

// ---- Font names

bool SParser::checkGlyphOffsets(int32_t count, uint8_t fontFlags) {
    const int64_t end = std::min<int64_t>(m_tagEnd, readableEnd(m_script));
    const int64_t table = m_pos;
    const bool wide = (fontFlags & kFontWideOffsets) != 0;
    const int64_t entryBytes = wide ? 4 : 2;
    bool good = table >= 0 && count >= 0 && table < end;
    if (good && count > 0) {
        // Computed in 64 bits, so a large count cannot wrap. The entries are read only after the
        // whole table is known to fit.
        good = table + entryBytes * count <= end;
        const uint8_t* entries = good ? m_script->data + table : nullptr;
        for (int64_t i = 0; good && i < count; ++i) {
            const uint8_t* p = entries + i * entryBytes;
            // Narrow offsets are signed 16-bit values: a negative one would
            // start a glyph before the table.
            const int64_t offset = wide ? int64_t{static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 |
                                                                       uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)}
                                        : int64_t{static_cast<int16_t>(p[0] | p[1] << 8)};
            // Offsets count from the start of the table: with the table at 100 and the end at 200,
            // 99 passes and 100 fails. A 32-bit offset with its top bit set is negative here and
            // fails too.
            good = offset >= 0 && table + offset < end;
        }
    }
    if (!good) {
        m_outOfRange = true;
    }
    return good;
}

void SParser::getFontName(FontRecord* font, VarHashTable* fontNames, ClassicPlayer* player, const void* entry) {
    // The key is the style character, the name and its terminator.
    char key[1 + kMaxFontNameBytes + 1];
    char* const name = key + 1;
    const int length = getByte();
    // The length byte is at most 255, so the name fits the buffer. A length of 0 passes and leaves
    // a key of the style character alone.
    if (readBytes(name, length) < length) {
        if (player) {
            player->setQuitRequested(true);
        }
        return;
    }
    name[length] = '\0';

    int style;
    if (font->m_tagCode == kDefineFont2 || font->m_tagCode == kDefineFont3) {
        style = font->m_fontFlags & kFontStyleMask;
    } else {
        const uint8_t info = getByte();
        // Moves bits 1, 2 and 5 of this byte to 0x01, 0x02 and 0x40, the positions kFontStyleMask
        // keeps above, so both kinds of tag build matching keys: 0x26 gives 0x43.
        style = ((info >> 1) & 1) | ((info & 0x04) ? 0x02 : 0) | ((info & 0x20) ? 0x40 : 0);
        if (font->m_fontInfoTagCode == kDefineFontInfo2) {
            // The language byte follows the flags, so it must be read after them; for other tags
            // the code is derived from bit 0x40.
            font->m_languageCode = getByte();
        } else {
            font->m_languageCode = (info & 0x40) ? 2 : 1;
        }
    }
    // The sum lies between 0x20 and 0x63, so the key never begins with a zero that would end it;
    // style 3 gives '#'.
    key[0] = static_cast<char>(kFontStyleKeyBase + style);

    uintptr_t existing = 0;
    if (fontNames && !fontNames->lookup(key, &existing)) {
        // key is a local buffer, so the table receives a copy, made only when the key is new. The
        // first font registered under a key stays.
        fontNames->insert(copyCString(key), reinterpret_cast<uintptr_t>(entry ? entry : font));
    }
}
