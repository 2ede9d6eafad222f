#include "platform/process/OSXProcess.h"

#include "vm/gc/SystemAlloc.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

// ---- Exit responder

void OSXProcessExitResponder::exited(const void* task)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_process)
        m_process->wakeIfTask(task);
}

void OSXProcessExitResponder::detachProcess()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_process = nullptr;
}

// ---- Pipes

std::shared_ptr<PipeEnds> OSXPipe::ensurePipe()
{
    if (!m_pipe) {
        m_pipe = PipeEnds::create();
        m_descriptor = m_pipe ? fileHandle(*m_pipe) : -1;
    }
    return m_pipe;
}

void OSXPipe::closeHandle()
{
    if (!m_pipe)
        return;
    closeEnd(*m_pipe);
    m_pipe.reset();
    m_descriptor = -1;
}

void OSXProcess::InboundPipe::close()
{
    if (isClosed())
        return;
    closeHandle();
    setBuffer(nullptr);
}

void OSXProcess::InboundPipe::setBuffer(DataInputBuffer* buffer)
{
    DataInputBuffer* old = m_buffer.exchange(buffer);
    if (old != buffer && old)
        setBytesAvailableListener(old, nullptr);
}

int OSXProcess::InboundPipe::readAvailable()
{
    DataInputBuffer* buffer = m_buffer.load();
    if (m_readError || isClosed() || !buffer || buffer->bytesAvailable() >= buffer->capacity())
        return 0;
    uint8_t* region = nullptr;
    uint32_t length = 0;
    buffer->getWriteRegion(&region, &length);
    ssize_t got;
    do {
        got = ::read(m_descriptor, region, length);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        buffer->commitWrite(static_cast<uint32_t>(got));
        m_readError = false;
    } else if (got < 0) {
        m_readError = true;
    } else {
        close();
        m_readError = false;
    }
    return static_cast<int>(got);
}

uint32_t OSXProcess::InboundPipe::readAll()
{
    if (m_readError || isClosed())
        return 0;
    constexpr uint32_t kScratch = 4096;
    auto* scratch = static_cast<uint8_t*>(Krgc::systemAlloc(kScratch));
    uint32_t total = 0;
    DataInputBuffer* buffer = m_buffer.load();
    ssize_t got;
    for (;;) {
        got = ::read(m_descriptor, scratch, kScratch);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 1)
            break;
        // A detached pipe (no buffer) drains into nothing.
        if (buffer && !buffer->append(scratch, static_cast<uint32_t>(got))) {
            got = -1;
            break;
        }
        total += static_cast<uint32_t>(got);
        m_readError = false;
    }
    if (got < 0) {
        m_readError = true;
    } else {
        m_readError = false;
        close();
    }
    Krgc::systemFree(scratch);
    return total;
}

std::shared_ptr<PipeEnds> OSXProcess::OutboundPipe::open()
{
    const std::lock_guard<std::mutex> lock(m_closing);
    std::shared_ptr<PipeEnds> pipe = ensurePipe();
    if (pipe) {
        m_writerPipe = pipe;
        m_closed.store(false, std::memory_order_release);
    }
    return pipe;
}

void OSXProcess::OutboundPipe::close()
{
    // The main thread (closeInput) and the I/O thread (the loop's end) may
    // close at once.
    const std::lock_guard<std::mutex> lock(m_closing);
    m_closed.store(true, std::memory_order_release);
    closeHandle();
}

bool OSXProcess::OutboundPipe::write(const void* bytes, uint32_t length)
{
    const std::shared_ptr<PipeEnds> pipe = m_writerPipe;
    if (!pipe || isClosed())
        return false;
    // While the pipe is full the write waits for room, as long as the task
    // can still read it.
    return pipe->writeAll(bytes, length, [this] {
        return !isClosed() && m_owner.isRunning() && !m_owner.isExitRequested();
    });
}

// ---- Process

OSXProcess::OSXProcess() : m_standardInput(*this) {}

OSXProcess::~OSXProcess() noexcept
{
    if (m_exitResponder) {
        m_exitResponder->detachProcess();
        m_exitResponder.reset();
    }
    m_detached.store(true, std::memory_order_release);
    m_exitRequested.store(true, std::memory_order_release);
    m_running.store(false, std::memory_order_release);
    m_standardOutput.setBuffer(nullptr);
    m_standardError.setBuffer(nullptr);
    wake();
    closeAll();
    startError.setEmpty();
}

void OSXProcess::launchSteps(const ZinthFileString& executable, tolvane::String* const* arguments,
                             uint32_t argumentCount, const ZinthFileString& workingDirectory)
{
    std::vector<std::string> argumentTexts;
    argumentTexts.reserve(argumentCount);
    for (uint32_t i = 0; i < argumentCount; ++i)
        argumentTexts.emplace_back(ZinthFileString(arguments[i]).utf8());
    const bool hasDirectory = !workingDirectory.isEmpty();

    // The task is published under the monitor: the ending task of an earlier
    // run may still ask whether it is the current one.
    std::unique_ptr<OSXTask> made = createTask();
    OSXTask* task = made.get();
    {
        MonitorScope<WakeState> scope(wakeState);
        m_task = std::move(made);
    }
    task->setLaunchPath(executable.utf8());
    task->setArguments(std::move(argumentTexts));
    if (hasDirectory)
        task->setCurrentDirectoryPath(workingDirectory.utf8());

    std::shared_ptr<PipeEnds> output = m_standardOutput.ensurePipe();
    std::shared_ptr<PipeEnds> error = m_standardError.ensurePipe();
    std::shared_ptr<PipeEnds> input = m_standardInput.open();
    if (!output || !error || !input)
        throw TaskLaunchError(std::strerror(errno));
    task->setStandardOutput(std::move(output));
    task->setStandardError(std::move(error));
    task->setStandardInput(std::move(input));

    {
        MonitorScope<WakeState> scope(wakeState);
        int wakePipe[2];
        // The write end never blocks: a full wake pipe already means a
        // wake-up is pending, and a writer blocked on it would hold the wake
        // state the loop needs to empty it.
        if (pipe2(wakePipe, O_CLOEXEC) != 0)
            throw TaskLaunchError(std::strerror(errno));
        fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
        wakeState.state.m_wakeupPipe[0] = wakePipe[0];
        wakeState.state.m_wakeupPipe[1] = wakePipe[1];
    }

    m_exitResponder = std::make_shared<OSXProcessExitResponder>(this);
    task->setExitResponder(m_exitResponder);

    task->launch();
    m_running.store(true, std::memory_order_release);
}

bool OSXProcess::start(const ZinthFileString& executable, tolvane::String* const* arguments, uint32_t argumentCount,
                       const ZinthFileString& workingDirectory)
{
    {
        // A run whose loop has not let go of its task yet (its end clears
        // the flags and then the task, under the monitor) refuses the start:
        // a new task must not be made while the old one is being released.
        MonitorScope<WakeState> scope(wakeState);
        if (isRunning() || isExitRequested() || m_task)
            return false;
    }
    try {
        launchSteps(executable, arguments, argumentCount, workingDirectory);
        return true;
    } catch (const std::exception& failure) {
        m_running.store(false, std::memory_order_release);
        m_task.reset();
        startError.assignUtf8(failure.what());
        closeAll();
        return false;
    }
}

void OSXProcess::wake()
{
    MonitorScope<WakeState> scope(wakeState);
    const int writeEnd = wakeState.state.m_wakeupPipe[1];
    if (writeEnd >= 0) {
        const char byte = 'x';
        // A full pipe (EAGAIN) holds a wake-up already.
        [[maybe_unused]] const ssize_t put = ::write(writeEnd, &byte, 1);
    }
}

void OSXProcess::wakeIfTask(const void* task)
{
    MonitorScope<WakeState> scope(wakeState);
    if (isTask(task))
        wake();
}

bool OSXProcess::isTask(const void* object)
{
    MonitorScope<WakeState> scope(wakeState);
    return m_task && object == m_task->identity();
}

int OSXProcess::wakeReadDescriptor()
{
    MonitorScope<WakeState> scope(wakeState);
    return wakeState.state.m_wakeupPipe[0];
}

void OSXProcess::onSpaceAvailable(uint32_t freeBytes)
{
    // Room matters only to a stream the loop left out because its buffer
    // was full; every other read of the main thread costs no wake-up.
    if (freeBytes != 0 && m_roomAwaited.exchange(false))
        wake();
}

void OSXProcess::exit(bool force)
{
    MonitorScope<WakeState> scope(wakeState);
    if (!isRunning() || !m_task || isExitRequested())
        return;
    m_exitRequested.store(true, std::memory_order_release);
    if (force)
        m_task->terminate();
    else
        m_task->interrupt();
}

void OSXProcess::detach()
{
    m_standardOutput.setBuffer(nullptr);
    m_standardError.setBuffer(nullptr);
    m_detached.store(true, std::memory_order_release);
    wake();
}

std::unique_ptr<OSXTask> OSXProcess::closeAllLocked()
{
    m_running.store(false, std::memory_order_release);
    m_exitRequested.store(false, std::memory_order_release);
    m_standardOutput.close();
    m_standardError.close();
    m_standardInput.close();
    for (int& end : wakeState.state.m_wakeupPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    return std::move(m_task);
}

void OSXProcess::closeAll()
{
    std::unique_ptr<OSXTask> released;
    {
        MonitorScope<WakeState> scope(wakeState);
        released = closeAllLocked();
    }
    released.reset();
}

bool OSXProcess::readStream(Stream stream, INativeProcessDataCallback* callback, bool draining)
{
    if (isDetached())
        return false;
    InboundPipe& pipe = stream == Stream::kOutput ? m_standardOutput : m_standardError;
    int64_t result = 0;
    if (!pipe.hasReadError() && !pipe.isClosed() && pipe.buffer()) {
        const uint32_t noted = pipe.buffer()->bytesAvailable();
        result = draining ? int64_t{pipe.readAll()} : int64_t{pipe.readAvailable()};
        // A failed read (-1) is no data: it is reported as the stream's
        // error below.
        if (result > 0) {
            const uint32_t count = static_cast<uint32_t>(result) + noted;
            if (stream == Stream::kOutput)
                callback->onStandardOutputData(count);
            else
                callback->onStandardErrorData(count);
            if (isDetached())
                return true;
        }
    }
    if (!pipe.hasReadError()) {
        if (pipe.isClosed())
            stream == Stream::kOutput ? callback->onStandardOutputClose() : callback->onStandardErrorClose();
    } else {
        stream == Stream::kOutput ? callback->onStandardOutputError() : callback->onStandardErrorError();
    }
    return result > 0;
}

bool OSXProcess::readStandardOutput(INativeProcessDataCallback* callback, bool draining)
{
    return readStream(Stream::kOutput, callback, draining);
}

bool OSXProcess::readStandardError(INativeProcessDataCallback* callback, bool draining)
{
    return readStream(Stream::kError, callback, draining);
}

void OSXProcess::drainOutput(INativeProcessDataCallback* callback)
{
    while (readStandardOutput(callback, true) && !isExitRequested()) {
    }
    while (readStandardError(callback, true) && !isExitRequested()) {
    }
}

int OSXProcess::selectable(const InboundPipe& pipe)
{
    const DataInputBuffer* buffer = pipe.buffer();
    if (!pipe.hasPipe() || pipe.hasReadError() || !buffer)
        return -1;
    if (buffer->bytesAvailable() < buffer->capacity())
        return pipe.descriptor();
    // Full: ask for a wake-up when the main thread makes room, then look
    // again, so that room made meanwhile is not missed.
    m_roomAwaited.store(true);
    return buffer->bytesAvailable() < buffer->capacity() ? pipe.descriptor() : -1;
}

void OSXProcess::run(INativeProcessDataCallback* callback)
{
    if (isExitRequested()) {
        m_standardError.setBuffer(nullptr);
        m_standardOutput.setBuffer(nullptr);
        closeAll();
        return;
    }
    setBytesAvailableListener(m_standardOutput.buffer(), this);
    setBytesAvailableListener(m_standardError.buffer(), this);

    // The wake pipe's read end for the next wait, read under the wake state;
    // from the second turn on it is read in the same entry as the task's
    // state at the end of the turn before, so that a turn enters the wake
    // state once (a main thread waking the loop meets it held half as often).
    int wakeRead = wakeReadDescriptor();
    for (;;) {
        const int output = selectable(m_standardOutput);
        const int error = selectable(m_standardError);
        // poll in place of select: the same wait without select's ceiling
        // on descriptor numbers (a descriptor past FD_SETSIZE would be
        // written outside select's set).
        pollfd waits[3];
        nfds_t count = 0;
        int outputAt = -1;
        int errorAt = -1;
        int wakeAt = -1;
        for (const auto& [descriptor, at] : {std::pair{output, &outputAt}, std::pair{error, &errorAt},
                                             std::pair{wakeRead, &wakeAt}}) {
            if (descriptor < 0)
                continue;
            *at = static_cast<int>(count);
            waits[count++] = pollfd{descriptor, POLLIN, 0};
        }
        errno = 0;
        const int ready = poll(waits, count, -1);
        if (ready == -1 && errno == EINTR) {
            wakeRead = wakeReadDescriptor();
            continue;
        }
        // Ready to read: data, the end of the stream (POLLHUP) or an error
        // the read itself reports.
        const auto isReady = [&](int at) { return at >= 0 && (waits[at].revents & (POLLIN | POLLHUP | POLLERR)); };
        if (ready == -1) {
            m_standardOutput.close();
            m_standardError.close();
        } else {
            if (isReady(outputAt))
                readStandardOutput(callback, false);
            if (isReady(errorAt))
                readStandardError(callback, false);
            if (isReady(wakeAt)) {
                char dropped[2];
                [[maybe_unused]] const ssize_t got = ::read(wakeRead, dropped, sizeof dropped);
            }
        }

        if (!isDetached()) {
            bool taskRunning;
            {
                MonitorScope<WakeState> scope(wakeState);
                taskRunning = m_task && m_task->isRunning();
                wakeRead = wakeState.state.m_wakeupPipe[0];
            }
            m_running.store(taskRunning, std::memory_order_release);
            if (!taskRunning) {
                if (!isExitRequested()) {
                    drainOutput(callback);
                    int status = 0;
                    {
                        MonitorScope<WakeState> scope(wakeState);
                        status = m_task ? m_task->terminationStatus() : 0;
                    }
                    callback->onExit(static_cast<double>(status));
                }
                closeAll();
                break;
            }
        }
        if (isDetached()) {
            closeAll();
            break;
        }
        if (isExitRequested())
            break;
    }
    m_standardError.setBuffer(nullptr);
    m_standardOutput.setBuffer(nullptr);
    closeAll();
}
