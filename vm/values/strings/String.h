// The virtual machine's string: immutable text of 8-bit (Latin-1) characters
// or 16-bit UTF-16 code units on the collected heap, reference counted.
//
// A string keeps its characters in one of three ways:
//   dynamic    it owns a buffer from the collector; behind its own characters
//              the buffer may hold characters appended in place (each covered
//              by some dependent string) and then charsLeft free characters;
//   static     the characters lie in memory the string does not own (constant
//              data, the bytes of an ABC block); it never grows in place;
//   dependent  it covers a range of a master string's characters; the master
//              is dynamic or static, never dependent, and is kept alive by a
//              counted reference in m_extra.
// No operation changes the visible text of an existing string: several
// strings may share one buffer, and an append may write new characters into
// the free room behind a buffer's used part and answer a new dependent string
// that covers the longer range.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/strings/CodeUnitView.h"
#include "vm/core/TolvaneScriptableObject.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

class StringCoreBase;

// The empty NUL-terminated text of both widths: creators use it for a null
// input text, the conversion holders as the buffer of an empty conversion.
alignas(uint16_t) inline constexpr uint8_t emptyText[sizeof(uint16_t)] = {};

class String final : public TolvaneScriptableObject {
public:
    // Character widths; creators also accept kAutoWidth for the narrowest
    // width that holds the text.
    enum Width : int32_t {
        kAutoWidth = -1,
        kWidth8 = 0,
        kWidth16 = 1,
    };

    enum Kind : uint32_t {
        kDynamic = 0,
        kStatic = 1,
        kDependent = 2,
    };

    // The flag word.
    enum Flags : uint32_t {
        kWidthFlag = 0x1,
        kKindShift = 1,
        kKindMask = 0x6,
        // 8-bit and every character below 128 (may be missing on such a
        // string; never set on one that breaks it).
        kSevenBit = 0x8,
        // The entry for its text in the core's intern table.
        kInterned = 0x10,
        // Known not to be a canonical decimal integer below 2^28.
        kNotIntegerKey = 0x20,
        // Known not to be a canonical array index.
        kNotArrayIndex = 0x40,
        // m_extra holds the integer value of the text (below 2^28).
        kIntegerKeyCached = 0x80,
        // m_extra holds the array-index value of the text.
        kArrayIndexCached = 0x100,
        // Bits 9 to 31: characters of free room behind a dynamic buffer's
        // used part.
        kCharsLeftShift = 9,
    };
    static constexpr uint32_t kLowFlagsMask = (uint32_t{1} << kCharsLeftShift) - 1;
    static constexpr uint32_t kMaxCharsLeft = UINT32_MAX >> kCharsLeftShift;

    // The first allocation of an append has room for this many characters;
    // later ones double the new length.
    static constexpr int32_t kMinAppendCapacity = 32;
    // An append never reserves more free room than this (23 bits).
    static constexpr int32_t kMaxAppendRoom = 0x3FFFFF;
    // When a buffer with the requested room cannot be had, the retry asks for
    // this much room in bytes.
    static constexpr int32_t kFallbackRoomBytes = 16384;
    // A dependent string is detached from its master when the master holds
    // more than this many bytes of characters it does not use.
    static constexpr int32_t kDetachSlackBytes = 24;

    // ---- Creation

    // A dynamic string of length characters of the width whose buffer has
    // room for at least extra more; when chars is not null, length characters
    // are copied in. sevenBit is recorded for 8-bit strings only.
    static String* createDynamic(Krgc::GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit,
                                 int32_t extra);
    // A static string over characters that outlive it.
    static String* createStatic(Krgc::GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit);

    // ---- Concatenation

    // This string followed by count characters of charWidth. The characters
    // are given by the address of a pointer to them, and other is the string
    // that holds them or null; both are read again after an allocation, which
    // may give strings new buffers.
    String* appendChars(String* other, const void* const* chars, int32_t count, int32_t charWidth);
    // This string followed by other (this string when other is null or empty).
    String* append(String* other);
    // b when a is null or empty, else a followed by b; b must not be null.
    static String* concat(String* a, String* b);

    // ---- Substrings and kinds

    // The characters from start up to end (exclusive), each index clamped
    // into [0, length].
    String* substringByIndex(int32_t start, int32_t end);
    // Gives a dependent string whose master holds clearly more than it uses a
    // buffer of its own.
    void detachFromMaster();
    // Gives a dependent string, or a static one whose characters start inside
    // [base, base + size), a buffer of its own.
    void makeDynamicIfWithin(const void* base, size_t size);
    // The master of a dependent string, else null.
    String* getMaster() const;

    // ---- Numeric keys

    // Whether the text is a canonical array index (decimal, no leading zero
    // except "0" itself, below 2^32 - 1), and its value.
    bool parseArrayIndex(uint32_t& value);
    // The integer Atom of a canonical decimal integer below 2^28, else 0.
    // The answer is cached in the string after the first parse.
    Atom integerKeyAtom()
    {
        if (m_flags & kNotIntegerKey)
            return 0;
        if (m_flags & kIntegerKeyCached)
            return integerToAtom(static_cast<int32_t>(m_extra));
        return parseIntegerKeyAtom();
    }

    // ---- Access

    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    uint32_t flags() const { return m_flags; }
    int32_t width() const { return static_cast<int32_t>(m_flags & kWidthFlag); }
    bool is8Bit() const { return !(m_flags & kWidthFlag); }
    Kind kind() const { return static_cast<Kind>((m_flags & kKindMask) >> kKindShift); }
    bool isDynamic() const { return kind() == kDynamic; }
    bool isStatic() const { return kind() == kStatic; }
    bool isDependent() const { return kind() == kDependent; }
    bool isSevenBit() const { return m_flags & kSevenBit; }
    bool isInterned() const { return m_flags & kInterned; }
    // Set by the core when the string enters its intern table.
    void setInterned() { m_flags |= kInterned; }
    // Records that an 8-bit string has no character of 128 or above, found by
    // a caller that has looked at every character.
    void setSevenBit()
    {
        assert(is8Bit());
        m_flags |= kSevenBit;
    }
    int32_t charsLeft() const { return static_cast<int32_t>(m_flags >> kCharsLeftShift); }
    // A dependent string's first character as an index into its master's.
    int32_t characterOffset() const
    {
        return isDependent() ? static_cast<int32_t>(m_buffer >> width()) : 0;
    }

    // The address of the first character, resolved through the master for a
    // dependent string.
    const void* chars() const
    {
        if (!isDependent())
            return reinterpret_cast<const void*>(m_buffer);
        return static_cast<const uint8_t*>(getMaster()->chars()) + m_buffer;
    }
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(chars()); }
    const uint16_t* chars16() const { return static_cast<const uint16_t*>(chars()); }
    CodeUnitView view() const
    {
        return is8Bit() ? CodeUnitView(chars8(), m_length) : CodeUnitView(chars16(), m_length);
    }

    // The character at index; the caller guarantees 0 <= index < length.
    uint16_t charCodeAt(int32_t index) const
    {
        return is8Bit() ? chars8()[index] : chars16()[index];
    }

    // Capacity of a dynamic string's buffer in characters: the size the
    // collector gave the buffer, shifted by the width.
    int32_t bufferCapacity() const;
    // Characters written behind a dynamic string's own ones by in-place
    // appends: capacity - charsLeft - length.
    int32_t usedExtra() const { return bufferCapacity() - charsLeft() - m_length; }

    // ---- Equality

    // Same length and the same code units, whatever the widths.
    static bool equals(const String* a, const String* b);
    // Equal to 8-bit text (length -1: NUL-terminated).
    bool equalsLatin1(const char* text, int32_t length = -1) const;
    // Equal to 16-bit text (length -1: terminated by a zero unit).
    bool equalsUtf16(const uint16_t* units, int32_t length = -1) const;

    // ---- Ordering and search
    //
    // Indices and lengths are signed 32-bit. Out-of-range indices are clamped
    // or answered with -1; nothing here raises an error.

    // Compares this string with the range of other that begins at start and
    // has length characters (a length below 1 or above other's length means
    // other's length). At the first differing unit the answer is other's
    // unit minus this one's; without a difference it is -1 when this string
    // is longer than length, 1 when shorter, 0 when equal. With start and
    // length 0 it is the ordering of the two texts, positive when other sorts
    // after this. -1 when start is not below other's length, except that two
    // empty texts compare equal.
    int32_t compareRange(const String* other, int32_t start, int32_t length) const;

    // Whether the textLength bytes of 8-bit text (-1: NUL-terminated) stand
    // at index (a negative index counts as 0); false for null text, an index
    // at or past the end, or fewer characters left than the text has.
    bool matchesLatin1AtExact(const char* text, int32_t textLength, int32_t index) const;
    // The same with both sides mapped by unicodeToUpperCase.
    bool matchesLatin1At(const char* text, int32_t textLength, int32_t index) const;
    // The first position p, start <= p <= end - textLength, where the 8-bit
    // text occurs (end clamped into [0, length], start to at least 0); start
    // for empty text below end; -1 otherwise or for null text.
    int32_t indexOfLatin1(const char* text, int32_t textLength, int32_t start, int32_t end) const;
    // The first position in [start, end) (clamped as above) holding code.
    int32_t indexOfCharCode(uint32_t code, int32_t start, int32_t end) const;
    // The first occurrence of substring from start (clamped into
    // [0, length]); the clamped start for an empty substring; -1 for none or
    // for a null substring.
    int32_t indexOf(const String* substring, int32_t start) const;
    // The last occurrence of substring at or before start; -1 for a negative
    // start, for none or for a null substring; min(start, length) for an
    // empty substring.
    int32_t lastIndexOf(const String* substring, int32_t start) const;

    // ---- Slicing, case and value

    // count characters from start; a negative start or count counts back
    // from the length, and both are clamped into [0, length].
    String* substrByIndex(int32_t start, int32_t count);
    // The string with every unit mapped by unicodeToLowerCase or
    // unicodeToUpperCase; this string itself when no unit changes.
    String* toLowerCase();
    String* toUpperCase();
    // ToNumber of the text: 0 when empty, else the decimal reading of the
    // whole text, else its integer reading with an optional "0x" (NaN when
    // the text is no number).
    double toNumber() const;

    // ---- Natives of the ActionScript class String
    //
    // Number arguments are converted with ToInteger (NaN gives 0, infinities
    // stay, everything else is truncated toward zero); a negative index
    // given to slice and substr counts back from the length. The forms whose
    // names begin with '_' take int arguments.

    // The length getter of String.
    int32_t get_length() const { return m_length; }
    // The unit at index as a Number; NaN when the index is out of range.
    double charCodeAt(double index) const;
    // The one-character string at index; the empty string out of range.
    String* charAt(double index);
    String* _charAt(int32_t index);
    // indexOf from a Number start: -1 or less searches from 0.
    int32_t indexOf(const String* substring, double start) const;
    int32_t _indexOf(const String* substring, int32_t start) const { return indexOf(substring, start); }
    // lastIndexOf from a Number start: -1 or less answers -1, NaN searches
    // from the end.
    int32_t lastIndexOf(const String* substring, double start) const;
    int32_t _lastIndexOf(const String* substring, int32_t start) const { return lastIndexOf(substring, start); }
    String* slice(double start, double end);
    String* _slice(int32_t start, int32_t end);
    String* substring(double start, double end);
    String* _substring(int32_t start, int32_t end);
    String* substr(double start, double count);
    // The ordering of this string against the text of other: the signed
    // difference this[i] - other[i] at the first differing unit, else -1, 0
    // or 1 by length (negative when this sorts first); no collation. Null and
    // undefined compare as their text only under the running code's
    // kCompatLocaleCompareNullText bit; without it the answer is 1 for the
    // empty string and 0 otherwise. The string's collector must serve an
    // AvmCore.
    int32_t localeCompare(Atom other);
    // A count of INT32_MAX runs to the end.
    String* _substr(int32_t start, int32_t count);

    // ---- TolvaneScriptableObject

    // The string Atom: the address tagged 2.
    Atom toAtom() const override { return pointerToAtom(this, kStringType); }
    // The object alone for static and dependent strings; a dynamic string
    // adds the allocated size of its buffer.
    uint64_t bytesUsed() const override;
    // The text in double quotes, as PrintWriter::writeAtom shows a string.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;

    ~String() override;

private:
    String(int32_t length, uint32_t flags)
        : m_length(length)
        , m_flags(flags)
    {
    }

    // Allocates a string object of the given length and flags.
    static String* allocate(Krgc::GC* gc, int32_t length, uint32_t flags);
    // A new dependent string over base (dynamic or static) from character
    // start, with the flags given besides width and kind.
    static String* createDependent(String* base, int32_t start, int32_t length, uint32_t flags);
    // integerKeyAtom's first answer, which it caches.
    Atom parseIntegerKeyAtom();
    // Whether 8-bit text can stand at index at all: text not null, index
    // below the length and enough characters from it. Resolves a textLength
    // of -1 and a negative index for the caller.
    bool fitsLatin1At(const char* text, int32_t& textLength, int32_t& index) const;
    // The core's empty string, or a new empty string while there is none.
    String* emptyResult() const;
    // The one-character string of a unit: the core's cached one below 128.
    String* oneCharString(uint16_t unit) const;
    // Stores a buffer address through the marking barrier.
    void setBuffer(const void* buffer);
    // Copies the characters into a buffer of exactly their size, drops the
    // master, and becomes dynamic.
    void convertToDynamic();
    // The buffer owner behind this string: its master, or itself.
    String* owner() { return isDependent() ? getMaster() : this; }
    // Free room for an in-place append of charWidth characters, 0 when the
    // append must allocate.
    int32_t roomForAppend(int32_t charWidth);

    // Dynamic and static: address of the first character. Dependent: byte
    // offset of the first character inside the master's characters.
    uintptr_t m_buffer = 0;
    // Dependent: the master (counted). Otherwise the cached numeric value of
    // the text while kIntegerKeyCached or kArrayIndexCached is set, else 0.
    uintptr_t m_extra = 0;
    int32_t m_length;
    uint32_t m_flags;
};

// The length of a NUL-terminated 8-bit text; a length that does not fit a
// signed 32-bit integer aborts as too large.
int32_t strlenChecked(const char* text);

// Ends the process through the collector's too-large abort: the length or
// size of a string cannot be represented.
[[noreturn]] void abortStringTooLarge();

}  // namespace tolvane
