/*
 * Checks what script passes to a file stream and forwards the calls to the FileStream held in
 * m_stream. An open first runs prepareOpen, which has FileStreamClass turn the mode string into
 * flag bits and releases the previous stream; then it makes a new stream, stores it and copies the
 * kept settings in. Reads and writes pass a guard on the stream's state before they follow the
 * pointer. Setters for byte order, encoding and read-ahead store the value here and also hand it
 * to a present stream, so a value set before an open carries over to it.
 */
#include "api/filesystem/FileStreamObject.h"

#include "api/filesystem/FileObject.h"
#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamAsync.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tolvane {

namespace {

// The open flags of each FileMode constant.
constexpr int32_t kModeRead = 0x01;    // read
// Read across the rows, 0x02 is write, 0x10 create, 0x20 truncate and 0x40 append; update is 0x01
// + 0x02 + 0x10 = 0x13. No row is 0, since openFlagsOf returns 0 for a mode it can't match.
constexpr int32_t kModeWrite = 0x32;   // write, create when missing, truncate
constexpr int32_t kModeUpdate = 0x13;  // read, write, create when missing
constexpr int32_t kModeAppend = 0x52;  // write, create when missing, append

// 2^64 as a double: the first value that no u64 holds.
constexpr double kTwoTo64 = 18446744073709551616.0;

}  // namespace

// ---- The class

FileStreamClass::~FileStreamClass()
{
    readSlot = writeSlot = appendSlot = updateSlot = 0;
    fileModeClass = nullptr;
}

ScriptObject* FileStreamClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    PlayerAvmCore::of(core())->checkCallerPermission("file", nullptr);
    auto* made = ClassClosure::createSized<FileStreamObject>(ivtable, prototype);
    // Set here because the constructor doesn't receive the class. Without it prepareOpen works
    // with flags of 0 and raises ArgumentError 2004.
    made->m_fileStreamClass = this;
    return made;
}

bool FileStreamClass::resolveFileModes()
{
    if (fileModeClass.value())
        return true;
    auto* top = PlayerToplevel::of(toplevel());
    ClassClosure* modes = top ? top->resolveClassById(kFileModeClassId) : nullptr;
    if (!modes)
        return false;
    readSlot = modes->vtable->slotOffsetByName("READ");
    writeSlot = modes->vtable->slotOffsetByName("WRITE");
    appendSlot = modes->vtable->slotOffsetByName("APPEND");
    updateSlot = modes->vtable->slotOffsetByName("UPDATE");
    // Stored after the four slots, because a non-null class is what marks them as filled. When the
    // class can't be resolved it stays null, so the next lookup tries again.
    fileModeClass = modes;
    return true;
}

// A slot word carries both the kind of the slot and its offset, so the constant is read straight
// from the memory of FileMode's class object. Null means the slot is absent or holds no string,
// and openFlagsOf then passes over that row.
String* FileStreamClass::modeInSlot(uint32_t slotWord) const
{
    const SlotDescriptor slot{nullptr, slotWord};
    ScriptObject* modes = fileModeClass.value();
    if (!modes || !slot.hasOffset())
        return nullptr;
    const char* at = reinterpret_cast<const char*>(modes) + slot.offset();
    if (slot.kind() == kSlotString) {
        String* value = nullptr;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    if (slot.kind() == kSlotAtom) {
        Atom value = 0;
        std::memcpy(&value, at, sizeof value);
        return isStringAtom(value) ? core()->atomToString(value) : nullptr;
    }
    return nullptr;
}

int32_t FileStreamClass::openFlagsOf(String* fileMode)
{
    if (!fileMode)
        return kModeRead;
    if (!resolveFileModes())
        return 0;
    AvmCore* c = core();
    // Interned strings with equal text are one object, so the loop can compare pointers; the
    // constants are interned for the same reason. A mode with UPDATE's text misses the READ and
    // WRITE rows and returns 0x13 from the third.
    String* mode = c->internString(fileMode);
    const struct {
        uint32_t slot;
        int32_t flags;
    } rows[] = {{readSlot, kModeRead}, {writeSlot, kModeWrite}, {updateSlot, kModeUpdate},
                {appendSlot, kModeAppend}};
    for (const auto& row : rows) {
        String* value = modeInSlot(row.slot);
        if (value && c->internString(value) == mode)
            return row.flags;
    }
    return 0;
}

// ---- The instance

FileStreamObject::FileStreamObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // Where the stream was made, for its error events.
    captureStackTrace();
}

FileStreamObject::~FileStreamObject()
{
    // The local copy keeps the pointer usable if the stream answers with streamDetached, which
    // nulls m_stream during the call.
    if (FileStream* stream = m_stream)
        stream->closeAndDetach();
    m_stream = nullptr;
    m_fileStreamClass = nullptr;
    m_endian = 0;
    m_objectEncoding = 0;
    m_readAhead = 0;
}

FileStreamClass* FileStreamObject::fileStreamClass() const
{
    return static_cast<FileStreamClass*>(m_fileStreamClass.value());
}

void FileStreamObject::streamDetached(FileStream* stream)
{
    // Should a stream that was already replaced report here, the comparison keeps it from clearing
    // the pointer to its successor.
    if (m_stream == stream)
        m_stream = nullptr;
}

void FileStreamObject::throwIOError(int32_t id)
{
    toplevel()->throwIOError(id);
}

// Needs a stream in m_stream, so both opens store the new one first.
void FileStreamObject::applySettings()
{
    m_stream->setEndian(static_cast<uint32_t>(m_endian));
    m_stream->setObjectEncoding(m_objectEncoding);
}

int32_t FileStreamObject::prepareOpen(FileObject* file, String* fileMode)
{
    if (!file)
        toplevel()->throwTypeErrorWithName(kNullArgument, "file");
    if (!file->hasPath())
        file->throwIllegalOperation(FileObject::kInvalidCallError);
    FileStreamClass* cls = fileStreamClass();
    const int32_t flags = cls ? cls->openFlagsOf(fileMode) : 0;
    // 0 stands for an unknown mode, but also for a FileMode class that can't be resolved.
    if (flags == 0)
        toplevel()->throwArgumentErrorWithName(kInvalidParameter, nullptr);
    file->checkFilePermission();
    // Update mode has both the read and the write bit and so runs both of these checks.
    if (flags & FileStream::kOpenRead)
        file->checkFileSelected();
    if (flags & FileStream::kOpenWrite)
        file->checkPathSet();
    // Released only after the checks that can refuse: a null File, an unknown mode or a denied
    // path leaves the stream that was open as it is.
    if (FileStream* previous = m_stream)
        previous->closeAndDetach();
    return flags;
}

void FileStreamObject::open(FileObject* file, String* fileMode)
{
    const int32_t flags = prepareOpen(file, fileMode);
    const ZinthFileString path = file->managerPath();
    auto* stream = new FileStreamSync(this, flags);
    m_stream = stream;
    if (!stream->openFile(path)) {
        CTFileManager* files = file->fileManager();
        // Fetched before closeAndDetach, so closing can't change the reason that is reported.
        // Without a manager, or with an error of 0, kFileIOError is raised instead. prepareOpen
        // has already released the earlier stream, so a failed open doesn't fall back to it.
        const int32_t error = files ? files->getLastError() : 0;
        stream->closeAndDetach();
        throwIOError(error ? error : FileStream::kFileIOError);
    }
    applySettings();
}

void FileStreamObject::openAsync(FileObject* file, String* fileMode)
{
    const int32_t flags = prepareOpen(file, fileMode);
    const ZinthFileString path = file->managerPath();
    auto* stream = new FileStreamAsync(this, path, flags);
    m_stream = stream;
    applySettings();
    stream->setReadAhead(m_readAhead);
    // Started last, so that byte order, encoding and read-ahead are in place before the worker
    // runs.
    stream->start();
}

void FileStreamObject::close()
{
    // m_stream isn't cleared here, so a closed stream may still be in it; checkOpen asks
    // streamClosed for that case.
    if (FileStream* stream = m_stream)
        stream->close();
}

void FileStreamObject::truncate()
{
    checkWritable();
    m_stream->truncate();
}

// ---- Guards

void FileStreamObject::checkOpen()
{
    if (!m_stream || m_stream->streamClosed())
        throwIOError(kStreamNotOpen);
}

void FileStreamObject::checkReadable()
{
    checkOpen();
    // checkOpen doesn't return without a stream, so the pointer can be followed here.
    if (!(m_stream->openMode() & FileStream::kOpenRead))
        throwIOError(kStreamNotOpen);
}

void FileStreamObject::checkWritable()
{
    checkOpen();
    if (!(m_stream->openMode() & FileStream::kOpenWrite))
        throwIOError(kStreamNotOpen);
}

// ---- Properties

double FileStreamObject::get_position()
{
    checkOpen();
    // Exact up to 2^53; beyond that a double can't hold each integer, and 2^53 + 1 comes back as
    // 2^53.
    return static_cast<double>(m_stream->getPosition());
}

void FileStreamObject::set_position(double value)
{
    if (std::isnan(value) || std::isinf(value) || value < 0)
        toplevel()->throwArgumentErrorWithName(kOutOfBounds, nullptr);
    checkOpen();
    const double whole = std::floor(value);
    // Converting a double of 2^64 or more to uint64_t is undefined, so such values become
    // UINT64_MAX. Fractions are dropped: 10.7 seeks to 10.
    m_stream->setPosition(whole >= kTwoTo64 ? UINT64_MAX : static_cast<uint64_t>(whole));
}

double FileStreamObject::get_readAhead() const
{
    if (m_readAhead == kUnlimitedReadAhead)
        return std::numeric_limits<double>::infinity();
    return static_cast<double>(m_readAhead);
}

void FileStreamObject::set_readAhead(double value)
{
    if (std::isnan(value) || value < 0)
        toplevel()->throwArgumentErrorWithName(kOutOfBounds, nullptr);
    // +Infinity passes the check above and takes the first branch, so it never reaches the
    // conversion. The largest double below 2^64 is 2^64 - 2048, so a smaller value can't turn into
    // the unlimited mark by accident; 4096.9 is stored as 4096.
    m_readAhead = value >= kTwoTo64 ? kUnlimitedReadAhead : static_cast<uint64_t>(std::floor(value));
    if (m_stream)
        m_stream->setReadAhead(m_readAhead);
}

uint32_t FileStreamObject::get_bytesAvailable()
{
    checkReadable();
    return m_stream->bytesAvailable();
}

String* FileStreamObject::get_endian()
{
    AvmCore* c = core();
    return m_endian == 1 ? c->klittleEndian : c->kbigEndian;
}

void FileStreamObject::set_endian(String* type)
{
    if (!type)
        toplevel()->throwTypeErrorWithName(kNullArgument, "endian");
    AvmCore* c = core();
    // Interning allows the pointer comparison with the core's two constants; a string with other
    // text matches neither and raises 2008.
    String* name = c->internString(type);
    if (name == c->kbigEndian)
        m_endian = 0;
    else if (name == c->klittleEndian)
        m_endian = 1;
    else
        toplevel()->throwArgumentErrorWithName(kInvalidEnum, "type");
    if (m_stream)
        m_stream->setEndian(static_cast<uint32_t>(m_endian));
}

void FileStreamObject::set_objectEncoding(uint32_t version)
{
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kInvalidEnum, "objectEncoding");
    m_objectEncoding = version;
    if (m_stream)
        m_stream->setObjectEncoding(version);
}

// ---- Reads

bool FileStreamObject::readBoolean()
{
    checkReadable();
    return m_stream->readBoolean();
}

int32_t FileStreamObject::readByte()
{
    checkReadable();
    // The cast to int8_t restores the sign: 0xFF returns -1, where readUnsignedByte returns 255.
    return static_cast<int8_t>(m_stream->readU8());
}

void FileStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // The stream is checked before the argument, so a null array on a closed stream raises 2029,
    // not 2007. The other reads and writes with object arguments keep this order.
    checkReadable();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgument, "bytes");
    m_stream->readBytes(&bytes->byteArray(), offset, length);
}

double FileStreamObject::readDouble()
{
    checkReadable();
    const uint64_t bits = m_stream->readU64();
    double value;
    // Copies the bit pattern without converting the number: 0x3FF0000000000000 becomes 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double FileStreamObject::readFloat()
{
    checkReadable();
    const int32_t bits = m_stream->readI32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t FileStreamObject::readInt()
{
    checkReadable();
    return static_cast<int32_t>(m_stream->readU32());
}

String* FileStreamObject::readMultiByte(uint32_t length, String* charSet)
{
    checkReadable();
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kNullArgument, "charSet");
    return m_stream->readMultiByte(length, charSet);
}

Atom FileStreamObject::readObject()
{
    checkReadable();
    return m_stream->readObject();
}

int32_t FileStreamObject::readShort()
{
    checkReadable();
    // Sign-extends the 16 bits: 0xFFFE returns -2, where readUnsignedShort returns 65534.
    return static_cast<int16_t>(m_stream->readU16());
}

uint32_t FileStreamObject::readUnsignedByte()
{
    checkReadable();
    return m_stream->readU8();
}

uint32_t FileStreamObject::readUnsignedInt()
{
    checkReadable();
    return m_stream->readU32();
}

uint32_t FileStreamObject::readUnsignedShort()
{
    checkReadable();
    return m_stream->readU16();
}

String* FileStreamObject::readUTF()
{
    checkReadable();
    return m_stream->readUTF();
}

String* FileStreamObject::readUTFBytes(uint32_t length)
{
    checkReadable();
    return m_stream->readUTFBytes(length);
}

// ---- Writes

void FileStreamObject::writeBoolean(bool value)
{
    checkWritable();
    m_stream->writeBoolean(value);
}

void FileStreamObject::writeByte(int32_t value)
{
    checkWritable();
    m_stream->writeU8(static_cast<uint32_t>(value));
}

void FileStreamObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    checkWritable();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kNullArgument, "bytes");
    m_stream->writeBytes(&bytes->byteArray(), offset, length);
}

void FileStreamObject::writeDouble(double value)
{
    checkWritable();
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    m_stream->writeU64(bits);
}

void FileStreamObject::writeFloat(double value)
{
    checkWritable();
    // Script numbers are doubles, so precision is lost here: 0.1 is written as the nearest float
    // and reads back as about 0.100000001.
    const float narrowed = static_cast<float>(value);
    int32_t bits;
    std::memcpy(&bits, &narrowed, sizeof bits);
    m_stream->writeI32(bits);
}

void FileStreamObject::writeInt(int32_t value)
{
    checkWritable();
    m_stream->writeU32(static_cast<uint32_t>(value));
}

void FileStreamObject::writeMultiByte(String* value, String* charSet)
{
    checkWritable();
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kNullArgument, "charSet");
    m_stream->writeMultiByte(value, charSet);
}

void FileStreamObject::writeObject(Atom object)
{
    checkWritable();
    m_stream->writeObject(object);
}

void FileStreamObject::writeShort(int32_t value)
{
    checkWritable();
    // Only the low 16 bits are kept: 65537 is written as 1, and -2 as 0xFFFE, which readShort
    // turns back into -2.
    m_stream->writeU16(static_cast<uint32_t>(value) & 0xFFFF);
}

void FileStreamObject::writeUnsignedInt(uint32_t value)
{
    checkWritable();
    m_stream->writeU32(value);
}

void FileStreamObject::writeUTF(String* value)
{
    checkWritable();
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    m_stream->writeUTF(value);
}

void FileStreamObject::writeUTFBytes(String* value)
{
    checkWritable();
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "value");
    m_stream->writeUTFBytes(value);
}

// ---- Listeners

void FileStreamObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    AvmCore* c = core();
    const auto listening = [&] { return hasListenersForType(type, false); };
    // Each branch asks the dispatcher again instead of toggling, so removing one of two listeners
    // leaves the flag true. "outputProgress" has no flag but still gets past the return, so the
    // stream hears of it; other types end here.
    if (type == c->internConstantCString("ioError")->toAtom())
        m_hasIoErrorListener = listening();
    else if (type == c->internConstantCString("progress")->toAtom())
        m_hasProgressListener = listening();
    else if (type == c->internConstantCString("complete")->toAtom())
        m_hasCompleteListener = listening();
    else if (type == c->internConstantCString("close")->toAtom())
        m_hasCloseListener = listening();
    else if (type != c->internConstantCString("outputProgress")->toAtom())
        return;
    // Called after the flag is updated, so a stream that reads the flags from this call sees the
    // new value.
    if (m_stream)
        m_stream->listenersChanged();
}

}  // namespace tolvane
