// The platform side of one native process, as the process natives see it:
// start a task, reach its three pipes, ask it to stop, detach from it, and
// run the I/O loop (on the process's own I/O thread) that moves the task's
// output into the two inbound pipes' buffers and reports data, end of
// stream, read errors and the exit status to a callback.
#pragma once

#include <cstdint>

class DataInputBuffer;
class ZinthFileString;

namespace tolvane {
class String;
}

// The reading end of a task's standard output or standard error.
class IInboundPipe {
public:
    virtual ~IInboundPipe() = default;
    virtual bool isClosed() = 0;
    virtual void close() = 0;
    // The buffer the loop reads into (not owned; null detaches it). The old
    // buffer, when another is given, loses its listener.
    virtual void setBuffer(DataInputBuffer* buffer) = 0;
};

// The writing end of a task's standard input.
class IOutboundPipe {
public:
    virtual ~IOutboundPipe() = default;
    virtual void close() = 0;
    virtual bool isClosed() = 0;
    // On a background-work thread: writes all the bytes (the caller's owned
    // copy, neither copied nor freed here); false when the write failed.
    virtual bool write(const void* bytes, uint32_t length) = 0;
};

// The I/O loop's reports, on the I/O thread.
class INativeProcessDataCallback {
public:
    // bytesAvailable: the bytes read now plus those already buffered.
    virtual void onStandardOutputData(uint32_t bytesAvailable) = 0;
    virtual void onStandardOutputClose() = 0;
    virtual void onStandardOutputError() = 0;
    virtual void onStandardErrorData(uint32_t bytesAvailable) = 0;
    virtual void onStandardErrorError() = 0;
    virtual void onStandardErrorClose() = 0;
    // The task ended while no exit was requested.
    virtual void onExit(double exitStatus) = 0;

protected:
    ~INativeProcessDataCallback() = default;
};

class NativeProcessCore {
public:
    virtual ~NativeProcessCore() = default;
    // Main thread. False (with the reason in errorMessage) when the launch
    // failed; false without a new reason while running or after an exit
    // request.
    virtual bool start(const ZinthFileString& executable, tolvane::String* const* arguments, uint32_t argumentCount,
                       const ZinthFileString& workingDirectory) = 0;
    virtual bool isRunning() = 0;
    // Forgets both output buffers and ends the I/O loop at its next turn.
    virtual void detach() = 0;
    virtual bool isDetached() = 0;
    virtual ZinthFileString* errorMessage() = 0;
    virtual void exit(bool force) = 0;
    // The I/O loop; returns when the process is over.
    virtual void run(INativeProcessDataCallback* callback) = 0;
    virtual IInboundPipe* standardErrorPipe() = 0;
    virtual IInboundPipe* standardOutputPipe() = 0;
    virtual IOutboundPipe* standardInputPipe() = 0;
    virtual bool isExitRequested() = 0;
};

// A new process core (a CTProcess) for the process natives' start.
NativeProcessCore* createNativeProcessCore();
