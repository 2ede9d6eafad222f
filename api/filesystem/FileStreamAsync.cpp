/*
 * Runs one open file on a worker thread while the player's thread works only with memory: reads
 * come out of a read-ahead buffer, writes and cuts go into a queue. start launches threadMain,
 * which opens the file, then serves queued writes, a requested close and the read-ahead, in that
 * order, and sleeps on the monitor when none is due. The monitor guards the shared State, except
 * for the bytes of a request the worker has taken. The worker reports through pending flags and a
 * posted NotifyMessage; onNotify turns the flags into script events and, after an error or the
 * close, lets the stream go.
 */
#include "api/filesystem/FileStreamAsync.h"

#include "api/filesystem/FileStreamObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

namespace {

// Read once by each worker as it starts, so a gate set later does not affect a stream already
// running.
std::atomic<FileStreamAsync::WorkerGate> g_workerGate{nullptr};
std::atomic<void*> g_workerGateContext{nullptr};

}  // namespace

void FileStreamAsync::setWorkerGate(WorkerGate gate, void* context)
{
    // The context goes in before the gate: a worker that loads the new gate then also sees the
    // context stored for it.
    g_workerGateContext.store(context, std::memory_order_release);
    g_workerGate.store(gate, std::memory_order_release);
}

// Nothing is opened here; the file is opened by the worker that start launches.
FileStreamAsync::FileStreamAsync(FileStreamObject* owner, const ZinthFileString& path, int32_t openMode)
    : Krgc::GCRoot(Krgc::GC::GetGC(owner)),
      FileStream(owner, openMode),
      m_path(path),
      m_workerThread(kThreadType),
      m_mode(openMode)
{
}

FileStreamAsync::~FileStreamAsync() noexcept
{
    // The owner is let go first, then the thread is waited for, and only then are the queue and
    // buffer it shared emptied.
    detach();
    // The worker has ended (the manager deletes a finished stream only);
    // the thread record waits for a function still returning.
    m_workerThread.stopAndWait(TSafeThread::kDestroyTimeoutMs);
    MonitorScope<State> locked(m_monitor);
    m_monitor.state.writeQueue.clear();
    m_monitor.state.readBuffer.reset();
}

// ---- The player's side

void FileStreamAsync::postNotify()
{
    // The caller holds the monitor. One message at a time is outstanding: flags set before
    // onNotify runs are all collected by that one pass, so further calls return here.
    State& s = m_monitor.state;
    if (s.notifyPending)
        return;
    s.notifyPending = true;
    postMessage(new NotifyMessage);
}

// Decides whether the stream keeps its owner alive. The caller holds the monitor, and only the
// player's side calls this; the worker changes the state and leaves the reference to onNotify.
void FileStreamAsync::updateOwnerRef()
{
    const State& s = m_monitor.state;
    FileStreamObject* object = owner();
    bool keep = false;
    if (object && !isClosed()) {
        // More bytes are still to come: the file has not ended and less than the read-ahead is
        // buffered.
        const bool reading = reads() && !s.endOfFile && s.readBuffer.bytesAvailable() < s.readAhead;
        // Reading alone does not keep the owner. Without a listener for one of these events nobody
        // would notice the bytes arrive, so the object may be collected.
        const bool hearsReads =
                object->hasIoErrorListener() || object->hasCompleteListener() || object->hasProgressListener();
        keep = s.notifyPending || !s.writeQueue.empty() || s.openPending ||
               (object->hasCloseListener() && (s.closeRequested || s.closePending)) || (hearsReads && reading);
    }
    m_ownerRef = keep ? object : nullptr;
}

void FileStreamAsync::start()
{
    // Set before the thread exists, since threadEntry sets it back to true as its last act and a
    // quick worker could otherwise be overtaken by this line.
    setCanDelete(false);
    bool started = false;
    {
        // The monitor is held across the thread's start, so the worker cannot publish the result
        // of its open before openPending and the owner reference are set.
        MonitorScope<State> locked(m_monitor);
        m_monitor.state.openPending = true;
        if (reads() && writes())
            postNotify();
        updateOwnerRef();
        started = m_workerThread.start(&FileStreamAsync::threadEntry, this, 1);
        if (!started) {
            // A thread that cannot start is reported like a failed open: onNotify dispatches the
            // ioError and closes the stream.
            m_monitor.state.errorId = kNoResources;
            m_monitor.state.openPending = false;
            postNotify();
        }
    }
    // No worker will end: nothing else would mark the stream finished.
    if (!started)
        setCanDelete(true);
}

uint32_t FileStreamAsync::bytesAvailable()
{
    MonitorScope<State> locked(m_monitor);
    uint32_t available = 0;
    // Capped at INT64_MAX before the cast, because a larger unsigned count would turn negative as
    // a signed one.
    int64ToInt32Clamped(static_cast<int64_t>(std::min<uint64_t>(m_monitor.state.readBuffer.bytesAvailable(), INT64_MAX)),
                        &available);
    return available;
}

void FileStreamAsync::readRaw(void* buffer, uint32_t count)
{
    {
        MonitorScope<State> locked(m_monitor);
        State& s = m_monitor.state;
        const uint64_t before = s.readBuffer.bytesAvailable();
        // All or nothing: a short buffer leaves the bytes and the position untouched, and the
        // error is raised below, after the monitor is released.
        if (before >= count) {
            s.readBuffer.readBytes(static_cast<uint8_t*>(buffer), count, false);
            s.position += count;
            const uint64_t after = s.readBuffer.bytesAvailable();
            // The worker sleeps once the buffer holds the read-ahead, so it is woken only when a
            // read crosses that mark. With a read-ahead of 1000 and 1200 bytes buffered, reading
            // 300 leaves 900 and wakes it; the next read finds it already below and does not.
            if (s.readAhead < (uint64_t{1} << 32) && before >= s.readAhead && after < s.readAhead)
                m_monitor.notify();
            return;
        }
    }
    throwEndOfFile();
}

// Extends the last request when it can, so that many small writes become one. The caller holds the
// monitor. A request at 100 holding 50 bytes accepts a write for 150, while one for 160 starts a
// new request. Appends need no matching position.
void FileStreamAsync::queueWrite(const uint8_t* data, uint32_t count, uint64_t target, bool append)
{
    FileStreamWriteQueue& queue = m_monitor.state.writeQueue;
    FileStreamWriteRequest* last = queue.last;
    // Any flag forbids merging: a taken request is being read by the worker without the monitor,
    // and bytes added to one that ends in a cut would be written before the cut.
    if (!last || last->flags != 0 || (!append && last->position + last->data.bytesAvailable() != target) ||
        last->data.bytesAvailable() > kMergeLimit) {
        last = queue.newRequest(target);
        queue.pushBack(last);
    }
    last->data.append(data, count);
    queue.totalQueued += count;
    queue.pendingBytes += count;
}

void FileStreamAsync::writeRaw(const void* data, uint32_t count)
{
    if (count == 0)
        return;
    MonitorScope<State> locked(m_monitor);
    State& s = m_monitor.state;
    // Noted before queueing. A non-empty queue means the worker has yet to finish a request and
    // will look at the queue again by itself, so only the first write wakes it.
    const bool wasEmpty = s.writeQueue.empty();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_openMode & kOpenAppend) {
        // The target 0 is a placeholder: the worker seeks anew for each append request. The stream
        // position stays where it is.
        queueWrite(bytes, count, 0, true);
    } else {
        // The written bytes replace what was read ahead over them.
        if (s.readBuffer.bytesAvailable() > count)
            s.readBuffer.consume(count);
        else
            s.readBuffer.reset();
        queueWrite(bytes, count, s.position, false);
        s.position += count;
    }
    if (wasEmpty)
        m_monitor.notify();
    updateOwnerRef();
}

// Queues the cut behind the writes made before it, so it happens in script order.
void FileStreamAsync::truncate()
{
    MonitorScope<State> locked(m_monitor);
    State& s = m_monitor.state;
    FileStreamWriteQueue& queue = s.writeQueue;
    FileStreamWriteRequest* last = queue.last;
    if (last && last->flags == 0 && last->position + last->data.bytesAvailable() == s.position) {
        // The last write ends exactly at the position, so the cut can ride on it. The flag also
        // closes the request to merging, which keeps later writes after the cut.
        last->flags |= FileStreamWriteRequest::kTruncateAfter;
        return;
    }
    // The cut is made when the worker next runs the queue.
    FileStreamWriteRequest* cut = queue.newRequest(s.position);
    // A request without data: the worker seeks to its position, cuts and recycles it.
    cut->flags = FileStreamWriteRequest::kTruncateAfter;
    queue.pushBack(cut);
}

uint64_t FileStreamAsync::getPosition()
{
    MonitorScope<State> locked(m_monitor);
    return m_monitor.state.position;
}

void FileStreamAsync::setPosition(uint64_t target)
{
    if (m_openMode & kOpenAppend) {
        raiseIllegalOperation();
        return;
    }
    MonitorScope<State> locked(m_monitor);
    State& s = m_monitor.state;
    // A short move forward keeps the rest of the buffer. From position 100 with 50 bytes buffered,
    // a move to 120 keeps 30; a move to 150, backward or to the same place drops them all.
    if (target > s.position && target - s.position < s.readBuffer.bytesAvailable()) {
        s.readBuffer.consume(target - s.position);
        s.progressPending = true;
        postNotify();
    } else {
        s.readBuffer.reset();
    }
    // The new position may have bytes after it, so the worker must try reading again, and a
    // complete event still due for the old position is withdrawn.
    s.endOfFile = false;
    s.completePending = false;
    s.position = target;
    // The worker may be asleep at the end of the file or with a full buffer; both reasons may just
    // have gone.
    m_monitor.notify();
    if (reads() && writes())
        postNotify();
    updateOwnerRef();
}

void FileStreamAsync::setReadAhead(uint64_t bytes)
{
    MonitorScope<State> locked(m_monitor);
    m_monitor.state.readAhead = bytes;
    // A larger read-ahead can give a sleeping worker something to read.
    m_monitor.notify();
}

void FileStreamAsync::listenersChanged()
{
    MonitorScope<State> locked(m_monitor);
    // Which listeners exist decides whether reading keeps the owner alive, so the reference is
    // worked out again.
    updateOwnerRef();
}

// Only asks for the close. The worker looks at the queue before closeRequested, so writes already
// queued still go out first.
void FileStreamAsync::close()
{
    {
        MonitorScope<State> locked(m_monitor);
        m_monitor.state.closeRequested = true;
        m_monitor.notify();
        updateOwnerRef();
    }
    // With an owner, the stream stays open for the manager until onNotify has delivered the close
    // event; without one there is nobody to tell. closeAndDetach comes here after detaching and so
    // takes this branch.
    if (!owner()) {
        setClosed(true);
        shutdown();
    }
    m_streamClosed = true;
}

void FileStreamAsync::abort()
{
    closeAndDetach();
    MonitorScope<State> locked(m_monitor);
    // The worker still writes out its queue, but no longer waits for acknowledgement or reports
    // its end.
    m_monitor.state.silenced = true;
    m_monitor.notify();
}

void FileStreamAsync::asyncHook(int remainingMs)
{
    MonitorScope<State> locked(m_monitor);
    m_monitor.state.silenced = true;
    // Until time runs short the worker may go on writing what is queued; after that it stops at
    // its next check and the rest is dropped.
    if (remainingMs < kAbortWhenRemainingMs)
        m_monitor.state.abortRequested = true;
    m_monitor.notify();
}

// Copies what is due out of the state under the monitor, then dispatches with it released, so the
// handlers may call back into the stream and the worker can go on meanwhile.
void FileStreamAsync::onNotify()
{
    FileStreamObject* object = owner();
    bool toClose = false;
    int32_t ioError = 0;
    bool progressDue = false;
    uint64_t loaded = 0;
    bool outputDue = false;
    uint64_t pending = 0;
    uint64_t total = 0;
    bool completeDue = false;
    bool closeDue = false;
    {
        MonitorScope<State> locked(m_monitor);
        State& s = m_monitor.state;
        // Cleared first, so that anything the worker reports after this snapshot posts a message
        // of its own.
        s.notifyPending = false;
        if (!object)
            return;
        // Update mode reads only while no writes are queued.
        if (reads() && writes() && !s.readingEnabled && s.writeQueue.empty()) {
            s.readingEnabled = true;
            m_monitor.notify();
        }
        if (s.errorId != 0) {
            ioError = s.errorId;
            s.errorId = 0;
            // An error replaces the progress and complete events that were waiting; they are not
            // dispatched.
            s.completePending = s.outputProgressPending = s.progressPending = false;
            toClose = true;
        }
        if (s.progressPending || s.completePending) {
            const uint64_t buffered = s.readBuffer.bytesAvailable();
            // Complete alone with an empty buffer brings no progress event, but both flags
            // together do, so an empty file still reports progress once before complete.
            progressDue = buffered > 0 || (s.progressPending && s.completePending);
            // Counted from the start of the file: position 100 with 50 bytes buffered gives 150.
            loaded = s.position + buffered;
            s.progressPending = false;
        }
        if (s.outputProgressPending) {
            s.outputProgressPending = false;
            outputDue = true;
            pending = s.writeQueue.pendingBytes;
            total = s.writeQueue.totalQueued;
        }
        completeDue = s.completePending;
        s.completePending = false;
        closeDue = s.closePending;
        s.closePending = false;
        if (closeDue)
            toClose = true;
    }
    // The owner stays on this frame for the dispatches.
    if (toClose)
        detach();

    PlayerAvmCore* core = PlayerAvmCore::of(object->core());
    MethodFrameGuard context(core, object->getCreatorCodeContext());
    const auto narrowed = [](uint64_t value) {
        return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX));
    };
    if (ioError != 0) {
        object->dispatchFileIOErrorEvent(core->internConstantCString("ioError"), false, false, ioError,
                                         m_path.utf8());
    }
    if (progressDue) {
        object->dispatchProgressEvent(core->internConstantCString("progress"), false, false, narrowed(loaded),
                                      narrowed(m_bytesTotal));
    }
    if (outputDue) {
        object->dispatchProgressEvent(core->internConstantCString("outputProgress"), false, false,
                                      narrowed(pending), narrowed(total));
    }
    if (completeDue)
        object->dispatchBasicEvent(core->internConstantCString("complete"), false, false);
    if (closeDue)
        object->dispatchBasicEvent(core->internConstantCString("close"), false, false);

    {
        MonitorScope<State> locked(m_monitor);
        // The worker is released only after the handlers have run, so a slow handler holds it back
        // instead of letting reports pile up.
        if (m_monitor.state.workerWaiting)
            m_monitor.notify();
        if (!toClose)
            updateOwnerRef();
    }
    if (toClose)
        closeAndDetach();
}

// ---- The worker

void FileStreamAsync::threadEntry(void* self)
{
    auto* stream = static_cast<FileStreamAsync*>(self);
    {
        // The worker has a file manager of its own, destroyed at the end of this scope, before the
        // stream is marked deletable.
        CTFileManager files;
        files.setThreadTag(CoreFileManager::kWorkerThreadTag);
        stream->threadMain(&files);
    }
    // The last touch: once finished, the manager may delete the stream.
    stream->setCanDelete(true);
}

// Reports progress and slows the worker when the player falls behind. The caller holds the
// monitor. The first call sets the flag and posts; while onNotify has not cleared it, the next
// kMaxUnacknowledged calls return at once and those after that wait.
void FileStreamAsync::acknowledgeOrWait(bool* pending, uint32_t* unacknowledged)
{
    if (!*pending) {
        *pending = true;
        postNotify();
        *unacknowledged = 0;
        return;
    }
    if (++*unacknowledged <= kMaxUnacknowledged)
        return;
    State& s = m_monitor.state;
    s.workerWaiting = true;
    // Any notify ends the wait, not just an acknowledgement, so callers must check the state again
    // afterwards.
    m_monitor.wait();
    s.workerWaiting = false;
}

void FileStreamAsync::threadMain(CoreFileManager* files)
{
    if (WorkerGate gate = g_workerGate.load(std::memory_order_acquire))
        gate(g_workerGateContext.load(std::memory_order_acquire));

    // 1. Open.
    if (writes())
        createParentDirectory(files, m_path);
    // Opened without the monitor, so the player's thread is not held up by a slow open.
    std::unique_ptr<IZinthFileReadWriteTemp> file(files->openFile(m_path, m_mode));
    State& s = m_monitor.state;
    {
        MonitorScope<State> locked(m_monitor);
        s.openPending = false;
        if (!file) {
            const int32_t error = files->getLastError();
            s.errorId = error ? error : kFileIOError;
            postNotify();
            return;
        }
        // A read-only stream starts reading at once. In update mode onNotify turns reading on,
        // once it has found the write queue empty.
        s.readingEnabled = reads() && !writes();
        if (reads()) {
            int64_t size = 0;
            if (file->getSize(&size))
                m_bytesTotal = static_cast<uint64_t>(size);
        }
        postNotify();
    }

    // Where the file itself stands, tracked so that consecutive reads or writes need no seek.
    uint64_t filePosition = 0;
    uint64_t readFrom = 0;
    int32_t error = 0;
    bool closing = false;
    uint32_t unacknowledged = 0;
    // One block serves both directions, so it has the larger of the two sizes.
    std::vector<uint8_t> block(std::max(kReadBlock, kWriteRound));
    const auto fileErrorOr = [&] {
        const int32_t id = file->getLastError();
        return id ? id : kFileIOError;
    };

    for (;;) {
        FileStreamWriteRequest* request = nullptr;
        bool readNow = false;
        {
            MonitorScope<State> locked(m_monitor);
            if (!closing && error == 0) {
                // Picks the next work by priority and sleeps if there is none. Each wake-up tests
                // everything again, so a needless one does no harm.
                for (;;) {
                    if (s.abortRequested)
                        break;
                    request = s.writeQueue.first;
                    if (request) {
                        // From here queueWrite leaves this request alone, which lets its bytes be
                        // read below without the monitor.
                        request->flags |= FileStreamWriteRequest::kTaken;
                        break;
                    }
                    if (s.closeRequested) {
                        closing = true;
                        break;
                    }
                    if (s.readingEnabled && !s.endOfFile && s.readBuffer.bytesAvailable() < s.readAhead) {
                        // The first byte not yet buffered: position 100 with 50 bytes buffered
                        // reads from 150.
                        readFrom = s.position + s.readBuffer.bytesAvailable();
                        readNow = true;
                        break;
                    }
                    // Writing switched reading off in update mode; this message lets onNotify
                    // switch it on again now that the queue is empty.
                    if (writes() && !s.readingEnabled)
                        postNotify();
                    m_monitor.wait();
                }
            }
            if (s.abortRequested)
                break;
        }

        if (request) {
            // 6. One request, in rounds.
            int64_t at = 0;
            const bool appending = (m_mode & kOpenAppend) != 0;
            bool seeked = true;
            if (appending)
                seeked = file->seek(0, 2, &at);
            else if (request->position != filePosition)
                seeked = file->seek(static_cast<int64_t>(request->position), 1, &at);
            else
                at = static_cast<int64_t>(filePosition);
            if (!seeked) {
                error = fileErrorOr();
                MonitorScope<State> locked(m_monitor);
                delete s.writeQueue.popFront();
                break;
            }
            filePosition = static_cast<uint64_t>(at);
            bool requestDone = false;
            bool aborted = false;
            while (!requestDone) {
                // The worker alone touches a taken request's bytes.
                uint64_t round = 0;
                bool failed = false;
                const bool hadData = request->data.bytesAvailable() > 0;
                while (request->data.bytesAvailable() > 0 && round < kWriteRound) {
                    const uint32_t n = static_cast<uint32_t>(
                            std::min<uint64_t>(request->data.bytesAvailable(), kWriteRound));
                    // Copied without being removed; consume follows only once the write has
                    // succeeded.
                    request->data.readBytes(block.data(), n, true);
                    if (!file->write(block.data(), static_cast<int32_t>(n))) {
                        failed = true;
                        break;
                    }
                    request->data.consume(n);
                    filePosition += n;
                    round += n;
                }
                MonitorScope<State> locked(m_monitor);
                // In update mode reading stays off until onNotify sees an empty queue, so the
                // read-ahead does not run between queued writes.
                s.readingEnabled = false;
                s.writeQueue.markWritten(round);
                const bool drained = request->data.bytesAvailable() == 0;
                // Cut only after the request's last byte is written, when the file stands at the
                // request's end.
                if (drained && (request->flags & FileStreamWriteRequest::kTruncateAfter))
                    file->truncateAtPosition();
                if (failed && round == 0 && hadData) {
                    error = fileErrorOr();
                    delete s.writeQueue.popFront();
                    break;
                }
                // A bare cut has no bytes to report, so it skips the progress event.
                if (!hadData) {
                    s.writeQueue.recycle(s.writeQueue.popFront());
                    break;
                }
                if (!s.silenced)
                    acknowledgeOrWait(&s.outputProgressPending, &unacknowledged);
                // The wait above releases the monitor, so an abort may have arrived in the
                // meantime.
                if (s.abortRequested) {
                    aborted = true;
                    break;
                }
                if (drained) {
                    // The request leaves the queue only now; until then the queue counts as
                    // non-empty for writeRaw and onNotify.
                    s.writeQueue.recycle(s.writeQueue.popFront());
                    requestDone = true;
                }
            }
            if (error != 0 || aborted)
                break;
            continue;
        }

        if (error != 0 || closing)
            break;
        if (!readNow)
            continue;

        // 5. One block read.
        if (readFrom != filePosition) {
            int64_t at = 0;
            if (!file->seek(static_cast<int64_t>(readFrom), 1, &at)) {
                // A position the file cannot take counts as its end.
                MonitorScope<State> locked(m_monitor);
                s.endOfFile = true;
                s.completePending = true;
                postNotify();
                continue;
            }
            filePosition = static_cast<uint64_t>(at);
        }
        int32_t got = 0;
        if (!file->read(block.data(), static_cast<int32_t>(kReadBlock), &got)) {
            error = fileErrorOr();
            break;
        }
        filePosition += static_cast<uint64_t>(got);
        MonitorScope<State> locked(m_monitor);
        if (got == 0) {
            s.endOfFile = true;
            s.completePending = true;
            postNotify();
            continue;
        }
        // The script may have acted while the block was read without the monitor. Plain reads
        // leave the sum unchanged, so skip is 0. For 1000 bytes read from 4096 with an empty
        // buffer, a move to 4396 gives 300 and the last 700 bytes are kept; a move to 0 gives
        // -4096.
        const int64_t skip =
                static_cast<int64_t>(s.position + s.readBuffer.bytesAvailable()) - static_cast<int64_t>(readFrom);
        // Script moved meanwhile: the block is dropped.
        if (skip < 0 || skip >= got)
            continue;
        s.readBuffer.append(block.data() + skip, static_cast<size_t>(got - skip));
        acknowledgeOrWait(&s.progressPending, &unacknowledged);
    }

    // 8. Finish: the file closes; unless silenced the player hears why.
    file.reset();
    MonitorScope<State> locked(m_monitor);
    if (s.silenced)
        return;
    if (error != 0)
        s.errorId = error;
    else
        s.closePending = true;
    postNotify();
}

}  // namespace tolvane
