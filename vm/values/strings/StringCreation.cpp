#include "vm/values/strings/StringCreation.h"

#include "vm/core/StringCoreBase.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/UtfConversion.h"

#include <cstring>

namespace tolvane {
namespace {

// The characters of a string that was just created to be filled: nobody else
// has seen it yet.
template <class Unit>
Unit* charsToFill(String* string)
{
    return static_cast<Unit*>(const_cast<void*>(string->chars()));
}

// The cached string for an 8-bit result of length characters whose first
// character is first, or null.
String* cachedString(const StringCoreBase* core, int32_t length, uint32_t first)
{
    if (!core->emptyString)
        return nullptr;
    if (length == 0)
        return core->emptyString;
    return length == 1 ? core->cachedOneCharString(first) : nullptr;
}

struct Utf16Scan {
    bool allAscii = true;
    // A character above 255, a surrogate pair or an unpaired high surrogate.
    bool needs16Bit = false;
    bool unpairedHighSurrogate = false;
};

Utf16Scan scanUtf16(const uint16_t* units, int32_t length)
{
    Utf16Scan scan;
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t unit = units[i];
        if (unit < 0x80)
            continue;
        scan.allAscii = false;
        if (unit < 0x100)
            continue;
        scan.needs16Bit = true;
        if (!isHighSurrogate(unit))
            continue;
        if (i + 1 < length && isLowSurrogate(units[i + 1]))
            ++i;
        else
            scan.unpairedHighSurrogate = true;
    }
    return scan;
}

// Whether one of the eight bytes at bytes is 0x80 or above.
bool hasHighBit(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080u) != 0;
}

// The same for the 32 bytes at bytes, tested at once.
bool hasHighBit32(const uint8_t* bytes)
{
    uint64_t words[4];
    std::memcpy(words, bytes, sizeof words);
    return ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) != 0;
}

struct Utf8Scan {
    int64_t narrow = 0;
    int64_t ascii = 0;
    int64_t wide = 0;
    int64_t supplementary = 0;
    bool invalid = false;
};

// Counts the characters of UTF-8 text by the decoder's sequence rules; in
// strict mode the scan stops at the first invalid byte.
Utf8Scan scanUtf8(const uint8_t* bytes, int32_t length, bool strict)
{
    Utf8Scan scan;
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            // A run of ASCII at once, 32 and then eight bytes a step while
            // none of them has its high bit.
            int32_t run = 1;
            while (length - i - run >= 32 && !hasHighBit32(bytes + i + run))
                run += 32;
            while (length - i - run >= 8 && !hasHighBit(bytes + i + run))
                run += 8;
            while (i + run < length && bytes[i + run] < 0x80)
                ++run;
            scan.narrow += run;
            scan.ascii += run;
            i += run;
            continue;
        }
        uint32_t value = 0;
        const int32_t sequence = decodeUtf8Sequence(bytes + i, length - i, strict, value);
        switch (sequence) {
        case 0:
            if (strict) {
                scan.invalid = true;
                return scan;
            }
            ++scan.narrow;
            i += 1;
            continue;
        case 1:
            ++scan.narrow;
            ++scan.ascii;
            break;
        case 2:
            // 0xFF, like every wider character, makes the text 16-bit.
            ++(value <= 0xFE ? scan.narrow : scan.wide);
            break;
        case 3:
            ++scan.wide;
            break;
        default:
            ++scan.supplementary;
            break;
        }
        i += sequence;
    }
    return scan;
}

// A null text stands for the empty text; a negative length runs to the
// terminator. Answers whether the text was null.
template <class Unit, class LengthOf>
bool resolveText(const Unit*& text, int32_t& length, LengthOf lengthOf)
{
    if (!text) {
        text = reinterpret_cast<const Unit*>(emptyText);
        length = 0;
        return true;
    }
    if (length < 0)
        length = lengthOf(text);
    return false;
}

}  // namespace

String* newStringFromLatin1(StringCoreBase* core, const char* chars, int32_t length, int32_t width, bool isConstant)
{
    const bool nullChars = resolveText(chars, length, strlenChecked);
    if (width == String::kAutoWidth)
        width = String::kWidth8;

    if (width == String::kWidth8) {
        if (String* cached = cachedString(core, length, length ? static_cast<uint8_t>(chars[0]) : 0))
            return cached;
    }
    if ((!nullChars && !isConstant) || width == String::kWidth16) {
        String* string = String::createDynamic(core->gc, nullptr, length, width, false, 0);
        if (width == String::kWidth8) {
            std::memcpy(charsToFill<uint8_t>(string), chars, static_cast<size_t>(length));
        } else {
            uint16_t* out = charsToFill<uint16_t>(string);
            for (int32_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(chars[i]);
        }
        return string;
    }
    return String::createStatic(core->gc, chars, length, String::kWidth8, false);
}

String* newStringFromUtf16Ex(StringCoreBase* core, const uint16_t* units, int32_t length, int32_t width,
                             bool isConstant, bool strict)
{
    const bool nullUnits = resolveText(units, length, wideStringLength);

    bool sevenBit = false;
    if (width != String::kWidth16) {
        const Utf16Scan scan = scanUtf16(units, length);
        if (scan.unpairedHighSurrogate && strict)
            return nullptr;
        if (scan.needs16Bit && width == String::kWidth8)
            return nullptr;
        width = scan.needs16Bit ? String::kWidth16 : String::kWidth8;
        sevenBit = scan.allAscii;
    }

    if (width == String::kWidth8) {
        if (String* cached = cachedString(core, length, length ? units[0] : 0))
            return cached;
    } else if (isConstant || nullUnits) {
        return String::createStatic(core->gc, units, length, String::kWidth16, false);
    }

    String* string = String::createDynamic(core->gc, nullptr, length, width, sevenBit, 0);
    if (width == String::kWidth16) {
        std::memcpy(charsToFill<uint16_t>(string), units, static_cast<size_t>(length) * sizeof(uint16_t));
    } else {
        uint8_t* out = charsToFill<uint8_t>(string);
        for (int32_t i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>(units[i]);
    }
    return string;
}

String* decodeUtf8ToString(StringCoreBase* core, const uint8_t* bytes, int32_t length, int32_t width,
                           bool isConstant, bool strict)
{
    const auto byteLength = [](const uint8_t* text) { return strlenChecked(reinterpret_cast<const char*>(text)); };
    const bool nullBytes = resolveText(bytes, length, byteLength);

    const Utf8Scan scan = scanUtf8(bytes, length, strict);
    if (scan.invalid)
        return nullptr;
    const bool needs16Bit = scan.wide + scan.supplementary > 0;
    const bool sevenBit = scan.ascii == length;
    if (width == String::kAutoWidth)
        width = needs16Bit ? String::kWidth16 : String::kWidth8;

    if (width == String::kWidth8) {
        if (String* cached = cachedString(core, length, length ? bytes[0] : 0))
            return cached;
        if (needs16Bit)
            return nullptr;
        if (sevenBit && (isConstant || nullBytes))
            return String::createStatic(core->gc, bytes, length, String::kWidth8, true);
        String* string =
            String::createDynamic(core->gc, nullptr, static_cast<int32_t>(scan.narrow), String::kWidth8, sevenBit, 0);
        uint8_t* out = charsToFill<uint8_t>(string);
        if (sevenBit) {
            std::memcpy(out, bytes, static_cast<size_t>(length));
            return string;
        }
        for (int32_t i = 0; i < length;) {
            if (bytes[i] < 0x80) {
                *out++ = bytes[i++];
                continue;
            }
            uint32_t value = 0;
            if (decodeUtf8Sequence(bytes + i, length - i, strict, value) == 2) {
                *out++ = static_cast<uint8_t>(value);
                i += 2;
            } else {
                // ASCII, and outside strict mode every byte that starts no
                // well-formed sequence, stands for itself.
                *out++ = bytes[i++];
            }
        }
        return string;
    }

    const int64_t units = scan.narrow + scan.wide + 2 * scan.supplementary;
    if (units > INT32_MAX)
        abortStringTooLarge();
    String* string = String::createDynamic(core->gc, nullptr, static_cast<int32_t>(units), String::kWidth16, false, 0);
    if (utf8ToUtf16(bytes, length, charsToFill<uint16_t>(string), static_cast<int32_t>(units), strict) < 0)
        return nullptr;
    return string;
}

}  // namespace tolvane
