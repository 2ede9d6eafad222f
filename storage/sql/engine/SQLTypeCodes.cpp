/*
 * Converts SQL values to the type a column was declared with and fails where that would lose data.
 * declaredTypeCode reduces a declared type name to a one-letter code, and applyTypeCode rewrites a
 * value in place for that code. The numeric codes read text through textToNumber and then mark
 * whole reals with markIntegral; the text code uses numberText, and the byte-array code uses the
 * two AMF3 helpers. A failed conversion goes through failConversion and ends in a return of 20.
 * The functions share no state, so they may be called in any order.
 */
#include "storage/sql/engine/SQLTypeCodes.h"

#include "storage/sql/engine/SQLErrorDetail.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t fourChars(char a, char b, char c, char d)
{
    // The uint8_t casts keep a negative char from sign-extending over the other bytes. The first
    // letter lands in the highest byte, the same layout the rolling value in declaredTypeCode has.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}
constexpr uint32_t threeChars(char a, char b, char c)
{
    return (uint32_t(uint8_t(a)) << 16) | (uint32_t(uint8_t(b)) << 8) | uint8_t(c);
}

void failConversion(sqlErrorDetail* failure, int detailId, const char* message)
{
    // A caller that wants only the return code may pass null.
    if (!failure)
        return;
    failure->detailId = detailId;
    failure->hasMessage = true;
    failure->message = message;
    // A record may be reused, so arguments left by an earlier failure must not stay beside the new
    // message.
    failure->arguments.clear();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The bytes are exactly one AMF3 ByteArray value (marker, inline length,
// that many bytes): a byte array a script already wrote as a value.
bool isWholeByteArrayValue(const std::string& bytes)
{
    // The shortest value is two bytes: the marker and a one-byte length.
    if (bytes.size() < 2 || uint8_t(bytes[0]) != 0x0C)
        return false;
    uint32_t value = 0;
    size_t at = 1;
    for (int i = 0; i < 4; ++i, ++at) {
        if (at >= bytes.size())
            return false;
        const uint8_t byte = uint8_t(bytes[at]);
        // A U29 takes seven bits from each of its first three bytes, but all eight from the
        // fourth, which has no continuation bit. After the loop, at is the index of the first
        // content byte.
        if (i == 3) {
            value = (value << 8) | byte;
            ++at;
            break;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            ++at;
            break;
        }
    }
    // A clear low bit means a reference to an earlier object, not inline content.
    if (!(value & 1))
        return false;
    // The bytes 0C 07 and three more give value 7, so length 3, which matches 5 - 2. A byte too
    // few or too many makes it an ordinary blob.
    return size_t(value >> 1) == bytes.size() - at;
}

}  // namespace

// Slides a window of the last four lower-cased bytes over the name, so a keyword counts wherever
// it stands, as in VARCHAR. Later matches may replace earlier ones, except that the blob, real,
// date and boolean tests look at the code found so far.
char declaredTypeCode(const char* typeName)
{
    if (!typeName || !*typeName)
        return 'c';
    char code = 'c';
    uint32_t h = 0;
    for (const char* at = typeName; *at; ++at) {
        unsigned char byte = uint8_t(*at);
        if (byte >= 'A' && byte <= 'Z')
            byte = byte - 'A' + 'a';
        // The shift drops the oldest byte out of 32 bits. Three-letter keywords need the mask for
        // that reason, since a fourth letter may still sit above them. XMLList gives 'A' at "xml"
        // and then 'B' one letter later at "xmll".
        h = (h << 8) + byte;
        if (h == fourChars('c', 'h', 'a', 'r') || h == fourChars('c', 'l', 'o', 'b') || h == fourChars('t', 'e', 'x', 't'))
            code = 'a';
        else if (h == fourChars('b', 'l', 'o', 'b')) {
            if (code == 'c' || code == 'e')
                code = 'b';
        } else if ((h == fourChars('r', 'e', 'a', 'l') || h == fourChars('f', 'l', 'o', 'a') || h == fourChars('d', 'o', 'u', 'b'))
                   && code == 'c')
            code = 'e';
        else if (h == fourChars('d', 'a', 't', 'e') && code == 'c')
            code = 'f';
        else if (h == fourChars('b', 'o', 'o', 'l') && code == 'c')
            code = 'g';
        else if ((h & 0x00ffffff) == threeChars('x', 'm', 'l'))
            code = 'A';
        else if (h == fourChars('x', 'm', 'l', 'l'))
            code = 'B';
        else if (h == fourChars('s', 't', 'r', 'i'))
            code = 'a';
        else if (h == fourChars('o', 'b', 'j', 'e'))
            code = 'h';
        else if (h == fourChars('b', 'y', 't', 'e'))
            code = 'i';
        else if (h == fourChars('n', 'o', 'n', 'e'))
            code = 'b';
        else if ((h & 0x00ffffff) == threeChars('i', 'n', 't'))
            return 'd';
    }
    // Only "int" returns early and so beats every other keyword: FLOATING POINT is first 'e' and
    // ends as 'd' because of "point". A name with no keyword, such as NUMBER, keeps 'c'.
    return code;
}

SQLValue SQLValue::ofInteger(int64_t value)
{
    // Starting from a default value leaves isDate and integral false, so replacing a value through
    // these factories also drops its old marks.
    SQLValue result;
    result.kind = Integer;
    result.integer = value;
    return result;
}

SQLValue SQLValue::ofReal(double value)
{
    SQLValue result;
    result.kind = Real;
    result.real = value;
    return result;
}

SQLValue SQLValue::ofText(std::string text)
{
    SQLValue result;
    result.kind = Text;
    result.bytes = std::move(text);
    return result;
}

SQLValue SQLValue::ofBlob(std::string bytes)
{
    SQLValue result;
    result.kind = Blob;
    result.bytes = std::move(bytes);
    return result;
}

// Checks the shape by hand before calling the C parsers, which would also take "inf", "nan" or
// hexadecimal. "1." and ".5" pass as reals; "+", "1e" and "12x" fail, and then number is left
// untouched.
bool textToNumber(const std::string& text, SQLValue* number)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    if (begin == end)
        return false;
    // The literal's shape: sign, digits, optional fraction, optional exponent;
    // at least one digit before the exponent.
    size_t at = begin;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    size_t digits = 0;
    bool isReal = false;
    while (at < end && text[at] >= '0' && text[at] <= '9') {
        ++at;
        ++digits;
    }
    if (at < end && text[at] == '.') {
        isReal = true;
        ++at;
        while (at < end && text[at] >= '0' && text[at] <= '9') {
            ++at;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (at < end && (text[at] == 'e' || text[at] == 'E')) {
        isReal = true;
        ++at;
        if (at < end && (text[at] == '+' || text[at] == '-'))
            ++at;
        size_t exponentDigits = 0;
        while (at < end && text[at] >= '0' && text[at] <= '9') {
            ++at;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over, even an embedded zero byte, means that the text is not wholly a number.
    if (at != end)
        return false;
    std::string literal = text.substr(begin, end - begin);
    if (!isReal) {
        // strtoll sets errno on overflow but never clears it, so a stale value would look like a
        // failure. An integer too large for 64 bits, such as 9223372036854775808, falls through
        // and is read as a real.
        errno = 0;
        char* stop = nullptr;
        long long value = std::strtoll(literal.c_str(), &stop, 10);
        if (errno == 0 && stop && *stop == 0) {
            *number = SQLValue::ofInteger(value);
            return true;
        }
    }
    *number = SQLValue::ofReal(std::strtod(literal.c_str(), nullptr));
    return true;
}

namespace {

// Marks a real usable as an integer when its truncation equals it; false
// when it does not.
bool markIntegral(SQLValue* value)
{
    if (value->kind != SQLValue::Real)
        return true;
    double real = value->real;
    // The range test must come before the cast, because converting an out-of-range double to
    // int64_t is undefined. The upper bound is exclusive: 2^63 is a double but not an int64_t.
    if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0
        && double(int64_t(real)) == real) {
        value->integral = true;
        return true;
    }
    return false;
}

std::string numberText(const SQLValue& value)
{
    if (value.kind == SQLValue::Integer)
        return std::to_string(value.integer);
    // The engine writes reals with 15 significant digits, with ".0" for a
    // whole number.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value.real);
    std::string text = buffer;
    // 3.0 prints as "3" and becomes "3.0", while 1e15 prints as "1e+15" and stays so, because the
    // 'e' already shows a real.
    if (std::isfinite(value.real) && text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

// The AMF3 header of a byte array of the length: the marker and the length
// as a U29 with the low bit set. False when it does not fit 29 bits.
bool byteArrayHeader(size_t length, std::string* header)
{
    // The content may be at most 268435455 bytes. A length of 100 gives 201, written as 81 49
    // after the marker.
    uint64_t u29 = uint64_t(length) * 2 + 1;
    if (u29 >= (uint64_t(1) << 29))
        return false;
    header->assign(1, char(0x0C));
    uint32_t value = uint32_t(u29);
    if (value < 0x80) {
        header->push_back(char(value));
    } else if (value < 0x4000) {
        header->push_back(char(((value >> 7) & 0x7f) | 0x80));
        header->push_back(char(value & 0x7f));
    } else if (value < 0x200000) {
        header->push_back(char(((value >> 14) & 0x7f) | 0x80));
        header->push_back(char(((value >> 7) & 0x7f) | 0x80));
        header->push_back(char(value & 0x7f));
    } else {
        // The shifts are 22, 15 and 8 here because the last byte carries eight bits instead of
        // seven.
        header->push_back(char(((value >> 22) & 0x7f) | 0x80));
        header->push_back(char(((value >> 15) & 0x7f) | 0x80));
        header->push_back(char(((value >> 8) & 0x7f) | 0x80));
        header->push_back(char(value & 0xff));
    }
    return true;
}

}  // namespace

int applyTypeCode(char code, SQLValue* value, SQLDateParser parseDate, void* dateContext, sqlErrorDetail* failure)
{
    if (value->kind == SQLValue::Null)
        return 0;
    switch (code) {
    case 'a':
        if (value->kind == SQLValue::Integer || value->kind == SQLValue::Real)
            *value = SQLValue::ofText(numberText(*value));
        // Text and blobs are kept as they are, but a date mark must not survive in a text column.
        value->isDate = false;
        return 0;
    case 'c':
    case 'd':
    case 'e': {
        if (value->kind == SQLValue::Text) {
            SQLValue number;
            if (!textToNumber(value->bytes, &number)) {
                failConversion(failure, 2300, "could not convert text value to numeric value.");
                return 20;
            }
            *value = number;
        } else if (value->kind == SQLValue::Blob) {
            failConversion(failure, 2300, "could not convert text value to numeric value.");
            return 20;
        }
        // markIntegral stands first so that the mark is set for 'c' and 'e' too; only 'd' treats a
        // fraction as an error. The text "5.0" passes 'd' as a real marked integral. "5.5" fails,
        // and by then the value already holds the real, not the text.
        if (!markIntegral(value) && code == 'd') {
            failConversion(failure, 2302, "could not convert floating point value to integer without loss of data.");
            return 20;
        }
        return 0;
    }
    case 'f': {
        if (value->kind != SQLValue::Text && value->kind != SQLValue::Blob)
            return 0;
        double day = 0;
        // A day of 0 counts as a failure, and so does a missing parser. Numbers never get here and
        // are stored unmarked.
        if (!parseDate || !parseDate(dateContext, value->bytes, &day) || day == 0) {
            failConversion(failure, 2301, "could not convert string value to date");
            return 20;
        }
        *value = SQLValue::ofReal(day);
        value->isDate = true;
        return 0;
    }
    case 'g':
        if (value->kind == SQLValue::Text)
            *value = SQLValue::ofInteger(!value->bytes.empty() && value->bytes[0] != 0 ? 1 : 0);
        else if (value->kind == SQLValue::Integer)
            *value = SQLValue::ofInteger(value->integer != 0 ? 1 : 0);
        else if (value->kind == SQLValue::Real)
            *value = SQLValue::ofInteger(value->real != 0 ? 1 : 0);
        return 0;
    case 'i': {
        if (value->kind != SQLValue::Text && value->kind != SQLValue::Blob)
            return 0;
        // A ByteArray parameter arrives written as one AMF value already;
        // wrapping it again would give back its encoding instead of its
        // bytes.
        if (value->kind == SQLValue::Blob && isWholeByteArrayValue(value->bytes))
            return 0;
        std::string header;
        if (!byteArrayHeader(value->bytes.size(), &header)) {
            failConversion(failure, 2414, "could not convert blob value to ByteArray without loss of data.");
            return 20;
        }
        *value = SQLValue::ofBlob(header + value->bytes);
        return 0;
    }
    default:
        return 0;
    }
}
