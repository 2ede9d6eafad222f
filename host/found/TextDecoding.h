// Text of outside files as UTF-8: byte-order marks, UTF-16 in either byte
// order and strict UTF-8 checking, shared by the readers of this folder.
// Every routine refuses malformed input outright (an odd UTF-16 byte count,
// an unpaired surrogate, a bad UTF-8 sequence) rather than patch it, so a
// reader's result is either the whole text or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class TextEncoding {
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
};

// The encoding of a file's bytes: its byte-order mark when it has one (*bomLength
// is set to the mark's size), else UTF-16 when the first two bytes are one NUL
// and one non-NUL byte (an ASCII character in UTF-16), else UTF-8.
TextEncoding detectTextEncoding(std::string_view bytes, size_t* bomLength);

// The whole text as UTF-8 without its byte-order mark; none when the bytes
// are not well-formed in their encoding.
std::optional<std::string> decodeTextToUtf8(std::string_view bytes);

bool isWellFormedUtf8(std::string_view text);

// Appends a code point (at most U+10FFFF, not a surrogate) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);

constexpr bool isSurrogateCodePoint(uint32_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

}  // namespace host
