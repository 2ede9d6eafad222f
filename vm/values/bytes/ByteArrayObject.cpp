/*
 * Puts property access and the script natives on top of the embedded ByteArray. Names that parse
 * as an index end in getUintProperty, setUintProperty or a length test, and the rest go on to the
 * ordinary property code. The natives check script arguments for null, translate names to enum
 * values and fix signedness, then forward to the array, which owns the bytes, position, byte order
 * and encoding. Errors are raised through the toplevel, and argument checks come before the array
 * is touched.
 */
#include "vm/values/bytes/ByteArrayObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteErrors.h"
#include "vm/values/strings/String.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace tolvane {

namespace {

// The array index a name stands for: a non-negative integer Atom, or a
// String that parses as an index (Array's rule). Every other name is an
// ordinary property.
bool indexOfAtom(Atom name, uint32_t& index)
{
    return ArrayObject::isArrayIndexName(name, index);
}

// The same for a multiname: its String name, whatever its namespace.
bool indexOfName(const Multiname* name, uint32_t& index)
{
    // Such a multiname is never taken as an index, so the callers fall through to ScriptObject's
    // handling.
    if (name->isRtname())
        return false;
    String* local = name->getName();
    return local && local->parseArrayIndex(index);
}

// UTF-16 text after a byte-order mark, in the given unit order; an odd last
// byte is ignored.
String* decodeUtf16(AvmCore* core, const uint8_t* bytes, uint32_t byteCount, bool bigEndian)
{
    // Halving also bounds the count: the longest array, 4294967295 bytes less the 2-byte mark,
    // gives 2147483646 units, which still fits the signed count passed below.
    std::vector<uint16_t> units(byteCount / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        // Bytes 12 34 (hex) become 0x1234 in big-endian order and 0x3412 in little-endian order.
        units[i] = bigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
    }
    return core->newStringFromUtf16Ex(units.data(), static_cast<int32_t>(units.size()), String::kAutoWidth,
                                      /*isConstant=*/false, /*strict=*/false);
}

}  // namespace

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t objectEncoding)
    : ScriptObject(ivtable, delegate)
{
    useClassReads();
    // m_byteArray is raw storage, so byteArray() is valid only from this placement new until the
    // destructor ends the array.
    auto* array = new (m_byteArray) ByteArray(ivtable->toplevel);
    m_wipeRange = {array, sizeof(ByteArray)};
    array->setObjectEncoding(objectEncoding);
}

ByteArrayObject::~ByteArrayObject()
{
    // The array must be destroyed before the wipe: zeroing first would erase the fields its
    // destructor works from. The base class destructor runs after both.
    byteArray().~ByteArray();
    std::memset(m_wipeRange.address, 0, m_wipeRange.size);
}

uint64_t ByteArrayObject::bytesUsed() const
{
    return ScriptObject::bytesUsed() + uint64_t{byteArray().bytesUsed()};
}

// ---- Indexed access

Atom ByteArrayObject::getAtomPropertyVirtual(Atom name)
{
    uint32_t index;
    // An index past the end yields undefined here and does not go on to look for an ordinary
    // property of that name.
    if (indexOfAtom(name, index))
        return getUintProperty(index);
    return getPlainAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index;
    if (indexOfAtom(name, index))
        return setUintProperty(index, value);
    ScriptObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name)
{
    // With the flag, the length alone decides for an index. Without it, an ordinary property is
    // looked for first, and otherwise the name counts as present when reading it gives something
    // other than undefined.
    if (core()->hasCompatibilityFlag(kCompatByteArrayIndexedAccess)) {
        uint32_t index;
        if (indexOfAtom(name, index))
            return index < byteArray().length();
        return ScriptObject::hasAtomProperty(name);
    }
    if (ScriptObject::hasAtomProperty(name))
        return true;
    return getAtomProperty(name) != kUndefinedAtom;
}

Atom ByteArrayObject::getMultinameProperty(const Multiname* name)
{
    uint32_t index;
    if (indexOfName(name, index))
        return getUintProperty(index);
    return ScriptObject::getMultinameProperty(name);
}

void ByteArrayObject::setMultinameProperty(const Multiname* name, Atom value)
{
    uint32_t index;
    if (indexOfName(name, index))
        return setUintProperty(index, value);
    ScriptObject::setMultinameProperty(name, value);
}

bool ByteArrayObject::hasMultinameProperty(const Multiname* name)
{
    uint32_t index;
    // The compatibility flag that hasAtomProperty consults plays no part here.
    if (indexOfName(name, index))
        return index < byteArray().length();
    return ScriptObject::hasMultinameProperty(name);
}

Atom ByteArrayObject::getUintProperty(uint32_t index)
{
    const ByteArray& array = byteArray();
    // With length 3, index 2 gives its byte as an integer from 0 to 255 and index 3 gives
    // undefined; reading never grows the array.
    if (index >= array.length())
        return kUndefinedAtom;
    return integerToAtom(array.buffer()[index]);
}

void ByteArrayObject::setUintProperty(uint32_t index, Atom value)
{
    ByteArray& array = byteArray();
    if (index >= array.length()) {
        // index + 1 computed without overflow: the last index always fails.
        if (index == UINT32_MAX) {
            if (array.subscriberEntries() > 0 && array.length() < ByteArray::kMinDomainMemory)
                toplevel()->throwRangeError(kByteInvalidRangeError);
            array.throwMemoryError();
        }
        // Storing at index 9 of a 4-byte array makes it 10 bytes long. UINT32_MAX was turned away
        // above because adding 1 would wrap to 0 and ask for an empty array.
        array.setLength(index + 1);
    }
    // Converted after the growth, so the array stays longer if the conversion raises. Only the low
    // 8 bits are stored: 300 becomes 44 and -1 becomes 255. The buffer is fetched after this step
    // because the conversion may have replaced it.
    const int32_t byte = core()->atomToInt32(value);
    // The conversion may have run code that changed the array.
    if (index < array.length())
        array.writableBuffer()[index] = static_cast<uint8_t>(byte);
}

bool ByteArrayObject::hasUintProperty(uint32_t index)
{
    return index < byteArray().length();
}

// ---- Natives

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // The argument is the destination here, whereas in writeBytes it is the source. It must be
    // checked before its embedded array is addressed.
    if (!bytes)
        toplevel()->throwNullParameterError("bytes");
    byteArray().readBytes(&bytes->byteArray(), offset, length);
}

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        toplevel()->throwNullParameterError("bytes");
    ByteArray& source = bytes->byteArray();
    const uint32_t sourceLength = source.length();
    // An offset past the end raises even with length 0.
    if (offset > sourceLength)
        toplevel()->throwRangeError(kByteIndexOutOfBoundsError);
    // Cannot underflow after the check above. Comparing against the rest also avoids adding offset
    // and length, which could wrap: 4 + 4294967294 would come out as 2.
    const uint32_t rest = sourceLength - offset;
    // Length 0 means everything from the offset on. For a 10-byte source and offset 4, length 0
    // writes 6 bytes, 6 writes the same, and 7 raises.
    const uint32_t count = length ? length : rest;
    if (count > rest)
        toplevel()->throwRangeError(kByteIndexOutOfBoundsError);
    // Nothing is written when the offset equals the source's length and length is 0.
    if (count)
        byteArray().write(source.buffer() + offset, count);
}

void ByteArrayObject::writeBoolean(bool value)
{
    byteArray().writeBoolean(value);
}

void ByteArrayObject::writeByte(int32_t value)
{
    // The cast keeps the bit pattern, so -1 is passed on as 0xFFFFFFFF.
    byteArray().writeU8(static_cast<uint32_t>(value));
}

void ByteArrayObject::writeShort(int32_t value)
{
    byteArray().writeU16(static_cast<uint32_t>(value));
}

void ByteArrayObject::writeInt(int32_t value)
{
    byteArray().writeI32(value);
}

void ByteArrayObject::writeUnsignedInt(uint32_t value)
{
    byteArray().writeU32(value);
}

void ByteArrayObject::writeFloat(double value)
{
    byteArray().writeFloat(value);
}

void ByteArrayObject::writeDouble(double value)
{
    byteArray().writeDouble(value);
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet)
{
    // The value is checked first, so when both arguments are null the error names value.
    if (!value)
        toplevel()->throwNullParameterError("value");
    if (!charSet)
        toplevel()->throwNullParameterError("charSet");
    byteArray().writeMultiByte(value, charSet);
}

void ByteArrayObject::writeUTF(String* value)
{
    if (!value)
        toplevel()->throwNullParameterError("value");
    byteArray().writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value)
{
    if (!value)
        toplevel()->throwNullParameterError("value");
    byteArray().writeUTFBytes(value);
}

bool ByteArrayObject::readBoolean()
{
    return byteArray().readBoolean();
}

int32_t ByteArrayObject::readByte()
{
    // Narrowing to int8_t makes the top bit a sign: the byte 0xFF reads as -1 here and as 255 in
    // readUnsignedByte.
    return static_cast<int8_t>(byteArray().readU8());
}

uint32_t ByteArrayObject::readUnsignedByte()
{
    return byteArray().readU8();
}

int32_t ByteArrayObject::readShort()
{
    // Sign-extended from 16 bits: 0xFFFE gives -2, where readUnsignedShort gives 65534.
    return static_cast<int16_t>(byteArray().readU16());
}

uint32_t ByteArrayObject::readUnsignedShort()
{
    return byteArray().readU16();
}

int32_t ByteArrayObject::readInt()
{
    return byteArray().readI32();
}

uint32_t ByteArrayObject::readUnsignedInt()
{
    return byteArray().readU32();
}

double ByteArrayObject::readFloat()
{
    return byteArray().readFloat();
}

double ByteArrayObject::readDouble()
{
    return byteArray().readDouble();
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet)
{
    // Checked before the read, so a null character set consumes no bytes.
    if (!charSet)
        toplevel()->throwNullParameterError("charSet");
    return byteArray().readMultiByte(length, charSet);
}

String* ByteArrayObject::readUTF()
{
    return byteArray().readUTF();
}

String* ByteArrayObject::readUTFBytes(uint32_t length)
{
    return byteArray().readUTFBytes(length);
}

void ByteArrayObject::set_length(uint32_t length)
{
    byteArray().setLength(length);
}

void ByteArrayObject::writeObject(Atom value)
{
    byteArray().writeObject(value);
}

Atom ByteArrayObject::readObject()
{
    return byteArray().readObject();
}

ByteArray::CompressionAlgorithm ByteArrayObject::algorithmNamed(String* algorithm)
{
    if (!algorithm)
        toplevel()->throwNullParameterError("algorithm");
    AvmCore* c = core();
    // Interned strings with equal text share one pointer, so the comparisons below can be by
    // address. The match is exact, including case.
    String* name = c->internString(algorithm);
    if (name == c->internConstantCString("zlib"))
        return ByteArray::kZlib;
    if (name == c->internConstantCString("deflate"))
        return ByteArray::kDeflate;
    // No value is returned after this, so the function relies on throwIOError not returning.
    toplevel()->throwIOError(kByteCompressionError);
}

void ByteArrayObject::_compress(String* algorithm)
{
    // The name is resolved before compress runs, so a bad one raises even for an empty array and
    // leaves the bytes as they were. Success on a non-empty array puts the position at the end of
    // the output.
    ByteArray::compress(&byteArray(), algorithmNamed(algorithm));
}

void ByteArrayObject::_uncompress(String* algorithm)
{
    // Success on a non-empty array puts the position at 0, ready for reading the output.
    ByteArray::uncompress(&byteArray(), algorithmNamed(algorithm));
}

String* ByteArrayObject::_toString()
{
    // Converts the whole array whatever the position, and does not move it. A byte-order mark
    // decides the decoding first, then the system code page hook is asked, and UTF-8 is the last
    // resort.
    const ByteArray& array = byteArray();
    const uint8_t* bytes = array.buffer();
    const uint32_t length = array.length();
    AvmCore* c = core();
    // Lengths are unsigned 32-bit; a String holds at most 2^31 - 1
    // characters, and the text decoders take a signed 32-bit byte count
    // (where a negative one would mean zero-terminated). A UTF-8 text of
    // more bytes than that is refused as too large for memory, never cut.
    constexpr uint32_t kMaxTextBytes = INT32_MAX;
    // Marks are looked for only from 3 bytes up, which keeps the three reads below in bounds; a
    // 2-byte array takes the unmarked path.
    if (length >= 3) {
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            // The limit applies to the text without its mark: 2147483650 bytes pass here, since
            // 2147483647 remain, while the same length unmarked is refused below.
            if (length - 3 > kMaxTextBytes)
                array.throwMemoryError();
            return c->decodeUtf8ToString(bytes + 3, static_cast<int32_t>(length - 3), String::kAutoWidth, false, false);
        }
        // No size check is needed for UTF-16, because decodeUtf16 passes on units, half the byte
        // count.
        if (bytes[0] == 0xFE && bytes[1] == 0xFF)
            return decodeUtf16(c, bytes + 2, length - 2, /*bigEndian=*/true);
        if (bytes[0] == 0xFF && bytes[1] == 0xFE)
            return decodeUtf16(c, bytes + 2, length - 2, /*bigEndian=*/false);
    }
    if (length > kMaxTextBytes)
        array.throwMemoryError();
    // The hook gets the bytes and their length, and no buffer for an empty
    // array: it never reads past the end.
    const char* text = length ? reinterpret_cast<const char*>(bytes) : nullptr;
    // A null result means the hook made no conversion, and the bytes are then decoded as UTF-8.
    if (String* converted = toplevel()->decodeSystemCodePage(text, static_cast<int32_t>(length)))
        return converted;
    return c->decodeUtf8ToString(bytes, static_cast<int32_t>(length), String::kAutoWidth, false, false);
}

void ByteArrayObject::set_objectEncoding(uint32_t encoding)
{
    // Only 0 and 3 are accepted; any other value raises and the stored encoding stays unchanged.
    if (encoding != 0 && encoding != 3)
        toplevel()->throwArgumentErrorWithName(kByteInvalidEnumError, "objectEncoding");
    byteArray().setObjectEncoding(encoding);
}

String* ByteArrayObject::get_endian()
{
    AvmCore* c = core();
    return byteArray().endian() == ByteArray::kBigEndian ? c->kbigEndian : c->klittleEndian;
}

void ByteArrayObject::set_endian(String* endian)
{
    if (!endian)
        toplevel()->throwNullParameterError("endian");
    AvmCore* c = core();
    // Interned so that the address comparisons with the core's two names work. An unknown name
    // raises without changing the byte order.
    String* name = c->internString(endian);
    if (name == c->kbigEndian)
        byteArray().setEndian(ByteArray::kBigEndian);
    else if (name == c->klittleEndian)
        byteArray().setEndian(ByteArray::kLittleEndian);
    else
        toplevel()->throwArgumentErrorWithName(kByteInvalidEnumError, "type");
}

void ByteArrayObject::clear()
{
    byteArray().clear();
}

}  // namespace tolvane
