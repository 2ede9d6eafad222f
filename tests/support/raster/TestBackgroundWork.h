// Test helpers of background work: a background work manager of the
// test's own under the names the decode tests pump it by, a recording Loader and a
// content object that shows one bitmap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/background/BackgroundWorkManager.h"
#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "render/software/BitmapBackgroundDecoder.h"

namespace raster_test {

class TestBackgroundManager final : public BackgroundWorkQueue, private PlatformPlayerServices {
public:
    // A manager of its own, with a message manager of its own whose pumps
    // deliver the completions.
    TestBackgroundManager();
    // Stops the manager, waits for its worker and lets the message manager
    // destroy it.
    ~TestBackgroundManager();

    void queueBackgroundWork(BackgroundWork* item) override;
    // Completes and destroys every job whose completion was posted; answers
    // how many.
    int pumpCompletions();
    // Waits until a job's completion was posted and delivers it (false
    // after the milliseconds).
    bool pumpOne(int milliseconds);
    // Cancels the running job and every queued one, destroys the queued
    // ones, waits for the worker; the running one goes once its run returned.
    void shutdown();
    // The first half of a shutdown: the manager stops without waiting.
    void abandonAll() { m_manager->stop(); }

    // Holds the worker before it takes its next job, until released.
    void holdWorker() { m_manager->holdWorker(); }
    void releaseWorker() { m_manager->releaseWorker(); }
    // True while a job runs.
    bool running() { return m_manager->runningCount() != 0; }

    // Called on the worker thread at the start of each run (before run).
    std::function<void()> beforeRun;

private:
    CorePlayerServices* backgroundMessagePlayer() override { return &m_messagePlayer; }
    CorePlayer* backgroundCompletionPlayer() override { return nullptr; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return m_slot; }
    bool acceptsBackgroundWork() const override { return true; }

    ASyncManager m_hub;
    FakeCorePlayerServices m_messagePlayer{&m_hub};
    BackgroundWorkManager* m_slot = nullptr;
    // Owned by the message manager.
    BackgroundWorkManager* m_manager = nullptr;
};

// A gate a worker thread waits at until the test opens it: the test knows
// when the worker has arrived, and nothing the worker does after the gate
// can happen before the test lets it.
class WorkerGate {
public:
    // On the worker: announces the arrival and waits until opened.
    void arriveAndWait();
    // On the test: waits until the worker has arrived (false after the
    // milliseconds).
    bool waitForArrival(int milliseconds);
    void open();
    bool arrived();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

class RecordingLoader final : public BackgroundDecodeLoader {
public:
    RecordingLoader(RasterPlayerServices* services, Krgc::GC* collector, BackgroundWorkQueue* queue)
        : m_services(services), m_gc(collector), m_queue(queue)
    {
    }

    void addRef() override { ++references; }
    void release() override { --references; }
    RasterPlayerServices* player() override { return m_services; }
    Krgc::GC* gc() override { return m_gc; }
    BackgroundWorkQueue* backgroundWork() override { return m_queue; }
    int32_t movieDataKind(ScriptPlayer*) override { return dataKind; }
    void contentReady() override { ++readyCalls; }

    int32_t dataKind = kMovieDataPng;
    int references = 0;
    int readyCalls = 0;

private:
    RasterPlayerServices* m_services;
    Krgc::GC* m_gc;
    BackgroundWorkQueue* m_queue;
};

class RecordingContent final : public BackgroundDecodeContent {
public:
    explicit RecordingContent(SBitmapCore* bitmap) : m_bitmap(bitmap) {}
    void addRef() override { ++references; }
    void release() override { --references; }
    SBitmapCore* loadedImageBitmap() override { return m_bitmap; }

    int references = 0;

private:
    SBitmapCore* m_bitmap;
};

}  // namespace raster_test
