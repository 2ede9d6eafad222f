// The typed input side of a stream: fixed-size values in the stream's byte
// order, UTF-8 text with and without a length prefix, text in named
// character sets and encoded objects (both through the toplevel), and byte
// ranges copied into a ByteArray. Everything is read through the two raw
// operations an implementer provides; read either copies exactly the count
// asked for or raises EOFError 2030 without consuming anything.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/bytes/DataIOBase.h"

#include <cstdint>

namespace tolvane {

class ByteArray;
class String;

class DataInput : public virtual DataIOBase {
public:
    // Bytes that can be read now.
    virtual uint32_t available() = 0;
    virtual void read(void* destination, uint32_t count) = 0;
    ~DataInput() override = default;

    bool readBoolean() { return readU8() != 0; }
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    uint64_t readU64();
    // An IEEE 754 single widened exactly, and a double.
    float readFloat();
    double readDouble();

    // length bytes of UTF-8 (a leading byte-order mark skipped), decoded up
    // to the first zero byte; all length bytes are consumed.
    String* readUTFBytes(uint32_t length);
    // A 16-bit byte count, then that many bytes as readUTFBytes.
    String* readUTF();
    // length bytes in the character set, decoded by the toplevel.
    String* readMultiByte(uint32_t length, String* charSet);
    // count bytes (all available ones for length 0) straight into the
    // target's buffer at offset, lengthening the target when needed.
    void readBytes(ByteArray* target, uint32_t offset, uint32_t length);
    Atom readObject();
    // available(); EOFError 2030 when it is below count.
    uint32_t requireAvailable(uint32_t count);
};

}  // namespace tolvane
