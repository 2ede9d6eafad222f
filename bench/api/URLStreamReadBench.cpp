// URLStream.readBytes of a 100 MB download (ZINTH_BENCH_HTTP_BYTES when set)
// from `python3 -m http.server --bind 127.0.0.1 0`, as content reads it: a
// headless player's URLStream loads the file and every "progress" reads the
// available bytes with readBytes in 64 KB steps into one ByteArray. The same
// run downloads the same file with `curl -s -f -o /dev/null` (the same
// libcurl underneath). The server's first read of the file is an untimed
// curl download.
#include "bench/HeadlessFilesRuntime.h"
#include "bench/ToolRun.h"

#include "api/events/EventObject.h"
#include "api/net/URLRequestObject.h"
#include "api/net/URLStreamObject.h"
#include "api/net/DataURLStream.h"
#include "host/runloop/RunLoop.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "tests/api/events/TestListener.h"
#include "tests/support/net/PythonHttpServer.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

// Measures how fast a player's URLStream takes in a local HTTP download, next to curl fetching the
// same URL. The served folder and its server come first, because the player's content URL is
// derived from the server's. Each download starts a load and then turns the run loop by hand,
// while a listener drains the available bytes and counts them until an event other than "progress"
// ends the wait. The count is then compared with the size of the file, so a short download is
// reported as an error and not as a fast one.
constexpr const char* kProgram = "bench_api_urlstream";
constexpr int32_t kURLStreamClassId = 370;
constexpr uint32_t kReadStep = 64 * 1024;

// Unset, zero, negative or non-numeric text falls back to 100 << 20, which is 104,857,600 bytes.
int64_t downloadBytes()
{
    const char* text = std::getenv("ZINTH_BENCH_HTTP_BYTES");
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? value : int64_t{100} << 20;
}

using benchtools::runTool;

// The served folder with its sparse download file, and the server.
struct Served {
    Served()
    {
        // The process id in the name keeps two runs at the same time from sharing, and deleting,
        // one folder.
        folder = std::filesystem::temp_directory_path() / ("zinth-urlstream-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The file is first created empty because resize_file needs an existing one; it then grows
        // without any data being written, and reads back as zeros.
        const std::filesystem::path file = folder / "download.bin";
        { std::FILE* out = std::fopen(file.c_str(), "wb"); if (out) std::fclose(out); }
        std::filesystem::resize_file(file, static_cast<uintmax_t>(downloadBytes()));
        server = std::make_unique<PythonHttpServer>(folder.string());
        // When the server does not start, url stays empty, and both benchmarks test for that
        // before they do anything else.
        if (server->started()) {
            url = server->url("/download.bin");
            runTool({"curl", "-s", "-o", "/dev/null", url.c_str()});
        }
    }
    ~Served()
    {
        // The server is stopped before the folder it serves is removed. The error code form of
        // remove_all keeps a failed removal from throwing out of the destructor.
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::unique_ptr<PythonHttpServer> server;
    std::string url;
};

// The stream, the target and the listener are raw pointers, each given a reference in the Runtime
// constructor so that it lasts from one run call to the next.
struct Held : benchfiles::HeldFiles {
    SecurityContext* origin = nullptr;
    PlayerCodeContext* originCode = nullptr;
    URLStreamObject* stream = nullptr;
    ByteArrayObject* target = nullptr;
    TestListener* listener = nullptr;
};

// The headless player; its content comes from the server's origin.
struct Runtime : benchfiles::HeadlessFilesRuntime<Held> {
    explicit Runtime(const Served& served) : HeadlessFilesRuntime(kProgram)
    {
        UrlResolution url;
        // Replaces the last path part, "download.bin", with "movie.swf", which places the content
        // at the same origin as the download. Only the URL is used; no such movie is put in the
        // folder. An empty served URL would give no origin here, so callers test it before they
        // call runtime().
        url.set((served.url.substr(0, served.url.rfind('/')) + "/movie.swf").c_str(), nullptr, false);
        // The context and its domain need each other: the domain is built from the context's URL,
        // so the context starts with null domains and gets the sandbox through setDomains
        // afterwards.
        auto* context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        auto* sandbox = new (gc) SecurityDomain(&player->securityContextTable(), kSandboxRemote, context->url(), true);
        player->securityContextTable().appendDomain(sandbox);
        context->setDomains(sandbox, nullptr);
        held.origin = context;
        CodeContext* api = held.toplevel->codeContext();
        held.originCode = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, context);
        // Set before the first run and left in place, so creating the stream and every later load
        // run as content of the server's origin.
        held.code = held.originCode;
        run([&] {
            ClassClosure* cls = held.toplevel->resolveClassById(kURLStreamClassId);
            held.stream = static_cast<URLStreamObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
            held.stream->incrementRef();
            held.target = static_cast<ByteArrayObject*>(
                held.toplevel->constructWithSignature(held.toplevel->byteArrayClass(), ""));
            held.target->incrementRef();
            // One listener serves all three events and tells them apart by type. The behaviour is
            // a member with a default initializer, so it is already built when its address is
            // taken in this constructor body.
            held.listener = TestListener::make(held.toplevel, &onProgress);
            held.listener->incrementRef();
            held.stream->addEventListener(core->internConstantCString("progress"), held.listener, false, 0, false);
            held.stream->addEventListener(core->internConstantCString("complete"), held.listener, false, 0, false);
            held.stream->addEventListener(core->internConstantCString("ioError"), held.listener, false, 0, false);
        });
    }
    // One whole download read in steps; the bytes read.
    int64_t download(const std::string& url)
    {
        // Both fields are reset before the load, because the listener adds to one and sets the
        // other as events arrive.
        read = 0;
        ended = false;
        run([&] {
            ClassClosure* cls = held.toplevel->getClassByNameInToplevel(core->newStringFromUtf8CString("zinth.net.URLRequest"));
            Atom argv[] = {cls->toAtom(), core->newStringFromUtf8CString(url.c_str())->toAtom()};
            auto* request = static_cast<URLRequestObject*>(atomToObject(cls->construct(1, argv)));
            held.stream->load(request);
        });
        // Nothing else drives the player here, so each pass gives the run loop a turn of one
        // millisecond and then pumps the async manager. The only way out is the listener setting
        // ended.
        while (!ended) {
            host::RunLoop::main().runOneTurn(host::kNanosecondsPerMillisecond);
            player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
        }
        run([&] { held.stream->close(); });
        player->asyncManager()->deleteFinishedClients(nullptr);
        return read;
    }

    int64_t read = 0;
    bool ended = false;
    // Captures this, which is sound because the Runtime is allocated once on the heap and never
    // moved.
    TestListener::Behaviour onProgress = [this](EventObject* event) {
        const std::string type = StringUtf8Buffer(event->get_type()).c_str();
        // Both "complete" and "ioError" end the wait. No error is recorded here; a failed load
        // shows up as a byte count that differs from the expected size.
        if (type != "progress") {
            ended = true;
            return;
        }
        run([&] {
            ByteArray& bytes = held.target->byteArray();
            // The available count is asked again after each read. With 150,000 bytes waiting, the
            // steps are 65,536, 65,536 and 18,928.
            for (uint32_t left = held.stream->get_bytesAvailable(); left > 0; left = held.stream->get_bytesAvailable()) {
                const uint32_t step = left < kReadStep ? left : kReadStep;
                // Emptying the array first means it holds one step at most, so memory use does not
                // grow with the download.
                bytes.setLength(0);
                held.stream->readBytes(held.target, 0, step);
                read += step;
            }
        });
    };
};

const Served& served()
{
    return benchfiles::madeOnceRemovedAtExit<Served>();
}

Runtime& runtime()
{
    // Asking for served() here makes the server start before the player is built.
    static Runtime* made = new Runtime(served());
    return *made;
}

void BM_URLStreamReadBytes(benchmark::State& state)
{
    if (served().url.empty()) {
        state.SkipWithError("python3's http.server did not start");
        return;
    }
    const int64_t size = downloadBytes();
    for (auto _ : state) {
        // A run that ended early or with an error fails this test, so no throughput is reported
        // for it.
        if (runtime().download(served().url) != size) {
            state.SkipWithError("the download was not read whole");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}
// Real time is used because much of a download is waiting for the server, which this process's CPU
// time would not show.
BENCHMARK(BM_URLStreamReadBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlToDevNull(benchmark::State& state)
{
    if (served().url.empty()) {
        state.SkipWithError("python3's http.server did not start");
        return;
    }
    for (auto _ : state) {
        // The -f option makes curl exit with an error on an HTTP error status, so an error page is
        // not taken for a finished download.
        if (!runTool({"curl", "-s", "-f", "-o", "/dev/null", served().url.c_str()})) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * downloadBytes());
}
// curl works in a child process, whose CPU time is not this process's, so only wall time is
// meaningful here.
BENCHMARK(BM_CurlToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
