/*
 * Forwards script's byte reads to the native stream that attachPlatformStream ties to the script
 * object. Every read goes through checkStreamOpen, which raises an IOError until a native stream
 * is attached and its bytes are loaded, while open and close simply return when there is none.
 * Byte order and object encoding live in the script object, so script can set them before a native
 * stream exists, and open copies them down before loading starts. The destructor closes and shuts
 * down the native stream, which otherwise keeps running on its own.
 */
#include "api/media/InputMediaStream.h"
#include "api/media/MediaPromiseObjects.h"

#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cstring>

namespace tolvane {

InputMediaStreamObject::InputMediaStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
    captureStackTrace();
}

InputMediaStreamObject::~InputMediaStreamObject()
{
    // The field is cleared before the calls below, so a streamReleased that arrives during them
    // finds no match and changes nothing.
    if (InputMediaStream* stream = m_stream) {
        m_stream = nullptr;
        // Closed for the message manager first: the close below then drops
        // its keep-alive instead of taking this dying object again.
        stream->setClosed(true);
        stream->close();
        stream->shutdown();
    }
    m_littleEndian = 0;
    m_objectEncoding = 0;
}

void InputMediaStreamObject::attachPlatformStream(InputMediaStreamObject* object, PlatformMediaStream* stream)
{
    // The caller has given up the platform stream either way, so a refused one is deleted here or
    // it would leak.
    if (!object || object->m_stream) {
        delete stream;
        return;
    }
    auto* native = new InputMediaStream(object);
    object->m_stream = native;
    native->setPlatformStream(stream);
}

void InputMediaStreamObject::streamReleased(InputMediaStream* stream)
{
    // A release from any stream but the attached one leaves the field alone.
    if (m_stream == stream)
        m_stream = nullptr;
}

InputMediaStream* InputMediaStreamObject::checkStreamOpen()
{
    // Callers use the result without a null check, so they rely on the throw leaving this method.
    if (!m_stream || !m_stream->isBufferLoaded())
        toplevel()->throwIOError(kStreamNotOpenError);
    return m_stream;
}

// ---- Settings

String* InputMediaStreamObject::get_endian()
{
    AvmCore* c = core();
    return m_littleEndian == 1 ? c->klittleEndian : c->kbigEndian;
}

void InputMediaStreamObject::set_endian(String* type)
{
    if (!type)
        toplevel()->throwTypeErrorWithName(kNullArgumentError, "endian");
    AvmCore* c = core();
    // Interning gives equal strings one address, which is what lets the pointer comparisons below
    // stand for comparing text.
    String* name = c->internString(type);
    if (name == c->kbigEndian)
        m_littleEndian = 0;
    else if (name == c->klittleEndian)
        m_littleEndian = 1;
    else
        toplevel()->throwArgumentErrorWithName(kInvalidEnumError, "type");
    if (m_stream)
        m_stream->setEndian(m_littleEndian == 1 ? DataIOBase::kLittleEndian : DataIOBase::kBigEndian);
}

void InputMediaStreamObject::set_objectEncoding(uint32_t version)
{
    // The check comes before the store: a version of 1 raises the error and the earlier encoding
    // stays in force.
    if (version != kEncodingAmf0 && version != kEncodingAmf3)
        toplevel()->throwArgumentErrorWithName(kInvalidEnumError, "objectEncoding");
    m_objectEncoding = version;
    if (m_stream)
        m_stream->setObjectEncoding(version);
}

void InputMediaStreamObject::open()
{
    if (!m_stream)
        return;
    // Both settings go down before the load starts, which covers values set while no native stream
    // was attached.
    m_stream->setEndian(m_littleEndian == 1 ? DataIOBase::kLittleEndian : DataIOBase::kBigEndian);
    m_stream->setObjectEncoding(m_objectEncoding);
    m_stream->open();
}

void InputMediaStreamObject::close()
{
    if (m_stream)
        m_stream->close();
}

// ---- Reads

uint32_t InputMediaStreamObject::get_bytesAvailable()
{
    return checkStreamOpen()->bytesAvailable();
}

bool InputMediaStreamObject::readBoolean()
{
    return checkStreamOpen()->readBoolean();
}

int32_t InputMediaStreamObject::readByte()
{
    // The cast carries the sign: a byte of 0xFF reads as -1 here and as 255 through
    // readUnsignedByte.
    return static_cast<int8_t>(checkStreamOpen()->readU8());
}

void InputMediaStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // The stream is checked before the argument, so a null target on a stream that is not open
    // reports the stream error.
    InputMediaStream* stream = checkStreamOpen();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgumentError, "bytes");
    // A length of 0 reads every byte available.
    stream->readBytes(&bytes->byteArray(), offset, length);
}

double InputMediaStreamObject::readDouble()
{
    const uint64_t bits = checkStreamOpen()->readU64();
    double value;
    // Copies the bit pattern instead of converting the number: bits 0x3FF0000000000000 become 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double InputMediaStreamObject::readFloat()
{
    const int32_t bits = checkStreamOpen()->readI32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t InputMediaStreamObject::readInt()
{
    return static_cast<int32_t>(checkStreamOpen()->readU32());
}

String* InputMediaStreamObject::readMultiByte(uint32_t length, String* charSet)
{
    InputMediaStream* stream = checkStreamOpen();
    PlayerToplevel::of(toplevel())->checkNullArgument(charSet ? charSet->toAtom() : kNullObjectAtom, "charSet");
    return stream->readMultiByte(length, charSet);
}

Atom InputMediaStreamObject::readObject()
{
    return checkStreamOpen()->readObject();
}

int32_t InputMediaStreamObject::readShort()
{
    // Sign-extends from 16 bits: 0xFFFE reads as -2, where readUnsignedShort gives 65534.
    return static_cast<int16_t>(checkStreamOpen()->readU16());
}

uint32_t InputMediaStreamObject::readUnsignedByte()
{
    return checkStreamOpen()->readU8();
}

uint32_t InputMediaStreamObject::readUnsignedInt()
{
    return checkStreamOpen()->readU32();
}

uint32_t InputMediaStreamObject::readUnsignedShort()
{
    return checkStreamOpen()->readU16();
}

String* InputMediaStreamObject::readUTF()
{
    return checkStreamOpen()->readUTF();
}

String* InputMediaStreamObject::readUTFBytes(uint32_t length)
{
    return checkStreamOpen()->readUTFBytes(length);
}

// ---- MediaPromise

Atom MediaPromiseClass::construct(int32_t argc, Atom* argv)
{
    PlayerAvmCore::of(core())->checkNativeConstruction(toplevel(), ivtable()->traits);
    return ClassClosure::construct(argc, argv);
}

}  // namespace tolvane
