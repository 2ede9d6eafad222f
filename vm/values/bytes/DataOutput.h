// The typed output side of a stream: fixed-size values in the stream's byte
// order, UTF-8 text with and without a length prefix, text in named
// character sets and encoded objects (both through the toplevel), and byte
// ranges of a ByteArray. Everything is stored through the one raw operation
// an implementer provides.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/bytes/DataIOBase.h"

#include <cstdint>

namespace tolvane {

class ByteArray;
class String;

class DataOutput : public virtual DataIOBase {
public:
    // A UTF-8 text of this many bytes or more does not fit writeUTF's prefix.
    static constexpr uint32_t kMaxUTFBytes = 65536;

    virtual void write(const void* source, uint32_t count) = 0;
    ~DataOutput() override = default;

    void writeU8(uint32_t value);
    void writeBoolean(bool value) { writeU8(value ? 1 : 0); }
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    void writeI32(int32_t value) { writeU32(static_cast<uint32_t>(value)); }
    void writeU64(uint64_t value);
    // The double narrowed to a single (round to nearest even), and a double.
    void writeFloat(double value);
    void writeDouble(double value);

    void writeUTFBytes(String* text);
    // A 16-bit byte count and the UTF-8 bytes; RangeError 2006 for 65536
    // bytes or more, with nothing written.
    void writeUTF(String* text);
    void writeMultiByte(String* text, String* charSet);
    // length bytes (the rest for 0) of the source from offset (lowered to
    // the source's length); RangeError 2006 when they pass its end.
    void writeBytes(ByteArray* source, uint32_t offset, uint32_t length);
    void writeObject(Atom value);
};

}  // namespace tolvane
