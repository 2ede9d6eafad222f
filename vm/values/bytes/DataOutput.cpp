/*
 * Encodes typed values into bytes and passes them to the implementer's write(). Integers wider
 * than a byte go through swapped() for the stream's byte order, and floating-point values are
 * written as their bit patterns by the integer writers. The length and range checks made here come
 * before the first write, so their RangeError leaves the stream unchanged.
 */
#include "vm/values/bytes/DataOutput.h"

#include "vm/core/Toplevel.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>

namespace tolvane {

void DataOutput::writeU8(uint32_t value)
{
    const auto byte = static_cast<uint8_t>(value);
    write(&byte, 1);
}

void DataOutput::writeU16(uint32_t value)
{
    // Narrowed before the swap, so the low 16 bits are the ones kept in either byte order: 65537
    // is written as 1.
    const uint16_t ordered = swapped(static_cast<uint16_t>(value));
    write(&ordered, sizeof ordered);
}

void DataOutput::writeU32(uint32_t value)
{
    const uint32_t ordered = swapped(value);
    write(&ordered, sizeof ordered);
}

void DataOutput::writeU64(uint64_t value)
{
    const uint64_t ordered = swapped(value);
    write(&ordered, sizeof ordered);
}

void DataOutput::writeFloat(double value)
{
    // The conversion rounds to nearest even (the host's default mode).
    const auto single = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    writeU32(bits);
}

void DataOutput::writeDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU64(bits);
}

void DataOutput::writeUTFBytes(String* text)
{
    StringUtf8Buffer utf8(text);
    write(utf8.bytes(), static_cast<uint32_t>(utf8.length()));
}

void DataOutput::writeUTF(String* text)
{
    StringUtf8Buffer utf8(text);
    // The limit applies to encoded bytes, not characters, so the text is encoded in full before
    // the prefix is written.
    const auto count = static_cast<uint32_t>(utf8.length());
    if (count >= kMaxUTFBytes)
        throwRangeError();
    writeU16(count);
    write(utf8.bytes(), count);
}

void DataOutput::writeMultiByte(String* text, String* charSet)
{
    Toplevel* t = toplevel();
    t->encodeMultiByte(t->codePageForCharSet(charSet), text, this);
}

void DataOutput::writeBytes(ByteArray* source, uint32_t offset, uint32_t length)
{
    const uint32_t sourceLength = source->length();
    if (offset > sourceLength)
        offset = sourceLength;
    // With 10 source bytes, offset 12 becomes 10 and rest 0: length 0 then writes nothing and
    // length 1 raises RangeError.
    const uint32_t rest = sourceLength - offset;
    const uint32_t count = length ? length : rest;
    if (rest < count)
        throwRangeError();
    if (count)
        write(source->buffer() + offset, count);
}

void DataOutput::writeObject(Atom value)
{
    toplevel()->writeObjectWithEncoding(m_objectEncoding, this, value);
}

}  // namespace tolvane
