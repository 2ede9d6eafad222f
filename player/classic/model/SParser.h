// SParser: the reader of SWF data. Every timeline is an SParser over its
// movie's bytes, and every piece of code that walks a character's definition
// opens one on the bytes it needs.
//
// It holds the block it reads (shared, counted), the tag header reader, the
// little-endian byte readers, the bit-field layer and the records built on it:
// unsigned and signed bit fields, single flag bits, RECT, MATRIX and CXFORM
// (with checked variants), zero-terminated strings and the font-name record.
//
// Reads never fail loudly. A position outside the block sets the sticky
// m_outOfRange, which the tag dispatch tests after every tag. No read touches
// a byte outside the bytes the block holds (SharedDataRef::held): bit fields
// read zeros there, the string readers stop at the end of the block, and the
// byte readers read zeros (and set the flag) outside the block or past the
// current tag's end.
#pragma once

#include "player/classic/model/SharedDataRef.h"

#include "player/foundation/geometry/SRGB.h"

#include <cstdint>

class ClassicPlayer;
class VarHashTable;
struct ColorTransform;
struct FontRecord;
struct MATRIX;
struct SRECT;

class SParser {
public:
    // The longest font name a font tag can carry (its length is one byte).
    static constexpr int kMaxFontNameBytes = 255;
    // getTag's results besides a tag code: come back when more bytes have
    // arrived, and unusable data.
    static constexpr int32_t kTagIncomplete = -1;
    static constexpr int32_t kTagInvalid = -2;
    // The tag end of a reader attached to data of unknown length.
    static constexpr int32_t kOpenTagEnd = 0x20000000;

    SParser() = default;
    // Drops the reader's reference to its block.
    ~SParser();
    SParser(const SParser&) = delete;
    SParser& operator=(const SParser&) = delete;

    // ---- The block

    // A new block over data (not owned; the previous block's collector is
    // kept), replacing the reader's block; m_pos = start, m_tagEnd = length.
    // A negative length is unknown: the block's length is then
    // kUnboundedLength, m_tagEnd kOpenTagEnd, and it holds no bytes until its
    // owner raises SharedDataRef::held.
    void attachData(uint8_t* data, int32_t start, int32_t length);
    // Shares another reader's block from start to end (see shareBlock).
    void shareData(const SParser& other, int32_t start, int32_t end);
    // Shares a block (one more reference; null stays null) from start to
    // end: a negative end is kOpenTagEnd, and the end is lowered to a known
    // length (to 0 without a block). Reads stay inside the bytes held in
    // any case.
    void shareBlock(SharedDataRef* block, int32_t start, int32_t end);
    // Drops the reader's block.
    void detach();
    // The block, created empty (refCount 1) when the reader has none.
    SharedDataRef* script();
    // Takes over one reference to ref (the reader's previous one is dropped).
    void adoptData(SharedDataRef* ref);

    // Whether a position lies inside the block: not negative, and at most a
    // known length (any position with an open length; a reader without a
    // block only at 0).
    bool isInsideBlock(int64_t position) const;

    // ---- Tag header

    // Reads the tag header at m_pos against the limit (a position): the tag
    // code, kTagIncomplete (the position does not move) or kTagInvalid (a
    // position outside the block, a reader without bytes, or a long length
    // with its top bit set). The limit is lowered to the bytes the block
    // holds and to a known length, and the tag end is computed in 64 bits, so
    // a header never claims bytes the block does not hold.
    int32_t getTag(int32_t limit);

    // ---- Bit fields

    // Empties the bit buffer; every record reader starts with it.
    void initBits() {
        m_bitBuf = 0;
        m_bitCount = 0;
    }
    // Gives back whole unread bytes: refills run ahead four bytes at a time,
    // so this brings m_pos back to the first byte after the record. The 0 to
    // 7 leftover bits are dropped by the next initBits.
    void flushBits();
    // An unsigned field of n bits (0 to 32), most significant bit first. n of
    // 0 reads nothing and gives 0.
    uint32_t getBits(int n);
    // As getBits; n below 1 gives 0.
    uint32_t getUBits(int n) { return n < 1 ? 0 : getBits(n); }
    // A two's-complement field of n bits, sign-extended; n below 1 gives 0.
    int32_t getSBits(int n);
    int getBit() { return static_cast<int>(getBits(1)); }

    // ---- Records

    void getRect(SRECT* out);
    // Always the fixed-point form. Sets m_outOfRange when the record ran past
    // the length (compared signed: an open length of -1 sets it too).
    void getMatrix(MATRIX* out);
    // Reads nothing when the position is not inside the block; afterwards
    // also tests m_tagEnd.
    void getMatrixChecked(MATRIX* out);
    // CXFORM, or CXFORMWITHALPHA with withAlpha.
    void getColorTransform(ColorTransform* out, bool withAlpha);
    void getColorTransformChecked(ColorTransform* out, bool withAlpha);

    // ---- Strings

    // A new copy (Krgc::systemAlloc) of the zero-terminated string at m_pos;
    // m_pos moves past the terminator. Null when the position is invalid or no
    // zero byte lies inside the block (m_outOfRange is then set and m_pos
    // stands at the end of the block).
    char* getString();
    // The same without a copy: a pointer into the block.
    const char* getStringInPlace();
    // The same walk, nothing returned.
    void skipString();
    // The string at m_pos in place; m_pos moves past its zero. With an open
    // length the walk ends at the bytes held and sets m_outOfRange there;
    // with a known length at most length - m_pos bytes are examined and the
    // result is null when none of them is zero (m_pos then unchanged). A
    // position outside the block gives null and sets m_outOfRange.
    const char* getStringPointer();
    // A copy (copyCString) of getStringPointer's result; null when that is.
    char* getStringCopy();

    // The name part of a font tag (DefineFont2/3, DefineFontInfo/2): reads the
    // name and its style and enters "style + 32, then the name" into the
    // movie's font-name table unless the key is there already. A name cut
    // short asks player to quit and registers nothing.
    // The table entry is entry when given (the font character that holds
    // the record), else the record itself.
    void getFontName(FontRecord* font, VarHashTable* fontNames, ClassicPlayer* player, const void* entry = nullptr);
    // Checks the glyph offset table of a font tag at m_pos for count glyphs
    // (32-bit offsets with the font flag kFontWideOffsets, else 16-bit): the
    // table and the first byte of every glyph must lie before m_tagEnd and
    // inside the bytes the block holds, and no offset may point before the
    // table. A count of 0 checks the position alone. Failure sets
    // m_outOfRange; nothing moves m_pos.
    static constexpr uint8_t kFontWideOffsets = 0x08;
    bool checkGlyphOffsets(int32_t count, uint8_t fontFlags);

    // ---- Bytes

    // Little-endian integers at m_pos, which advances by 1, 2 or 4. A byte
    // outside the block or at or past m_tagEnd reads as 0 and sets
    // m_outOfRange: a short or lying tag never sends these reads past the
    // bytes held (the same holds for every reader built on them).
    uint8_t getByte() { return static_cast<uint8_t>(readLittleEndian(1)); }
    uint16_t getWord() { return static_cast<uint16_t>(readLittleEndian(2)); }
    uint32_t getDWord() { return readLittleEndian(4); }
    // Moves m_pos by count; nothing is read.
    void skip(int32_t count);
    // A variable-length unsigned value of 1 to 5 bytes: 7 bits per byte,
    // low bits first, while the byte's top bit is set; a fifth byte is
    // shifted left by 28 whole. Bytes are read as getByte reads them.
    uint32_t getEncodedU32();
    // Red, green, blue and, withAlpha, alpha (else 255) as an SRGB.
    SRGB getRGBA(bool withAlpha);
    // A style colour as 0xAARRGGBB: red, green, blue, then alpha when
    // m_packedColorHasAlpha (set by the reader's owner), else alpha 0xFF.
    uint32_t getPackedColor();
    // Red, green, blue (and alpha, else 255) into four 16-bit channels
    // stored blue, green, red, alpha.
    void getColor16(uint16_t (&channels)[4], bool withAlpha);
    // Copies up to n bytes, never past m_tagEnd nor past the block, and
    // advances; the count copied. A negative position or an end beyond the
    // block copies nothing and sets m_outOfRange.
    int readBytes(void* destination, int n);
    // Bytes left before m_tagEnd that the block also holds (0 when the
    // position is outside).
    int32_t bytesLeftInTag() const;
    // The byte at m_pos, for a caller that reads at most bytesLeftInTag bytes
    // in place; null when the position lies outside the bytes held.
    const uint8_t* cursor() const;

    SharedDataRef* m_script = nullptr;
    int32_t m_pos = 0;
    int32_t m_tagPos = 0;
    int32_t m_tagEnd = 0;
    uint16_t m_tagCode = 0;
    bool m_outOfRange = false;
    uint32_t m_bitBuf = 0;
    int32_t m_bitCount = 0;
    // Whether getPackedColor reads an alpha byte: the owner of a reader
    // over shape records that carry alpha sets it.
    bool m_packedColorHasAlpha = false;

private:
    // Four bytes big-endian from m_pos (zeros outside the block); m_pos + 4.
    uint32_t refill();
    // count bytes little-endian from m_pos (see getByte); m_pos + count.
    uint32_t readLittleEndian(int count);
    // Whether m_pos passes the checks made before a checked record.
    bool positionInsideBlock();
    // Walks the zero-terminated string at m_pos; true when its terminator was
    // found. *start receives the first byte's position.
    bool scanString(int32_t* start);
};
