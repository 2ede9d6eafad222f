// The core player's loads over the platform's transport: every queued
// stream is a platform URL stream, whose start serves the application's
// movie from the executable (no file and no socket opened), reads a local
// file inline or on its reader thread, or sends an HTTP request with the
// player's header block over the host's streams. The bytes reach the
// receiving movie once, whole, with the expected length; a stream the
// player cancels (an unload, a shutdown) stops its transfer and is deleted
// by the message manager.
#include "host/runloop/RunLoop.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/PythonHttpServer.h"
#include "host/cg/PngWriter.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace platform_transport_test {

using coreplayer::PlatformStreamTransport;
using coreplayer::PlayerURLStream;
using coreplayer::URLRequest;

constexpr int kWaitMs = 30000;

// The onData calls of the classic targets.
std::vector<std::string> dataCalls;

void recordData(NativeCallInfo* call)
{
    std::string text = "<none>";
    if (call->argc > 0 && !call->argv[0].isUndefined()) {
        char* t = call->argv[0].toNewCString();
        text = t ? t : "";
        Krgc::systemFreeIfSet(t);
    }
    dataCalls.push_back(text);
    call->result = ScriptAtom::undefined();
}

// A movie that receives a stream's answer and records what it was given. A
// root over its own pointer keeps it while only the stream's handle names
// it.
class RecordingMovie final : public ScriptPlayer {
public:
    explicit RecordingMovie(CorePlayer* player)
        : ScriptPlayer(player), m_self(this), m_root(std::make_unique<Krgc::GCRoot>(player->m_gc, &m_self, sizeof m_self))
    {
    }
    void pushData(const uint8_t* data, int32_t length) override
    {
        ++pushes;
        if (data && length > 0)
            bytes.insert(bytes.end(), data, data + length);
    }
    void endOfData() override {}
    void setBytesTotal(int32_t total) override
    {
        totals.push_back(total);
        // What the movie had when each total was told: the bytes only grow.
        pushedAtTotals.push_back(bytes.size());
    }
    void processHeader(const uint8_t*, int32_t, uint8_t*) override {}
    void onLoadComplete(bool success, int) override { completions.push_back(success); }

    std::vector<uint8_t> bytes;
    std::vector<int32_t> totals;
    std::vector<size_t> pushedAtTotals;
    std::vector<bool> completions;
    int pushes = 0;

private:
    RecordingMovie* m_self;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

// A player whose executable carries a movie for one "app:" URL.
class EmbeddingPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    const uint8_t* embeddedMovieForUrl(const char* url, uint32_t* size) override
    {
        if (!url || embeddedUrl != url)
            return nullptr;
        *size = static_cast<uint32_t>(embedded.size());
        return embedded.data();
    }
    std::string embeddedUrl;
    std::vector<uint8_t> embedded;
};

// Entries of /proc/self/fd: what the process holds open.
int openDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// A loopback port whose connections the kernel accepts and nobody answers.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd == -1 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 8) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd != -1)
            close(m_fd);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class PlatformTransportTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        dataCalls.clear();
        player.reset();
        embedding = new EmbeddingPlayer(&globals, gc);
        player.reset(embedding);
        ASSERT_TRUE(player->enteredRuntime());
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/movie.swf", 8);
        ASSERT_NE(own, nullptr);
        player->setActiveSecurityContext(own);
        player->setStreamTransport(&transport);
        folder = std::filesystem::temp_directory_path() / ("platform-transport-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        core().processLoadResults(true);
        // A stopped transfer's stream is deleted once its reader has seen
        // the stop, on a later message turn: the turns are driven until then.
        EXPECT_TRUE(drive([&] {
            reap();
            return clientsOfPlayer() == 0;
        })) << "every stream was deleted by the message manager";
        player->setStreamTransport(nullptr);
        player->setActiveSecurityContext(nullptr);
        kept.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        CoreTest::TearDown();
    }

    CorePlayer& core() { return *player; }
    ASyncManager* hub() { return player->asyncManager(); }
    void reap() { hub()->deleteFinishedClients(player.get()); }
    int clientsOfPlayer()
    {
        int count = 0;
        for (NetworkASync* client = hub()->firstClient(); client; client = client->next())
            count += client->player() == player.get();
        return count;
    }
    // Turns the main run loop, pumps the message manager and serves the
    // player's queue until the condition holds; false after kWaitMs.
    bool drive(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            hub()->pump(ASyncManager::kServicePumpBudgetMs);
            core().processLoadResults(false);
        }
        return true;
    }
    ScriptObject* newObject()
    {
        ScriptObject* object = player->newScriptObject(0);
        object->setSecurityContext(own);
        kept.push_back(std::make_unique<RCScriptAtom>());
        *kept.back() = ScriptAtom::object(object);
        return object;
    }
    // An object whose "onData" records its argument.
    ScriptObject* dataTarget()
    {
        ScriptObject* function = newObject();
        function->setNativeFunction(recordData);
        ScriptObject* object = newObject();
        object->setVariableByCString("onData", ScriptAtom::object(function), 0);
        return object;
    }
    RecordingMovie* newMovie()
    {
        auto* movie = new (gc) RecordingMovie(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        return movie;
    }
    // A stream of the player for the URL into the movie, started on the
    // transport and queued as the player queues its own.
    // Its client id.
    int startInto(RecordingMovie* movie, const std::string& url, size_t maxReceived = PlayerURLStream::kMaxReceivedBytes,
                  bool passOnArrival = false)
    {
        PlayerURLStream::Handle stream = PlayerURLStream::create(player.get(), movie);
        const int id = stream->clientId();
        stream->maxReceivedBytes = maxReceived;
        stream->passOnArrival = passOnArrival;
        PlayerURLStream::PlainRequest request;
        request.url = url;
        stream->openPlain(request);
        stream->startedBy(&transport);
        if (transport.start(*stream))
            player->appendStreamToQueue(std::move(stream));
        return id;
    }
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    static std::string patterned(size_t length)
    {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return bytes;
    }

    EmbeddingPlayer* embedding = nullptr;
    PlatformStreamTransport transport;
    SecurityContext* own = nullptr;
    std::vector<std::unique_ptr<RCScriptAtom>> kept;
    std::filesystem::path folder;
};

// A classic variable load with a body and its own header lines goes out as
// one HTTP request: the header block in its order (content type, the
// request's own lines, the user agent, the runtime's version), the body
// bytes, and the answer reaches the target's onData once.
TEST_F(PlatformTransportTest, AClassicPostGoesOverHttpWithTheHeaderBlock)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/vars.txt", "text/plain", "score=42&name=zinth");
    ScriptObject* target = dataTarget();
    auto* r = new URLRequest(player.get());
    r->setUrl(server.url("/vars.txt").c_str());
    r->flags = 0x800;
    r->targetObject = target;
    const std::string body = "a=1&b=2";
    r->setData(body.data(), static_cast<int>(body.size()));
    r->setHeaders("application/x-www-form-urlencoded\r\nX-Probe: one\r\n");
    ASSERT_TRUE(player->addURLRequest(r));
    core().processLoadResults(false);
    ASSERT_TRUE(drive([] { return !dataCalls.empty(); }));
    EXPECT_EQ(dataCalls, (std::vector<std::string>{"score=42&name=zinth"}));
    const std::vector<LoopbackHttpServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const LoopbackHttpServer::Received& sent = received.front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.header("X-Probe"), "one");
    EXPECT_EQ(sent.header("User-Agent"), CorePlayer::kUserAgent);
    EXPECT_EQ(sent.header("x-zinth-version"), "10,2,153,1");
    // The block's order on the wire.
    std::vector<size_t> at;
    for (const char* name : {"Content-Type:", "X-Probe:", "User-Agent:", "x-zinth-version:"}) {
        at.push_back(sent.headers.find(name));
        EXPECT_NE(at.back(), std::string::npos) << name;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << sent.headers;
    EXPECT_EQ(transport.connectionsStarted(), 1);
    EXPECT_EQ(transport.filesServed(), 0);
    EXPECT_EQ(transport.embeddedServed(), 0);
}

// A movie over HTTP arrives whole with its expected length; a 404 fails the
// load and hands nothing over.
TEST_F(PlatformTransportTest, MoviesOverHttpArriveWholeOrFail)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string movieBytes = patterned(300000);
    server.serve("/movie.swf", "application/x-shockwave-flash", movieBytes);
    RecordingMovie* found = newMovie();
    RecordingMovie* missing = newMovie();
    startInto(found, server.url("/movie.swf"));
    startInto(missing, server.url("/missing.swf"));
    ASSERT_TRUE(drive([&] { return !found->completions.empty() && !missing->completions.empty(); }));
    EXPECT_EQ(found->completions, std::vector<bool>{true});
    EXPECT_EQ(std::string(found->bytes.begin(), found->bytes.end()), movieBytes);
    ASSERT_FALSE(found->totals.empty());
    EXPECT_EQ(found->totals.front(), static_cast<int32_t>(movieBytes.size()));
    EXPECT_EQ(missing->completions, std::vector<bool>{false});
    EXPECT_TRUE(missing->bytes.empty());
    EXPECT_EQ(transport.connectionsStarted(), 2);
}

// Local files: one block is read inside the start, a larger file on the
// stream's reader thread; either way the movie takes the whole file once.
TEST_F(PlatformTransportTest, LocalFilesAreReadInlineOrOnTheReaderThread)
{
    struct Row {
        size_t length;
        bool insideTheStart;
    };
    const Row rows[] = {{1, true}, {65536, true}, {65537, false}, {1000000, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string bytes = patterned(row.length);
        const std::string path = writeFile("file-" + std::to_string(row.length) + ".bin", bytes);
        RecordingMovie* movie = newMovie();
        startInto(movie, "file://" + path);
        EXPECT_EQ(!movie->completions.empty(), row.insideTheStart);
        ASSERT_TRUE(drive([&] { return !movie->completions.empty(); }));
        EXPECT_EQ(movie->completions, std::vector<bool>{true});
        EXPECT_EQ(std::string(movie->bytes.begin(), movie->bytes.end()), bytes);
        EXPECT_EQ(movie->pushes, 1) << "handed over whole";
    }
    EXPECT_EQ(transport.filesServed(), 4);
    EXPECT_EQ(transport.connectionsStarted(), 0);
    RecordingMovie* absent = newMovie();
    startInto(absent, "file://" + (folder / "absent.bin").string());
    ASSERT_TRUE(drive([&] { return !absent->completions.empty(); }));
    EXPECT_EQ(absent->completions, std::vector<bool>{false});
}

// The player holds a body until its end: one above the stream's bound
// fails the load (nothing is handed over) and stops the transfer, from a
// file on the reader thread as over HTTP; one at the bound arrives. A
// receiver fed as the bytes arrive (a Loader's) is told the expected length
// first and then takes the body block by block; the bound still fails a
// larger body (no more than the bound handed over) and stops its transfer,
// and a 404 hands it nothing.
TEST_F(PlatformTransportTest, BodiesAboveTheBoundFailTheLoad)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    constexpr size_t kBound = 200000;
    const std::string atBound = patterned(kBound);
    const std::string above = patterned(kBound * 3);
    server.serve("/at.bin", "application/octet-stream", atBound);
    server.serve("/above.bin", "application/octet-stream", above);
    struct Row {
        std::string url;
        const std::string* body;
        bool arrives;
        bool passOnArrival;
    };
    const std::string atFile = "file://" + writeFile("at.bin", atBound);
    const std::string aboveFile = "file://" + writeFile("above.bin", above);
    const Row rows[] = {
        {atFile, &atBound, true, false},
        {aboveFile, &above, false, false},
        {server.url("/at.bin"), &atBound, true, false},
        {server.url("/above.bin"), &above, false, false},
        {atFile, &atBound, true, true},
        {aboveFile, &above, false, true},
        {server.url("/at.bin"), &atBound, true, true},
        {server.url("/above.bin"), &above, false, true},
        {server.url("/missing.bin"), nullptr, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url + (row.passOnArrival ? " as it arrives" : " whole"));
        const int64_t cancelledBefore = transport.cancelled();
        RecordingMovie* movie = newMovie();
        startInto(movie, row.url, kBound, row.passOnArrival);
        ASSERT_TRUE(drive([&] { return !movie->completions.empty(); }));
        EXPECT_EQ(movie->completions, std::vector<bool>{row.arrives});
        const std::string got(movie->bytes.begin(), movie->bytes.end());
        if (row.arrives) {
            EXPECT_TRUE(got == *row.body);
        } else if (row.passOnArrival) {
            EXPECT_LE(got.size(), kBound);
        } else {
            EXPECT_TRUE(got.empty());
        }
        if (row.body) {
            EXPECT_EQ(transport.cancelled() - cancelledBefore, row.arrives ? 0 : 1) << "the transfer was stopped";
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(movie->totals.empty()) << "a failing answer is not passed on";
        }
        if (row.arrives && row.passOnArrival) {
            EXPECT_GT(movie->pushes, 1) << "block by block";
            ASSERT_FALSE(movie->totals.empty());
            EXPECT_EQ(movie->totals.front(), static_cast<int32_t>(kBound));
            EXPECT_EQ(movie->pushedAtTotals.front(), 0u) << "the length came before the bytes";
        }
    }
}

// The application's movie comes from the executable inside the start: no
// descriptor is opened for it and no connection or file is counted.
TEST_F(PlatformTransportTest, TheEmbeddedMovieIsServedWithoutAFileOrASocket)
{
    embedding->embeddedUrl = "app:/main.swf";
    embedding->embedded.assign(200000, 0x5A);
    RecordingMovie* movie = newMovie();
    // The process's main run loop (its wake-up descriptor) exists before
    // any load, as in the application.
    (void)host::RunLoop::main();
    const int before = openDescriptors();
    startInto(movie, "app:/main.swf");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(movie->completions, std::vector<bool>{true}) << "completed inside the start";
    EXPECT_EQ(movie->bytes, embedding->embedded);
    ASSERT_FALSE(movie->totals.empty());
    EXPECT_EQ(movie->totals.front(), 200000);
    EXPECT_EQ(transport.embeddedServed(), 1);
    EXPECT_EQ(transport.filesServed(), 0);
    EXPECT_EQ(transport.connectionsStarted(), 0);
}

// An unload or a shutdown while an HTTP transfer waits for its answer fails
// the load once, stops the transfer on the transport, and the message
// manager deletes the stream.
TEST_F(PlatformTransportTest, UnloadAndShutdownStopTheRunningTransfer)
{
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown);
        dataCalls.clear();
        const int64_t cancelledBefore = transport.cancelled();
        auto* r = new URLRequest(player.get());
        r->setUrl(silent.url("/slow.txt").c_str());
        r->flags = 0x800;
        r->targetObject = dataTarget();
        ASSERT_TRUE(player->addURLRequest(r));
        core().processLoadResults(false);
        ASSERT_NE(player->urlStreamQueue(), nullptr);
        ASSERT_EQ(player->urlStreamQueue()->size(), 1u);
        for (int i = 0; i < 20; ++i)
            host::RunLoop::main().runOneTurn(host::kNanosecondsPerMillisecond);
        EXPECT_TRUE(dataCalls.empty()) << "nobody answered";
        if (shutDown)
            player->shutdown();
        else
            player->unloadAll(false);
        EXPECT_EQ(transport.cancelled() - cancelledBefore, 1);
        const std::vector<std::string> heard = shutDown ? std::vector<std::string>{} : std::vector<std::string>{"<none>"};
        EXPECT_EQ(dataCalls, heard);
        reap();
        EXPECT_EQ(clientsOfPlayer(), 0);
    }
    EXPECT_EQ(transport.connectionsStarted(), 2);
}

// Files of a server that is not ours (python3's http.server in a temporary
// folder) reach the player whole on the classic road: a movie, an image and
// a 100 MB file each arrive once with their exact bytes, the expected
// length told before or with the bytes, and one completion; the movie
// loaded into a level by loadMovieNum plays there with every byte pushed.
TEST_F(PlatformTransportTest, FilesOfPythonsServerArriveWholeOnTheClassicRoad)
{
    if (!PythonHttpServer::available())
        GTEST_SKIP() << "python3 is not installed: the real-use load needs its http.server";
    const std::vector<uint8_t> movieFile = coreplayer_test::movieWithNamedClip("board");
    host::PngImage png;
    png.width = 64;
    png.height = 48;
    const std::vector<uint8_t> imageFile = host::writePng(png);
    struct Row {
        std::string name;
        std::string bytes;
    };
    const Row rows[] = {
        {"movie.swf", std::string(movieFile.begin(), movieFile.end())},
        {"image.png", std::string(imageFile.begin(), imageFile.end())},
        {"large.bin", patterned(size_t{100} * 1000 * 1000)},
    };
    for (const Row& row : rows)
        writeFile(row.name, row.bytes);
    PythonHttpServer server(folder.string());
    ASSERT_TRUE(server.started()) << "python3 -m http.server did not print its port";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingMovie* movie = newMovie();
        startInto(movie, server.url("/" + row.name));
        ASSERT_TRUE(drive([&] { return !movie->completions.empty(); }));
        EXPECT_EQ(movie->completions, std::vector<bool>{true});
        EXPECT_TRUE(std::string(movie->bytes.begin(), movie->bytes.end()) == row.bytes) << "the bytes are the file's";
        ASSERT_FALSE(movie->totals.empty());
        EXPECT_EQ(movie->totals.back(), static_cast<int32_t>(row.bytes.size()));
        EXPECT_TRUE(std::is_sorted(movie->pushedAtTotals.begin(), movie->pushedAtTotals.end()));
        EXPECT_TRUE(std::is_sorted(movie->totals.begin(), movie->totals.end()));
    }
    EXPECT_EQ(transport.connectionsStarted(), 3);

    // loadMovieNum of the movie into level 1, run by the ticks' request
    // pump as a real player's is.
    embedding->pumpLoadResults = true;
    ScriptPlayer* root =
        coreplayer_test::loadRootMovie(player.get(), coreplayer_test::movieWithNamedClip("root"), server.url("/root.swf").c_str());
    ASSERT_NE(root, nullptr);
    auto* request = new URLRequest(player.get());
    request->setUrl(server.url("/movie.swf").c_str());
    request->setTarget("_level1");
    request->securityContext = own;
    ASSERT_TRUE(player->addURLRequest(request));
    ScriptPlayer* level = nullptr;
    ASSERT_TRUE(drive([&] {
        coreplayer_test::tickOneFrame(player.get(), clock);
        level = player->findMovieByLevel(1);
        return level && level->rootNode();
    }));
    EXPECT_EQ(level->m_bytesPushed, static_cast<int32_t>(movieFile.size()));
    EXPECT_EQ(transport.connectionsStarted(), 4);
}

// Two hundred loads at once on every road (small files inline, larger ones
// on reader threads, HTTP answered and HTTP never answered, the embedded
// movie), some closed by the player at random points (a fixed seed), and a
// player shutdown while readers wait with full queues and connections wait
// for answers: every movie hears at most one completion, a completed load
// has its exact bytes, and the message manager ends with no stream of the
// player. The readers are held by their queues (nobody pumps), not raced.
TEST_F(PlatformTransportTest, TwoHundredLoadsWithClosesAndAShutdownEndClean)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    const std::string small = patterned(4000);
    const std::string large = patterned(PlatformURLStream::kBlockBytes * 12 + 17);
    server.serve("/small.bin", "application/octet-stream", small);
    server.serve("/large.bin", "application/octet-stream", large);
    const std::string smallPath = writeFile("small.bin", small);
    const std::string largePath = writeFile("large.bin", large);
    embedding->embeddedUrl = "app:/main.swf";
    embedding->embedded.assign(small.begin(), small.end());
    struct Road {
        std::string url;
        const std::string* body;
    };
    const Road roads[] = {
        {"file://" + smallPath, &small},   {"file://" + largePath, &large}, {server.url("/small.bin"), &small},
        {server.url("/large.bin"), &large}, {silent.url("/never"), nullptr}, {"app:/main.swf", &small},
    };
    constexpr int kLoads = 200;
    std::mt19937 random(160);
    struct Load {
        RecordingMovie* movie;
        const Road* road;
        int clientId;
    };
    std::vector<Load> loads;
    for (int i = 0; i < kLoads; ++i) {
        const Road& road = roads[random() % std::size(roads)];
        RecordingMovie* movie = newMovie();
        loads.push_back({movie, &road, startInto(movie, road.url)});
    }
    // Closes at random points while the loads run, as an unload closes one.
    const auto closeOne = [&] {
        const Load& load = loads[random() % loads.size()];
        NetworkASync* client = hub()->findClient(load.clientId);
        auto* stream = client ? dynamic_cast<PlayerURLStream*>(client->asURLStream()) : nullptr;
        if (!stream || stream->completed())
            return;
        stream->startedBy(nullptr);
        transport.cancel(*stream);
        stream->failLoad();
    };
    for (int turn = 0; turn < 40; ++turn) {
        if (random() % 2)
            closeOne();
        host::RunLoop::main().runOneTurn(host::kNanosecondsPerMillisecond);
        hub()->pump(ASyncManager::kServicePumpBudgetMs);
        core().processLoadResults(false);
    }
    // The shutdown, with readers still waiting on their queues and the
    // silent server's connections waiting for answers.
    player->shutdown();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (clientsOfPlayer() > 0 && std::chrono::steady_clock::now() < limit) {
        host::RunLoop::main().runOneTurn(host::kNanosecondsPerMillisecond);
        hub()->pump(ASyncManager::kServicePumpBudgetMs);
        reap();
    }
    EXPECT_EQ(clientsOfPlayer(), 0) << "every stream was deleted by the message manager";
    int completedWhole = 0;
    for (const Load& load : loads) {
        EXPECT_LE(load.movie->completions.size(), 1u) << load.road->url;
        if (load.movie->completions == std::vector<bool>{true}) {
            ++completedWhole;
            ASSERT_NE(load.road->body, nullptr) << "nobody answered " << load.road->url;
            EXPECT_TRUE(std::string(load.movie->bytes.begin(), load.movie->bytes.end()) == *load.road->body)
                << load.road->url;
        } else {
            EXPECT_TRUE(load.movie->bytes.empty()) << load.road->url;
        }
    }
    EXPECT_GT(completedWhole, 0) << "the inline and embedded loads complete inside their start";
}

}  // namespace platform_transport_test
