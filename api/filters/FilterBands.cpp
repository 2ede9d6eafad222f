/*
 * Runs a filter pass over a pair of rectangles, cut into horizontal bands when the area is large
 * and workers are free. Each acquired worker takes one band and the calling thread filters the
 * remaining rows itself. Both canvases stay locked for the whole pass, and the jobs live on the
 * caller's stack, so the workers must be waited for before the unlock and the return.
 */
#include "api/filters/FilterBands.h"

#include "render/gpu/interface/Canvas.h"
#include "render/software/RenderWorkerPool.h"

#include <atomic>

namespace {

void runFilterBandOnWorker(void* data)
{
    auto* job = static_cast<FilterBandJob*>(data);
    job->result = job->filter->filterPixels(job->source, job->sourceRect, job->dest, job->destRect, job->bounds,
                                            *job->scale, job->extraCanvas, job->extraRect);
}

void installFilterBandHook()
{
    static std::atomic<bool> installed {false};
    if (!installed.exchange(true))
        setRenderJobHook(kRenderJobFilterPass, &runFilterBandOnWorker);
}

}  // namespace

int32_t runFilterBands(SurfaceFilter* filter, Canvas* source, const SRECT& sourceRect, Canvas* dest,
                       const SRECT& destRect, const SRECT& bounds, const FilterScale& scale, Canvas* extraCanvas,
                       const SRECT& extraRect, RenderWorkerPool* workers)
{
    if (!source->lock(&sourceRect))
        return kFilterBandsLockFailed;
    if (!dest->lock(&destRect)) {
        source->unlock(false);
        return kFilterBandsLockFailed;
    }
    const int32_t height = destRect.ymax - destRect.ymin;
    // Widened to 64 bits before multiplying, so a large area can't overflow.
    const int64_t pixels = int64_t {destRect.xmax - destRect.xmin} * height;
    RenderWorker* taken[kFilterBandMaxWorkers] = {};
    int32_t n = 0;
    if (workers && pixels > kFilterBandPixelThreshold) {
        installFilterBandHook();
        n = workers->acquireWorkers(kFilterBandMaxWorkers, taken, false);
    }
    // With n = 0 the caller filters the full height. With 103 rows and 3 workers a band is 25
    // rows, and the caller takes the last 28, remainder included.
    const int32_t band = height / (n + 1);
    FilterBandJob jobs[kFilterBandMaxWorkers];
    for (int32_t i = 0; i < n; ++i) {
        FilterBandJob& job = jobs[i];
        job.filter = filter;
        job.source = source;
        job.sourceRect = sourceRect;
        // Source and destination are cut at the same offset, which keeps their rows paired; bounds
        // stays whole in each job.
        job.sourceRect.ymin += i * band;
        job.sourceRect.ymax = job.sourceRect.ymin + band;
        job.dest = dest;
        job.destRect = destRect;
        job.destRect.ymin += i * band;
        job.destRect.ymax = job.destRect.ymin + band;
        job.bounds = bounds;
        job.scale = &scale;
        job.extraCanvas = extraCanvas;
        job.extraRect = extraRect;
        taken[i]->startJob(kRenderJobFilterPass, &job);
    }
    SRECT ownSource = sourceRect;
    SRECT ownDest = destRect;
    ownSource.ymin += n * band;
    ownDest.ymin += n * band;
    const int32_t result =
        filter->filterPixels(source, ownSource, dest, ownDest, bounds, scale, extraCanvas, extraRect);
    for (int32_t i = 0; i < n; ++i)
        taken[i]->waitDone();
    dest->unlock(true);
    source->unlock(false);
    return result;
}
