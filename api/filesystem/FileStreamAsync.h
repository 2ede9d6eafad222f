// The file stream that openAsync makes: a worker thread of the stream's own
// opens the file, reads ahead into a memory queue while script consumes it,
// and writes what script has queued. Script never waits for the file: its
// reads take only bytes already in memory (EOFError 2030 otherwise) and its
// writes only append to the write queue.
//
// The two threads meet in a Monitor<State>; the worker reports through one
// kind of message, NotifyMessage, at most one queued at a time, which the
// player's thread turns into the events "ioError", "progress",
// "outputProgress", "complete" and "close" (in that order) on the owner.
// Back-pressure: after the block (read or written) whose notification is
// still unhandled the worker produces at most four more, then waits until
// the player's thread has handled it.
//
// Reads go to the file in blocks of 8192 bytes, writes in rounds of up to
// 64 KiB; contiguous writes share a request while it holds at most 8192
// bytes. In update mode reading pauses while writes are queued.
//
// The stream is a collector root over itself: while events may still reach
// the owner's listeners it keeps the owner alive (ownerRef, see
// updateOwnerRef). The message manager deletes it once it is closed and its
// worker has ended.
#pragma once

#include "api/filesystem/FileStream.h"
#include "api/filesystem/FileStreamWriteQueue.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/Monitor.h"

#include <cstdint>

class CoreFileManager;

namespace tolvane {

class FileStreamAsync final : public Krgc::GCRoot, public FileStream {
public:
    // The worker's read block and write round.
    static constexpr uint32_t kReadBlock = 8192;
    static constexpr uint32_t kWriteRound = 65536;
    // A request takes more contiguous bytes while it holds at most this
    // many.
    static constexpr uint64_t kMergeLimit = 8192;
    // Unacknowledged blocks the worker produces before it waits.
    static constexpr uint32_t kMaxUnacknowledged = 3;
    // The shut-down time left below which the worker is told to stop.
    static constexpr int kAbortWhenRemainingMs = 2000;
    static constexpr int kThreadType = 0x7A;
    static constexpr int32_t kNoResources = 3005;

    struct State {
        FileStreamBytes readBuffer;
        FileStreamWriteQueue writeQueue;
        bool closeRequested = false;
        bool endOfFile = false;
        bool readingEnabled = false;
        bool openPending = false;
        uint64_t position = 0;
        uint64_t readAhead = 0;
        bool notifyPending = false;
        bool workerWaiting = false;
        bool silenced = false;
        bool abortRequested = false;
        bool progressPending = false;
        bool closePending = false;
        bool completePending = false;
        bool outputProgressPending = false;
        int32_t errorId = 0;
    };

    struct NotifyMessage : NetworkASyncMessage<NotifyMessage, FileStreamAsync> {};

    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    FileStreamAsync(FileStreamObject* owner, const ZinthFileString& path, int32_t openMode);
    ~FileStreamAsync() noexcept override;

    // Starts the worker; a worker that cannot be made reports 3005.
    void start();

    uint32_t bytesAvailable() override;
    void readRaw(void* buffer, uint32_t count) override;
    void writeRaw(const void* data, uint32_t count) override;
    void setPosition(uint64_t position) override;
    uint64_t getPosition() override;
    void truncate() override;
    void listenersChanged() override;
    void close() override;
    void setReadAhead(uint64_t bytes) override;
    void abort() override;
    void asyncHook(int remainingMs) override;

    void handleMessage(NotifyMessage*) { onNotify(); }
    void onNotify();

    // ---- For tests: the state under the monitor.
    template <class Body>
    auto inspect(Body&& body)
    {
        MonitorScope<State> locked(m_monitor);
        return body(const_cast<const State&>(m_monitor.state));
    }
    uint64_t bytesTotal() const { return m_bytesTotal; }
    bool workerRunning() const { return m_workerThread.isRunning(); }
    // Called by the worker before it opens the file (a test holds it
    // there); null for none.
    using WorkerGate = void (*)(void* context);
    static void setWorkerGate(WorkerGate gate, void* context);

private:
    static void threadEntry(void* self);
    void threadMain(CoreFileManager* files);
    // Under the monitor: one NotifyMessage at most.
    void postNotify();
    // Under the monitor, on the player's thread.
    void updateOwnerRef();
    // Under the monitor.
    void queueWrite(const uint8_t* data, uint32_t count, uint64_t target, bool append);
    bool reads() const { return (m_mode & kOpenRead) != 0; }
    bool writes() const { return (m_mode & kOpenWrite) != 0; }
    // The worker's wait for the player's thread after a fourth
    // unacknowledged block; under the monitor.
    void acknowledgeOrWait(bool* pending, uint32_t* unacknowledged);

    ZinthFileString m_path;
    Monitor<State> m_monitor;
    // After the monitor: destroyed first, waiting for the worker.
    TSafeThread m_workerThread;
    uint64_t m_bytesTotal = 0;
    // The open mode as made (close clears nothing of it here).
    const int32_t m_mode;
};

}  // namespace tolvane
