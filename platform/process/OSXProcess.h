// The process core over real pipes: it launches a task (an object of the
// OSXTask interface), owns the three pipes of its standard streams and runs
// the I/O loop, a wait (poll, which unlike select takes any descriptor
// number) over the two output pipes and a wake pipe with no time-out.
//
// The loop is woken by task output, by a single byte "x" on the wake pipe
// (room in a buffer the loop found full, detach, the task thread's end) or
// by a failure. A
// stream whose buffer is full leaves the read set until the main thread's
// reads make room, so a slow reader holds the task's output back instead of
// growing memory; only the final drain after the task's end grows the
// buffers.
//
// Three threads meet here: the main thread (start, exit, detach,
// destruction), the I/O thread (run) and the task's own thread, whose end
// reaches the core through the exit responder. The flags are written by one
// thread and read by another; the wake state's monitor guards the wake pipe
// and the whole of closeAll. Lock order: a buffer's monitor, then the wake
// state.
#pragma once

#include "platform/process/DataInputBuffer.h"
#include "platform/process/NativeProcessCore.h"
#include "platform/process/PipeEnds.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/gc/Monitor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class OSXProcess;

// What a task launch raises when it cannot start (no task handler serves
// the executable, no pipe or thread can be made); the reason goes to the
// core's errorMessage.
class TaskLaunchError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Observer of the task thread's end. The task thread holds it as long as it
// runs, the core until it is destroyed; the core's destructor unhooks it,
// which waits for a notification under way.
class OSXProcessExitResponder {
public:
    explicit OSXProcessExitResponder(OSXProcess* process) : m_process(process) {}
    // The task thread is about to end: wakes the process when the task is
    // its task.
    void exited(const void* task);
    void detachProcess();

private:
    std::mutex m_lock;
    OSXProcess* m_process;
};

// The task behind a process, as the core drives it.
class OSXTask {
public:
    virtual ~OSXTask() = default;
    virtual void setLaunchPath(std::string path) = 0;
    virtual void setArguments(std::vector<std::string> arguments) = 0;
    virtual void setCurrentDirectoryPath(std::string path) = 0;
    virtual void setStandardOutput(std::shared_ptr<PipeEnds> pipe) = 0;
    virtual void setStandardError(std::shared_ptr<PipeEnds> pipe) = 0;
    virtual void setStandardInput(std::shared_ptr<PipeEnds> pipe) = 0;
    // The thread-will-exit registration: told when the task's thread ends.
    virtual void setExitResponder(std::shared_ptr<OSXProcessExitResponder> responder) = 0;
    // Raises TaskLaunchError when the task cannot start.
    virtual void launch() = 0;
    virtual bool isRunning() = 0;
    virtual int terminationStatus() = 0;
    virtual void terminate() = 0;
    virtual void interrupt() = 0;
    // The identity the exit notification carries.
    virtual const void* identity() const = 0;
};

// The base of the three pipes: a pipe pair made on first use and the end
// this process uses.
class OSXPipe {
public:
    virtual ~OSXPipe() = default;

    // The pair, made on first use (null when the system refuses a pipe).
    std::shared_ptr<PipeEnds> ensurePipe();
    // Closes this process's end and lets the pair go (the task keeps its own
    // end until it ends).
    void closeHandle();
    int descriptor() const { return m_descriptor; }
    bool hasPipe() const { return m_pipe != nullptr; }

protected:
    // The descriptor of the end this process uses.
    virtual int fileHandle(const PipeEnds& pipe) const = 0;
    // Closes this process's end of the pair.
    virtual void closeEnd(PipeEnds& pipe) = 0;

    std::shared_ptr<PipeEnds> m_pipe;
    int m_descriptor = -1;
};

class OSXProcess : public NativeProcessCore, public IBytesAvailableListener {
public:
    struct WakeState {
        // Read end, write end; -1 when closed.
        int m_wakeupPipe[2] = {-1, -1};
    };

    class InboundPipe final : public OSXPipe, public IInboundPipe {
    public:
        bool isClosed() override { return m_pipe == nullptr; }
        void close() override;
        void setBuffer(DataInputBuffer* buffer) override;
        DataInputBuffer* buffer() const { return m_buffer.load(); }
        bool hasReadError() const { return m_readError; }

        // The I/O thread's reads: into the free region (0 when closed,
        // full or failed before), or everything until the end of stream
        // (the drain, appending whatever the room).
        int readAvailable();
        uint32_t readAll();

    private:
        int fileHandle(const PipeEnds& pipe) const override { return pipe.readDescriptor(); }
        // The reading end stays with the pair until the task lets it go too.
        void closeEnd(PipeEnds&) override {}

        // Set by the main thread (detach) while the I/O thread reads: a
        // buffer let go stays alive until the loop has ended.
        std::atomic<DataInputBuffer*> m_buffer{nullptr};
        bool m_readError = false;
    };

    class OutboundPipe final : public OSXPipe, public IOutboundPipe {
    public:
        explicit OutboundPipe(OSXProcess& owner) : m_owner(owner) {}
        void close() override;
        bool isClosed() override { return m_closed.load(std::memory_order_acquire); }
        bool write(const void* bytes, uint32_t length) override;
        // start: ensurePipe, kept for the writers, and open.
        std::shared_ptr<PipeEnds> open();

    private:
        int fileHandle(const PipeEnds& pipe) const override { return pipe.writeDescriptor(); }
        void closeEnd(PipeEnds& pipe) override { pipe.closeWriteEnd(); }

        OSXProcess& m_owner;
        std::mutex m_closing;
        std::atomic<bool> m_closed{true};
        // The pair the writers use: it lives as long as the pipe object, so
        // that a write on a background thread never meets a released pair.
        std::shared_ptr<PipeEnds> m_writerPipe;
    };

    OSXProcess();
    ~OSXProcess() noexcept override;

    // NativeProcessCore
    bool start(const ZinthFileString& executable, tolvane::String* const* arguments, uint32_t argumentCount,
               const ZinthFileString& workingDirectory) override;
    bool isRunning() override { return m_running.load(std::memory_order_acquire); }
    void detach() override;
    bool isDetached() override { return m_detached.load(std::memory_order_acquire); }
    ZinthFileString* errorMessage() override { return &startError; }
    void exit(bool force) override;
    void run(INativeProcessDataCallback* callback) override;
    IInboundPipe* standardErrorPipe() override { return &m_standardError; }
    IInboundPipe* standardOutputPipe() override { return &m_standardOutput; }
    IOutboundPipe* standardInputPipe() override { return &m_standardInput; }
    bool isExitRequested() override { return m_exitRequested.load(std::memory_order_acquire); }

    // IBytesAvailableListener
    void onSpaceAvailable(uint32_t freeBytes) override;

    // Writes the wake byte.
    void wake();
    // Under the wake state: wake when the object is the task.
    void wakeIfTask(const void* task);
    bool isTask(const void* object);

    bool readStandardOutput(INativeProcessDataCallback* callback, bool draining);
    bool readStandardError(INativeProcessDataCallback* callback, bool draining);
    void drainOutput(INativeProcessDataCallback* callback);
    void closeAll();

    // Plain descriptors of the wake pipe (-1 closed), for the tests' counts.
    int wakeReadDescriptor();

protected:
    virtual std::unique_ptr<OSXTask> createTask() = 0;

private:
    enum class Stream { kOutput, kError };
    // The stream's descriptor when the loop should read it now (-1 when
    // closed, failed, detached or full).
    int selectable(const InboundPipe& pipe);
    bool readStream(Stream stream, INativeProcessDataCallback* callback, bool draining);
    // closeAll's work under the wake state; the task it let go, destroyed
    // by the caller after the monitor is left (its thread may be waiting to
    // enter it with its exit notification).
    std::unique_ptr<OSXTask> closeAllLocked();
    void launchSteps(const ZinthFileString& executable, tolvane::String* const* arguments, uint32_t argumentCount,
                     const ZinthFileString& workingDirectory);

    std::shared_ptr<OSXProcessExitResponder> m_exitResponder;
    Monitor<WakeState> wakeState;
    std::unique_ptr<OSXTask> m_task;
    InboundPipe m_standardOutput;
    InboundPipe m_standardError;
    OutboundPipe m_standardInput;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_exitRequested{false};
    std::atomic<bool> m_detached{false};
    // Set by the loop when it left a stream out because its buffer was full.
    std::atomic<bool> m_roomAwaited{false};
    ZinthFileString startError;
};
