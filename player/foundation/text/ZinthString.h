// ZinthString: the player's growable 8-bit string.
//
// Every text the player builds bit by bit (URLs, paths, headers, status
// codes, messages) is a ZinthString. It has three states:
// - no buffer: buffer null, length 0, size 0 (default, capacity 0, after clear);
// - the shared empty buffer: one process-wide constant zero byte, length 0,
//   size 1 (after assigning an empty or null text); it is never written or freed;
// - an own buffer from Krgc::systemAlloc, always terminated, length < size.
// Both empty states are the empty text; only equals and operator< tell them
// apart. Text is bytes: case folding touches ASCII letters only.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace tolvane {
class String;
}

class ZinthString {
public:
    ZinthString() = default;
    // A string that can hold capacity - 1 bytes without growing; 0 makes no buffer.
    explicit ZinthString(int capacity);
    ZinthString(const char* text);  // NOLINT: strings convert from C text on purpose
    // The UTF-8 text of a virtual-machine string (empty for null).
    explicit ZinthString(const tolvane::String* s);
    ZinthString(const ZinthString& other);
    ZinthString(ZinthString&& other) noexcept;
    // The bytes start to end inclusive of src (end -1: its last byte); without
    // buffer unless 0 <= start <= end < src.length().
    ZinthString(const ZinthString& src, int start, int end);
    ~ZinthString();

    ZinthString& operator=(const char* text);
    ZinthString& operator=(const ZinthString& other);
    ZinthString& operator=(ZinthString&& other) noexcept;

    // Frees an own buffer; back to the no-buffer state.
    void clear();
    // The first n bytes of text (all of it when n is negative or too large);
    // a null text counts as empty. A buffer that is large enough is reused.
    void assign(const char* text, int n);
    void assignString(const ZinthString& other);
    // The UTF-8 encoding of s (8-bit characters of 128 and above and 16-bit
    // text alike); a null or empty s assigns the empty text.
    void assignFromString(const tolvane::String* s);

    void appendChar(char c);
    // The first n bytes of text, fewer when it ends sooner; nothing for a null
    // text or a negative n.
    void appendN(const char* text, int n);
    void append(const char* text);
    // text[0], text[1] and text[2]: three-letter month and day names.
    void appendThreeChars(const char* text);
    // Digits in radix 2 to 36 (lower-case letters); radix 10 writes a sign,
    // every other radix shows the value as unsigned 32 bits.
    void appendInt(int value, int radix);
    // Decimal text with '0's before it up to width bytes; the sign counts
    // toward the width and the zeros go before it ("0-5").
    void appendIntPadded(int value, int width);
    // The classic text of a number (doubleToNewCString): "NaN", "-Infinity",
    // "42", "0.1", "1e+21".
    void appendNumber(double value);
    // The player's own small format language: %% %c %d %x %p %s %b %f %2 %3,
    // without widths or flags (see the source for the directive table).
    void appendFormatV(const char* format, va_list args);
    void appendFormat(const char* format, ...);
    void format(const char* format, ...);
    // URL-style escaping of escapeMultiByte and classic URL variables.
    void appendEscaped(const char* text, int version, bool spaceAsPlus, bool useCodePage);

    // Shortens the text when length < length() (compared unsigned, so negative
    // lengths do nothing).
    void truncate(int length);
    void toUpperCase();
    void toLowerCase();
    // The byte at index as a signed 8-bit value; NaN when out of range.
    double charCodeAt(int index) const;

    bool equals(const ZinthString& other) const;
    bool equalsCString(const char* text) const;
    // Strict order for ordered maps: a string without buffer sorts before any
    // non-empty text and ties with both empty states.
    bool operator<(const ZinthString& other) const;

    const char* buffer() const { return m_buf; }
    int length() const { return m_len; }
    int bufferSize() const { return m_size; }
    bool hasBuffer() const { return m_buf != nullptr; }
    bool usesSharedEmptyBuffer() const;

private:
    // Appends k bytes, growing the buffer as needed; false (string unchanged)
    // when no buffer could be had.
    bool appendBytes(const char* bytes, int k);
    void appendUnsigned(uint64_t value, unsigned radix);
    void releaseBuffer();

    char* m_buf = nullptr;
    int32_t m_len = 0;
    int32_t m_size = 0;
};

static_assert(sizeof(ZinthString) == sizeof(char*) + 2 * sizeof(int32_t));
