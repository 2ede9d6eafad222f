// The decode of an image a Loader has just received, on the background work
// manager's thread, so that a large JPEG, PNG or GIF does not stall a frame.
//
// While the decode is pending every other reader of the pixels waits on the
// bitmap's decodeDone; releasePixels and discardTexture made while it runs
// are parked on the bitmap and carried out by the completion. The completion
// adds the pixels to the bitmap cache and tells the Loader its content is
// ready.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "render/software/BackgroundWork.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/GCRoot.h"

class BitmapDecodeJob;
class RasterPlayerServices;
class ScriptPlayer;

namespace Krgc {
class GC;
}

// What the decoder needs of the Loader that waits for the content (the
// display layer's Loader implements it). Counts are the Loader's own
// reference counts, taken and dropped on the main thread.
class BackgroundDecodeLoader {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual RasterPlayerServices* player() = 0;
    virtual Krgc::GC* gc() = 0;
    virtual BackgroundWorkQueue* backgroundWork() = 0;
    // The data kind of a loaded movie (1 a SWF movie, 2 JPEG, 0x10 PNG,
    // 0x20 GIF).
    virtual int32_t movieDataKind(ScriptPlayer* movie) = 0;
    // The content is ready: the Loader completes, forgets the decoder and
    // adds its content.
    virtual void contentReady() = 0;

protected:
    ~BackgroundDecodeLoader() = default;
};

// The display object the Loader shows the image with.
class BackgroundDecodeContent {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    // The bitmap of the loaded-image character (type 12) the object's node
    // shows, through its BitmapData; none otherwise.
    virtual SBitmapCore* loadedImageBitmap() = 0;

protected:
    ~BackgroundDecodeContent() = default;
};

constexpr int32_t kMovieDataSwf = 1;
constexpr int32_t kMovieDataJpeg = 2;
constexpr int32_t kMovieDataPng = 0x10;
constexpr int32_t kMovieDataGif = 0x20;

class SBitmapCore::BitmapBackgroundDecoder final : public BackgroundWork, public Krgc::GCRoot {
public:
    // Queues the decode of the content's bitmap for an image movie; none
    // when the movie is not an image, the content shows no loaded image, or
    // a decode of the bitmap is already pending (the Loader then adds the
    // content at once).
    static BitmapBackgroundDecoder* start(BackgroundDecodeLoader* loader, BackgroundDecodeContent* content,
                                          ScriptPlayer* movie);
    // The Loader unloads, closes, loads other data or attaches other content.
    void cancelDecode();

    void run(BackgroundServices& services) override;
    void complete(CorePlayer* player) override;
    // The manager stopped while the decode was queued or running.
    void cancel() override;
    ~BitmapBackgroundDecoder() override;

    bool isCancelled() const { return m_shared->cancelled.load(std::memory_order_acquire) != 0; }

    // Called on the worker inside the decode: after the bitmap is marked
    // decoding and before the image is read. Set before the worker can take
    // the decoder (while the queue holds it back). Tests park the decode
    // there to act during it, instead of racing the worker.
    void setInsideDecodeHook(std::function<void()> hook) { m_shared->insideDecode = std::move(hook); }

    // What the worker decodes with: shared by the decoder and, during run,
    // by the worker, so that nothing it uses goes before run returns.
    struct Shared {
        ~Shared();
        BitmapDecodeJob* job = nullptr;
        SBitmapCore* core = nullptr;
        std::atomic<int32_t> cancelled{0};
        // Set when a run began (a job cancelled in the queue never runs).
        std::atomic<bool> ran{false};
        std::function<void()> insideDecode;
    };

private:
    BitmapBackgroundDecoder(Krgc::GC* gc, BackgroundDecodeLoader* loader, BackgroundDecodeContent* content,
                            std::shared_ptr<Shared> shared);
    void dropCounts();
    std::shared_ptr<Shared> share();

    BackgroundDecodeLoader* m_loader;
    BackgroundDecodeContent* m_content;
    std::mutex m_shareMutex;
    std::shared_ptr<Shared> m_shared;
};
