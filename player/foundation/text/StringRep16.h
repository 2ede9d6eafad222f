// StringRep16: the immutable UTF-16 string of the classic object model and of
// the player core, on the player's collected heap.
//
// A flat string owns a collector buffer of its units plus a zero unit.
// Concatenation is cheap: it makes a node that refers to its left part and
// shares the (flattened) right part's buffer, and the units are made
// contiguous the first time anybody reads them (flatten), for that node only.
// A string of content older than SWF 6 carries codePage 1: it converts to and
// from 8-bit text through the legacy packing instead of UTF-8, and compares
// equal to Unicode text only while both are pure ASCII.
//
// Every operation whose result would be empty hands back the player's shared
// empty string. Lengths are signed 32-bit and a buffer must fit in 32 bits of
// bytes: a concatenation longer than kMaxLength is refused before anything is
// flattened (script can double a string until it gets there), while any other
// string that long ends the process through the collector's too-large abort.
// Main thread only.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstddef>
#include <cstdint>
#include <limits>

class CorePlayerServices;

namespace tolvane {
class String;
}

class StringRep16 : public Krgc::GCFinalizedObject {
public:
    // codePage values.
    static constexpr uint8_t kUnicode = 0;
    static constexpr uint8_t kLegacyCodePage = 1;
    // Content below this SWF version makes codePage 1 strings.
    static constexpr int kFirstUnicodeVersion = 6;
    // UTF-8 texts shorter than this many bytes decode through a buffer on the
    // stack; longer ones through one on the system heap.
    static constexpr int kLocalDecodeUnits = 256;
    // The longest string: its units and the zero unit after them fit in a
    // buffer of 32 bits of bytes.
    static constexpr int64_t kMaxLength =
        static_cast<int64_t>(std::numeric_limits<uint32_t>::max() / sizeof(uint16_t)) - 1;

    // A flat copy of min(n, units before the terminator) units.
    static StringRep16* createFromUtf16N(CorePlayerServices* player, const uint16_t* units, int n, int version);
    static StringRep16* createFromUtf16(CorePlayerServices* player, const uint16_t* units, int version);
    // n bytes of 1 to 127, which are the same units as UTF-8 and as legacy
    // 8-bit text, widened straight into a new flat string (the empty string
    // for n 0).
    static StringRep16* createFromAsciiBytes(CorePlayerServices* player, const uint8_t* bytes, int n, int version);
    // Below version 6 the bytes are legacy 8-bit text (codePage 1), from
    // version 6 on UTF-8.
    static StringRep16* createFromCString(CorePlayerServices* player, const char* text, int version);
    // The 16-bit characters of a virtual-machine string (codePage 0).
    static StringRep16* createFromString(CorePlayerServices* player, tolvane::String* s);
    // The concatenation node (left, right) on left's collector; null, with
    // nothing flattened, when it would be longer than kMaxLength.
    static StringRep16* concat(StringRep16* left, StringRep16* right);
    // The empty string a player makes with itself and shares (what
    // getEmptyStringRep16 answers); nothing else creates empty strings.
    static StringRep16* createPlayerEmptyString(Krgc::GC* gc);

    // Concatenation node: right is flattened and its buffer shared.
    StringRep16(StringRep16* left, StringRep16* right);
    // Flat copy of count units of the flattened source from start, the range
    // clamped to the source.
    StringRep16(StringRep16* source, int start, int count);
    ~StringRep16() override;

    // Strings are allocated without the collector's finalize bit: a dead one
    // that never made its UTF-8 form holds nothing but collected memory and
    // is swept without a destructor call. utf8() sets the bit when it makes
    // the form (memory of the system heap), so that the destructor frees it.
    static void* operator new(size_t size, Krgc::GC* gc, int flags) { return gc->alloc(size, flags); }
    static void* operator new(size_t size, Krgc::GC* gc, size_t extra, int flags)
    {
        return gc->allocWithExtra(size, extra, flags);
    }
    static void operator delete(void* memory, Krgc::GC*, int) { Krgc::GC::freeObject(memory); }
    static void operator delete(void* memory, Krgc::GC*, size_t, int) { Krgc::GC::freeObject(memory); }
    static void operator delete(void* memory) { Krgc::GC::freeObject(memory); }

    int length() const { return m_length; }
    uint8_t codePage() const { return m_codePage; }
    bool isFlat() const { return m_left.value() == nullptr; }
    bool isEmpty() const { return m_length == 0; }
    // The cached lower-case twin, null until lowerCaseForm.
    StringRep16* lowerCase() const { return m_lowerCase; }

    // The units after flatten; null when a flatten could not get its buffer.
    const uint16_t* chars();
    // Makes a concatenation node flat: one new buffer of all its units.
    void flatten();

    // The unit at index; NaN for a negative index; past the end 0 for a
    // codePage 1 string and NaN otherwise.
    double charCodeAt(int index);

    // 0 when equal, non-zero otherwise. An empty string equals null; a
    // codePage 1 string and a Unicode one with non-ASCII text never compare
    // equal.
    static int compare(StringRep16* a, StringRep16* b);
    static bool equalsRef(StringRep16* a, StringRep16* b) { return compare(a, b) == 0; }
    // compare against zero-terminated units of the given codePage; s must be
    // flat.
    static int compareWithUnits(StringRep16* s, const uint16_t* units, uint8_t codePage);
    // Whether units start to end (exclusive, -1: to the end) equal other.
    static bool substringEquals(StringRep16* s, int start, int end, StringRep16* other);
    // Offset from start of the first unit equal to unit at or after start; -1
    // when none, and also when the match is the last unit of the string.
    static int indexOfChar(StringRep16* s, uint16_t unit, int start);
    // Whether units and bytes agree until either ends (so a string that is a
    // prefix of the text also answers true); bytes are taken as signed.
    static bool startsWithAscii(StringRep16* s, const char* text);

    // A new copy of the cached UTF-8 form; null for the empty string.
    char* toNewUtf8();
    // The cached UTF-8 form itself (made on first use, kept with the
    // string); null for the empty string.
    const char* utf8();
    // codePage 1: the legacy packing; otherwise toNewUtf8. Null when empty.
    char* toNewCString();

    // held becomes the concatenation (held, other); an empty held becomes
    // other, an empty other changes nothing. False, with held unchanged, when
    // the concatenation would be longer than kMaxLength.
    static bool append(StringRep16*& held, StringRep16* other);
    // A flat copy of the units start to end (exclusive, -1: to the end), the
    // range clamped to the string; the player's empty string when the range
    // is empty.
    static StringRep16* substring(CorePlayerServices* player, StringRep16* s, int start, int end);
    // New flat copies with codePage kept; an empty string is returned itself.
    static StringRep16* toLowerCase(StringRep16* s);
    static StringRep16* toUpperCase(StringRep16* s);
    // The lower-case twin, made once: s itself when it is lower-case ASCII,
    // otherwise its toLowerCase interned by the player, whose own twin is
    // itself.
    static StringRep16* lowerCaseForm(CorePlayerServices* player, StringRep16* s);

private:
    // A flat string of length units (a buffer of length + 1 units, the last
    // one zero) for the caller to fill.
    StringRep16(int length, uint8_t codePage);
    // The same with the units in the string's own block, just past the
    // string (allocated with inlineUnitBytes(length) extra bytes, zeroed).
    struct InlineUnits {};
    StringRep16(int length, uint8_t codePage, InlineUnits);
    static size_t inlineUnitBytes(int length) { return (static_cast<size_t>(length) + 1) * sizeof(uint16_t); }
    const uint16_t* inlineUnits() const {
        return reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(this) + sizeof(StringRep16));
    }
    // The collector keeps a block alive only through a pointer to its start:
    // units inside a string cannot be shared by a pointer to them alone.
    bool hasInlineUnits() const { return m_chars.value() == inlineUnits(); }

    static StringRep16* newFlat(Krgc::GC* gc, const uint16_t* units, int length, uint8_t codePage);
    static StringRep16* mapCase(StringRep16* s, bool upper);
    // Bytes of a buffer of length + 1 units; a size beyond 32 bits ends the
    // process through the collector's too-large abort.
    size_t unitBufferBytes(int64_t length) const;
    // A collector buffer of length + 1 units, not scanned; null only when
    // canFail is set and the collector has no memory.
    uint16_t* newUnitBuffer(int64_t length, bool canFail);
    uint16_t* mutableChars() { return m_chars; }

    // The pointers first and the two small fields together at the end: the
    // header is six words, so a short string and its units take one size
    // class less of the collector's heap.
    Krgc::WriteBarrier<StringRep16*> m_left;
    char* m_utf8 = nullptr;
    Krgc::WriteBarrier<StringRep16*> m_lowerCase;
    Krgc::WriteBarrier<uint16_t*> m_chars;
    int32_t m_length = 0;
    uint8_t m_codePage = kUnicode;
};

// The player's shared empty string.
StringRep16* getEmptyStringRep16(CorePlayerServices* player);
