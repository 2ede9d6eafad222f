// Hexadecimal digit conversion.
#pragma once

#include <cstdint>

// '0' to '9' or 'A' to 'F' for the low four bits of v.
constexpr char hexDigitChar(int v) {
    return "0123456789ABCDEF"[v & 0xF];
}

// 0 to 15 for '0'-'9', 'A'-'F' and 'a'-'f'; -1 for any other byte.
constexpr int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

constexpr bool isHexDigit(int c) {
    return hexDigitValue(c) >= 0;
}

// Decodes two hexadecimal digits: returns 0 when hi is not a digit, 1 when lo
// is not (out is left alone in both cases), else stores the byte and returns 2.
constexpr int decodeHexPair(int hi, int lo, uint8_t* out) {
    const int high = hexDigitValue(hi);
    if (high < 0) {
        return 0;
    }
    const int low = hexDigitValue(lo);
    if (low < 0) {
        return 1;
    }
    *out = static_cast<uint8_t>(high * 16 + low);
    return 2;
}
