/*
 * Converts text in UTF-8 or UTF-16 to checked UTF-8. decodeTextToUtf8 asks detectTextEncoding for
 * the encoding and the size of the mark, cuts the mark off, then either checks the bytes and
 * copies them as they are or rebuilds them unit by unit through decodeUtf16 and appendUtf8. A
 * failed conversion may leave part of the text in its buffer, which is dropped with the call.
 */
#include "host/found/TextDecoding.h"

namespace host {

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

bool decodeUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0) {
        return false;  // cut in the middle of a unit
    }
    // A guess of one and a half bytes per unit, not a limit: a unit can need three bytes, and the
    // string then grows.
    out.reserve(bytes.size() / 2 * 3 / 2);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) -> uint32_t {
        const uint8_t a = p[2 * i];
        const uint8_t b = p[2 * i + 1];
        return bigEndian ? (uint32_t{a} << 8 | b) : (uint32_t{b} << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;  // a low surrogate without its high one
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units) {
                return false;
            }
            const uint32_t low = unitAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // Joins the ten low bits of each half: D801 DC37 gives 0x10000 + (1 << 10) + 0x37,
            // which is U+10437. The index then moves past the low half, which would otherwise be
            // refused as unpaired on the next turn.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        appendUtf8(out, unit);
    }
    return true;
}

}  // namespace

void appendUtf8(std::string& out, uint32_t codePoint) {
    // The lead byte tells the length and each following byte carries six bits: U+20AC falls in the
    // three-byte range and becomes E2 82 AC.
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the common case.
        while (i < n && p[i] < 0x80) {
            ++i;
        }
        if (i == n) {
            break;
        }
        const uint8_t lead = p[i];
        size_t length;
        uint32_t value;
        // Leads C0 and C1 are left out because they could only spell values below 0x80, which take
        // one byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;  // a continuation byte, an overlong lead or beyond U+10FFFF
        }
        if (n - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (p[i + k] & 0x3F);
        }
        // The right number of continuation bytes is not enough. E0 9F BF decodes to 0x7FF, which
        // fits in two bytes; ED A0 80 decodes to the surrogate 0xD800; F4 90 80 80 decodes to
        // 0x110000, beyond the last code point. All three are refused here.
        const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (value < smallest || value > kMaxCodePoint || isSurrogateCodePoint(value)) {
            return false;
        }
        i += length;
    }
    return true;
}

TextEncoding detectTextEncoding(std::string_view bytes, size_t* bomLength) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    *bomLength = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        *bomLength = 3;
        return TextEncoding::Utf8;
    }
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        *bomLength = 2;
        return TextEncoding::Utf16LittleEndian;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        *bomLength = 2;
        return TextEncoding::Utf16BigEndian;
    }
    // Without a mark, the place of the NUL shows the byte order: "<" is 00 3C in big-endian and 3C
    // 00 in little-endian.
    if (n >= 2 && p[0] == 0 && p[1] != 0) {
        return TextEncoding::Utf16BigEndian;
    }
    if (n >= 2 && p[0] != 0 && p[1] == 0) {
        return TextEncoding::Utf16LittleEndian;
    }
    return TextEncoding::Utf8;
}

std::optional<std::string> decodeTextToUtf8(std::string_view bytes) {
    size_t bomLength = 0;
    const TextEncoding encoding = detectTextEncoding(bytes, &bomLength);
    // One mark is removed at most. A second one stays in the text as U+FEFF, which StringsParser
    // skips as a blank.
    bytes.remove_prefix(bomLength);
    std::string text;
    if (encoding == TextEncoding::Utf8) {
        if (!isWellFormedUtf8(bytes)) {
            return std::nullopt;
        }
        text.assign(bytes);
        return text;
    }
    if (!decodeUtf16(bytes, encoding == TextEncoding::Utf16BigEndian, text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace host
