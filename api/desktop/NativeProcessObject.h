// The script side of native processes: NativeProcess (an event dispatcher
// over one process core per start), its per-start asynchronous handler that
// owns the I/O thread and turns the core's reports into events on the main
// thread, and the three pipe objects: two inbound pipes that read the
// process's output buffers and an outbound pipe whose every raw write is one
// background job writing the process's standard input on the worker thread.
//
// Lifetimes. The process core is shared: the process object holds it from a
// start until its exit is delivered, and every queued standard-input job
// holds it until its run has returned, so a job still writing on the worker
// thread never sees the core destroyed under it. An inbound pipe only
// watches the core (a weak reference), so a pipe that outlives its process
// never reads a freed core. An inbound pipe's buffer, which the I/O loop
// writes into, lives as long as the pipe object; the live handler keeps the
// process object (and through it both pipes) alive until its I/O thread has
// finished, so the buffers outlast the loop.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "platform/process/DataInputBuffer.h"
#include "platform/process/NativeProcessCore.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/TSafeThread.h"
#include "render/software/BackgroundWork.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/bytes/DataOutput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane {

class ByteArrayObject;
class FileObject;
class NativeProcessObject;

class InboundPipeObject final : public ScriptObject {
public:
    InboundPipeObject(VTable* vtable, ScriptObject* delegate);
    ~InboundPipeObject() override;

    // ---- Natives
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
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
    Atom readObject();
    uint32_t get_bytesAvailable() { return buffer->bytesAvailable(); }
    uint32_t get_objectEncoding() { return buffer->objectEncoding(); }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

    // Passes when a byte is buffered or the core runs; else
    // IllegalOperationError 3212.
    void checkReadable();
    void setProcessCore(const std::shared_ptr<NativeProcessCore>& processCore) { core = processCore; }

    std::weak_ptr<NativeProcessCore> core;
    std::unique_ptr<DataInputBuffer> buffer;

};

class InboundPipeClass final : public ClassClosure {
public:
    explicit InboundPipeClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<InboundPipeObject>(ivtable, prototype);
    }
};

// The writer the outbound pipe's natives write through: each raw write is
// one background job, except while a buffered write gathers its encoding.
class OutboundPipeAdapter final : public DataOutput {
public:
    OutboundPipeAdapter(Toplevel* toplevel, NativeProcessObject* process);
    void write(const void* source, uint32_t count) override { writeRaw(source, count); }
    void writeRaw(const void* bytes, uint32_t count);
    Toplevel* toplevel() const override { return m_toplevel; }

    // writeUTF and writeObject: the whole encoding becomes one job; an
    // encoding that throws writes nothing and the error goes on.
    template <class Encode>
    void buffered(Encode encode);

private:
    Toplevel* m_toplevel;
    NativeProcessObject* process;  // the pipe object holds the counted reference
    bool buffering = false;
    std::unique_ptr<std::vector<uint8_t>> pending;
};

class OutboundPipeObject final : public ScriptObject {
public:
    OutboundPipeObject(VTable* vtable, ScriptObject* delegate);
    ~OutboundPipeObject() override;

    // ---- Natives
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
    void writeObject(Atom value);
    uint32_t get_objectEncoding() { return m_encoding; }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

    void setProcess(NativeProcessObject* owner);
    // Passes when the adapter exists and the process runs; else
    // IllegalOperationError 3212.
    void checkWritable();
    NativeProcessObject* processObject() const { return process.value(); }

private:
    // The adapter with this object's settings applied.
    OutboundPipeAdapter& writer();

    Krgc::WriteBarrierRC<NativeProcessObject*> process;
    std::unique_ptr<OutboundPipeAdapter> adapter;
    uint32_t m_encoding = 3;
    uint32_t m_endian = 0;

};

class OutboundPipeClass final : public ClassClosure {
public:
    explicit OutboundPipeClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<OutboundPipeObject>(ivtable, prototype);
    }
};

class NativeProcessASyncHandler;

class NativeProcessObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kNotRunningError = 3212;
    static constexpr int32_t kAlreadyRunningError = 3213;
    static constexpr int32_t kInvalidExecutableError = 3214;
    static constexpr int32_t kInvalidDirectoryError = 3215;
    static constexpr int32_t kStandardInputWriteError = 3218;
    static constexpr int32_t kStartError = 3219;
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kInboundPipeClassId = 386;
    static constexpr int32_t kOutboundPipeClassId = 387;
    static constexpr int32_t kNativeProcessExitEventClassId = 304;
    static constexpr int32_t kIOErrorEventClassId = 419;

    NativeProcessObject(VTable* vtable, ScriptObject* delegate);
    ~NativeProcessObject() override;

    // ---- Natives
    bool get_running() const { return running; }
    ScriptObject* get_standardOutput() { return outputPipe(standardOutputPipe); }
    ScriptObject* get_standardError() { return outputPipe(standardErrorPipe); }
    ScriptObject* get_standardInput();
    void internalStart(String* executablePath, ScriptObject* arguments, String* workingDirectory);
    void exit(bool force);
    void closeInput();

    // ---- For the handler and the pipes
    NativeProcessASyncHandler* findHandler();
    void waitForHandler();
    void stopHandler();
    void dispatchExit(double status, bool hasStatus);
    // The event of the class's constant, (type, false, false), on this
    // object, with its exitCode set when one is given; an error it throws
    // is reported as uncaught.
    void dispatchConstantEvent(int32_t classId, const char* constant, const double* exitCode = nullptr);
    void dispatchStandardInputProgress(uint32_t bytes);
    void dispatchStandardInputIOError();
    // The pipe object of the stream (1 standard output, 2 standard error),
    // made on first use.
    InboundPipeObject* inboundPipe(int32_t pipe);
    const std::shared_ptr<NativeProcessCore>& processCore() const { return m_core; }
    int32_t handlerIdForTesting() const { return handlerId; }

private:
    InboundPipeObject* outputPipe(Krgc::WriteBarrierRC<InboundPipeObject*>& slot);

    // The process core of the last start (the object's core() is its VM).
    std::shared_ptr<NativeProcessCore> m_core;
    int32_t handlerId = -1;
    bool running = false;
    Krgc::WriteBarrierRC<InboundPipeObject*> standardErrorPipe;
    Krgc::WriteBarrierRC<OutboundPipeObject*> standardInputPipe;
    Krgc::WriteBarrierRC<InboundPipeObject*> standardOutputPipe;

};

class NativeProcessClass final : public ClassClosure {
public:
    explicit NativeProcessClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NativeProcessObject>(ivtable, prototype);
    }
    bool isValidExecutable(FileObject* file);
};

// The per-start receiver of the I/O thread's reports.
class NativeProcessASyncHandler final : public NetworkASync, public INativeProcessDataCallback, public Krgc::GCRoot {
public:
    struct PipeDataMessage : NetworkASyncMessage<PipeDataMessage, NativeProcessASyncHandler> {
        int32_t pipe = 0;
    };
    struct PipeCloseMessage : NetworkASyncMessage<PipeCloseMessage, NativeProcessASyncHandler> {
        int32_t pipe = 0;
    };
    struct PipeErrorMessage : NetworkASyncMessage<PipeErrorMessage, NativeProcessASyncHandler> {
        int32_t pipe = 0;
    };
    struct ExitMessage : NetworkASyncMessage<ExitMessage, NativeProcessASyncHandler> {
        double exitStatus = 0;
        bool hasExitStatus = false;
    };

    NativeProcessASyncHandler(CorePlayerServices* player, Krgc::GC* gc, NativeProcessObject* owner);
    ~NativeProcessASyncHandler() noexcept override;

    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    bool isDeletable() const override;
    void cancelPendingWork() override { abort(); }
    void abort();
    // Main thread, when the I/O thread could not start: closed and finished
    // at once, holding nothing.
    void abandon();

    void onStandardOutputClose() override { post<PipeCloseMessage>(1); }
    void onStandardErrorClose() override { post<PipeCloseMessage>(2); }
    void onStandardOutputData(uint32_t) override { post<PipeDataMessage>(1); }
    void onStandardErrorData(uint32_t) override { post<PipeDataMessage>(2); }
    void onStandardOutputError() override { post<PipeErrorMessage>(1); }
    void onStandardErrorError() override { post<PipeErrorMessage>(2); }
    void onExit(double status) override
    {
        exitStatus = status;
        hasExitStatus = true;
    }

    void handleMessage(PipeDataMessage* message);
    void handleMessage(PipeCloseMessage* message);
    void handleMessage(PipeErrorMessage* message);
    void handleMessage(ExitMessage* message);

    bool startThread();
    void waitFinished() { finishedEvent->wait(-1); }
    bool isFinished() const { return finished.load(std::memory_order_acquire); }
    NativeProcessObject* processObject() const { return process.value(); }

private:
    template <class Message>
    void post(int32_t pipe)
    {
        auto* message = new Message();
        message->pipe = pipe;
        postMessage(message);
    }
    static void runProcessThread(void* handler);

    TSafeThread thread;
    std::unique_ptr<PlatformAutoResetEvent> finishedEvent;
    double exitStatus = 0;
    bool hasExitStatus = false;
    // The process core, kept for the I/O thread's run.
    std::shared_ptr<NativeProcessCore> m_core;
    Krgc::RCPtr<NativeProcessObject*> process;
    std::atomic<bool> finished{false};
    // Each stream's close is delivered once per start, however often the
    // loop and its final drain report it.
    bool m_closeDelivered[2] = {false, false};
};

// One raw write to a process's standard input, run on the background
// worker.
class NativeProcessBackgroundWrite final : public Krgc::GCRoot, public BackgroundWork {
public:
    NativeProcessBackgroundWrite(Krgc::GC* gc, NativeProcessObject* owner, const void* bytes, uint32_t count);
    ~NativeProcessBackgroundWrite() noexcept(false) override;

    void run(BackgroundServices& services) override;
    void complete(CorePlayer* player) override;
    void cancel() override;

private:
    Krgc::RCPtr<NativeProcessObject*> process;
    // The core at queue time: kept until the job is destroyed, so the run on
    // the worker never meets a freed core.
    std::shared_ptr<NativeProcessCore> m_core;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    std::atomic<bool> m_cancelled{false};
    bool succeeded = false;
};

// IllegalOperationError with the id (3212 to 3215).
[[noreturn]] void throwNativeProcessError(Toplevel* toplevel, int32_t id);

// Main thread: the standard input closed, an IOErrorEvent 3218 at once;
// otherwise one background job with a copy of the bytes.
void queueWrite(NativeProcessObject* process, const void* bytes, uint32_t count);

}  // namespace tolvane
