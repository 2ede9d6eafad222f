// Percent escaping of 8-bit text for URLs.
#pragma once

class ZinthString;

// A new escaped copy (Krgc::systemAlloc) of text. Every byte of a UTF-8
// multibyte sequence becomes '%' and two upper-case hex digits; a single byte
// is copied as it is unless escapeAscii is set, when only letters, digits, '.'
// and '-' are copied and every other byte is escaped. An empty text gives null.
char* percentEscapeCString(const ZinthString& text, bool escapeAscii);

// True for the bytes every URL escape leaves alone: ASCII letters and digits.
constexpr bool isUnreservedAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
