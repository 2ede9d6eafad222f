// The native side of zinth.filesystem.FileStream: the settings that outlive
// one open file (byte order, object encoding, read-ahead, which event types
// have listeners) and the open stream over a File, synchronous
// (FileStreamSync, open) or asynchronous (FileStreamAsync, openAsync). Every
// read and write goes to the stream's DataInput and DataOutput parts.
//
// Guards: checkOpen, checkReadable and checkWritable raise IOError 2029 when
// there is no stream, it is closed, or its mode lacks read or write.
//
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class FileObject;
class FileStream;
class FileStreamClass;

class FileStreamObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kOutOfBounds = 2006;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kStreamNotOpen = 2029;
    static constexpr uint32_t kDefaultObjectEncoding = 3;
    // No read-ahead limit.
    static constexpr uint64_t kUnlimitedReadAhead = UINT64_MAX;

    FileStreamObject(VTable* vtable, ScriptObject* delegate);
    ~FileStreamObject() override;

    // ---- Natives: opening and closing
    // Opens the File synchronously: IOError with the file manager's reason
    // when the open fails (prepareOpen's refusals first).
    void open(FileObject* file, String* fileMode);
    // Opens the File on a worker of the stream's own; every outcome,
    // failing to open included, arrives as events.
    void openAsync(FileObject* file, String* fileMode);
    // Closes the stream; nothing without one (no error). A synchronous
    // stream closes at once without an event; an asynchronous one writes
    // what is queued, then dispatches "close".
    void close();
    // Cuts the file at the position (checkWritable).
    void truncate();

    // ---- Natives: properties
    double get_position();
    // ArgumentError 2006 for a negative value, NaN or an infinity (before
    // the stream is examined).
    void set_position(double value);
    // +Infinity when unlimited, else the count as the nearest Number.
    double get_readAhead() const;
    // ArgumentError 2006 for negative values and NaN; +Infinity and values
    // of 2^64 or more store "unlimited". Kept without a stream.
    void set_readAhead(double value);
    uint32_t get_bytesAvailable();
    String* get_endian();
    void set_endian(String* type);
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // 0 or 3, else ArgumentError 2008 "objectEncoding".
    void set_objectEncoding(uint32_t version);

    // ---- Natives: reads (checkReadable first)
    bool readBoolean();
    int32_t readByte();
    // TypeError 2007 "bytes"; length 0 reads every byte available.
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    double readDouble();
    double readFloat();
    int32_t readInt();
    String* readMultiByte(uint32_t length, String* charSet);
    Atom readObject();
    int32_t readShort();
    uint32_t readUnsignedByte();
    uint32_t readUnsignedInt();
    uint32_t readUnsignedShort();
    String* readUTF();
    String* readUTFBytes(uint32_t length);

    // ---- Natives: writes (checkWritable first)
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeDouble(double value);
    void writeFloat(double value);
    void writeInt(int32_t value);
    void writeMultiByte(String* value, String* charSet);
    void writeObject(Atom object);
    void writeShort(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);

    // ---- The stream's side
    // The stream lets this object go.
    void streamDetached(FileStream* stream);
    FileStream* stream() const { return m_stream; }
    uint64_t readAhead() const { return m_readAhead; }
    bool hasIoErrorListener() const { return m_hasIoErrorListener; }
    bool hasProgressListener() const { return m_hasProgressListener; }
    bool hasCompleteListener() const { return m_hasCompleteListener; }
    bool hasCloseListener() const { return m_hasCloseListener; }

    // ---- Virtual operations
    void onListenersChanged(Atom type) override;

private:
    // The common start of both opens: the argument checks, the mode's
    // flags, the File's access checks, the previous stream released.
    // TypeError 2007 "file", IllegalOperationError 2037 without a path,
    // ArgumentError 2004 for an unknown mode.
    int32_t prepareOpen(FileObject* file, String* fileMode);
    void checkOpen();
    void checkReadable();
    void checkWritable();
    FileStreamClass* fileStreamClass() const;
    [[noreturn]] void throwIOError(int32_t id);
    void applySettings();

    friend class FileStreamClass;

    FileStream* m_stream = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_fileStreamClass;
    int32_t m_endian = 0;
    uint32_t m_objectEncoding = kDefaultObjectEncoding;
    uint64_t m_readAhead = kUnlimitedReadAhead;
    bool m_hasIoErrorListener = false;
    bool m_hasProgressListener = false;
    bool m_hasCompleteListener = false;
    bool m_hasCloseListener = false;
};

class FileStreamClass final : public ClassClosure {
public:
    static constexpr int32_t kFileModeClassId = 14;

    explicit FileStreamClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ~FileStreamClass() override;
    // Content must hold "file".
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The open flags of a mode, compared with FileMode's constants READ,
    // WRITE, UPDATE and APPEND in this order (null reads): 0x01, 0x32,
    // 0x13, 0x52; 0 for any other value.
    int32_t openFlagsOf(String* fileMode);

private:
    // FileMode's class object and its constants' slot words, looked up by
    // name on first use.
    bool resolveFileModes();
    String* modeInSlot(uint32_t slot) const;

    Krgc::WriteBarrierRC<ScriptObject*> fileModeClass;
    uint32_t readSlot = 0;
    uint32_t writeSlot = 0;
    uint32_t appendSlot = 0;
    uint32_t updateSlot = 0;
};

}  // namespace tolvane
