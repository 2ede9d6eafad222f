// Number text and the format language of ZinthString.
#include "player/foundation/text/ZinthString.h"

#include "player/foundation/numeric/ClassicNumberPrinting.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>

namespace {

constexpr int kFormatMinRadix = 2;
constexpr int kFormatMaxRadix = 36;
constexpr unsigned kFormatDecimalRadix = 10;
constexpr unsigned kHexRadix = 16;

// Room for the digits of any 64-bit value in radix 2.
constexpr int kDigitScratchBytes = 128;
static_assert(kDigitScratchBytes >= 64);

constexpr char formatDigitChar(unsigned digit) {
    return "0123456789abcdefghijklmnopqrstuvwxyz"[digit];
}

}  // namespace

void ZinthString::appendUnsigned(uint64_t value, unsigned radix) {
    char scratch[kDigitScratchBytes];
    int count = 0;
    do {
        scratch[count++] = formatDigitChar(static_cast<unsigned>(value % radix));
        value /= radix;
    } while (value != 0);
    while (count > 0) {
        appendChar(scratch[--count]);
    }
}

void ZinthString::appendInt(int value, int radix) {
    if (radix < kFormatMinRadix || radix > kFormatMaxRadix) {
        return;
    }
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (radix == static_cast<int>(kFormatDecimalRadix) && value < 0) {
        appendChar('-');
        magnitude = 0u - magnitude;
    }
    appendUnsigned(magnitude, static_cast<unsigned>(radix));
}

void ZinthString::appendNumber(double value) {
    char* text = doubleToNewCString(value);
    append(text);
    Krgc::systemFree(text);
}

void ZinthString::appendIntPadded(int value, int width) {
    ZinthString digits;
    digits.appendInt(value, static_cast<int>(kFormatDecimalRadix));
    for (int pad = width - digits.length(); pad > 0; --pad) {
        appendChar('0');
    }
    append(digits.buffer());
}

// Directives after '%' (one argument each unless said otherwise):
//   %%  '%' (no argument)           %c  the low byte of an int
//   %d  decimal int                 %x  an int in lower-case hex, unsigned
//   %p  "0x" and a pointer in hex   %s  a zero-terminated text (null: nothing)
//   %b  't' or 'f' for an int       %f  a double as appendNumber
//   %2  an int padded to 2 digits   %3  the first three bytes of a text
// A '%' at the very end stops the output; any other byte after '%' is skipped
// with it and takes no argument.
void ZinthString::appendFormatV(const char* format, va_list args) {
    if (!format) {
        return;
    }
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            appendChar(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case '\0':
            return;
        case '%':
            appendChar('%');
            break;
        case 'c':
            appendChar(static_cast<char>(va_arg(args, int)));
            break;
        case 'd':
            appendInt(va_arg(args, int), static_cast<int>(kFormatDecimalRadix));
            break;
        case 'x':
            appendInt(va_arg(args, int), static_cast<int>(kHexRadix));
            break;
        case 'p':
            // Pointers are 64 bits on this host: all their digits are shown.
            append("0x");
            appendUnsigned(reinterpret_cast<uintptr_t>(va_arg(args, void*)), kHexRadix);
            break;
        case 's':
            append(va_arg(args, const char*));
            break;
        case 'b':
            appendChar(va_arg(args, int) ? 't' : 'f');
            break;
        case 'f':
            appendNumber(va_arg(args, double));
            break;
        case '2':
            appendIntPadded(va_arg(args, int), 2);
            break;
        case '3':
            appendThreeChars(va_arg(args, const char*));
            break;
        default:
            break;
        }
    }
}

void ZinthString::appendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

void ZinthString::format(const char* format, ...) {
    clear();
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}
