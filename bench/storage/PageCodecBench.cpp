// The page codec of encrypted databases on 4 KB pages (page size 4096, 32 reserved bytes):
// encoding (a fresh IV, the key stream, the tag, the XOR) and decoding (the key stream, the
// XOR, the tag and its comparison) of one page, beside OpenSSL's AES-128 in counter mode and in
// CBC mode over the same 4096 bytes in the same run (EVP, the calls `openssl speed -evp` times),
// and `openssl speed -evp aes-128-ctr -bytes 4096` itself, run once, whose rate appears as the
// counter "openssl_speed_bytes_per_second" (left out, with a note, when the tool is missing).
//
// The page format needs two passes of AES over a page: the counter-mode key stream and the
// CBC-MAC tag, a chain of dependent blocks. The peer of that work is OpenSSL's counter mode and
// CBC mode over the same 4096 bytes one after the other (BM_EvpAes128CtrPlusCbc4K, contexts made
// once as the codec's are), and `openssl speed` of both: the counter
// "openssl_speed_ctr_plus_cbc_bytes_per_second" is the rate of the two passes together, from
// the two rates the tool reports.
#include "storage/sql/engine/PageCodec.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kReserved = 32;

struct Codec {
    Codec() : codec(newPageCodec())
    {
        const char key[] = "benchmark key 16";
        deriveKey(&codec->writeKey, key, 16);
        copyKeySlot(&codec->readKey, codec->writeKey);
        codecSizeChanged(codec, kPageSize, kReserved);
    }
    ~Codec() { codecFree(codec); }
    PageCodec* codec;
};

std::vector<uint8_t> page()
{
    std::vector<uint8_t> bytes(kPageSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 2654435761u) >> 11);
    return bytes;
}

// The rate `openssl speed` reports for the cipher on 4096-byte blocks, in bytes a second; 0
// when the tool is missing or says nothing readable.
double opensslSpeed(const char* cipher)
{
    const std::string command = std::string("openssl speed -evp ") + cipher + " -bytes 4096 -seconds 1 -mr 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    char line[512];
    double rate = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        // "+F:<n>:<name>:<bytes per second>"
        if (std::strncmp(line, "+F:", 3) != 0)
            continue;
        const char* last = std::strrchr(line, ':');
        if (last)
            rate = std::atof(last + 1);
    }
    ::pclose(pipe);
    return rate;
}

// The tool's rate for the cipher, measured once a run.
double speedOf(const char* cipher)
{
    static double ctr = -1;
    static double cbc = -1;
    double& rate = std::strcmp(cipher, "aes-128-ctr") == 0 ? ctr : cbc;
    if (rate < 0) {
        rate = opensslSpeed(cipher);
        if (rate == 0)
            std::fprintf(stderr, "bench_storage_sql_codec: openssl speed gave no figure for %s\n", cipher);
    }
    return rate;
}

void reportSpeed(benchmark::State& state, const char* cipher)
{
    const double rate = speedOf(cipher);
    if (rate > 0)
        state.counters["openssl_speed_bytes_per_second"] = rate;
}

// Both passes over the bytes, one after the other: the rate is the bytes over the sum of the two
// times.
void reportCombinedSpeed(benchmark::State& state)
{
    const double ctr = speedOf("aes-128-ctr");
    const double cbc = speedOf("aes-128-cbc");
    if (ctr > 0 && cbc > 0)
        state.counters["openssl_speed_ctr_plus_cbc_bytes_per_second"] = 1 / (1 / ctr + 1 / cbc);
}

void BM_CodecEncodePage(benchmark::State& state)
{
    Codec held;
    std::vector<uint8_t> clear = page();
    for (auto _ : state) {
        const uint8_t* out = codecTransform(held.codec, clear.data(), 2, kCodecEncodeForDatabase);
        benchmark::DoNotOptimize(out);
        if (!out) {
            state.SkipWithError("encoding failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
    reportSpeed(state, "aes-128-ctr");
    reportCombinedSpeed(state);
}

void BM_CodecDecodePage(benchmark::State& state)
{
    Codec held;
    std::vector<uint8_t> clear = page();
    const uint8_t* out = codecTransform(held.codec, clear.data(), 2, kCodecEncodeForDatabase);
    const std::vector<uint8_t> stored(out, out + kPageSize);
    std::vector<uint8_t> work = stored;
    // Each round decodes a fresh copy of the stored page (the copy of 4 KB
    // is timed too: pausing the timer costs more than it).
    for (auto _ : state) {
        std::memcpy(work.data(), stored.data(), kPageSize);
        benchmark::DoNotOptimize(codecTransform(held.codec, work.data(), 2, kCodecDecodePage));
    }
    if (held.codec->tagMismatch)
        state.SkipWithError("the page did not decode");
    state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
    reportSpeed(state, "aes-128-ctr");
    reportCombinedSpeed(state);
}

void cipherBench(benchmark::State& state, const EVP_CIPHER* cipher, const char* name)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t iv[16] = {};
    EVP_EncryptInit_ex(context, cipher, nullptr, key, iv);
    std::vector<uint8_t> in = page();
    std::vector<uint8_t> out(kPageSize + 16);
    for (auto _ : state) {
        int written = 0;
        EVP_EncryptUpdate(context, out.data(), &written, in.data(), int(kPageSize));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
    reportSpeed(state, name);
}

// The format's two passes through OpenSSL alone: the counter-mode pass and the CBC chain over
// the same page, each context made once.
void BM_EvpAes128CtrPlusCbc4K(benchmark::State& state)
{
    EVP_CIPHER_CTX* counter = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* chain = EVP_CIPHER_CTX_new();
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t iv[16] = {};
    EVP_EncryptInit_ex(counter, EVP_aes_128_ctr(), nullptr, key, iv);
    EVP_EncryptInit_ex(chain, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(chain, 0);
    std::vector<uint8_t> in = page();
    std::vector<uint8_t> stream(kPageSize + 16);
    std::vector<uint8_t> chained(kPageSize + 16);
    for (auto _ : state) {
        int written = 0;
        EVP_EncryptUpdate(counter, stream.data(), &written, in.data(), int(kPageSize));
        EVP_EncryptUpdate(chain, chained.data(), &written, in.data(), int(kPageSize));
        benchmark::DoNotOptimize(stream.data());
        benchmark::DoNotOptimize(chained.data());
    }
    EVP_CIPHER_CTX_free(counter);
    EVP_CIPHER_CTX_free(chain);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPageSize);
    reportCombinedSpeed(state);
}

void BM_EvpAes128Ctr4K(benchmark::State& state)
{
    cipherBench(state, EVP_aes_128_ctr(), "aes-128-ctr");
}

void BM_EvpAes128Cbc4K(benchmark::State& state)
{
    cipherBench(state, EVP_aes_128_cbc(), "aes-128-cbc");
}

BENCHMARK(BM_CodecEncodePage);
BENCHMARK(BM_CodecDecodePage);
BENCHMARK(BM_EvpAes128CtrPlusCbc4K);
BENCHMARK(BM_EvpAes128Ctr4K);
BENCHMARK(BM_EvpAes128Cbc4K);

}  // namespace
