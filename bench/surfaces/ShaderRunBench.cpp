// BM_ShaderRun: the software pixel-shader interpreter over a 1024 x 1024
// image, a colour-matrix program (grey from red, green and blue, alpha kept)
// and a 9-tap box blur, on one thread and in 16 bands on threads over the
// worker copies; against ImageMagick's expression interpreter (FxImage) with
// the same per-pixel formula in the same run, one thread and its own
// threads. ImageMagick is a peer linked into this benchmark only; without it
// its cases are skipped with a message.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "render/surfaces/shaders/SSMIR.h"
#include "render/surfaces/shaders/ShaderSpans.h"

#if ZINTH_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace {

using namespace shaders;

// Writes two small shader programs as raw records, runs them over a random image with the software
// interpreter, and times the same arithmetic in ImageMagick when that is available. A program is
// built once per benchmark call, loaded into an interpreter, and then run in each iteration either
// as one band or as 16 bands on separate threads. The two sides fill their input from the same
// seed.
constexpr int kSize = 1024;
// Must divide kSize exactly, as the band height is an integer quotient: 1024 / 16 = 64 rows.
constexpr int kBands = 16;

// Records of an IR program, written directly (the tests' assembler is not
// linked into benchmarks).
class Program {
public:
    // The header has to be the first record; its count and highest register stay zero until
    // bytes() fills them in.
    explicit Program(uint32_t highest) : m_highest(highest) { record(kHeader, 0, 0, 0, 0, 0, 0, 0); }
    // Appends 20 bytes: four single bytes, then d, a, b and c with the low byte first, so
    // 0x01020304 is stored as 04 03 02 01. Returns the program so that calls can be chained.
    Program& record(uint8_t op, uint8_t b1, uint8_t b2, uint8_t b3, uint32_t d, uint32_t a, uint32_t b, uint32_t c)
    {
        const uint8_t head[4] = {op, b1, b2, b3};
        m_bytes.insert(m_bytes.end(), head, head + 4);
        for (uint32_t w : {d, a, b, c}) {
            for (int i = 0; i < 4; ++i)
                m_bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
        return *this;
    }
    Program& op(uint8_t code, uint32_t d, uint32_t a, uint32_t b = 0) { return record(code, 0, 0, 0, d, a, b, 0); }
    // The float travels as its bit pattern in the last word, not as a converted integer.
    Program& constant(uint32_t d, float v) { return record(kConstant, 0, 0, 0, d, 0, 0, std::bit_cast<uint32_t>(v)); }
    std::vector<uint8_t> bytes() const
    {
        // The header is patched in a copy, since the count is known only once all records are in.
        // The count includes the header record itself.
        std::vector<uint8_t> out = m_bytes;
        const uint32_t count = static_cast<uint32_t>(out.size() / kRecordSize);
        for (int i = 0; i < 4; ++i) {
            out[kHeaderCount + i] = static_cast<uint8_t>(count >> (8 * i));
            out[kHeaderHighestRegister + i] = static_cast<uint8_t>(m_highest >> (8 * i));
        }
        return out;
    }

private:
    uint32_t m_highest;
    std::vector<uint8_t> m_bytes;
};

// grey = 0.3 r + 0.59 g + 0.11 b into red, green and blue; alpha kept.
std::vector<uint8_t> colourMatrixProgram()
{
    // Registers 1 and 2 hold the position, 3 to 6 the sampled red, green, blue and alpha, 10 to 12
    // the weights and 13 to 16 the result, so 16 is the highest.
    Program p(16);
    p.constant(10, 0.3f).constant(11, 0.59f).constant(12, 0.11f);
    p.record(kChannelX, 0, 0, 0, 1, 0, 0, 0).record(kChannelY, 0, 0, 0, 2, 0, 0, 0);
    p.record(kSample, 0, 0xF, 1, 3, 1, 2, 0);
    // Register 7 gathers the sum and 8 is scratch, so each product must be added before the next
    // overwrites it. Components 0.5, 0.2 and 0.4 give 0.15, then 0.268, then 0.312.
    p.op(kMul, 7, 10, 3).op(kMul, 8, 11, 4).op(kAdd, 7, 8, 7).op(kMul, 8, 12, 5).op(kAdd, 7, 8, 7);
    p.op(kMove, 13, 7).op(kMove, 14, 7).op(kMove, 15, 7).op(kMove, 16, 6);
    p.record(kWriteOutput, 0, 0xF, 0, 13, 0, 0, 0);
    p.op(kEndBatch, 0, 0);
    return p.bytes();
}

// The mean of the 3 x 3 neighbourhood, every component.
std::vector<uint8_t> blurProgram()
{
    Program p(40);
    p.constant(20, -1.0f).constant(21, 1.0f).constant(22, 1.0f / 9.0f).constant(23, 0.0f);
    p.record(kChannelX, 0, 0, 0, 1, 0, 0, 0).record(kChannelY, 0, 0, 0, 2, 0, 0, 0);
    // Registers 30 to 33 are the running sums and must be zero before the first addition reads
    // them.
    for (uint32_t k = 0; k < 4; ++k)
        p.op(kMove, 30 + k, 23);
    // These are register numbers, not offsets: 20, 23 and 21 hold -1, 0 and 1.
    const uint32_t offsets[3] = {20, 23, 21};
    for (uint32_t dy : offsets) {
        for (uint32_t dx : offsets) {
            p.op(kAdd, 3, dx, 1).op(kAdd, 4, dy, 2);
            // The sample overwrites registers 5 to 8 on each of the nine taps, so it is added to
            // the sums before the next one.
            p.record(kSample, 0, 0xF, 1, 5, 3, 4, 0);
            for (uint32_t k = 0; k < 4; ++k)
                p.op(kAdd, 30 + k, 5 + k, 30 + k);
        }
    }
    // One multiplication by 1/9 after the loop turns sums into means: a component sum of 4.5
    // becomes 0.5.
    for (uint32_t k = 0; k < 4; ++k)
        p.op(kMul, 30 + k, 22, 30 + k);
    p.record(kWriteOutput, 0, 0xF, 0, 30, 0, 0, 0);
    p.op(kEndBatch, 0, 0);
    return p.bytes();
}

// Owns the pixels that the interpreter's descriptors and bands point into, so it must outlive
// their use.
struct Images {
    std::vector<uint32_t> input;
    std::vector<uint32_t> output;
    Images() : input(kSize * kSize), output(kSize * kSize)
    {
        std::mt19937 random(1024);
        for (uint32_t& p : input) {
            const uint32_t a = random() & 0xFF;
            // No colour exceeds its alpha, as premultiplied pixels require: alpha 128 allows 0 to
            // 128, and alpha 0 gives 0.
            const auto c = [&] { return a ? random() % (a + 1) : 0u; };
            p = a << 24 | c() << 16 | c() << 8 | c();
        }
    }
    ChannelDescriptors block()
    {
        ChannelDescriptors d;
        // Index 1 matches the channel number in the programs' sample records.
        d.channel[1] = {kSize, kSize, ChannelDescriptor::kFourBytes, kSize * 4,
                        reinterpret_cast<uint8_t*>(input.data())};
        return d;
    }
    ShaderBand band(int first, int rows)
    {
        // The base address is that of the whole image; the band is picked by its first row and row
        // count.
        return ShaderBand{reinterpret_cast<uint8_t*>(output.data()), kSize * 4, ChannelDescriptor::kFourBytes,
                          first, rows, 0, kSize};
    }
};

void runOurs(benchmark::State& state, const std::vector<uint8_t>& program, bool threads)
{
    Images images;
    // The interpreter is given views of the program and input, which both stay alive until this
    // function returns.
    SSMIR* first = createInterpreters({program.data(), program.size()}, images.block(), threads);
    if (!first || !first->hasProgram()) {
        state.SkipWithError("the program was refused");
        destroyInterpreters(first);
        return;
    }
    for (auto _ : state) {
        if (!threads) {
            runShaderBand(*first, 0, images.band(0, kSize));
        } else {
            const int rows = kSize / kBands;
            std::vector<std::thread> workers;
            // Workers 1 to 15 take rows 0 to 959 in bands of 64, and the calling thread takes the
            // last band, from row 960. Starting the threads is part of the measured time.
            for (int k = 1; k < kBands; ++k) {
                // Each thread runs its own interpreter copy, made on the calling thread before the
                // worker starts. The pointer, k and rows are captured by value because they change
                // or end with the loop.
                SSMIR* copy = first->copyToWorker(k);
                workers.emplace_back([&images, copy, k, rows] { runShaderBand(*copy, 0, images.band((k - 1) * rows, rows)); });
            }
            runShaderBand(*first, 0, images.band((kBands - 1) * rows, rows));
            // All bands must be finished before the output counts as done and the next iteration
            // reuses it.
            for (std::thread& t : workers)
                t.join();
        }
        benchmark::DoNotOptimize(images.output.data());
    }
    destroyInterpreters(first);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_ShaderRun_ColourMatrix(benchmark::State& state) { runOurs(state, colourMatrixProgram(), state.range(0) != 0); }
void BM_ShaderRun_Blur9(benchmark::State& state) { runOurs(state, blurProgram(), state.range(0) != 0); }
// Argument 0 is one thread and 1 is the banded run. Wall time is reported because the calling
// thread's CPU time would leave out the workers.
BENCHMARK(BM_ShaderRun_ColourMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderRun_Blur9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#if ZINTH_BENCH_HAVE_MAGICK
void runMagick(benchmark::State& state, const char* expression, bool threads)
{
    // The benchmark library may call this several times, for different cases and iteration counts,
    // so the library start-up is guarded to happen once.
    static bool started = false;
    if (!started) {
        MagickCoreGenesis(nullptr, MagickFalse);
        started = true;
    }
    // Set on every call, since the limit is process-wide and an earlier case may have left another
    // value.
    SetMagickResourceLimit(ThreadResource, threads ? std::thread::hardware_concurrency() : 1);
    Images images;
    ExceptionInfo* exception = AcquireExceptionInfo();
    // The words hold alpha in the top byte, so on a little-endian machine their bytes lie in
    // memory as B, G, R, A.
    Image* image = ConstituteImage(kSize, kSize, "BGRA", CharPixel, images.input.data(), exception);
    if (!image) {
        state.SkipWithError("ImageMagick made no image");
        DestroyExceptionInfo(exception);
        return;
    }
    for (auto _ : state) {
        // Each pass returns a new image that the caller owns, so it is destroyed within the loop
        // and its release is timed too.
        Image* result = FxImage(image, expression, exception);
        benchmark::DoNotOptimize(result);
        if (result)
            DestroyImage(result);
    }
    DestroyImage(image);
    DestroyExceptionInfo(exception);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// The same formulas per channel: FxImage evaluates the expression for red,
// green and blue (the colour matrix's row is the same for the three).
void BM_ShaderRun_FxImage_ColourMatrix(benchmark::State& state)
{
    runMagick(state, "0.3*u.r+0.59*u.g+0.11*u.b", state.range(0) != 0);
}
void BM_ShaderRun_FxImage_Blur9(benchmark::State& state)
{
    // The nine relative pixels are the same taps that blurProgram takes, row by row.
    runMagick(state, "(p[-1,-1]+p[0,-1]+p[1,-1]+p[-1,0]+p[0,0]+p[1,0]+p[-1,1]+p[0,1]+p[1,1])/9",
              state.range(0) != 0);
}
BENCHMARK(BM_ShaderRun_FxImage_ColourMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderRun_FxImage_Blur9)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#else
void BM_ShaderRun_FxImage_Missing(benchmark::State& state)
{
    // Set before the loop, so the loop ends without running a pass.
    state.SkipWithError("ImageMagick's MagickCore is not installed: its peer cases are skipped");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_ShaderRun_FxImage_Missing);
#endif

}  // namespace
