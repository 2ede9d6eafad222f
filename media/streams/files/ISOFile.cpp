/*
 * Reads big-endian numbers from a byte source and builds AMF metadata in a growing buffer. A
 * builder calls beginBuffer, opens a named object, writes its properties, closes it with endObject
 * and collects the result with takeBuffer. All the writers end in writeBytes, the one place where
 * the buffer grows. Multi-byte values go out most significant byte first, whatever the machine's
 * own order.
 */
#include "media/streams/files/ISOFile.h"

#include "media/streams/files/BaseIO.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

FourCCText fourCCToText(uint32_t code)
{
    FourCCText out{};
    int at = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        if (c == 0)
            continue;  // a zero byte would end the text early
        if (c < 0x80) {
            out.text[at++] = char(c);
        } else {
            // A byte from 0x80 up needs two UTF-8 bytes: 0xA9 becomes C2 A9. Four such bytes and
            // the NUL just fill the nine chars.
            out.text[at++] = char(0xC0 | (c >> 6));
            out.text[at++] = char(0x80 | (c & 0x3F));
        }
    }
    out.text[at] = 0;
    return out;
}

LanguageText decodeLanguage(uint16_t code)
{
    LanguageText out{};
    const int shifts[3] = {10, 5, 0};
    for (int i = 0; i < 3; ++i) {
        // Each letter is five bits counted from 0x60: 0x15C7 splits into 5, 14 and 7, which gives
        // "eng".
        const int letter = ((code >> shifts[i]) & 0x1F) + 0x60;
        out.text[i] = letter == 0x60 ? ' ' : char(letter);
    }
    out.text[3] = 0;
    return out;
}

ISOFile::~ISOFile()
{
    freeBuffer();
}

uint64_t ISOFile::readUInt(BaseIO* source, int n, bool* error)
{
    // The flag is only ever set here, never cleared, so a caller can start it at false, make
    // several reads and test it once.
    if (n < 1 || n > 8) {
        *error = true;
        return 0;
    }
    uint8_t bytes[8];
    int32_t got = 0;
    if (!source->read(bytes, n, &got) || got != n) {
        *error = true;
        return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void ISOFile::freeBuffer()
{
    Krgc::systemFreeIfSet(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}

void ISOFile::beginBuffer()
{
    freeBuffer();
    data = static_cast<uint8_t*>(Krgc::systemAlloc(2048));
    capacity = 2048;
}

uint8_t* ISOFile::takeBuffer(uint32_t* length_)
{
    // Ownership passes to the caller. With data cleared the destructor frees nothing, and a later
    // write starts a new buffer.
    uint8_t* bytes = data;
    *length_ = length;
    data = nullptr;
    capacity = 0;
    length = 0;
    return bytes;
}

void ISOFile::writeBytes(const uint8_t* bytes, uint64_t count)
{
    if (count == 0)
        return;
    if (uint64_t(length) + count + 1 > 0xFFFFFFFFull)
        return;  // an object never grows past 4 GiB; the rest is dropped
    // The sum is 64-bit because count is, and the extra 1 keeps a spare byte after the data. With
    // 2000 bytes held, adding 100 needs 2101, so 2048 doubles to 4096.
    if (length + count + 1 > capacity) {
        uint64_t grown = capacity ? capacity : 2048;
        while (grown < length + count + 1)
            grown *= 2;
        // Doubling 2 GiB gives 2^32, which the 32-bit capacity would store as 0.
        if (grown > 0xFFFFFFFFull)
            grown = 0xFFFFFFFFull;
        auto* bigger = static_cast<uint8_t*>(Krgc::systemAlloc(size_t(grown)));
        if (data)
            std::memcpy(bigger, data, length);
        // The source bytes are copied only after this, so they must not point into the object's
        // own buffer.
        Krgc::systemFreeIfSet(data);
        data = bigger;
        capacity = uint32_t(grown);
    }
    std::memcpy(data + length, bytes, size_t(count));
    length += uint32_t(count);
}

void ISOFile::writeByte(uint8_t byte)
{
    writeBytes(&byte, 1);
}

void ISOFile::writeU16(uint32_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    writeBytes(b, 2);
}

void ISOFile::writeU32(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    writeBytes(b, 4);
}

void ISOFile::writeU29(uint32_t value)
{
    if (value < 0x80) {
        writeByte(uint8_t(value));
    } else if (value <= 0x3FFF) {
        // Seven bits go in each byte, with the top bit set while more follow: 300 is written as 82
        // 2C.
        writeByte(uint8_t(0x80 | (value >> 7)));
        writeByte(uint8_t(value & 0x7F));
    } else if (value <= 0x1FFFFF) {
        writeByte(uint8_t(0x80 | (value >> 14)));
        writeByte(uint8_t(0x80 | ((value >> 7) & 0x7F)));
        writeByte(uint8_t(value & 0x7F));
    } else if (value <= 0x3FFFFFFF) {
        // The fourth byte carries eight bits and no continue flag, hence shifts of 22, 15 and 8:
        // 0x200000 is written as 80 C0 80 00.
        writeByte(uint8_t(0x80 | (value >> 22)));
        writeByte(uint8_t(0x80 | ((value >> 15) & 0x7F)));
        writeByte(uint8_t(0x80 | ((value >> 8) & 0x7F)));
        writeByte(uint8_t(value & 0xFF));
    } else {
        writeByte(0);
    }
}

void ISOFile::writeDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(bits >> (56 - 8 * i));
    writeBytes(b, 8);
}

void ISOFile::writeString(const char* text, bool typed)
{
    writeString(text, text ? std::strlen(text) : 0, typed);
}

void ISOFile::writeString(const char* text, size_t count, bool typed)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text ? text : "");
    if (!text)
        count = 0;
    // Declared out here because bytes may point into it until the final writeBytes.
    std::vector<uint8_t> converted;
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        // UTF-16 big-endian behind its mark, as far as the text reaches.
        for (size_t i = 2; i + 1 < count; i += 2) {
            const uint32_t unit = (uint32_t(bytes[i]) << 8) | bytes[i + 1];
            if (unit == 0)
                break;
            if (unit < 0x80) {
                converted.push_back(uint8_t(unit));
            } else if (unit < 0x800) {
                converted.push_back(uint8_t(0xC0 | (unit >> 6)));
                converted.push_back(uint8_t(0x80 | (unit & 0x3F)));
            } else {
                // Units from 0x800 up take three bytes: 0x20AC becomes E2 82 AC. An odd last byte
                // of the text is ignored by the loop.
                converted.push_back(uint8_t(0xE0 | (unit >> 12)));
                converted.push_back(uint8_t(0x80 | ((unit >> 6) & 0x3F)));
                converted.push_back(uint8_t(0x80 | (unit & 0x3F)));
            }
        }
        bytes = converted.data();
        count = converted.size();
    } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF) {
        count = 0;
    }
    if (typed) {
        // The length is that of the converted text, so it is chosen only after the conversion.
        if (count < 65536) {
            writeByte(0x02);
            writeU16(uint32_t(count));
        } else {
            writeByte(0x0C);
            writeU32(count > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(count));
        }
    } else {
        // Cut before the length is written, so that the 16-bit length and the bytes that follow
        // agree.
        if (count > 65535)
            count = 65535;
        writeU16(uint32_t(count));
    }
    writeBytes(bytes, count);
}

void ISOFile::writeNumberProperty(const char* key, double value)
{
    // A member is its key, a type marker and the value: "width" with 2.0 gives 00 05, the five
    // letters, 00, then 40 and seven zero bytes.
    writeKey(key);
    writeByte(0x00);
    writeDouble(value);
}

void ISOFile::writeStringProperty(const char* key, const char* value)
{
    writeKey(key);
    writeByte(0x02);
    writeString(value, false);
}

void ISOFile::beginNamedObject(const char* name)
{
    writeString(name, true);
    writeByte(0x08);
    // The count stays 0, so members can be added without knowing their number; the end mark closes
    // the list.
    writeU32(0);
}

void ISOFile::endObject()
{
    // An empty key followed by 0x09 ends the object, so no member may be written after it.
    writeU16(0);
    writeByte(0x09);
}

void ISOFile::writeAmf3ByteArray(const uint8_t* bytes, uint64_t count)
{
    writeByte(0x11);
    writeByte(0x0C);
    // The low bit says that the bytes follow here instead of a reference to earlier ones: three
    // bytes are announced as 7.
    writeU29(count > 0x1FFFFFFF ? 0xFFFFFFFFu : uint32_t(count * 2 + 1));
    writeBytes(bytes, count);
}
