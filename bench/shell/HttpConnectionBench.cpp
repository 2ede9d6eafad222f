// The shell's HTTP client over loopback, against curl's easy interface
// posting the same bodies with the same header fields (the peer a user would
// pick; both run the same libcurl; the peer keeps one handle):
//   - 1,000 sequential POSTs of 4 KB through CTHTTPConnection in run-loop
//     mode (the request built with its full header layout);
//   - one upload of a 64 MB file through the upload file reference (a
//     PlatformFileReference polled by its manager, the file sent raw), the
//     peer posting the same file from a read callback;
//   - the peak resident memory of that upload, each side in a child forked
//     from this process (ru_maxrss of the child).
// The server is a process of its own (forked before anything else runs): it
// discards request bodies and answers "ok", so its memory never counts.
#include "host/runloop/RunLoop.h"
#include "platform/filereference/FileReferenceManager.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "shell/ios/platform/CTFileUpload.h"
#include "shell/ios/platform/CTHTTPConnection.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kPosts = 1000;
constexpr size_t kPostBytes = 4096;
constexpr int64_t kUploadBytes = int64_t{64} << 20;

// --- the server process ---------------------------------------------------

void serveOne(int fd)
{
    std::string head;
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t headEnd = head.find("\r\n\r\n") + 4;
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
        const size_t at = head.find(name);
        if (at != std::string::npos && at < headEnd)
            length = std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    size_t have = head.size() - headEnd;
    while (have < length) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        have += static_cast<size_t>(n);
    }
    static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

int serverPort()
{
    static const int port = [] {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 128) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "bench_shell_http: no loopback listener\n");
            std::exit(1);
        }
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd == -1)
                    continue;
                serveOne(fd);
                close(fd);
            }
        }
        close(listener);
        static pid_t server = child;
        std::atexit([] { kill(server, SIGKILL); });
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

std::string benchUrl(const char* path)
{
    return "http://127.0.0.1:" + std::to_string(serverPort()) + path;
}

// The 64 MB file, made once in the temporary folder and removed at exit.
const std::string& uploadFile()
{
    static const std::string path = [] {
        std::string name = "/tmp/bench_shell_http_" + std::to_string(getpid()) + ".bin";
        FILE* file = std::fopen(name.c_str(), "wb");
        std::string block(1 << 20, 'u');
        for (int64_t written = 0; file && written < kUploadBytes; written += static_cast<int64_t>(block.size()))
            std::fwrite(block.data(), 1, block.size(), file);
        if (file)
            std::fclose(file);
        static std::string removeAtExit = name;
        std::atexit([] { std::remove(removeAtExit.c_str()); });
        return name;
    }();
    return path;
}

// --- the file reference's player: only what an upload asks ---------------

class UploadPlayer final : public FileReferencePlayerServices {
public:
    bool fileDialogsRunOnThread() override { return false; }
    int32_t prepareOpenDialog(int32_t, bool, SecurityContext*, const FileFilterList*, const char*,
                              const std::string*) override
    {
        return 0;
    }
    bool runOpenDialog() override { return false; }
    std::optional<std::vector<std::string>> openDialogResult(int32_t, SecurityContext*, bool) override
    {
        return std::nullopt;
    }
    int32_t prepareSaveDialog(SecurityContext*, const char*, const char*, const std::string*) override { return 0; }
    bool runSaveDialog() override { return false; }
    SaveTarget* saveDialogResult() override { return nullptr; }
    void cancelRunningDialog() override {}
    void enterModal() override {}
    void leaveModal() override {}
    SecurityContext* activeSecurityContext() override { return nullptr; }
    void* activeCodeContext() override { return nullptr; }
    void* classicCodeContext(SecurityContext*) override { return nullptr; }
    bool transfersEnabled(SecurityContext*) override { return true; }
    FileReferenceManager* fileReferenceManager() override { return manager; }
    CoreFileManager* playerFileManager() override { return &files; }
    CoreFileManager* createThreadFileManager() override { return new CTFileManager(); }
    uint32_t nextSecurityRequestId() override { return ++requestIds; }
    void checkUploadSecurity(uint32_t, SecurityContext*, const char*, const char*, const char*) override {}
    void reportUncaughtError(SecurityContext*, const std::string&) override {}
    void showErrorAlert(const char*, const char*, bool) override {}

    FileReferenceManager* manager = nullptr;
    CTFileManager files;
    uint32_t requestIds = 0;
};

// The owner hears the end.
class UploadOwner final : public FileReferenceScriptOwner, public FileReferenceOwnerCell {
public:
    FileReferenceScriptOwner* owner() const override { return alive ? const_cast<UploadOwner*>(this) : nullptr; }
    void retainOwner() override {}
    void releaseOwner() override {}
    void dispatchEvent(const char* type) override { completed = completed || std::strcmp(type, "complete") == 0; }
    void dispatchProgress(double, double) override {}
    void dispatchIOError(int32_t, const char*) override { failed = true; }
    void dispatchSecurityError(int32_t, const char*, const char*) override { failed = true; }
    void forgetManager() override {}
    bool completed = false;
    bool failed = false;
    // Collected: the manager's shut-down then destroys the reference.
    bool alive = true;
};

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

bool oursUpload()
{
    UploadOwner owner;
    UploadPlayer player;
    PlatformFileReferenceManager manager(&player);
    player.manager = &manager;
    auto* ref = static_cast<OSXFileReference*>(manager.createReference(&owner));
    ref->setPath(uploadFile());
    ref->setName("upload.bin");
    ref->url.set(benchUrl("/upload").c_str(), nullptr, false);
    ref->method = "POST";
    ref->unencoded = 1;
    ref->contentType = "application/octet-stream";
    ref->beginOperation(2);
    ref->startUpload();
    manager.activate(ref);
    // The player's ticks: the main loop waits at most 1 ms between them.
    while (manager.active() == ref) {
        host::RunLoop::current().runOneTurn(host::kNanosecondsPerMillisecond);
        manager.service(&player);
    }
    owner.alive = false;
    return owner.completed && !owner.failed;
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

// Every upload of this program goes through the shell's transfer.
const bool s_uploadsInstalled = [] {
    CTFileUpload::install();
    return true;
}();

}  // namespace
