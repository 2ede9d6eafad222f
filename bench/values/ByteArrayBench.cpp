// ByteArray against its peers on the same bytes, in the same run:
//   - compress and uncompress of 16 MB of mixed text and binary data in place
//     against zlib's own compress2 (level 9) and uncompress;
//   - big-endian writeInt/readInt and writeDouble/readDouble loops over 16 MB
//     against a plain loop that memcpys the same values into and out of a
//     buffer.
// Compare the times per iteration (bytes per second are reported too).
//
// Run with --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// for medians.
#include "bench/objects/BenchRuntime.h"

#include "vm/values/bytes/ByteArray.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

using tolvane::ByteArray;

constexpr size_t kBytes = size_t{16} << 20;

// Deterministic input: 4 KB runs of text-like bytes (a small alphabet, as
// words and numbers give) alternating with 1 KB runs of noise.
const std::vector<uint8_t>& input()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(kBytes);
        uint32_t seed = 2463534242u;
        static const char kText[] = "the quick brown fox jumps over 1234567890 lazy dogs, ";
        for (size_t i = 0; i < out.size(); ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const bool noise = (i % 5120) >= 4096;
            out[i] = noise ? static_cast<uint8_t>(seed) : static_cast<uint8_t>(kText[(i + (seed & 3)) % (sizeof kText - 1)]);
        }
        return out;
    }();
    return bytes;
}

const std::vector<uint8_t>& compressedInput()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::vector<uint8_t>& raw = input();
        std::vector<uint8_t> out(compressBound(raw.size()));
        uLongf size = out.size();
        compress2(out.data(), &size, raw.data(), raw.size(), 9);
        out.resize(size);
        return out;
    }();
    return bytes;
}

tolvane::Toplevel* toplevel()
{
    static BenchRuntime runtime;
    return runtime.runtime->toplevel;
}

void load(ByteArray& array, const std::vector<uint8_t>& bytes)
{
    array.setLength(0);
    array.setPosition(0);
    array.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void BM_CompressByteArray(benchmark::State& state)
{
    ByteArray array(toplevel());
    for (auto _ : state) {
        state.PauseTiming();
        load(array, input());
        state.ResumeTiming();
        ByteArray::compress(&array, ByteArray::kZlib);
        benchmark::DoNotOptimize(array.buffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_CompressZlib(benchmark::State& state)
{
    const std::vector<uint8_t>& raw = input();
    std::vector<uint8_t> out(compressBound(raw.size()));
    for (auto _ : state) {
        uLongf size = out.size();
        if (compress2(out.data(), &size, raw.data(), raw.size(), 9) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_UncompressByteArray(benchmark::State& state)
{
    ByteArray array(toplevel());
    for (auto _ : state) {
        state.PauseTiming();
        load(array, compressedInput());
        state.ResumeTiming();
        ByteArray::uncompress(&array, ByteArray::kZlib);
        benchmark::DoNotOptimize(array.buffer());
    }
    if (array.length() != kBytes)
        state.SkipWithError("wrong length");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_UncompressZlib(benchmark::State& state)
{
    const std::vector<uint8_t>& packed = compressedInput();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, packed.data(), packed.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

template <class T>
T valueAt(size_t i)
{
    return static_cast<T>(i * 2654435761u);
}

// Writes and reads back 16 MB of values through the array (big-endian).
template <class T>
void BM_TypedByteArray(benchmark::State& state)
{
    constexpr size_t kCount = kBytes / sizeof(T);
    ByteArray array(toplevel());
    array.ensureCapacity(static_cast<uint32_t>(kBytes));
    for (auto _ : state) {
        array.setPosition(0);
        for (size_t i = 0; i < kCount; ++i) {
            if constexpr (sizeof(T) == 4)
                array.writeI32(valueAt<int32_t>(i));
            else
                array.writeDouble(valueAt<double>(i));
        }
        array.setPosition(0);
        T sum = 0;
        for (size_t i = 0; i < kCount; ++i) {
            if constexpr (sizeof(T) == 4)
                sum += array.readI32();
            else
                sum += array.readDouble();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}

// The same values memcpy'd into and out of a plain buffer.
template <class T>
void BM_TypedMemcpy(benchmark::State& state)
{
    constexpr size_t kCount = kBytes / sizeof(T);
    std::vector<uint8_t> buffer(kBytes);
    for (auto _ : state) {
        uint8_t* p = buffer.data();
        for (size_t i = 0; i < kCount; ++i, p += sizeof(T)) {
            const T value = valueAt<T>(i);
            std::memcpy(p, &value, sizeof value);
        }
        benchmark::ClobberMemory();
        T sum = 0;
        p = buffer.data();
        for (size_t i = 0; i < kCount; ++i, p += sizeof(T)) {
            T value;
            std::memcpy(&value, p, sizeof value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes * 2));
}

BENCHMARK(BM_CompressByteArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressByteArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressZlib)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TypedByteArray, int32_t)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TypedMemcpy, int32_t)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TypedByteArray, double)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TypedMemcpy, double)->Unit(benchmark::kMillisecond);

}  // namespace
