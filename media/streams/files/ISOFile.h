// The common base of the ISO base media file readers (MP4File, XMPFile): the
// big-endian number reader over a byte source and the AMF writer of the
// metadata objects they build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BaseIO;

// A four-character code as the big-endian number the box types are compared as.
constexpr uint32_t fourCC(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The code's four bytes, most significant first, each taken as an
// ISO-8859-1 character, as NUL-terminated UTF-8 (at most 8 bytes and the NUL).
// Zero bytes are left out.
struct FourCCText {
    char text[9];
};
FourCCText fourCCToText(uint32_t code);

// A packed ISO 639-2/T language code as its three letters (a 0x60 becomes a
// space) and a NUL.
struct LanguageText {
    char text[4];
};
LanguageText decodeLanguage(uint16_t code);

class ISOFile {
public:
    ISOFile() = default;
    virtual ~ISOFile();
    ISOFile(const ISOFile&) = delete;
    ISOFile& operator=(const ISOFile&) = delete;

    // Walks the file's boxes. limit: the file's total size when known, else
    // -1. end: -1 for a top-level walk of the whole file. The caller holds
    // the source's lock for the whole call.
    virtual bool parse(BaseIO* source, int64_t limit, int64_t end) = 0;

    // n bytes (1 ... 8) read as a big-endian number; with more than 8 or a
    // short read the error flag is set and 0 is answered.
    static uint64_t readUInt(BaseIO* source, int n, bool* error);

    // ---- The output buffer of the metadata builders
    void beginBuffer();
    // Hands the finished bytes over (the caller frees them with
    // Krgc::systemFree) and clears the buffer.
    uint8_t* takeBuffer(uint32_t* length);
    void writeByte(uint8_t byte);
    void writeU29(uint32_t value);
    void writeDouble(double value);
    // typed: with the string (0x02) or long string (0x0C) marker; without it
    // the u16 length (texts of at most 65,535 bytes) and the bytes.
    void writeString(const char* text, bool typed);
    // The same over a text of known length: a UTF-16 text behind its mark
    // then ends at its first zero unit, not at its first zero byte.
    void writeString(const char* text, size_t count, bool typed);
    void writeNumberProperty(const char* key, double value);
    void writeStringProperty(const char* key, const char* value);

protected:
    void writeBytes(const uint8_t* bytes, uint64_t count);
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    // An object member's key without a marker.
    void writeKey(const char* key) { writeString(key, false); }
    // The start and end of the named top-level object (0x02 name, 0x08 with
    // count 0 ... 00 00 09), and the end of a nested object.
    void beginNamedObject(const char* name);
    void endObject();
    // AMF3 byte array behind the AMF0 switch marker.
    void writeAmf3ByteArray(const uint8_t* bytes, uint64_t count);
    void freeBuffer();

    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};
