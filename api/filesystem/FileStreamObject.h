// The native side of zinth.filesystem.FileStream: the settings that outlive
// one open file (byte order, object encoding, read-ahead, which event types
// have listeners) and the open stream over a File. Here the stream opens
// synchronously and reads (open, readBytes, bytesAvailable, close); the
// other readers and the writers, openAsync, position, truncate and the
// setters of the settings are not built yet (Error 1001).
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

class FileStreamObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kFileModeClassId = 14;
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kStreamNotOpen = 2029;
    static constexpr uint32_t kDefaultObjectEncoding = 3;
    // No read-ahead limit.
    static constexpr uint64_t kUnlimitedReadAhead = UINT64_MAX;

    FileStreamObject(VTable* vtable, ScriptObject* delegate);
    ~FileStreamObject() override;

    // ---- Natives
    // Opens the File synchronously with the mode ("read" for null): TypeError
    // 2007 "file", IllegalOperationError 2037 without a path, ArgumentError
    // 2004 for another mode, the File's access checks, then IOError with the
    // file manager's reason when the open fails.
    void open(FileObject* file, String* fileMode);
    // Closes the stream; nothing without one (no error, no event).
    void close();
    // +Infinity when unlimited, else the count as the nearest Number.
    double get_readAhead() const;
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // IOError 2029 unless open for reading.
    uint32_t get_bytesAvailable();
    // TypeError 2007 "bytes"; length 0 reads every byte available.
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);

    // ---- The stream's side
    // The stream lets this object go.
    void streamDetached(FileStream* stream);
    FileStream* stream() const { return m_stream; }
    uint64_t readAhead() const { return m_readAhead; }

    // ---- Virtual operations
    void onListenersChanged(Atom type) override;

private:
    // The open flags of a mode: READ (and null) 0x01, WRITE 0x32, UPDATE
    // 0x13, APPEND 0x52.
    int32_t openFlagsOf(String* fileMode);
    // IOError 2029 unless the stream is open and its mode has the flag.
    void checkOpenWith(int32_t flag);
    [[noreturn]] void throwIOError(int32_t id);

    FileStream* m_stream = nullptr;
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
    explicit FileStreamClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    // Content must hold "file".
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
