/*
 * Runs one filter pass over a rectangle, spread over worker threads when the area is large enough.
 * Source and destination are locked once for the whole pass, and the rows are cut into equal
 * bands: workers take the upper ones through a job hook, the calling thread the last. All bands
 * call the same filter's filterPixels at once, so that method must not write shared state. The
 * calling thread waits for every worker before it unlocks.
 */
#include "render/surfaces/filters/FilterBands.h"

#include "render/gpu/interface/Canvas.h"
#include "render/software/RenderWorkerPool.h"


namespace {

void runFilterBandOnWorker(void* data)
{
    auto* job = static_cast<FilterBandJob*>(data);
    job->result = job->filter->filterPixels(job->source, job->sourceRect, job->dest, job->destRect, job->bounds,
                                            *job->scale, job->extraCanvas, job->extraRect);
}

// Installed before the workers are taken (no band runs then); set again if
// someone else's hook took its place.
void installFilterBandHook()
{
    if (renderJobHook(kRenderJobFilterPass) != &runFilterBandOnWorker)
        setRenderJobHook(kRenderJobFilterPass, &runFilterBandOnWorker);
}

}  // namespace

int32_t runFilterBands(SurfaceFilter* filter, Canvas* source, const SRECT& sourceRect, Canvas* dest,
                       const SRECT& destRect, const SRECT& bounds, const FilterScale& scale, Canvas* extraCanvas,
                       const SRECT& extraRect, RenderWorkerPool* workers)
{
    if (!source->lock(&sourceRect))
        return kFilterBandsLockFailed;
    // A failed second lock releases the first, so on failure the caller has nothing to undo.
    if (!dest->lock(&destRect)) {
        source->unlock(true);
        return kFilterBandsLockFailed;
    }
    const int32_t height = destRect.ymax - destRect.ymin;
    const int64_t pixels = int64_t {destRect.xmax - destRect.xmin} * height;
    RenderWorker* taken[kFilterBandMaxWorkers] = {};
    int32_t n = 0;
    if (workers && pixels > kFilterBandPixelThreshold) {
        installFilterBandHook();
        n = workers->acquireWorkers(kFilterBandMaxWorkers, taken, false);
    }
    // With n = 0 the band is the full height and the calling thread does it all. For 103 rows and
    // 3 workers each gets 25, and the caller takes the 28 from row 75 on.
    const int32_t band = height / (n + 1);
    // The jobs live on this stack frame and point to the caller's scale, so they are valid only
    // until this function returns.
    FilterBandJob jobs[kFilterBandMaxWorkers];
    for (int32_t i = 0; i < n; ++i) {
        FilterBandJob& job = jobs[i];
        job.filter = filter;
        job.source = source;
        job.sourceRect = sourceRect;
        job.sourceRect.ymin += i * band;
        job.sourceRect.ymax = job.sourceRect.ymin + band;
        job.dest = dest;
        job.destRect = destRect;
        job.destRect.ymin += i * band;
        job.destRect.ymax = job.destRect.ymin + band;
        job.bounds = bounds;
        job.scale = &scale;
        job.extraCanvas = extraCanvas;
        // The object or map rectangle is read row for row with the source:
        // it moves with the band as well.
        job.extraRect = extraRect;
        job.extraRect.ymin += i * band;
        job.extraRect.ymax = job.extraRect.ymin + band;
        taken[i]->startJob(kRenderJobFilterPass, &job);
    }
    SRECT ownSource = sourceRect;
    SRECT ownDest = destRect;
    SRECT ownExtra = extraRect;
    // Only the top edge moves; keeping the bottom edge gives this band the rows left by the
    // division.
    ownSource.ymin += n * band;
    ownDest.ymin += n * band;
    ownExtra.ymin += n * band;
    const int32_t result =
        filter->filterPixels(source, ownSource, dest, ownDest, bounds, scale, extraCanvas, ownExtra);
    // Must precede the unlocks and the return, as running bands still use the pixels and their
    // job.
    for (int32_t i = 0; i < n; ++i)
        taken[i]->waitDone();
    dest->unlock(false);
    source->unlock(true);
    return result;
}
