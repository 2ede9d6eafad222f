/*
 * Gives scripts a stream-like view of an AMF coder while a call is under way, the view a class's
 * own reading and writing hooks use. The input and output objects hold a pointer to the AMF3
 * decoder or encoder, and their methods fetch it through input() or output(), which raise an error
 * once it is null. Values therefore pass through the same coder, with the same position and
 * reference tables, as the enclosing call. Byte order and object encoding are settings of that
 * coder, reached through helpers that take either direction. The dynamic property object passes
 * name and value pairs to its encoder in the same way.
 */
#include "api/toplevel/amf/ObjectCompanions.h"

#include "api/toplevel/amf/ObjectCoding.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/String.h"

#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kCompanionInvalidEnum = 2008;
// A companion used after the call that received it has ended.
constexpr int32_t kCompanionOutOfSequence = 2037;

}  // namespace

namespace amf {

String* endianName(DataIOBase* io, Toplevel* toplevel)
{
    AvmCore* c = toplevel->core();
    return io->endian() == DataIOBase::kBigEndian ? c->kbigEndian : c->klittleEndian;
}

void setEndianByName(DataIOBase* io, Toplevel* toplevel, String* type)
{
    if (!type)
        toplevel->throwNullParameterError("endian");
    AvmCore* c = toplevel->core();
    // Interning gives equal text one String, so the comparisons below can be by pointer. The match
    // is exact, and a name that fits neither constant leaves the byte order as it was.
    String* name = c->internString(type);
    if (name == c->kbigEndian)
        io->setEndian(DataIOBase::kBigEndian);
    else if (name == c->klittleEndian)
        io->setEndian(DataIOBase::kLittleEndian);
    else
        toplevel->throwArgumentErrorWithName(kCompanionInvalidEnum, "type");
}

void setObjectEncodingChecked(DataIOBase* io, Toplevel* toplevel, uint32_t version)
{
    // Just 0 and 3 pass; 1 and 2 are refused although the coders treat them as AMF0. The check
    // stands before the store, so a refused version changes nothing.
    if (version != 0 && version != 3)
        toplevel->throwArgumentErrorWithName(kCompanionInvalidEnum, "objectEncoding");
    io->setObjectEncoding(version);
}

}  // namespace amf

// ---- ObjectInput

TolvaneObjectInput* ObjectInputObject::input()
{
    // The test sees only null, so whoever lends the decoder must clear the pointer before the
    // decoder's life ends.
    if (!m_input)
        toplevel()->throwError(kCompanionOutOfSequence);
    return m_input;
}

void ObjectInputObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // Fetched before the argument check, so an ended call is reported ahead of a null argument.
    TolvaneObjectInput* in = input();
    if (!bytes)
        toplevel()->throwNullParameterError("bytes");
    in->readBytes(&bytes->byteArray(), offset, length);
}

bool ObjectInputObject::readBoolean()
{
    return input()->readBoolean();
}

int32_t ObjectInputObject::readByte()
{
    // The cast through int8_t extends the sign: a byte 0xFF reads as -1, where readUnsignedByte
    // gives 255.
    return static_cast<int8_t>(input()->readU8());
}

uint32_t ObjectInputObject::readUnsignedByte()
{
    return input()->readU8();
}

int32_t ObjectInputObject::readShort()
{
    return static_cast<int16_t>(input()->readU16());
}

uint32_t ObjectInputObject::readUnsignedShort()
{
    return input()->readU16();
}

int32_t ObjectInputObject::readInt()
{
    return input()->readI32();
}

uint32_t ObjectInputObject::readUnsignedInt()
{
    return input()->readU32();
}

double ObjectInputObject::readFloat()
{
    return input()->readFloat();
}

double ObjectInputObject::readDouble()
{
    return input()->readDouble();
}

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet)
{
    TolvaneObjectInput* in = input();
    if (!charSet)
        toplevel()->throwNullParameterError("charSet");
    return in->readMultiByte(length, charSet);
}

String* ObjectInputObject::readUTF()
{
    return input()->readUTF();
}

String* ObjectInputObject::readUTFBytes(uint32_t length)
{
    return input()->readUTFBytes(length);
}

uint32_t ObjectInputObject::get_bytesAvailable()
{
    return input()->available();
}

Atom ObjectInputObject::readObject()
{
    // Goes on with the running decoder rather than a new one, because references in the nested
    // value number strings, objects and traits from the enclosing call's tables. The
    // objectEncoding setting is not consulted here.
    return input()->readAtom();
}

uint32_t ObjectInputObject::get_objectEncoding()
{
    return input()->objectEncoding();
}

void ObjectInputObject::set_objectEncoding(uint32_t version)
{
    amf::setObjectEncodingChecked(input(), toplevel(), version);
}

String* ObjectInputObject::get_endian()
{
    return amf::endianName(input(), toplevel());
}

void ObjectInputObject::set_endian(String* type)
{
    amf::setEndianByName(input(), toplevel(), type);
}

// ---- ObjectOutput

TolvaneObjectOutput* ObjectOutputObject::output()
{
    if (!m_output)
        toplevel()->throwError(kCompanionOutOfSequence);
    return m_output;
}

void ObjectOutputObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    TolvaneObjectOutput* out = output();
    if (!bytes)
        toplevel()->throwNullParameterError("bytes");
    const ByteArray& source = bytes->byteArray();
    const uint32_t sourceLength = source.length();
    // An offset past the end is pulled back to it: with 10 bytes and offset 12, length 0 writes
    // nothing and length 1 raises RangeError 2006.
    if (offset > sourceLength)
        offset = sourceLength;
    const uint32_t rest = sourceLength - offset;
    // Length 0 means the whole rest: 10 bytes from offset 4 give 6. Comparing count with rest, not
    // offset plus length with the size, avoids a sum that could wrap.
    const uint32_t count = length ? length : rest;
    if (count > rest)
        toplevel()->throwRangeError(amf::kIndexOutOfBounds);
    if (!count)
        return;
    // A copy: the source may be the very stream being written, whose
    // buffer moves when it grows.
    const std::vector<uint8_t> copy(source.buffer() + offset, source.buffer() + offset + count);
    out->write(copy.data(), count);
}

void ObjectOutputObject::writeBoolean(bool value)
{
    output()->writeBoolean(value);
}

void ObjectOutputObject::writeByte(int32_t value)
{
    output()->writeU8(static_cast<uint32_t>(value));
}

void ObjectOutputObject::writeShort(int32_t value)
{
    // The conversion keeps the two's complement bits: -2 becomes 0xFFFFFFFE, whose low half 0xFFFE
    // is what readShort turns back into -2.
    output()->writeU16(static_cast<uint32_t>(value));
}

void ObjectOutputObject::writeInt(int32_t value)
{
    output()->writeI32(value);
}

void ObjectOutputObject::writeUnsignedInt(uint32_t value)
{
    output()->writeU32(value);
}

void ObjectOutputObject::writeFloat(double value)
{
    output()->writeFloat(value);
}

void ObjectOutputObject::writeDouble(double value)
{
    output()->writeDouble(value);
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet)
{
    TolvaneObjectOutput* out = output();
    if (!value)
        toplevel()->throwNullParameterError("value");
    if (!charSet)
        toplevel()->throwNullParameterError("charSet");
    out->writeMultiByte(value, charSet);
}

void ObjectOutputObject::writeUTF(String* value)
{
    TolvaneObjectOutput* out = output();
    if (!value)
        toplevel()->throwNullParameterError("value");
    out->writeUTF(value);
}

void ObjectOutputObject::writeUTFBytes(String* value)
{
    TolvaneObjectOutput* out = output();
    if (!value)
        toplevel()->throwNullParameterError("value");
    out->writeUTFBytes(value);
}

void ObjectOutputObject::writeObject(Atom object)
{
    // Uses the running encoder, so an object it has already entered in its table can go out as a
    // reference.
    output()->writeAtom(object);
}

uint32_t ObjectOutputObject::get_objectEncoding()
{
    return output()->objectEncoding();
}

void ObjectOutputObject::set_objectEncoding(uint32_t version)
{
    amf::setObjectEncodingChecked(output(), toplevel(), version);
}

String* ObjectOutputObject::get_endian()
{
    return amf::endianName(output(), toplevel());
}

void ObjectOutputObject::set_endian(String* type)
{
    // Affects later multi-byte writes made through this object; the encoder's emit helpers swap
    // bytes themselves, so AMF fields stay big-endian.
    amf::setEndianByName(output(), toplevel(), type);
}

// ---- DynamicPropertyOutput

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value)
{
    if (!m_output)
        toplevel()->throwError(kCompanionOutOfSequence);
    // A null name is left to the encoder, which raises TypeError 2007 for it.
    m_output->writeDynamicProperty(name, value);
}

}  // namespace tolvane
