/*
 * Turns values into text and passes the bytes to the attached stream. Output funnels through write
 * and writeText, which drop it while there is no stream, so the formatting methods need no check
 * of their own. The larger writers are built from the smaller ones: writeAtom picks one by the
 * Atom's tag, and writeWithArguments alternates runs of the template with writeString.
 */
#include "vm/values/strings/PrintWriter.h"

#include "vm/core/StringCoreBase.h"
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/strings/String.h"
#include "vm/core/TolvaneScriptableObject.h"
#include "vm/values/strings/UtfConversion.h"

#include <cassert>

namespace tolvane {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// "-2147483648".
constexpr int32_t kMaxIntChars = 11;
// UTF-8 of 16-bit text is collected here and written in runs.
constexpr int32_t kUtf8ScratchBytes = 128;
// ToString of a Number shows at most this many significant digits.
constexpr int32_t kAtomNumberPrecision = 15;

}  // namespace

int32_t PrintWriter::writeText(const char* text)
{
    return m_stream ? m_stream->writeText(text) : 0;
}

int32_t PrintWriter::write(const void* bytes, int32_t count)
{
    return m_stream ? m_stream->write(bytes, count) : 0;
}

void PrintWriter::setStream(OutputStream* stream)
{
    // The writer may itself lie in collector memory, so the pointer goes through storeField.
    // Without a core there is no collector to ask and the store is a plain one.
    storeField(m_core ? m_core->gc : nullptr, this, &m_stream, stream);
}

PrintWriter& PrintWriter::writeCString(const char* text)
{
    writeText(text);
    return *this;
}

PrintWriter& PrintWriter::writeChar(char c)
{
    if (c)
        write(&c, 1);
    return *this;
}

PrintWriter& PrintWriter::writeHexByte(uint8_t byte)
{
    const char digits[2] = {kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    write(digits, sizeof digits);
    return *this;
}

PrintWriter& PrintWriter::writeInt(int32_t value)
{
    // Its magnitude has no 32-bit signed form.
    if (value == INT32_MIN)
        return writeCString("-2147483648");
    // Digits come out lowest first, so the buffer is filled from its end: -120 stores '0', '2',
    // '1', '-' and writes the four bytes from p. The loop body runs once even for 0, which gives
    // "0". Ten digits and a sign fill the buffer exactly.
    char digits[kMaxIntChars];
    char* p = digits + sizeof digits;
    auto magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    write(p, static_cast<int32_t>(digits + sizeof digits - p));
    return *this;
}

PrintWriter& PrintWriter::writeString(const String* string)
{
    assert(string);
    if (string->is8Bit()) {
        write(string->chars8(), string->length());
        return *this;
    }
    return writeUtf16(string->chars16(), string->length());
}

PrintWriter& PrintWriter::writeNullableString(const String* string)
{
    return string ? writeString(string) : writeCString("(null)");
}

PrintWriter& PrintWriter::writeUtf16(const uint16_t* units, int32_t count)
{
    uint8_t scratch[kUtf8ScratchBytes];
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t unit = units[i];
        if (unit == 0)
            continue;
        // Flushes while a longest encoding might no longer fit, so the encoder below can't run
        // past the scratch buffer.
        if (used > kUtf8ScratchBytes - kMaxEncodedCodePointBytes) {
            write(scratch, used);
            used = 0;
        }
        if (unit < 0x80)
            scratch[used++] = static_cast<uint8_t>(unit);
        else
            used += utf8EncodeCodePoint(unit, scratch + used);
    }
    if (used > 0)
        write(scratch, used);
    return *this;
}

PrintWriter& PrintWriter::writeAtom(Atom atom)
{
    // Tested before the tag, because a null can carry a pointer tag and the cases below
    // dereference their pointers.
    if (atomIsNull(atom))
        return writeCString("null");
    switch (atomKind(atom)) {
    case kObjectType:
    case kNamespaceType:
        return reinterpret_cast<const TolvaneScriptableObject*>(atomPointer(atom))->printDiagnostic(*this);
    case kStringType:
        return writeChar('"').writeNullableString(static_cast<const String*>(atomPointer(atom))).writeChar('"');
    case kSpecialType:
        return writeCString("undefined");
    case kBooleanType:
        return writeCString(atom == kTrueAtom ? "true" : "false");
    case kIntegerType:
        return writeInt(integerAtomValue(atom));
    case kDoubleType: {
        const DoubleText text = formatDouble(*static_cast<const double*>(atomPointer(atom)), kFormatShortest,
                                             kAtomNumberPrecision);
        write(text.chars(), text.length());
        return *this;
    }
    default:
        // Tag 0 carries no value.
        return *this;
    }
}

PrintWriter& PrintWriter::writeWithArguments(const char* messageTemplate, const String* s1, const String* s2,
                                             const String* s3)
{
    const int32_t length = strlenChecked(messageTemplate);
    // run is the start of the literal text not yet written. With s1 "x", "a %1b%%c" writes "a ",
    // "x", "b" and "c", giving "a xbc".
    int32_t run = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (messageTemplate[i] != '%')
            continue;
        if (i > run)
            write(messageTemplate + run, i - run);
        // The text before this '%' is already out, so returning here loses only the '%' itself.
        if (i + 1 == length)
            return *this;
        // Moving i onto the selector keeps the loop from looking at it again, so the second '%' of
        // "%%" doesn't open a placeholder.
        const char selector = messageTemplate[++i];
        const String* argument = selector == '1' ? s1 : selector == '2' ? s2 : selector == '3' ? s3 : nullptr;
        if (argument)
            writeString(argument);
        run = i + 1;
    }
    // Writes the text after the last placeholder, or the whole template when it has none.
    if (length > run)
        write(messageTemplate + run, length - run);
    return *this;
}

}  // namespace tolvane
