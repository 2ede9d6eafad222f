// Test helpers of background work: the player's background work manager
// under the names the decode tests pump it by, a recording Loader and a
// content object that shows one bitmap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/BackgroundWorkManager.h"
#include "render/software/BitmapBackgroundDecoder.h"

namespace raster_test {

class TestBackgroundManager final : public BackgroundWorkQueue {
public:
    TestBackgroundManager() = default;
    // Shuts down when still running.
    ~TestBackgroundManager() = default;

    void queueBackgroundWork(BackgroundWork* item) override;
    // Completes and deletes every item whose run has returned; answers how
    // many.
    int pumpCompletions() { return m_manager.deliverCompletions(); }
    // Waits until an item's run has returned and completes it (false after
    // the milliseconds).
    bool pumpOne(int milliseconds);
    // Abandons the running item and every queued one, deletes the queued
    // ones, waits for the worker and then deletes the running one.
    void shutdown() { m_manager.shutdown(); }
    // The first half of a shutdown: the running and queued items abandoned,
    // the queued ones deleted, the worker told to stop.
    void abandonAll() { m_manager.abandonAll(); }

    // Holds the worker before it takes its next item, until released.
    void holdWorker() { m_manager.holdWorker(); }
    void releaseWorker() { m_manager.releaseWorker(); }
    // True while an item runs.
    bool running() { return m_manager.runningCount() != 0; }

    // Called on the worker thread at the start of each run (before run).
    std::function<void()> beforeRun;

private:
    // The player's own manager, with the test's hook passed on.
    BackgroundWorkManager m_manager;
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
