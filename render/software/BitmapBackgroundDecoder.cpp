#include "render/software/BitmapBackgroundDecoder.h"

#include "render/software/BitmapDecodeJob.h"

using Decoder = SBitmapCore::BitmapBackgroundDecoder;

Decoder::Shared::~Shared()
{
    if (!job)
        return;
    job->parser.detach();
    delete job;
}

Decoder* Decoder::start(BackgroundDecodeLoader* loader, BackgroundDecodeContent* content, ScriptPlayer* movie)
{
    const int32_t dataKind = loader->movieDataKind(movie);
    if (dataKind != kMovieDataJpeg && dataKind != kMovieDataPng && dataKind != kMovieDataGif)
        return nullptr;
    SBitmapCore* core = content ? content->loadedImageBitmap() : nullptr;
    if (!core)
        return nullptr;
    {
        SBitmapLockScope scope(core);
        if (core->decodePending)
            return nullptr;
        core->decodePending = 1;
    }
    auto shared = std::make_shared<Shared>();
    shared->core = core;
    shared->job = new BitmapDecodeJob;
    shared->job->init(core, loader->player(), movie);
    shared->job->begin(false);
    auto* decoder = new Decoder(loader->gc(), loader, content, std::move(shared));
    loader->backgroundWork()->queueBackgroundWork(decoder);
    return decoder;
}

Decoder::BitmapBackgroundDecoder(Krgc::GC* gc, BackgroundDecodeLoader* loader, BackgroundDecodeContent* content,
                                 std::shared_ptr<Shared> shared)
    : Krgc::GCRoot(gc, nullptr, 0), m_loader(loader), m_content(content), m_shared(std::move(shared))
{
    // The root covers the whole decoder, so that what it refers to stays
    // alive while it waits in the queue.
    setRange(this, sizeof(*this));
    m_loader->addRef();
    m_content->addRef();
}

Decoder::~BitmapBackgroundDecoder()
{
    // A decode cancelled in the queue never ran: its waiters are woken and
    // the bitmap can be decoded again.
    std::shared_ptr<Shared> shared = share();
    if (shared && !shared->ran.load(std::memory_order_acquire) && shared->core) {
        SBitmapLockScope scope(shared->core);
        shared->core->decodePending = 0;
        shared->core->decodeDone.notifyAll();
    }
    dropCounts();
    unlinkFromGC();
}

std::shared_ptr<Decoder::Shared> Decoder::share()
{
    std::lock_guard<std::mutex> guard(m_shareMutex);
    return m_shared;
}

void Decoder::dropCounts()
{
    if (m_loader)
        m_loader->release();
    if (m_content)
        m_content->release();
    m_loader = nullptr;
    m_content = nullptr;
}

void Decoder::cancelDecode()
{
    m_shared->cancelled.store(1, std::memory_order_release);
}

void Decoder::run(BackgroundServices&)
{
    // The worker's share: the job and the bitmap outlive this run even when
    // the decoder is cancelled meanwhile.
    const std::shared_ptr<Shared> shared = share();
    shared->ran.store(true, std::memory_order_release);
    SBitmapCore* core = shared->core;
    {
        SBitmapLockScope scope(core);
        core->decoding = 1;
    }
    if (shared->insideDecode)
        shared->insideDecode();
    if (!shared->cancelled.load(std::memory_order_acquire))
        shared->job->step();
    SBitmapLockScope scope(core);
    core->decoding = 0;
    core->decodePending = 0;
    core->decodeDone.notifyAll();
}

void Decoder::complete(CorePlayer*)
{
    const std::shared_ptr<Shared> shared = share();
    if (!shared)
        return;
    if (shared->cancelled.load(std::memory_order_acquire)) {
        // Requests parked during a cancelled decode are dropped with it.
        SBitmapLockScope scope(shared->core);
        shared->core->releaseRequested = 0;
        shared->core->discardRequested = 0;
        return;
    }
    shared->job->finish();
    if (m_loader)
        m_loader->contentReady();
}

void Decoder::cancel()
{
    // The content keeps the bitmap alive: its count is held until the
    // decoder goes, which the manager does only after a running decode's
    // run has returned. The Loader's count goes now.
    if (m_loader)
        m_loader->release();
    m_loader = nullptr;
    m_shared->cancelled.store(1, std::memory_order_release);
}
