// The shell's HTTP client over loopback, against curl's easy interface
// posting the same bodies with the same header fields (the peer a user would
// pick; both run the same libcurl; the peer keeps one handle):
//   - 1,000 sequential POSTs of 4 KB through CTHTTPConnection in run-loop
//     mode (the request built with its full header layout);
//   - one upload of a 64 MB file through the upload file reference (a
//     PlatformFileReference polled by its manager, the file sent raw), the
//     peer posting the same file from a read callback;
//   - the peak resident memory of that upload, each side in a child forked
//     from this process (ru_maxrss of the child);
//   - one upload of a 1 GB file as a "multipart/form-data" form (the
//     reference's field "Filedata" and two variables), against curl's form
//     API (what `curl -F file=@...` runs) sending the same form.
// The server is a process of its own (bench/LoopbackBenchServer.h) that
// throws bodies away, so its memory never counts.
#include "bench/FileReferenceBenchPlayer.h"
#include "bench/LoopbackBenchServer.h"
#include "host/runloop/RunLoop.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "shell/ios/platform/CTFileUpload.h"
#include "shell/ios/platform/CTHTTPConnection.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPosts = 1000;
constexpr size_t kPostBytes = 4096;
constexpr int64_t kUploadBytes = int64_t{64} << 20;
constexpr int64_t kFormUploadBytes = int64_t{1} << 30;

int serverPort()
{
    return benchsupport::loopbackBenchServerPort("bench_shell_http");
}

std::string benchUrl(const char* path)
{
    return "http://127.0.0.1:" + std::to_string(serverPort()) + path;
}

// A file of the given size in the temporary folder, removed at exit.
std::string makeUploadFile(const char* tag, int64_t size)
{
    std::string name = "/tmp/bench_shell_http_" + std::to_string(getpid()) + tag + ".bin";
    FILE* file = std::fopen(name.c_str(), "wb");
    std::string block(1 << 20, 'u');
    for (int64_t written = 0; file && written < size; written += static_cast<int64_t>(block.size()))
        std::fwrite(block.data(), 1, block.size(), file);
    if (file)
        std::fclose(file);
    static std::vector<std::string> removeAtExit;
    if (removeAtExit.empty())
        std::atexit([] {
            for (const std::string& made : removeAtExit)
                std::remove(made.c_str());
        });
    removeAtExit.push_back(name);
    return name;
}

// The 64 MB file, made once.
const std::string& uploadFile()
{
    static const std::string path = makeUploadFile("", kUploadBytes);
    return path;
}

// The 1 GB file of the form upload, made on its benchmark's first run.
const std::string& formUploadFile()
{
    static const std::string path = makeUploadFile("_form", kFormUploadBytes);
    return path;
}

using UploadPlayer = benchsupport::FileReferenceBenchPlayer;
using UploadOwner = benchsupport::FileReferenceBenchOwner;

// --- one transfer each way -------------------------------------------------

bool oursPost(const std::string& body)
{
    CTHTTPConnection connection;
    connection.setServer("127.0.0.1", serverPort(), false);
    if (!connection.beginRequest("/post", "application/octet-stream", 0, static_cast<int64_t>(body.size()), "POST") ||
        !connection.appendBody(body.data(), static_cast<int64_t>(body.size())) || connection.send() != 0)
        return false;
    host::RunLoop::current().runUntil([&] { return connection.statusCode() != 0 && connection.responseBody().size() == 2; },
                                      30 * host::kNanosecondsPerSecond);
    return connection.statusCode() == 200;
}

// An upload through the shell's transfer: the file raw, or as a form.
bool oursUpload(bool asForm = false)
{
    UploadOwner owner;
    UploadPlayer player;
    PlatformFileReferenceManager manager(&player);
    player.manager = &manager;
    auto* ref = static_cast<OSXFileReference*>(manager.createReference(&owner));
    ref->setPath(asForm ? formUploadFile() : uploadFile());
    ref->setName("upload.bin");
    ref->url.set(benchUrl("/upload").c_str(), nullptr, false);
    ref->method = "POST";
    if (asForm) {
        ref->uploadFieldName = "Filedata";
        ref->postData = "caption=sunset&n=2";
    } else {
        ref->unencoded = 1;
        ref->contentType = "application/octet-stream";
    }
    ref->beginOperation(2);
    ref->startUpload();
    manager.activate(ref);
    // The player's ticks: the main loop waits at most 1 ms between them.
    while (manager.active() == ref) {
        host::RunLoop::current().runOneTurn(host::kNanosecondsPerMillisecond);
        manager.service(&player);
    }
    owner.alive = false;
    return owner.done && !owner.failed;
}

size_t peerWrite(char*, size_t size, size_t count, void*)
{
    return size * count;
}

size_t peerRead(char* buffer, size_t size, size_t count, void* file)
{
    return std::fread(buffer, 1, size * count, static_cast<FILE*>(file));
}

bool peerPost(CURL* easy, const std::string& body)
{
    curl_easy_setopt(easy, CURLOPT_URL, benchUrl("/post").c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, peerWrite);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return curl_easy_perform(easy) == CURLE_OK;
}

bool peerUpload()
{
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    FILE* file = std::fopen(uploadFile().c_str(), "rb");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_URL, benchUrl("/upload").c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, peerWrite);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kUploadBytes));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, peerRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, file);
    const bool done = file && curl_easy_perform(easy) == CURLE_OK;
    if (file)
        std::fclose(file);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return done;
}

// The same form through curl's form API: the two variables, then the file
// under the field name and its file name (curl reads the file itself).
bool peerFormUpload()
{
    CURL* easy = curl_easy_init();
    curl_mime* form = curl_mime_init(easy);
    for (const auto& [name, value] : {std::pair{"caption", "sunset"}, std::pair{"n", "2"}}) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, name);
        curl_mime_data(part, value, CURL_ZERO_TERMINATED);
    }
    curl_mimepart* file = curl_mime_addpart(form);
    curl_mime_name(file, "Filedata");
    curl_mime_filedata(file, formUploadFile().c_str());
    curl_mime_filename(file, "upload.bin");
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_URL, benchUrl("/upload").c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, peerWrite);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, form);
    const bool done = curl_easy_perform(easy) == CURLE_OK;
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(easy);
    return done;
}

// --- the benchmarks ----------------------------------------------------------

void BM_CTHTTPConnectionPosts4KB(benchmark::State& state)
{
    const std::string body(kPostBytes, 'b');
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            if (!oursPost(body))
                state.SkipWithError("a POST failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_CTHTTPConnectionPosts4KB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyPosts4KB(benchmark::State& state)
{
    const std::string body(kPostBytes, 'b');
    CURL* easy = curl_easy_init();
    // The same fields on the wire as ours (curl's own Accept taken out).
    curl_slist* headers = nullptr;
    for (const char* field : {"Connection: Close", "Accept:", "x-zinth-version: 10,2,153,1", "Accept-Types: text/*",
                              "Content-Type: application/octet-stream"})
        headers = curl_slist_append(headers, field);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, CTHTTPConnection::kDefaultUserAgent);
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            if (!peerPost(easy, body))
                state.SkipWithError("a POST failed");
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_CurlEasyPosts4KB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileReferenceUpload64MB(benchmark::State& state)
{
    uploadFile();
    for (auto _ : state) {
        if (!oursUpload())
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kUploadBytes);
}
BENCHMARK(BM_FileReferenceUpload64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyUpload64MB(benchmark::State& state)
{
    uploadFile();
    for (auto _ : state) {
        if (!peerUpload())
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kUploadBytes);
}
BENCHMARK(BM_CurlEasyUpload64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileReferenceFormUpload1GB(benchmark::State& state)
{
    formUploadFile();
    for (auto _ : state) {
        if (!oursUpload(true))
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kFormUploadBytes);
}
BENCHMARK(BM_FileReferenceFormUpload1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlFormUpload1GB(benchmark::State& state)
{
    formUploadFile();
    for (auto _ : state) {
        if (!peerFormUpload())
            state.SkipWithError("the upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kFormUploadBytes);
}
BENCHMARK(BM_CurlFormUpload1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

enum class UploadBy { kNobody, kOurs, kPeer };

long childPeakKilobytes(UploadBy by)
{
    const pid_t child = fork();
    if (child == 0) {
        bool done = true;
        if (by == UploadBy::kOurs)
            done = oursUpload();
        else if (by == UploadBy::kPeer)
            done = peerUpload();
        _exit(done ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void BM_PeakMemoryOf64MBUpload(benchmark::State& state)
{
    // Both ways run once in the parent first (libraries initialised and
    // bound before the children start).
    if (!oursUpload() || !peerUpload())
        state.SkipWithError("the warm-up upload failed");
    long ours = 0, peer = 0, baseline = 0;
    for (auto _ : state) {
        baseline = childPeakKilobytes(UploadBy::kNobody);
        if (state.iterations() % 2 == 0) {
            ours = childPeakKilobytes(UploadBy::kOurs);
            peer = childPeakKilobytes(UploadBy::kPeer);
        } else {
            peer = childPeakKilobytes(UploadBy::kPeer);
            ours = childPeakKilobytes(UploadBy::kOurs);
        }
        if (ours < 0 || peer < 0)
            state.SkipWithError("an upload failed");
    }
    state.counters["baseline_KB"] = static_cast<double>(baseline);
    state.counters["ours_KB"] = static_cast<double>(ours);
    state.counters["curl_easy_KB"] = static_cast<double>(peer);
    state.counters["above_peer_KB"] = static_cast<double>(ours - peer);
}
BENCHMARK(BM_PeakMemoryOf64MBUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every upload of this program goes through the shell's transfer; the
// server is forked before any thread exists.
const bool s_ready = [] {
    serverPort();
    CTFileUpload::install();
    return true;
}();

}  // namespace
