/*
 * Turns a UTF-16 host name into ASCII by cutting it at separators and converting each label on its
 * own. idnToAscii clears the output and calls domainToAscii, which passes each non-empty label
 * through labelToAscii and joins the results with dots. Lengths are in-out parameters: capacity on
 * entry, byte count on success. The first label that fails stops the whole conversion, and
 * idnToAscii reports the detailed code separately from its own general result.
 */
#include "player/foundation/text/HostNameToAscii.h"

#include "player/foundation/text/IdnResult.h"
#include "player/foundation/text/Nameprep.h"
#include "player/foundation/text/Punycode.h"

#include <cstring>

namespace {

constexpr char kAcePrefix[] = "xn--";
// sizeof counts the terminating zero, so one is taken off to give 4.
constexpr int kAcePrefixLength = sizeof(kAcePrefix) - 1;
// The Punycode form with its prefix.
constexpr int kMaxEncodedLabel = 256;

bool isLabelSeparator(uint16_t unit) {
    return unit == 0x002E || unit == 0x3002 || unit == 0xFF0E || unit == 0xFF61;
}

// Code points that may not stand in a label: everything in the ASCII range
// but letters, digits and '-'.
bool isForbiddenInLabel(uint32_t c) {
    // The hyphen is 0x2D, so the test below it covers controls, space and the punctuation before
    // it; dot and slash fill the gap up to the digits. Code points from 0x80 up pass.
    return c == '.' || c == '/' || c < '-' || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7F);
}

bool startsWithAcePrefix(const uint32_t* codePoints, int count) {
    if (count < kAcePrefixLength) {
        return false;
    }
    for (int i = 0; i < kAcePrefixLength; ++i) {
        if (codePoints[i] != static_cast<uint32_t>(kAcePrefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int labelToAscii(const uint16_t* units, int n, char* out, int* outLength) {
    if (!units || !out || !outLength || n <= 0 || *outLength <= 0) {
        return kIdnMissingArgumentOrNoSpace;
    }
    // The 256-byte minimum lets an ASCII label of up to 128 units be written in full before the
    // 63-byte limit is tested at the end.
    if (n > kMaxLabelUnits || *outLength < kLabelScratchBytes) {
        return kIdnTooLongOrOverflow;
    }
    uint32_t codePoints[kMaxPreparedCodePoints];
    int count = 0;
    bool ascii = true;
    for (int i = 0; i < n; ++i) {
        ascii &= units[i] < 0x80;
    }
    if (!ascii) {
        uint32_t prohibited = 0;
        if (const int result = nameprepLabel(units, n, codePoints, &count, &prohibited)) {
            return result;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            codePoints[count++] = units[i];
        }
    }

    // The test is repeated on the prepared code points, because preparation can turn a label into
    // plain ASCII: full-width letters, for example, become ordinary ones and then need no
    // Punycode.
    ascii = true;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = codePoints[i];
        if (isForbiddenInLabel(c)) {
            return kIdnNotLetterDigitOrHyphen;
        }
        // Only the two ends are tested, so "a-b" passes while "-a" and "a-" fail.
        if (c == '-' && (i == 0 || i == count - 1)) {
            return kIdnHyphenAtEnd;
        }
        ascii &= c < 0x80;
    }

    int length = 0;
    if (ascii) {
        for (int i = 0; i < count; ++i) {
            out[length++] = static_cast<char>(codePoints[i]);
        }
    } else {
        // This applies to labels that still hold non-ASCII characters; a plain ASCII label that
        // starts with the prefix is copied unchanged.
        if (startsWithAcePrefix(codePoints, count)) {
            return kIdnAlreadyEncoded;
        }
        char encoded[kMaxEncodedLabel];
        int encodedLength = kMaxEncodedLabel;
        if (const int result = punycodeEncode(codePoints, count, encoded, &encodedLength)) {
            return result;
        }
        if (kAcePrefixLength + encodedLength > kMaxEncodedLabel) {
            return kIdnTooLongOrOverflow;
        }
        std::memcpy(out, kAcePrefix, kAcePrefixLength);
        std::memcpy(out + kAcePrefixLength, encoded, static_cast<size_t>(encodedLength));
        length = kAcePrefixLength + encodedLength;
    }
    // The limit includes the prefix, so an encoded label has at most 59 bytes of Punycode.
    if (length < 1 || length > kMaxAsciiLabelBytes) {
        return kIdnBadLabelLength;
    }
    *outLength = length;
    return kIdnSuccess;
}

int domainToAscii(const uint16_t* units, int n, char* out, int* outLength) {
    if (!units || !out || !outLength || n <= 0 || *outLength <= 0) {
        return kIdnMissingArgumentOrNoSpace;
    }
    if (n > kMaxHostUnits || *outLength < kMaxHostBytes) {
        return kIdnTooLongOrOverflow;
    }
    int written = 0;
    int labelStart = 0;
    // The loop runs one step past the last unit so that the final label is converted too. The i <
    // n test comes first and keeps units[n] from being read. For "ab", U+3002, "c" the labels are
    // [0,2) and [3,4), and the result "ab.c" has 4 bytes.
    for (int i = 0; i <= n; ++i) {
        const bool separator = i < n && isLabelSeparator(units[i]);
        if (i < n && !separator) {
            continue;
        }
        // Two separators in a row, or one at either end, make an empty range, which is skipped
        // because labelToAscii refuses a length of zero. The dot is still written, so "a." keeps
        // its final dot.
        if (i > labelStart) {
            char label[kLabelScratchBytes];
            int labelLength = kLabelScratchBytes;
            if (const int result = labelToAscii(units + labelStart, i - labelStart, label, &labelLength)) {
                return result;
            }
            // The caller's buffer holds at least kMaxHostBytes, so testing against that constant
            // before each copy keeps the writes inside it.
            if (written + labelLength > kMaxHostBytes) {
                return kIdnTooLongOrOverflow;
            }
            std::memcpy(out + written, label, static_cast<size_t>(labelLength));
            written += labelLength;
        }
        if (separator) {
            if (written + 1 > kMaxHostBytes) {
                return kIdnTooLongOrOverflow;
            }
            out[written++] = '.';
        }
        labelStart = i + 1;
    }
    *outLength = written;
    return kIdnSuccess;
}

int idnToAscii(const uint16_t* units, int n, char* out, int* outLength, int* error) {
    if (!units || !out || !outLength || !error || n <= 0 || *outLength < kMinIdnOutputBytes) {
        return kIdnMissingArgumentOrNoSpace;
    }
    // This must run while *outLength still holds the capacity. domainToAscii writes no terminator,
    // so the cleared bytes end any result shorter than the buffer.
    std::memset(out, 0, static_cast<size_t>(*outLength));
    *error = kIdnSuccess;
    if (const int result = domainToAscii(units, n, out, outLength)) {
        *error = result;
        return kIdnConversionFailed;
    }
    return kIdnSuccess;
}
