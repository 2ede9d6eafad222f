// The natives of the package-level functions: escape and unescape, the URI
// encoders and decoders, parseInt, parseFloat, isNaN, isFinite, isXMLName
// and bugzilla.
#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"

#include "vm/objects/ScriptObject.h"
#include "vm/values/numbers/DoubleClassification.h"
#include "vm/values/numbers/NumberParsing.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane {

namespace {

// A set of ASCII characters: bit (c % 32) of word (c / 32).
struct CharSet {
    // Four 32-bit words cover the codes 0 to 127. 'A' is 65, so it is bit 1 of word 2.
    uint32_t words[4] = {};

    // The ranges string is read in pairs of inclusive ends: "09AZaz" adds 0 to 9, A to Z and a to
    // z. Both strings must hold ASCII only, because add() indexes words without a bounds check.
    constexpr CharSet(std::string_view chars, std::string_view ranges = "")
    {
        for (char c : chars)
            add(static_cast<uint8_t>(c));
        for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
            for (auto c = static_cast<uint8_t>(ranges[i]); c <= static_cast<uint8_t>(ranges[i + 1]); ++c)
                add(c);
        }
    }
    constexpr void add(uint8_t c) { words[c / 32] |= uint32_t{1} << (c % 32); }
    // The argument is wide so that a whole UTF-16 unit or code point can be tested without
    // narrowing. The test against 128 comes first and keeps the index inside words.
    constexpr bool contains(uint32_t c) const { return c < 128 && (words[c / 32] >> (c % 32)) & 1; }
};

constexpr std::string_view kAlphanumeric = "09AZaz";
constexpr CharSet kEscapeSet("*+-./@_", kAlphanumeric);
// These stay as they are under encodeURI and stay escaped under decodeURI, so "%23" does not turn
// into a "#" that would change how the URI splits.
constexpr CharSet kUriReservedSet("#$&+,/:;=?@");
constexpr CharSet kUriUnreservedSet("!'()*-._~", kAlphanumeric);

// The smallest code point of a UTF-8 sequence of each length (index:
// length - 1); anything below is an overlong form.
constexpr uint32_t kUtf8Minimum[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

constexpr uint16_t kPercent = '%';

// Lets the natives below work on a string object in every case: a null argument is processed as
// the core's knull string.
String* orNullText(AvmCore* core, String* text)
{
    return text ? text : core->knull;
}

// The value of a hexadecimal digit, or -1.
int32_t hexValue(uint32_t unit)
{
    if (unit >= '0' && unit <= '9')
        return static_cast<int32_t>(unit - '0');
    if (unit >= 'A' && unit <= 'F')
        return static_cast<int32_t>(unit - 'A' + 10);
    if (unit >= 'a' && unit <= 'f')
        return static_cast<int32_t>(unit - 'a' + 10);
    return -1;
}

// The value of count hexadecimal digits of text at start, or -1 when the
// text is too short or one of them is no digit.
int32_t hexDigitsAt(const String* text, int32_t start, int32_t count)
{
    // The length is checked before any character is read. For "%4" with start 1 and count 2, 3
    // exceeds the length 2 and the result is -1.
    if (start + count > text->length())
        return -1;
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t digit = hexValue(text->charCodeAt(start + i));
        if (digit < 0)
            return -1;
        // The callers ask for two or four digits, so the value is at most 0xFFFF and cannot be
        // confused with the -1 for failure.
        value = value * 16 + digit;
    }
    return value;
}

void writeEscapedByte(PrintWriter& out, uint8_t byte)
{
    out.writeChar('%').writeHexByte(byte);
}

// encodeURI without the component flag, encodeURIComponent with it; nothing
// on an unpaired surrogate.
String* encode(AvmCore* core, String* text, bool component)
{
    StringBuffer out(core);
    const int32_t length = text->length();
    for (int32_t k = 0; k < length; ++k) {
        const uint32_t unit = text->charCodeAt(k);
        // Both sets hold ASCII only, so a unit that passes is a whole character and can be
        // narrowed to char.
        if (kUriUnreservedSet.contains(unit) || (!component && kUriReservedSet.contains(unit))) {
            out.writeChar(static_cast<char>(unit));
            continue;
        }
        uint32_t codePoint = unit;
        // The low half of a valid pair is skipped together with its high half further down, so a
        // low surrogate met here has no partner.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return nullptr;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // At the end of the text 0 stands in for the absent unit; it lies outside the low
            // surrogate range and fails the next test.
            const uint32_t low = k + 1 < length ? text->charCodeAt(k + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return nullptr;
            // Each half carries ten bits. D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
            // 0x1F600.
            codePoint = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
            // Steps over the low half, which is now part of codePoint; otherwise the next round
            // would reject it as unpaired.
            ++k;
        }
        if (codePoint < 0x80) {
            writeEscapedByte(out, static_cast<uint8_t>(codePoint));
        } else if (codePoint < 0x800) {
            // The first byte carries the length mark and the top bits, each later byte 0x80 and
            // six more bits. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 and A9.
            writeEscapedByte(out, static_cast<uint8_t>(0xC0 | codePoint >> 6));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            writeEscapedByte(out, static_cast<uint8_t>(0xE0 | codePoint >> 12));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F)));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
        } else {
            // A surrogate pair reaches 0x10FFFF at most, so the shift leaves a value up to 4 and
            // the lead byte lies between F0 and F4.
            writeEscapedByte(out, static_cast<uint8_t>(0xF0 | codePoint >> 18));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint >> 12 & 0x3F)));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint >> 6 & 0x3F)));
            writeEscapedByte(out, static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
        }
    }
    return out.toString();
}

// decodeURI without the component flag, decodeURIComponent with it;
// nothing on a malformed escape or UTF-8 sequence.
String* decode(AvmCore* core, String* text, bool component)
{
    const int32_t length = text->length();
    std::vector<uint16_t> out;
    // The result never has more units than the input: a three-character escape yields one unit, a
    // twelve-character sequence two, and a reserved character is copied with its escape.
    out.reserve(static_cast<size_t>(length));
    // Without this flag a lead byte of F0 or above is rejected, so characters beyond U+FFFF do not
    // decode.
    const bool fourBytes = core->hasCompatibilityFlag(kCompatDecodeFourByteUtf8);
    for (int32_t k = 0; k < length; ++k) {
        const uint16_t unit = text->charCodeAt(k);
        if (unit != kPercent) {
            out.push_back(unit);
            continue;
        }
        // Remembers where the escape begins, since decodeURI copies the text from here to k when
        // the result is a reserved character: "%2F" stays "%2F" there but becomes "/" in
        // decodeURIComponent.
        const int32_t start = k;
        const int32_t lead = hexDigitsAt(text, k + 1, 2);
        if (lead < 0)
            return nullptr;
        // Leaves k on the last digit of the escape; the loop's own increment then moves to the
        // next character.
        k += 2;
        uint32_t codePoint = static_cast<uint32_t>(lead);
        if (lead >= 0x80) {
            // A lead byte: its leading one bits give the sequence's length.
            if (!(lead & 0x40))
                return nullptr;
            // The cast to eight bits matters, as the count starts at the top bit of the type. 0xE2
            // is 11100010 and gives 3.
            const int32_t n = std::countl_one(static_cast<uint8_t>(lead));
            // Every escape of the sequence takes three characters. Checking that all n fit lets
            // the loop below read the next "%" without a bounds check of its own.
            if (n > 4 || start + 3 * n > length)
                return nullptr;
            int32_t sequence;
            uint32_t payloadMask;
            if (lead <= 0xDF) {
                sequence = 2;
                payloadMask = 0x1F;
            } else if (lead <= 0xEF) {
                sequence = 3;
                payloadMask = 0x0F;
            } else if (lead <= 0xF7 && fourBytes) {
                sequence = 4;
                payloadMask = 0x07;
            } else {
                return nullptr;
            }
            if (sequence > n)
                return nullptr;
            // Keeps the lead byte's data bits, to which each following byte adds six. For E2 82 AC
            // the value goes 0x2, 0x82, 0x20AC.
            codePoint = static_cast<uint32_t>(lead) & payloadMask;
            for (int32_t j = 1; j < sequence; ++j) {
                ++k;
                if (text->charCodeAt(k) != kPercent)
                    return nullptr;
                // A following byte must have the form 10xxxxxx; anything else, or a bad digit,
                // makes the whole decode fail.
                const int32_t next = hexDigitsAt(text, k + 1, 2);
                if (next < 0 || (next & 0xC0) != 0x80)
                    return nullptr;
                k += 2;
                codePoint = codePoint << 6 | static_cast<uint32_t>(next & 0x3F);
            }
            // Rejects a value written in more bytes than it needs: C0 AF yields 0x2F, which is
            // below the two-byte minimum 0x80.
            if (codePoint < kUtf8Minimum[sequence - 1])
                return nullptr;
        }
        if (codePoint >= 0x10000) {
            // Four bytes have room for values up to 0x1FFFFF, but a surrogate pair cannot express
            // anything above 0x10FFFF.
            if (codePoint >= 0x110000)
                return nullptr;
            // Splits the code point into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
            // D83D and DE00. The low half needs no subtraction because the low ten bits of 0x10000
            // are zero.
            out.push_back(static_cast<uint16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else if (!component && kUriReservedSet.contains(codePoint)) {
            // A reserved character stays escaped.
            for (int32_t j = start; j <= k; ++j)
                out.push_back(text->charCodeAt(j));
        } else {
            out.push_back(static_cast<uint16_t>(codePoint));
        }
    }
    return core->newStringFromUtf16(out.data(), static_cast<int32_t>(out.size()));
}

uint32_t lowWord(double value)
{
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(value));
}

// Together with lowWord this views the IEEE 754 bits as integers; the high word holds the sign,
// the exponent and the top of the fraction.
uint32_t highWord(double value)
{
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(value) >> 32);
}

}  // namespace

// Must not return: the four URI natives end with this call and have no return statement after it.
void Toplevel::throwURIError(const char* function)
{
    raise(builtinClass(kURIErrorClassIndex), kInvalidURIError, m_core->newStringFromConstantCString(function));
}

// Works on single UTF-16 units, not code points, so a surrogate pair comes out as two "%u" groups
// and no input is an error.
String* Toplevel::escape(ScriptObject* self, String* in)
{
    AvmCore* core = self->core();
    String* text = orNullText(core, in);
    StringBuffer out(core);
    for (int32_t k = 0; k < text->length(); ++k) {
        const uint16_t unit = text->charCodeAt(k);
        if (kEscapeSet.contains(unit)) {
            out.writeChar(static_cast<char>(unit));
        } else if (unit < 0x100) {
            writeEscapedByte(out, static_cast<uint8_t>(unit));
        } else {
            // The high byte is written before the low one: U+20AC becomes "%u" followed by the
            // bytes 0x20 and 0xAC.
            out.writeCString("%u").writeHexByte(static_cast<uint8_t>(unit >> 8)).writeHexByte(static_cast<uint8_t>(unit));
        }
    }
    return out.toString();
}

String* Toplevel::unescape(ScriptObject* self, String* in)
{
    AvmCore* core = self->core();
    String* text = orNullText(core, in);
    const int32_t length = text->length();
    std::vector<uint16_t> out;
    out.reserve(static_cast<size_t>(length));
    // The header has no increment, so every path through the body must advance k itself.
    for (int32_t k = 0; k < length;) {
        const uint16_t unit = text->charCodeAt(k);
        if (unit == kPercent) {
            // "%uXXXX" when five characters follow and the first is "u",
            // else "%XX"; anything malformed leaves the "%" as it is.
            const bool wide = k + 5 < length && text->charCodeAt(k + 1) == 'u';
            // When the wide form has a bad digit there is no second try as "%XX": the "u" is no
            // hexadecimal digit, so that would fail too.
            const int32_t value = wide ? hexDigitsAt(text, k + 2, 4) : hexDigitsAt(text, k + 1, 2);
            if (value >= 0) {
                out.push_back(static_cast<uint16_t>(value));
                k += wide ? 6 : 3;
                continue;
            }
        }
        // Reached for ordinary characters and for a malformed "%". Only this one unit is copied,
        // and the characters after it are then read as ordinary text.
        out.push_back(unit);
        ++k;
    }
    return core->newStringFromUtf16(out.data(), static_cast<int32_t>(out.size()));
}

String* Toplevel::encodeURI(ScriptObject* self, String* uri)
{
    AvmCore* core = self->core();
    // A null result from encode() means an unpaired surrogate, which is reported to the script as
    // a URIError carrying the function's name.
    if (String* result = encode(core, orNullText(core, uri), false))
        return result;
    self->toplevel()->throwURIError("encodeURI");
}

String* Toplevel::encodeURIComponent(ScriptObject* self, String* uri)
{
    AvmCore* core = self->core();
    if (String* result = encode(core, orNullText(core, uri), true))
        return result;
    self->toplevel()->throwURIError("encodeURIComponent");
}

String* Toplevel::decodeURI(ScriptObject* self, String* uri)
{
    AvmCore* core = self->core();
    // A null result from decode() means a malformed escape or byte sequence; no partly decoded
    // text is handed out.
    if (String* result = decode(core, orNullText(core, uri), false))
        return result;
    self->toplevel()->throwURIError("decodeURI");
}

String* Toplevel::decodeURIComponent(ScriptObject* self, String* uri)
{
    AvmCore* core = self->core();
    if (String* result = decode(core, orNullText(core, uri), true))
        return result;
    self->toplevel()->throwURIError("decodeURIComponent");
}

double Toplevel::parseInt(ScriptObject* self, String* in, int32_t radix)
{
    // The radix is passed on as the script gave it, without a range check here.
    return stringToIntegerRadix(orNullText(self->core(), in)->view(), radix, false);
}

double Toplevel::parseFloat(ScriptObject* self, String* in)
{
    AvmCore* core = self->core();
    double value;
    const bool stopsAtEnd = core->hasCompatibilityFlag(kCompatStringToNumberStopsAtEnd);
    // The number is written to value only to be read when the conversion reports success; text
    // without a number gives NaN.
    if (stringToDouble(orNullText(core, in)->view(), &value, false, stopsAtEnd))
        return value;
    return std::numeric_limits<double>::quiet_NaN();
}

bool Toplevel::isNaN(ScriptObject*, double value)
{
    return doubleIsNaN(lowWord(value), highWord(value));
}

bool Toplevel::isFinite(ScriptObject*, double value)
{
    constexpr uint32_t kExponentBits = 0x7FF00000;
    // An exponent of all ones marks infinity and NaN. 1.0 has the high word 0x3FF00000 and passes;
    // the mask drops the sign, so negative infinity (0xFFF00000) fails like the positive one.
    return (highWord(value) & kExponentBits) != kExponentBits;
}

bool Toplevel::isXMLName(ScriptObject* self, Atom value)
{
    return self->core()->isXMLName(value);
}

bool Toplevel::bugzilla(ScriptObject* self, int32_t n)
{
    constexpr int32_t kKnownBug = 504525;
    // Answers true for this one number, and then only when the core has the matching compatibility
    // flag; any other number gives false.
    return n == kKnownBug && self->core()->hasCompatibilityFlag(kCompatBugzilla504525);
}

}  // namespace tolvane
