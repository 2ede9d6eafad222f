// Whole loads through PlatformURLStream, each beside the system tool that
// does the same transfer:
//   - a local file (ZINTH_BENCH_FILE_BYTES, 100 MB when unset, in the
//     temporary directory) read on the stream's reader thread and delivered
//     on the main thread, beside `cat file > /dev/null`;
//   - an HTTP download (ZINTH_BENCH_HTTP_BYTES, 1 GB when unset, a sparse
//     file) from `python3 -m http.server --bind 127.0.0.1 0` in the same
//     folder, through the host's HTTP stream in run-loop mode, beside
//     `curl -s -o /dev/null` (the same libcurl).
// The stream's player is a minimal one: the load hooks count the bytes, and
// its main thread turns without waiting and pumps the message manager when a
// post has asked for a pump.
#include "bench/ToolRun.h"
#include "host/runloop/RunLoop.h"
#include "platform/url/PlatformURLStream.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/OSXFileManager.h"
#include "player/security/UrlResolution.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"
#include "tests/support/net/PythonHttpServer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

int64_t sizeFromEnvironment(const char* name, int64_t fallback)
{
    const char* text = std::getenv(name);
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? value : fallback;
}

// The bytes, the end and its kind, as the load hooks saw them.
class CountingPlayer final : public URLStreamPlayerServices {
public:
    CountingPlayer(Krgc::GC* gc, ASyncManager* hub) : messages(hub), m_gc(gc) {}
    CorePlayerServices* urlStreamMessagePlayer() override { return &messages; }
    Krgc::GC* urlStreamCollector() override { return m_gc; }
    bool beginStreamLoad(URLStream*) override { return true; }
    void streamResponse(URLStream*, int32_t) override {}
    void streamData(URLStream*, const uint8_t*, int32_t length) override { bytes += length; }
    void streamComplete(URLStream*) override { ended = completed = true; }
    void streamFailed(URLStream*) override { ended = true; }
    bool streamPlayerQuitting() override { return false; }
    int32_t streamApiVersion() override { return 0; }
    bool resolveNativePathUrl(const UrlResolution&, UrlResolution&) override { return false; }
    const uint8_t* findEmbeddedMovie(const char*, uint32_t*) override { return nullptr; }
    OSXFileManager* streamFileManager() override { return &files; }
    int32_t decodeMultipartVariables(void*, const char*, const uint8_t*, int32_t) override { return 0; }
    void* multipartContext() override { return nullptr; }
    // The benchmark's loads carry no security record: nothing is checked.
    SecurityPlayerServices* streamSecurity() override { return nullptr; }
    void checkStreamURLSecurity(SecurityCallbackData*) override {}
    bool streamLocalFileReadDisabled(SecurityContext*) override { return false; }
    void holdForSecurity(ScriptPlayer*, int32_t) override {}
    void releaseSecurityHold(ScriptPlayer*, bool) override {}
    void noteMovieFinalUrl(ScriptPlayer*, SecurityContext*, bool) override {}
    bool reportRemotingRefusal(ScriptObject*) override { return false; }
    bool reportSecurityError(ScriptPlayer*, int32_t, const char*, const char*) override { return false; }
    void callClassicMethod(ScriptObject*, const char*, const ScriptAtom*, int32_t) override {}
    int32_t streamContentVersion() override { return 10; }
    ScriptThread* findClipByPath(SecurityContext*, const char*) override { return nullptr; }
    void clipByteCounts(ScriptThread*, int32_t* loaded, int32_t* total) override { *loaded = *total = -1; }
    bool movieReportsFailedLoad(ScriptPlayer*) override { return false; }
    void passLoaderRecordToMovie(ScriptPlayer*, ScriptThread*, MovieClipLoader*) override {}

    FakeCorePlayerServices messages;
    OSXFileManager files;
    int64_t bytes = 0;
    bool ended = false;
    bool completed = false;

private:
    Krgc::GC* m_gc;
};

struct World {
    World()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        folder = std::filesystem::temp_directory_path() / ("zinth-url-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    ~World()
    {
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A file of that size: written when dense, else a sparse one.
    std::string file(const std::string& name, int64_t size, bool dense)
    {
        const std::string path = (folder / name).string();
        if (std::filesystem::exists(path))
            return path;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return path;
        if (dense) {
            std::vector<char> block(1 << 20);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>(i * 31);
            for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size()))
                std::fwrite(block.data(), 1, static_cast<size_t>(std::min<int64_t>(left, block.size())), out);
        } else {
            std::fclose(out);
            std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
            return path;
        }
        std::fclose(out);
        return path;
    }
    // The python server's port (started on first use; 0 when it would not).
    int serverPort()
    {
        if (!server)
            server = std::make_unique<PythonHttpServer>(folder.string());
        return server->port();
    }

    Krgc::GC* gc = nullptr;
    std::filesystem::path folder;
    std::unique_ptr<PythonHttpServer> server;
};

World& world()
{
    static World* made = new World();
    return *made;
}

// One whole load of the URL through a platform stream; false when it failed.
// The main thread turns without waiting for a file (this player pumps the
// moment a block is posted: the benchmark measures the stream, not a frame
// rate's pumps) and waits up to a millisecond for the HTTP stream's socket.
bool loadThroughStream(const std::string& url, int64_t& bytes, host::Nanoseconds wait)
{
    ASyncManager hub;
    CountingPlayer player(world().gc, &hub);
    auto* stream = new PlatformURLStream(&player);
    URLStream::OpenRequest request;
    request.url.set(url.c_str(), nullptr, false);
    stream->open(request);
    stream->startTransfer();
    // The manager is pumped when a post has asked for it, as a player's
    // main thread is woken by the post that makes the queue non-empty (a
    // pump on every turn would take the queue's lock from under the reader
    // thread's posts all the time).
    int pumpsAsked = -1;
    while (!player.ended) {
        host::RunLoop::main().runOneTurn(wait);
        const int asked = player.messages.notifyCount();
        if (asked != pumpsAsked) {
            pumpsAsked = asked;
            hub.pump(ASyncManager::kServicePumpBudgetMs);
        }
    }
    for (int i = 0; i < 1000 && hub.firstClient(); ++i) {
        hub.pump(ASyncManager::kServicePumpBudgetMs);
        hub.deleteFinishedClients(nullptr);
    }
    hub.shutdownPlayer(&player.messages);
    hub.deleteFinishedClients(nullptr);
    bytes = player.bytes;
    return player.completed;
}

using benchtools::runTool;

void BM_LocalFileThroughStream(benchmark::State& state)
{
    const int64_t size = sizeFromEnvironment("ZINTH_BENCH_FILE_BYTES", int64_t{100} * 1000 * 1000);
    const std::string path = world().file("local.bin", size, true);
    for (auto _ : state) {
        int64_t bytes = 0;
        if (!loadThroughStream("file://" + path, bytes, 0) || bytes != size) {
            state.SkipWithError("the load failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LocalFileThroughStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalFileWithCat(benchmark::State& state)
{
    const int64_t size = sizeFromEnvironment("ZINTH_BENCH_FILE_BYTES", int64_t{100} * 1000 * 1000);
    const std::string path = world().file("local.bin", size, true);
    for (auto _ : state) {
        if (!runTool({"cat", path.c_str()})) {
            state.SkipWithError("cat failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LocalFileWithCat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The URL of the download of that size on the python server; empty (the
// benchmark skipped) when the server did not start.
std::string downloadUrl(benchmark::State& state, int64_t size)
{
    world().file("download.bin", size, false);
    const bool starting = !world().server;
    const int port = world().serverPort();
    if (!port) {
        state.SkipWithError("python3's http.server did not start");
        return {};
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/download.bin";
    // One untimed download first: the server's first read of the file
    // (its pages, the interpreter's warm-up) goes to neither side.
    if (starting)
        runTool({"curl", "-s", "-o", "/dev/null", url.c_str()});
    return url;
}

void BM_HttpThroughStream(benchmark::State& state)
{
    const int64_t size = sizeFromEnvironment("ZINTH_BENCH_HTTP_BYTES", int64_t{1000} * 1000 * 1000);
    const std::string url = downloadUrl(state, size);
    if (url.empty())
        return;
    for (auto _ : state) {
        int64_t bytes = 0;
        if (!loadThroughStream(url, bytes, host::kNanosecondsPerMillisecond) || bytes != size) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_HttpThroughStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HttpWithCurl(benchmark::State& state)
{
    const int64_t size = sizeFromEnvironment("ZINTH_BENCH_HTTP_BYTES", int64_t{1000} * 1000 * 1000);
    const std::string url = downloadUrl(state, size);
    if (url.empty())
        return;
    for (auto _ : state) {
        if (!runTool({"curl", "-s", "-f", "-o", "/dev/null", url.c_str()})) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_HttpWithCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
