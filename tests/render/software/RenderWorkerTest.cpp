// Render worker threads: the pool and its workers, the row split of the
// paint driver, worker clones of contexts and colours, and frames painted in
// bands on any number of processors, which must equal the single-threaded
// frames byte for byte.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterTables.h"
#include "render/software/PixelShaderState.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/TempAlloc.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/raster/GlyphImages.h"
#include "tests/support/raster/RasterTest.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SpinLock.h"
#include "vm/gc/SystemAlloc.h"

namespace raster_test {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The pool. Its threads enter the runtime, which needs the page heap.

class RenderWorkerPoolTest : public ::testing::Test {
protected:
    // A fixture member, so it is still there when the pools local to the test bodies are destroyed
    // and their threads end.
    PageHeapScope heap;
};

TEST_F(RenderWorkerPoolTest, ASingleProcessorHasNoWorkers)
{
    Krgc::SpinLock lock;
    RenderWorkerPool pool(1, &lock);
    EXPECT_TRUE(pool.singleProcessor());
    RenderWorker* out[15];
    // Asking for more workers than exist is no error: the answer is the number obtained, here 0,
    // and with none the output array is left unread by the test.
    EXPECT_EQ(pool.acquireWorkers(15, out, true), 0);
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, true), 0);
    EXPECT_EQ(pool.worker(1), nullptr);
}

TEST_F(RenderWorkerPoolTest, TheOnlyWorkerOfTwoProcessorsIsKeptBack)
{
    Krgc::SpinLock lock;
    RenderWorkerPool pool(2, &lock);
    EXPECT_FALSE(pool.singleProcessor());
    RenderWorker* out[15];
    EXPECT_EQ(pool.acquireWorkers(15, out, false), 0);
    // The last argument lifts the reserve: with false one worker is always held back, which leaves
    // nothing of a pool of one; with true it counts too.
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, true), 1);
}

TEST_F(RenderWorkerPoolTest, CountsTakesAndGivesBackWorkers)
{
    Krgc::SpinLock lock;
    RenderWorkerPool pool(5, &lock);
    // The count includes the calling thread, so five processors mean four workers, numbered from 1
    // in worker().
    EXPECT_EQ(pool.count(), 5);
    // Without an output array the idle workers are only counted.
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, false), 3);
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, true), 4);
    // The request is an upper limit: four are idle but only two were asked for.
    EXPECT_EQ(pool.acquireWorkers(2, nullptr, true), 2);

    RenderWorker* out[15] = {};
    // Workers are handed out from number 1 upwards, so number 4 is the one held back. Taking a
    // worker marks it busy at once, before a job is started on it.
    ASSERT_EQ(pool.acquireWorkers(15, out, false), 3);
    EXPECT_EQ(out[0], pool.worker(1));
    EXPECT_EQ(out[2], pool.worker(3));
    EXPECT_FALSE(out[0]->isIdle());
    // Only the kept-back worker is left.
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, false), 0);
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, true), 1);

    // A kind without a job still ends and gives the worker back.
    for (int i = 0; i < 3; ++i)
        out[i]->startJob(99, nullptr);
    for (int i = 0; i < 3; ++i)
        out[i]->waitDone();
    EXPECT_TRUE(out[0]->isIdle());
    // Back to the count at the start, so all three workers were returned and not just the first
    // one.
    EXPECT_EQ(pool.acquireWorkers(15, nullptr, false), 3);
}

TEST_F(RenderWorkerPoolTest, SixteenProcessorsOrMoreMakeFifteenWorkers)
{
    Krgc::SpinLock lock;
    RenderWorkerPool pool(64, &lock);
    EXPECT_EQ(pool.count(), 16);
    // A request of 64 is cut to the 15 workers there are, and to 14 when one is held back.
    EXPECT_EQ(pool.acquireWorkers(64, nullptr, true), 15);
    EXPECT_EQ(pool.acquireWorkers(64, nullptr, false), 14);
}

// The hooks run on the worker threads, several at once, so every access to the list made while
// they may run needs this lock.
std::mutex gHookMutex;
std::vector<std::pair<int32_t, void*>> gHookCalls;

// A hook is handed only its record, not the kind of job, so the kind is built into the function:
// one instance for each kind shows which hook was reached.
template <int32_t Kind>
void recordingHook(void* data) {
    std::lock_guard<std::mutex> guard(gHookMutex);
    gHookCalls.emplace_back(Kind, data);
}

TEST_F(RenderWorkerPoolTest, JobKindsTwoToFourReachTheirHooksWithTheirRecords)
{
    gHookCalls.clear();
    setRenderJobHook(kRenderJobFilterPass, &recordingHook<2>);
    setRenderJobHook(kRenderJobCopyWithTransform, &recordingHook<3>);
    setRenderJobHook(kRenderJobCopyWithAlpha, &recordingHook<4>);
    Krgc::SpinLock lock;
    {
        RenderWorkerPool pool(4, &lock);
        int records[3] = {};
        RenderWorker* out[3];
        // Four processors have exactly three workers, so the reserve must be lifted to get one for
        // each kind.
        ASSERT_EQ(pool.acquireWorkers(3, out, true), 3);
        // Relies on the three kinds being consecutive numbers: adding i to the filter pass gives
        // 2, 3 and 4, matching the hook instances set above.
        for (int i = 0; i < 3; ++i)
            out[i]->startJob(kRenderJobFilterPass + i, &records[i]);
        // All jobs must have ended before the list is read, and before the records, which live on
        // this stack, go out of scope.
        for (RenderWorker* worker : out)
            worker->waitDone();
        std::lock_guard<std::mutex> guard(gHookMutex);
        // The workers may finish in any order. Pairs sort by kind first, and the kinds differ, so
        // the record addresses never affect the order.
        std::sort(gHookCalls.begin(), gHookCalls.end());
        ASSERT_EQ(gHookCalls.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(gHookCalls[i].first, kRenderJobFilterPass + i);
            EXPECT_EQ(gHookCalls[i].second, &records[i]);
        }
        EXPECT_EQ(out[0]->jobsRun() + out[1]->jobsRun() + out[2]->jobsRun(), 3);
    }
    // The hooks outlive the pool and this test, so they are taken out again; otherwise a later job
    // of these kinds would still land in the recording functions.
    for (int32_t kind = kRenderJobFilterPass; kind <= kRenderJobKinds; ++kind)
        setRenderJobHook(kind, nullptr);
}

TEST_F(RenderWorkerPoolTest, AWorkerStoppedWhileIdleRunsNoJob)
{
    RenderWorker worker;
    worker.requestStop();
    // Stopping is only a request and the thread ends in its own time. The wait has a limit, so a
    // thread that never ends fails the test instead of hanging it.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (worker.threadRunning() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(worker.threadRunning());
    EXPECT_EQ(worker.jobsRun(), 0);
    EXPECT_TRUE(worker.isIdle());
}

TEST_F(RenderWorkerPoolTest, DestructionWithIdleWorkersIsPrompt)
{
    Krgc::SpinLock lock;
    auto pool = std::make_unique<RenderWorkerPool>(16, &lock);
    const auto start = Clock::now();
    pool.reset();
    // The limit grows with the sanitizer factor, as instrumented threads take longer to wake and
    // join.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000) * testsupport::kSanitizerSlowdown);
}

// ---------------------------------------------------------------------------
// The row split: a recording hook for kind 1 notes the rows of every clone
// and paints them.

struct BandRecord {
    // One worker's share of a paint, in edge rows. Ordering by slot is enough, since the workers
    // of one paint have different slots, and it makes the list independent of which thread
    // reported first.
    int32_t slot;
    int32_t scanFrom;
    int32_t start;
    int32_t end;
    bool operator<(const BandRecord& other) const { return slot < other.slot; }
};
std::mutex gBandMutex;
std::vector<BandRecord> gBands;

void recordingPaintRows(void* data) {
    auto* clone = static_cast<RRaster*>(data);
    {
        // Held only while the record is added, so that the bands themselves are still painted side
        // by side.
        std::lock_guard<std::mutex> guard(gBandMutex);
        gBands.push_back({clone->threadSlot, clone->scanFromRow, clone->bandStart, clone->bandEnd});
    }
    // The hook stands in for the whole job, so it has to paint the rows too; without this call the
    // top of the canvas, which belongs to slot 0, would stay unpainted.
    rasterPaintRows(clone, clone->scanFromRow, clone->bandStart, clone->bandEnd);
}

class RowSplit : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        gBands.clear();
        setRenderJobHook(kRenderJobPaintRows, &recordingPaintRows);
    }
    void TearDown() override
    {
        // Taken out before the context goes, so that later fixtures split their paints without
        // recording them.
        setRenderJobHook(kRenderJobPaintRows, nullptr);
        RasterTest::TearDown();
    }

    // Paints a background over a width x height canvas and answers the
    // bands the workers received, by slot.
    std::vector<BandRecord> paint(int32_t processors, int32_t width, int32_t height, int32_t factor)
    {
        player.processors = processors;
        MemoryCanvas* canvas = attachCanvas(width, height, kPixelFormatArgb32, factor);
        rasterFillBackground(&r, SRGB{0xFF204060});
        // Returns only when the workers are done, so the canvas and the band list are complete
        // here.
        rasterFinishPass(&r);
        // Every row was painted, whoever painted it.
        EXPECT_EQ(canvas->pixel32(0, 0), 0xFF204060u);
        // In a split paint the first pixel lies in a worker's band and the last one in the rows
        // left to the calling thread, so the two checks cover both sides.
        EXPECT_EQ(canvas->pixel32(width - 1, height - 1), 0xFF204060u);
        std::lock_guard<std::mutex> guard(gBandMutex);
        std::vector<BandRecord> bands = gBands;
        std::sort(bands.begin(), bands.end());
        gBands.clear();
        return bands;
    }
};

TEST_F(RowSplit, SmallPaintsStayOnTheCallingThread)
{
    // 40 edge rows x 200 edge columns at factor 2: 20 x 100 = 2000 pixels.
    EXPECT_TRUE(paint(4, 100, 20, 2).empty());
    // 80 edge rows on 4 processors, but 100 x 40 pixels.
    EXPECT_TRUE(paint(4, 100, 40, 2).empty());
}

TEST_F(RowSplit, LargerPaintsAreSplit)
{
    // 200 x 40 pixels at factor 2 on 4 processors: two workers (the third is
    // kept back), band (80 / 6) x 2 = 26.
    const std::vector<BandRecord> bands = paint(4, 200, 40, 2);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].start, 0);
    // The divisor 6 is three painters (two workers and the caller) times the factor. Dividing
    // first and multiplying after keeps a band a whole number of pixel rows. The caller is left
    // rows 52 to 80, which is 28 and so a little more than a band.
    EXPECT_EQ(bands[0].end, 26);
    EXPECT_EQ(bands[1].start, 26);
    EXPECT_EQ(bands[1].end, 52);
}

TEST_F(RowSplit, ThreeWorkersAtFactorTwoOverAHundredRows)
{
    const std::vector<BandRecord> bands = paint(5, 200, 50, 2);
    ASSERT_EQ(bands.size(), 3u);
    // 50 pixel rows are 100 edge rows; four painters at factor 2 give 100 / 8 = 12 pixel rows, or
    // 24 edge rows each. The remainder goes to the caller: rows 72 to 100.
    const int32_t expected[3][2] = {{0, 24}, {24, 48}, {48, 72}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bands[i].slot, i);
        // Every worker scans from the first row, also when its band starts further down: edges
        // that begin above a band can reach into it.
        EXPECT_EQ(bands[i].scanFrom, 0);
        EXPECT_EQ(bands[i].start, expected[i][0]);
        EXPECT_EQ(bands[i].end, expected[i][1]);
    }
}

TEST_F(RowSplit, ThreeWorkersAtFactorFourOverAThousandRows)
{
    const std::vector<BandRecord> bands = paint(5, 100, 250, 4);
    ASSERT_EQ(bands.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // 1000 edge rows over 4 x 4 is 62 after truncation, and 62 x 4 = 248.
        EXPECT_EQ(bands[i].start, i * 248);
        EXPECT_EQ(bands[i].end, (i + 1) * 248);
    }
    // The caller is left rows 744..1000: 256 of them.
    EXPECT_EQ(1000 - bands[2].end, 256);
}

TEST_F(RowSplit, OneOrTwoProcessorsNeverSplit)
{
    // 400 x 300 pixels are far more than the 200 x 40 that are split above, so only the want of a
    // worker keeps this paint on one thread.
    EXPECT_TRUE(paint(1, 400, 300, 2).empty());
}

TEST_F(RowSplit, TwoProcessorsKeepTheirOnlyWorkerBack)
{
    EXPECT_TRUE(paint(2, 400, 300, 2).empty());
}

// ---------------------------------------------------------------------------
// Clones.

class WorkerClones : public RasterTest {
protected:
    // Builds a worker context by hand, as slot 2, beside the fixture's main context: first its own
    // state, then the copy of the source, then the allocators. Tests can so ask for clones without
    // a thread running.
    void SetUp() override
    {
        RasterTest::SetUp();
        attachCanvas(16, 16, kPixelFormatArgb32, 2);
        // Raw zeroed memory rather than new: rasterInitForWorker does the setting up, and TearDown
        // matches it with rasterDestroy followed by systemFree.
        clone = static_cast<RRaster*>(Krgc::systemAlloc(sizeof(RRaster), Krgc::kSystemAllocZero));
        rasterInitForWorker(clone, &globals, 2);
        rasterCloneForWorker(clone, &r);
        // Allocators are numbered one above the slots, so slot 2 uses number 3.
        rasterTakeThreadAllocators(clone, 3);
    }
    void TearDown() override
    {
        // The clone points at the source's own row table. It is let go first, so that destroying
        // the clone cannot touch the table the main context still uses.
        clone->rowBuckets = nullptr;
        rasterDestroy(clone);
        Krgc::systemFree(clone);
        RasterTest::TearDown();
    }

    RRaster* clone = nullptr;
};

TEST_F(WorkerClones, AWorkerContextCopiesItsSourceAndKeepsItsOwnState)
{
    EXPECT_EQ(clone->threadSlot, 2);
    // The main context has slot -1, which is how a colour can tell it from a worker.
    EXPECT_EQ(r.threadSlot, -1);
    EXPECT_EQ(clone->rowBuckets, r.rowBuckets);
    EXPECT_EQ(clone->rowCount, r.rowCount);
    EXPECT_EQ(clone->pixelBase, r.pixelBase);
    EXPECT_EQ(clone->antialias, 2);
    EXPECT_EQ(clone->edgeClip.ymax, r.edgeClip.ymax);
    // The background is one of the things a worker does not share: a colour keeps state while it
    // is painted, so each context has its own.
    EXPECT_NE(clone->background, r.background);
    EXPECT_EQ(clone->tempAlloc, globals.threadAllocators(3).temp);
    rasterSetPaintRows(clone, 4, 8, 12);
    EXPECT_EQ(clone->scanFromRow, 4);
    EXPECT_EQ(clone->bandStart, 8);
    EXPECT_EQ(clone->bandEnd, 12);
}

TEST_F(WorkerClones, TheMainThreadPaintsTheColourItselfAndAWorkerItsClone)
{
    RColor* colour = solid(10, 20, 30, 255);
    // No copy is made for the main context; it gets the colour itself.
    EXPECT_EQ(colour->getWorkerClone(&r), colour);
    RColor* copy = colour->getWorkerClone(clone);
    ASSERT_NE(copy, colour);
    EXPECT_EQ(colour->workerClones[2], copy);
    // The table entry serves as a cache: a second request for the same slot returns the same
    // clone.
    EXPECT_EQ(colour->getWorkerClone(clone), copy);
    // A clone answers any request with itself, even one from the main context, so clones are never
    // cloned again and need no table of their own.
    EXPECT_EQ(copy->getWorkerClone(clone), copy);
    EXPECT_EQ(copy->getWorkerClone(&r), copy);
    EXPECT_EQ(copy->workerClones, nullptr);
    EXPECT_EQ(copy->raster, clone);
    EXPECT_EQ(copy->record, colour->record);
    // The key is reset instead of copied, so the clone does not start out with a match for a pixel
    // worked out by its source.
    EXPECT_EQ(copy->pixelKey, kNoPixelKey);
    // The arguments are blue, green, red, alpha, so red is the third, 30.
    EXPECT_EQ(copy->rgba.r, 30);
    EXPECT_EQ(copy->paintSpan, colour->paintSpan);
    colour->clearWorkerClones(false);
    EXPECT_EQ(colour->workerClones[2], nullptr);
}

TEST_F(WorkerClones, ABlendStackIsCopiedAndMakesTheCloneComposite)
{
    RColor* colour = solid(10, 20, 30, 255);
    RBlendStack stack{};
    stack.count = 1;
    stack.modes[0] = kBlendMultiply;
    rasterAddShape(&r, chain({line(0, 0, 0, 8, colour), line(8, 0, 8, 8, colour)}), colour, nullptr, &stack);
    ASSERT_NE(colour->blendStack, nullptr);
    // Forced to opaque after queuing, so that the alpha mode expected of the clone can come only
    // from its blend stack and not from copying the source's mode.
    colour->blendMode = kColorOpaque;
    RColor* copy = colour->getWorkerClone(clone);
    EXPECT_EQ(copy->blendMode, kColorNormalAlpha);
    ASSERT_NE(copy->blendStack, nullptr);
    // A separate stack with equal contents, so that a worker never works on the one belonging to
    // the source.
    EXPECT_NE(copy->blendStack, colour->blendStack);
    EXPECT_EQ(copy->blendStack->count, colour->blendStack->count);
    EXPECT_EQ(copy->blendStack->modes[0], kBlendMultiply);
}

TEST_F(WorkerClones, ClipChainsAreClonedAndForgottenTogether)
{
    RColor* outer = adopt(new RColor(&r, false));
    outer->setColorType(kColorClipRegion);
    outer->clip = clipChainEnd();
    RColor* inner = adopt(new RColor(&r, false));
    inner->setColorType(kColorClipRegion);
    // The chain runs from colour to inner to outer to the end marker. Cloning the colour must
    // clone each link for the same slot and relink the clones to one another; the end marker is
    // shared, as it is compared by address.
    inner->clip = outer;
    RColor* colour = solid(1, 2, 3, 255);
    colour->clip = inner;
    RColor* copy = colour->getWorkerClone(clone);
    EXPECT_EQ(copy->clip, inner->workerClones[2]);
    EXPECT_EQ(copy->clip->clip, outer->workerClones[2]);
    EXPECT_EQ(copy->clip->clip->clip, clipChainEnd());
    // With true the clearing follows the clip chain as well, so no link keeps a clone for the
    // slot.
    colour->clearWorkerClones(true);
    EXPECT_EQ(colour->workerClones[2], nullptr);
    EXPECT_EQ(inner->workerClones[2], nullptr);
    EXPECT_EQ(outer->workerClones[2], nullptr);
}

// A shader whose copy for a thread slot is another shader, each counting
// the pixels it runs.
class SlotShader final : public PixelShaderState {
public:
    void runInterpreter(int32_t count, int32_t, int32_t) override
    {
        ran += count;
        for (int32_t k = 0; k < count; ++k)
            output[k] = RPixel{1, 2, 3, 255};
    }
    PixelShaderState* copyForThreadSlot(int32_t slot) override
    {
        // Noted on every request, also when the copy exists already, so a test can see how often
        // and for which slot it was asked for.
        copySlots.push_back(slot);
        if (!copy) {
            copy = std::make_unique<SlotShader>();
            // Only the base part is assigned. The class as a whole cannot be copied because of its
            // unique_ptr, and the copy must start with its own count of 0 to be told apart from
            // the source.
            static_cast<PixelShaderState&>(*copy) = *this;
        }
        return copy.get();
    }

    int32_t ran = 0;
    std::vector<int32_t> copySlots;
    std::unique_ptr<SlotShader> copy;
};

TEST_F(WorkerClones, AShaderFillCloneRunsTheSlotsCopyOfTheShader)
{
    SlotShader shader;
    const MATRIX identity = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);
    RColor* colour = adopt(new RColor(&r, false));
    colour->setShaderFill(nullptr, &identity, &shader);
    auto* record = static_cast<ShaderFillRecord*>(colour->record);
    // Set before setUp, which works from the inverse matrix; the factor of two makes it differ
    // from the identity passed above, so the check on the clone shows that this matrix was carried
    // over.
    record->inverse = fixedMatrix(0x20000, 0, 0, 0x20000, 0, 0);
    colour->setUp();
    RColor* copy = colour->getWorkerClone(clone);
    // Slot i + 1 for the worker of slot i; the record is the clone's own.
    EXPECT_EQ(shader.copySlots, (std::vector<int32_t>{3}));
    auto* own = static_cast<ShaderFillRecord*>(copy->record);
    ASSERT_NE(own, record);
    ASSERT_NE(shader.copy, nullptr);
    EXPECT_EQ(own->shader, shader.copy.get());
    EXPECT_EQ(record->shader, &shader);
    EXPECT_EQ(own->inverse._fixed.a, 0x20000);
    EXPECT_EQ(own->offsetU, record->offsetU);
    // Painting with the clone runs only the copy.
    clone->pixelRow = 3;
    RPixel pixels[6];
    // Paints columns 2 up to but not including 8, which is six pixels; the first goes to index 0
    // of the buffer, so index 5 is the last.
    shaderFillSpan(copy, 2, 8, pixels);
    EXPECT_EQ(shader.copy->ran, 6);
    EXPECT_EQ(shader.ran, 0);
    EXPECT_EQ(pixels[5], (RPixel{1, 2, 3, 255}));
    // The shader is a local while the colour belongs to the fixture, so the clone that refers to
    // the shader's copy is dropped before both shaders go.
    colour->clearWorkerClones(false);
    EXPECT_EQ(colour->workerClones[2], nullptr);
}

TEST_F(WorkerClones, RecordsWithRowStateAreCopiedAndOthersShared)
{
    RColor* projected = adopt(new RColor(&r, false));
    projected->setColorType(kColorProjectedBitmap);
    auto* projectedRecord = static_cast<ProjectedBitmapRecord*>(projected->record);
    // The stepper points back at its colour. This is why the record cannot be shared: a clone
    // using it would step through the source's state, and the copy must point at the clone
    // instead.
    projectedRecord->stepper.colour = projected;
    RColor* copy = projected->getWorkerClone(clone);
    ASSERT_NE(copy->record, nullptr);
    EXPECT_NE(copy->record, projected->record);
    EXPECT_EQ(static_cast<ProjectedBitmapRecord*>(copy->record)->stepper.colour, copy);

    // A bitmap fill shares its record unless it shows a video frame.
    RColor* fill = adopt(new RColor(&r, false));
    fill->setColorType(kColorBitmapFill);
    EXPECT_EQ(fill->getWorkerClone(clone)->record, fill->record);
    // Without this the next request would return the cached clone, made before the video was set.
    fill->clearWorkerClones(false);
    // An invented address: only its not being null counts here, and it is never followed. It is
    // taken out again below, before the colour is destroyed.
    VideoDecompressor* decompressor = reinterpret_cast<VideoDecompressor*>(uintptr_t{0x1000});
    fill->bitmapFillRecord()->video = &decompressor;
    RColor* videoCopy = fill->getWorkerClone(clone);
    EXPECT_NE(videoCopy->record, fill->record);
    EXPECT_EQ(videoCopy->bitmapFillRecord()->stepper.colour, videoCopy);
    fill->bitmapFillRecord()->video = nullptr;

    RColor* gradient = adopt(new RColor(&r, false));
    gradient->setColorType(kColorGradientFill);
    EXPECT_EQ(gradient->getWorkerClone(clone)->record, gradient->record);
}

TEST_F(WorkerClones, ASplitPaintResetsTheArenasAndForgetsTheClones)
{
    // The canvas has only 16 x 16 pixels, far too few to be split by size, so the flag forces it.
    gRasterSplitAnyPaint = true;
    RColor* colour = solid(0, 0, 200, 255);
    rasterAddShape(&r, chain({line(0, 0, 0, 32, colour), line(32, 0, 32, 32, colour)}), colour, nullptr, nullptr);
    rasterFinishPass(&r);
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise leave
    // the flag set for the tests after it.
    gRasterSplitAnyPaint = false;
    // Shows that a split really took place; without one the empty entries below would prove
    // nothing.
    ASSERT_NE(r.workerClones[0], nullptr);
    for (int32_t i = 0; i < kMaxRenderWorkers; ++i)
        EXPECT_EQ(colour->workerClones[i], nullptr) << i;
    // Number 1 is the arena of slot 0. After the reset it is down to a single block, however many
    // the paint needed.
    EXPECT_EQ(globals.threadAllocators(1).temp->blockCount(), 1);
}

// ---------------------------------------------------------------------------
// Determinism: the same frame on any number of processors.

constexpr int32_t kProcessorCounts[] = {1, 2, 3, 4, 8, 16};

// Translucent lenses of two curves each, taller than a band, so that curves
// cross band boundaries.
void buildCurveLenses(SceneBuilder& b) {
    for (int32_t i = 0; i < 8; ++i) {
        RColor* c = b.solid(static_cast<uint16_t>(20 * i), 90, static_cast<uint16_t>(160 - 15 * i), 160);
        // The lenses start 30 quarter pixels apart but bulge wider than that, so neighbours
        // overlap and their translucent colours show any change in painting order. The control
        // points shift with i, which gives each lens its own curvature.
        const int32_t x = 12 + 30 * i;
        std::vector<REdge*> edges = {
            b.curve({x, 3}, {x - 37 + 5 * i, 97}, {x + 5, 187}, c),
            b.curve({x + 21, 6}, {x + 70 - 3 * i, 89}, {x + 17, 185}, c),
        };
        b.add(edges, c);
    }
}

// Blend groups: a multiply layer with a halving alpha transform (its table
// built in each worker's arena) over a star and two rectangles, and an alpha
// layer over a translucent octagon; alpha layers take effect.
void buildBlendGroups(SceneBuilder& b, RRaster& r) {
    r.alphaLayers = 1;
    // Zeroed, so the entry starts without a table.
    auto* entry = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
    // Multipliers are out of 256: 128 halves the alpha, and 256 with an addend of 0 leaves each of
    // the other channels alone.
    entry->transform = ColorTransform{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    RBlendStack multiply{};
    multiply.count = 1;
    multiply.modes[0] = kBlendMultiply;
    multiply.entries[0] = entry;
    RColor* star = b.solid(0x10, 0xC0, 0xF0, 255);
    b.add(b.polygon(starPoints(), star, 2), star, &multiply);
    RColor* left = b.solid(0x80, 0x20, 0x20, 0xC0);
    b.add(b.rectangle(20, 30, 140, 170, left), left, &multiply);
    RColor* right = b.solid(0x00, 0x90, 0x40, 255);
    b.add(b.rectangle(120, 10, 230, 120, right), right, &multiply);
    RBlendStack alpha{};
    alpha.count = 1;
    alpha.modes[0] = kBlendAlpha;
    RColor* veil = b.solid(0x20, 0x20, 0x20, 0x60);
    b.add(b.polygon(SceneBuilder::octagon(150, 110, 70), veil), veil, &alpha);
    // The frame is painted only later, in rasterFinishPass, so the queued shapes must not depend
    // on this entry or on the two stacks, which are locals.
    colorTransformFreeTable(entry->table);
    Krgc::systemFree(entry);
}

// Two focal gradients: a reflected one with the focus right of the centre
// over the frame, and a padded one with the focus to the left, translucent,
// over a lens.
void buildFocalGradients(SceneBuilder& b) {
    // The middle stop has alpha 0xD0 between two opaque ones, so the gradient is translucent in
    // part and the background shows through there.
    const GradientStops stops{3, {0, 90, 255}, {0xFFFFF0E0, 0xD0208040, 0xFF401080}};
    RColor* reflected = b.gradient(stops, fixedMatrix(0x3333333, 0x800000, 0, 0x4000000, -6710886, -6291456),
                                   kSpreadReflect, false, 160);
    b.add(b.rectangle(9, 7, 247, 185, reflected), reflected);
    const GradientStops veil{2, {0, 255}, {0x80FFFFFF, 0x20000000}};
    RColor* padded = b.gradient(veil, fixedMatrix(0x6000000, 0, 0, 0x6000000, -0x1400000, -0xE00000), kSpreadPad,
                                false, -200);
    b.add(b.polygon(SceneBuilder::octagon(110, 100, 75), padded), padded);
}

// A glyph run in one colour over a rectangle of the frame, its images and
// records held by the scene.
class GlyphScene {
public:
    GlyphScene(RRaster& r, RasterPlayerServices* owner) : m_r(r), m_owner(owner) {}
    ~GlyphScene()
    {
        // The colours are released here and not by the builder, so a GlyphScene has to be
        // destroyed while the context they were made for still exists.
        for (RColor* colour : m_colours)
            delete colour;
    }

    RDensityInfo* run(SceneBuilder& b, uint8_t kind, QuarterPoint from, QuarterPoint to)
    {
        auto* colour = new RColor(&m_r, false);
        m_colours.push_back(colour);
        // The kind is set first because it decides which record the colour has; only then can the
        // record be used as a glyph list.
        colour->setColorType(kind);
        colour->blendMode = kColorNormalAlpha;
        auto* glyphs = static_cast<RDensityInfo*>(colour->record);
        glyphs->init();
        glyphs->owner = m_owner;
        // Held back with its edges instead of being queued: the caller still has to fill the
        // returned list, and then calls queue once for all runs.
        m_queued.push_back({b.rectangle(from.x, from.y, to.x, to.y, colour), colour});
        return glyphs;
    }
    // Queues the runs once their glyphs are in (queuing sorts them).
    void queue(SceneBuilder& b)
    {
        for (auto& [edges, colour] : m_queued) {
            colour->setUp();
            b.add(edges, colour);
        }
    }

    GlyphImages images;

private:
    RRaster& m_r;
    RasterPlayerServices* m_owner;
    std::vector<RColor*> m_colours;
    std::vector<std::pair<std::vector<REdge*>, RColor*>> m_queued;
};

// A small deterministic generator for the glyph scenes.
struct SceneRandom {
    uint32_t state;
    uint32_t next(uint32_t bound)
    {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same sequence everywhere, and
        // every processor count is handed the same glyphs.
        state = state * 1664525u + 1013864223u;
        // The low bits of such a generator repeat after short periods, so they are dropped. The 24
        // bits left just cover the largest bound used, 0x1000000. The bound must not be 0.
        return (state >> 8) % bound;
    }
    // One of the images at a place inside the frame (with a margin on the
    // right) in a colour of the given alpha.
    RGlyphRecord glyph(const std::vector<RGlyphImage*>& images, int32_t rightMargin, uint32_t alpha)
    {
        RGlyphImage* image = images[next(static_cast<uint32_t>(images.size()))];
        // Bounds are exclusive: a 16 wide image with margin 1 gets next(47), so left is at most 46
        // and column 62 is its last limit. Images must be narrower than the frame less the margin,
        // or the bound would reach 0 or wrap.
        const auto left = static_cast<int16_t>(next(static_cast<uint32_t>(kSceneWidth - image->width - rightMargin)));
        // The added 1 lets a glyph touch the bottom row: one 9 rows tall gets a top of at most 39,
        // and 39 + 9 = 48.
        const auto top = static_cast<int16_t>(next(static_cast<uint32_t>(kSceneHeight - image->height + 1)));
        return glyphAt(left, top, image, alpha << 24 | next(0x1000000));
    }
};

// Greyscale glyphs, five to nine rows tall, overlapping in rows and in x,
// opaque and translucent, plain and gamma-corrected with each colour
// class, over a translucent rectangle so that the destination varies.
void buildGreyGlyphs(SceneBuilder& b, GlyphScene& scene) {
    RColor* under = b.solid(0x40, 0xC0, 0x80, 0x90);
    b.add(b.rectangle(20, 16, 180, 150, under), under);
    SceneRandom random{7};
    std::vector<RGlyphImage*> images;
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t width = 3 + i;
        const int32_t height = 5 + (i % 5);
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
        for (auto& row : rows) {
            // About one pixel in four is forced to zero, which gives the glyphs holes as well as
            // partial coverage.
            for (int32_t x = 0; x < width; ++x)
                row.push_back(static_cast<uint8_t>(random.next(4) == 0 ? 0 : random.next(256)));
        }
        images.push_back(scene.images.grey(width, rows));
    }
    RDensityInfo* run = scene.run(b, kColorGreyGlyphs, {0, 0}, {256, 192});
    for (int32_t i = 0; i < 90; ++i) {
        RGlyphRecord glyph = random.glyph(images, 0, i % 3 == 0 ? 0x80u + random.next(0x80) : 0xFFu);
        glyph.gamma = static_cast<uint8_t>(i % 2);
        // The class runs from 1 to 7. As 2, 3 and 7 have no common factor, every mix of gamma,
        // class and the translucent third comes up within 42 glyphs, and there are 90.
        glyph.colourClass = static_cast<uint8_t>(1 + i % 7);
        run->appendGlyph(&glyph, 0);
    }
    scene.queue(b);
}

// LCD glyphs, one row each, with empty runs, under the three filter modes,
// plain and gamma-corrected, in two runs: one over the whole frame and one
// over its right half.
void buildLcdGlyphs(SceneBuilder& b, GlyphScene& scene) {
    RColor* under = b.solid(0xE0, 0xE0, 0xE0, 255);
    // Covers the upper 24 of the 48 pixel rows, so glyphs further down are painted over the plain
    // background.
    b.add(b.rectangle(0, 0, 256, 96, under), under);
    SceneRandom random{11};
    std::vector<RGlyphImage*> images;
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t width = 4 + 3 * i;
        std::vector<std::array<uint8_t, 3>> pixels;
        std::vector<uint8_t> emptyRuns;
        for (int32_t x = 0; x < width; ++x) {
            const bool empty = random.next(3) == 0;
            // The braces fix the order of the three draws from left to right, which a function
            // call would not; the sequence, and so the picture, depends on it.
            pixels.push_back(empty ? std::array<uint8_t, 3>{0, 0, 0}
                                   : std::array<uint8_t, 3>{static_cast<uint8_t>(random.next(256)),
                                                            static_cast<uint8_t>(random.next(256)),
                                                            static_cast<uint8_t>(random.next(256))});
            emptyRuns.push_back(empty ? 1 : 0);
        }
        images.push_back(scene.images.lcd(pixels, emptyRuns));
    }
    RDensityInfo* whole = scene.run(b, kColorLcdGlyphs, {0, 0}, {256, 192});
    // Starts at pixel column 32 and covers rows 2 to 45. It receives the odd glyphs, which are the
    // gamma-corrected ones, while the even, plain ones go to the whole frame. Glyphs are placed
    // over the whole frame for both runs.
    RDensityInfo* half = scene.run(b, kColorLcdGlyphs, {128, 8}, {256, 184});
    for (int32_t i = 0; i < 160; ++i) {
        // A pixel kept free right of each glyph for the filters' reach.
        RGlyphRecord glyph = random.glyph(images, 1, i % 4 == 0 ? 0xA0u : 0xFFu);
        glyph.gamma = static_cast<uint8_t>(i % 2);
        glyph.lcdFilter = static_cast<uint8_t>(i % 3);
        glyph.colourClass = static_cast<uint8_t>(1 + i % 7);
        (i % 2 == 0 ? whole : half)->appendGlyph(&glyph, 0);
    }
    scene.queue(b);
}

using DeterminismCase = std::tuple<std::string, int32_t, int32_t>;

class BandDeterminism : public ::testing::TestWithParam<DeterminismCase> {
protected:
    // The heap and the players are shared by all cases, so each worker pool starts its threads
    // once and not for every frame.
    static inline PageHeapScope* heap = nullptr;
    static inline std::vector<PaintingPlayer*> players;

    static void SetUpTestSuite()
    {
        // Made before the players and deleted after them, because their pool threads need it for
        // as long as they live.
        heap = new PageHeapScope;
        for (int32_t processors : kProcessorCounts)
            players.push_back(new PaintingPlayer(processors));
    }
    static void TearDownTestSuite()
    {
        for (PaintingPlayer* player : players)
            delete player;
        players.clear();
        delete heap;
        heap = nullptr;
    }
    // The scenes have 64 x 48 = 3072 pixels, fewer than the 100 x 40 that stay on one thread
    // above; without the flag every count would paint alone and the comparison would be empty.
    void SetUp() override { gRasterSplitAnyPaint = true; }
    void TearDown() override { gRasterSplitAnyPaint = false; }

    // Paints one scene in a fresh context and answers a hash of the canvas rows, so frames of
    // different players can be compared after their sessions are gone.
    static uint64_t paint(const std::string& name, PaintingPlayer& player, int32_t factor, int32_t format)
    {
        PaintingSession s(player, kSceneWidth, kSceneHeight, format, factor);
        // Its colours go before the context.
        GlyphScene glyphs(s.r, &player.player);
        rasterFillBackground(&s.r, SRGB{kSceneBackground});
        if (name == "curve-lenses")
            buildCurveLenses(*s.builder);
        else if (name == "blend-groups")
            buildBlendGroups(*s.builder, s.r);
        else if (name == "focal-gradients")
            buildFocalGradients(*s.builder);
        else if (name == "grey-glyphs")
            buildGreyGlyphs(*s.builder, glyphs);
        else if (name == "lcd-glyphs")
            buildLcdGlyphs(*s.builder, glyphs);
        else
            buildScene(*s.builder, name);
        rasterFinishPass(&s.r);
        // Three processors or more give the paint at least one worker.
        if (player.player.processors >= 3) {
            // Guards against a paint that silently was not split. Two processors are left out, as
            // their only worker is held back.
            EXPECT_NE(s.r.workerClones[0], nullptr);
        }
        return s.canvas.hashRows();
    }
};

TEST_P(BandDeterminism, EveryProcessorCountPaintsTheSingleThreadedFrame)
{
    const auto& [name, factor, format] = GetParam();
    // The first player is the reference for the others, so the list of processor counts has to
    // begin with 1.
    ASSERT_EQ(players.front()->player.processors, 1);
    const uint64_t single = paint(name, *players.front(), factor, format);
    for (size_t i = 1; i < players.size(); ++i) {
        EXPECT_EQ(paint(name, *players[i], factor, format), single)
            << players[i]->player.processors << " processors";
    }
}

std::vector<std::string> determinismScenes() {
    std::vector<std::string> names = sceneNames();
    // The added names must match the branches in paint exactly, as any other name is passed to
    // buildScene.
    names.push_back("curve-lenses");
    names.push_back("blend-groups");
    names.push_back("focal-gradients");
    names.push_back("grey-glyphs");
    names.push_back("lcd-glyphs");
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scenes, BandDeterminism,
                         ::testing::Combine(::testing::ValuesIn(determinismScenes()), ::testing::Values(1, 2, 4),
                                            ::testing::Values(kPixelFormatArgb32, kPixelFormatRgb555)),
                         [](const ::testing::TestParamInfo<DeterminismCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so factor and format are part of the name.
                             return sceneCaseName(std::get<0>(info.param), std::get<1>(info.param),
                                                  std::get<2>(info.param));
                         });

}  // namespace
}  // namespace raster_test
