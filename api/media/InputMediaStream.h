// The native stream under a zinth.media.internal.InputMediaStream: the bytes
// of a picked medium that lives in memory, produced on demand by its
// platform source and released to the reader in steps of 8192 bytes.
//
// Opening starts a worker thread. It asks the platform source for the bytes
// (for a picture: its JPEG encoding), then releases one step per progress
// notification that the main thread has handled: a slow listener slows the
// release instead of queuing messages, and at most one NotifyMessage per
// stream is in flight. The worker polls three times for the main thread to
// catch up, then sleeps on the monitor's condition; a source of 0 bytes has
// nothing to release and its worker sleeps until the stream is closed.
// Reads never block: they take only the bytes released so far.
//
// The main thread turns notifications into "ioError", "progress",
// "complete" and "close" (in that order) on the script object, which the
// stream holds weakly; it keeps a counted reference while a load starts, a
// close is carried out or a notification is on its way, so that the object
// cannot be collected before its events (a close request counts only while a
// worker is there to obey it). The stream is a collector root
// over itself and a receiver of the player's message manager, which deletes
// it once it is closed and its worker has ended. A stream never runs two
// workers: an open that comes while the previous worker is still obeying a
// close waits for that worker to end.
#pragma once

#include "media/capture/picker/PlatformMediaStream.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/TSafeThread.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/Monitor.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/bytes/DataInput.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class InputMediaStreamObject;
class Toplevel;

class InputMediaStream final : public Krgc::GCRoot, public NetworkASync, public DataInput {
public:
    static constexpr uint32_t kStepBytes = 8192;
    // Polls of an unconsumed step before the worker sleeps.
    static constexpr uint32_t kPollsBeforeSleep = 3;
    static constexpr int32_t kStreamError = 2032;
    static constexpr int kThreadType = 0x7C;
    static constexpr int kPriorityClass = 1;

    struct State {
        bool closeRequested = false;
        bool workerActive = false;
        bool notifyPending = false;
        bool workerWaiting = false;
        bool progressPending = false;
        bool closeAcknowledged = false;
        bool loadComplete = false;
        bool loadFailed = false;
        uint32_t bytesLoaded = 0;
        uint32_t bytesRead = 0;
        // The worker's thread function has not ended yet.
        bool workerAlive = false;
        // The number of the newest worker, and that of the worker whose
        // completion or close acknowledgement is pending: only the newest
        // worker's end makes the stream idle.
        uint32_t generation = 0;
        uint32_t endedGeneration = 0;
    };

    struct NotifyMessage : NetworkASyncMessage<NotifyMessage, InputMediaStream> {};

    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    explicit InputMediaStream(InputMediaStreamObject* scriptObject);
    ~InputMediaStream() noexcept override;

    // Takes ownership; the total is what the source has now (0 before its
    // bytes exist).
    void setPlatformStream(PlatformMediaStream* stream);

    // ---- Main thread
    void open();
    void close();
    void onNotify();
    [[gnu::noinline]] void handleMessage(NotifyMessage*) { onNotify(); }

    // ---- Either thread, under the monitor
    uint32_t bytesAvailable();
    // EOFError 2030 unless count bytes have been released and not read.
    void readRaw(void* buffer, uint32_t count);
    bool isBufferLoaded();

    // ---- DataInput
    uint32_t available() override { return bytesAvailable(); }
    void read(void* destination, uint32_t count) override { readRaw(destination, count); }
    Toplevel* toplevel() const override { return m_toplevel; }

    // ---- NetworkASync
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    // A player that shuts down asks the worker to end.
    void cancelPendingWork() override;

    // The script object, null once it is collected.
    InputMediaStreamObject* scriptObject() const;
    bool idle() const { return m_idle; }

    // ---- For tests
    template <class Body>
    auto inspect(Body&& body)
    {
        MonitorScope<State> locked(m_monitor);
        return body(const_cast<const State&>(m_monitor.state));
    }
    uint32_t totalSize()
    {
        MonitorScope<State> locked(m_monitor);
        return m_totalSize;
    }
    bool keepsScriptObject() const { return m_keepAlive.value() != nullptr; }
    // Called by each worker before it asks the source for the bytes (stage
    // kGateBeforeLoad) and before each step (kGateBeforeStep), outside the
    // monitor; a test holds the worker there.
    enum GateStage : int { kGateBeforeLoad = 0, kGateBeforeStep = 1 };
    using WorkerGate = void (*)(void* context, InputMediaStream* stream, int stage);
    static void setWorkerGate(WorkerGate gate, void* context);
    // Streams not yet deleted, workers running now, and the most workers one
    // stream ever ran at once.
    static int32_t liveCount() { return s_live.load(std::memory_order_acquire); }
    static int32_t runningWorkers() { return s_running.load(std::memory_order_acquire); }
    static int32_t mostWorkersOfOneStream() { return s_mostPerStream.load(std::memory_order_acquire); }

private:
    static void threadEntry(void* self);
    void loadWorker();
    // Under the monitor.
    void postNotify();
    // Under the monitor, on the main thread.
    void updateKeepAlive();
    void passGate(int stage);

    Toplevel* m_toplevel;
    Krgc::GCWeakRef* m_scriptObject;
    Krgc::RCPtr<InputMediaStreamObject*> m_keepAlive;
    std::unique_ptr<PlatformMediaStream> m_platformStream;
    Monitor<State> m_monitor;
    uint32_t m_totalSize = 0;
    bool m_idle = true;
    // Workers of this stream running now (never above one).
    std::atomic<int32_t> m_workers{0};
    // Destroyed before the monitor: it waits for a worker still returning.
    TSafeThread m_thread;

    static std::atomic<int32_t> s_live;
    static std::atomic<int32_t> s_running;
    static std::atomic<int32_t> s_mostPerStream;
};

}  // namespace tolvane
