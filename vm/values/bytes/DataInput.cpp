/*
 * Builds typed reads on the implementer's read() and available(). Numbers are read raw into a
 * local and pass through swapped() for the stream's byte order, floats and doubles by way of the
 * integer readers. Reads driven by a length call requireAvailable() first, so a short stream
 * raises EOFError before memory is allocated or a target is touched. Text and objects are decoded
 * by the toplevel or its core.
 */
#include "vm/values/bytes/DataInput.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/strings/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tolvane {

namespace {

struct FreeDeleter {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

}  // namespace

uint8_t DataInput::readU8()
{
    uint8_t value;
    read(&value, 1);
    return value;
}

uint16_t DataInput::readU16()
{
    uint16_t value;
    read(&value, sizeof value);
    return swapped(value);
}

uint32_t DataInput::readU32()
{
    uint32_t value;
    read(&value, sizeof value);
    return swapped(value);
}

uint64_t DataInput::readU64()
{
    uint64_t value;
    read(&value, sizeof value);
    return swapped(value);
}

float DataInput::readFloat()
{
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double DataInput::readDouble()
{
    const uint64_t bits = readU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t DataInput::requireAvailable(uint32_t count)
{
    const uint32_t bytes = available();
    if (bytes < count)
        throwEOFError();
    return bytes;
}

String* DataInput::readUTFBytes(uint32_t length)
{
    requireAvailable(length);
    // The decoder takes a signed 32-bit count (a negative one would mean
    // zero-terminated) and a String holds at most 2^31 - 1 characters: a
    // longer read is refused before anything is consumed.
    if (length > static_cast<uint32_t>(INT32_MAX))
        throwMemoryError();
    // The extra byte holds the zero written below, and it makes length 0 ask for one byte, so a
    // null result means failure.
    std::unique_ptr<uint8_t, FreeDeleter> text(static_cast<uint8_t*>(std::malloc(size_t{length} + 1)));
    if (!text)
        throwMemoryError();
    read(text.get(), length);
    text.get()[length] = 0;
    const uint8_t* start = text.get();
    uint32_t count = length;
    // EF BB BF 41 leaves start at 41 and count 1; testing count first keeps the comparison inside
    // the bytes read.
    if (count >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
        start += 3;
        count -= 3;
    }
    // The text ends at the first zero byte; the rest was consumed all the
    // same.
    count = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(start), count));
    return toplevel()->core()->decodeUtf8ToString(start, static_cast<int32_t>(count), String::kAutoWidth,
                                                  /*isConstant=*/false, /*strict=*/false);
}

String* DataInput::readUTF()
{
    // The two prefix bytes are consumed before the length is checked, so an EOFError for the text
    // leaves the stream past the prefix.
    return readUTFBytes(readU16());
}

String* DataInput::readMultiByte(uint32_t length, String* charSet)
{
    requireAvailable(length);
    Toplevel* t = toplevel();
    return t->decodeMultiByte(t->codePageForCharSet(charSet), length, this);
}

void DataInput::readBytes(ByteArray* target, uint32_t offset, uint32_t length)
{
    const uint32_t count = length ? length : available();
    requireAvailable(count);
    // In 64 bits, offset 0xFFFFFFFF plus count 1 is 2^32 and is refused; in 32 bits it would wrap
    // to 0.
    const uint64_t end = uint64_t{offset} + count;
    if (end > UINT32_MAX)
        throwRangeError();
    if (end >= target->length())
        target->setLength(static_cast<uint32_t>(end));
    // Fetched only after setLength, since growing can move the buffer.
    uint8_t* bytes = target->writableBuffer();
    if (count)
        read(bytes + offset, count);
}

Atom DataInput::readObject()
{
    return toplevel()->readObjectWithEncoding(m_objectEncoding, this);
}

}  // namespace tolvane
