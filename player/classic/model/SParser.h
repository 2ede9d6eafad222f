// SParser: the reader of SWF data. Every timeline is an SParser over its
// movie's bytes, and every piece of code that walks a character's definition
// opens one on the bytes it needs.
//
// This is the bit-field layer and the records built on it: unsigned and
// signed bit fields, single flag bits, RECT, MATRIX and CXFORM (with checked
// variants), zero-terminated strings, the font-name record, and the two byte
// readers the font-name reader goes through. The tag header and the other
// byte readers belong to the movie loader.
//
// Reads never fail loudly. A position outside the block sets the sticky
// m_outOfRange, which the tag dispatch tests after every tag. No read touches
// a byte outside the bytes the block holds (SharedDataRef::held): bit fields
// read zeros there, and the string readers stop at the end of the block.
#pragma once

#include "player/classic/model/SharedDataRef.h"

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

    SParser() = default;
    // Drops the reader's reference to its block.
    ~SParser();
    SParser(const SParser&) = delete;
    SParser& operator=(const SParser&) = delete;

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

    // The name part of a font tag (DefineFont2/3, DefineFontInfo/2): reads the
    // name and its style and enters "style + 32, then the name" into the
    // movie's font-name table unless the key is there already. A name cut
    // short asks player to quit and registers nothing.
    void getFontName(FontRecord* font, VarHashTable* fontNames, ClassicPlayer* player);

    // ---- Bytes

    // The byte at m_pos (0 outside the block, with m_outOfRange); m_pos + 1.
    uint8_t getByte();
    // Copies up to n bytes, never past m_tagEnd nor past the block, and
    // advances; the count copied. A negative position or an end beyond the
    // block copies nothing and sets m_outOfRange.
    int readBytes(void* destination, int n);

    // The block, created empty (refCount 1) when the reader has none.
    SharedDataRef* script();
    // Takes over one reference to ref (the reader's previous one is dropped).
    void adoptData(SharedDataRef* ref);

    SharedDataRef* m_script = nullptr;
    int32_t m_pos = 0;
    int32_t m_tagPos = 0;
    int32_t m_tagEnd = 0;
    uint16_t m_tagCode = 0;
    bool m_outOfRange = false;
    uint32_t m_bitBuf = 0;
    int32_t m_bitCount = 0;

private:
    // Four bytes big-endian from m_pos (zeros outside the block); m_pos + 4.
    uint32_t refill();
    // Whether m_pos passes the checks made before a checked record.
    bool positionInsideBlock();
    // Walks the zero-terminated string at m_pos; true when its terminator was
    // found. *start receives the first byte's position.
    bool scanString(int32_t* start);
};
