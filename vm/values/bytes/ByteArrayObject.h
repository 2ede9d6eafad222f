// An ActionScript ByteArray: a script object embedding one ByteArray. It
// gives indexed access to the bytes (a name that is an array index reads and
// stores a byte; every other name is an ordinary property), serves as the
// provider of domain memory, and carries the natives of the class.
//
// The array is constructed in place and destroyed by hand so that, after its
// destructor ran, the memory it occupied can be zeroed (m_wipeRange): nothing
// the collector might still scan then points at a freed buffer.
#pragma once

#include "vm/objects/ScriptObject.h"
#include "vm/values/bytes/ByteArray.h"

#include <cstddef>
#include <cstdint>

namespace tolvane {

class ByteArrayObject : public ScriptObject {
public:
    ByteArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t objectEncoding);
    ~ByteArrayObject() override;

    ByteArray& byteArray() { return *reinterpret_cast<ByteArray*>(m_byteArray); }
    const ByteArray& byteArray() const { return *reinterpret_cast<const ByteArray*>(m_byteArray); }

    // ---- Virtual operations
    uint64_t bytesUsed() const override;
    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;
    GlobalMemoryProvider* asGlobalMemoryProvider() override { return &byteArray(); }

    // ---- Natives, in the order of the native-method table
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_length() const { return byteArray().length(); }
    void set_length(uint32_t length);
    void writeObject(Atom value);
    Atom readObject();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    uint32_t get_bytesAvailable() { return byteArray().available(); }
    uint32_t get_position() const { return byteArray().position(); }
    // Stored unchecked: it may lie past the end.
    void set_position(uint32_t position) { byteArray().setPosition(position); }
    uint32_t get_objectEncoding() const { return byteArray().objectEncoding(); }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* endian);
    void clear();

private:
    // The framing a compression name selects; IOError 2058 for an unknown
    // name, TypeError 2007 for null.
    ByteArray::CompressionAlgorithm algorithmNamed(String* algorithm);

    struct WipeRange {
        void* address;
        size_t size;
    };
    WipeRange m_wipeRange;
    alignas(ByteArray) unsigned char m_byteArray[sizeof(ByteArray)];
};

}  // namespace tolvane
