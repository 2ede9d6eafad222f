/*
 * Sends files through CTFileUpload and checks the events their owners hear and the bytes a server
 * receives. A test prepares a reference, starts it and then alternates run loop turns with player
 * ticks until it is reported, while the owner records what it hears in order. The other end is a
 * loopback, scripted or python server on a real socket, or a fake stream handed in through the
 * static stream factory. That factory is shared by the whole process, so it is installed before
 * the upload starts and cleared after each test.
 */
#include "shell/ios/platform/CTFileUpload.h"

#include "host/net/CookieJar.h"
#include "host/runloop/RunLoop.h"
#include "shell/ios/platform/CTHTTPConnection.h"
#include "shell/ios/platform/RegexUtilities.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/platform/filereference/FileReferenceFixture.h"
#include "tests/support/net/FakeHttpStream.h"
#include "tests/support/net/HostileHttpAnswers.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/PythonSocketServer.h"
#include "tests/support/net/ScriptedHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fileref {
namespace {

// An ActionScript owner that also records the status, URL and headers of
// the HTTP status events and the data of the data events.
class UploadOwner final : public RecordingOwner {
public:
    // The type goes through dispatchEvent first, so the status events take their place in the
    // common order of events. Null texts are kept as empty strings, which leaves the vectors in
    // step with each other.
    void dispatchHttpStatus(const char* type, int32_t status, const char* responseUrl, const char* headers) override
    {
        dispatchEvent(type);
        statuses.push_back(status);
        responseUrls.push_back(responseUrl ? responseUrl : "");
        headerTexts.push_back(headers ? headers : "");
    }
    void dispatchData(const char* type, const char* data) override
    {
        dispatchEvent(type);
        datas.push_back(data ? data : "");
    }
    // Says yes to a single type, the one the test has put in listening.
    bool hasEventListener(const char* type) override { return listening == type; }

    // The types with the progress events folded into one.
    std::vector<std::string> outline() const
    {
        // How many progress events come depends on how the transfer is cut up, so a run of them
        // counts as one: open, progress, progress, complete gives open, progress, complete. Only
        // neighbours are folded, so a progress event after some other event would still show.
        std::vector<std::string> out;
        for (const Heard& h : heard) {
            if (h.type == "progress" && !out.empty() && out.back() == "progress")
                continue;
            out.push_back(h.type);
        }
        return out;
    }
    std::vector<double> progress() const
    {
        std::vector<double> out;
        for (const Heard& h : heard) {
            if (h.type == "progress")
                out.push_back(h.loaded);
        }
        return out;
    }

    std::vector<int32_t> statuses;
    std::vector<std::string> responseUrls;
    std::vector<std::string> headerTexts;
    std::vector<std::string> datas;
    std::string listening;
};

using Outline = std::vector<std::string>;

// Gives null both when the reference has no transfer and when its transfer is of another class.
CTFileUpload* uploadOf(OSXFileReference* ref)
{
    return dynamic_cast<CTFileUpload*>(ref->uploadTransfer());
}

class CTFileUploadTest : public FileReferenceTest {
protected:
    void SetUp() override
    {
        FileReferenceTest::SetUp();
        CTFileUpload::install();
    }
    void TearDown() override
    {
        // The factories that tests install are local objects and are gone by now. One left in
        // place would be called by the next test after its end.
        CTFileUpload::setStreamFactory(nullptr);
        FileReferenceTest::TearDown();
    }

    // A reference that uploads the file to the URL; the upload starts as
    // the security decision allows it.
    OSXFileReference* prepare(FileReference* ref, const std::string& path, const std::string& url,
                              const std::string& method = "POST")
    {
        // This function returns a value, and ASSERT_NE works only in functions that return void,
        // hence the EXPECT.
        auto* osx = dynamic_cast<OSXFileReference*>(ref);
        EXPECT_NE(osx, nullptr);
        osx->setPath(path);
        osx->setName(fileNameFromPath(path));
        osx->url.set(url.c_str(), nullptr, false);
        osx->method = method;
        osx->uploadFieldName = "Filedata";
        // Marks the reference as busy. runUntilReported waits until activeOperation is back at 0.
        osx->beginOperation(2);
        return osx;
    }
    void start(OSXFileReference* ref)
    {
        // The transfer starts first, then the manager takes the reference up. runUntilReported
        // watches for the manager to let go of it again.
        ref->startUpload();
        manager->activate(ref);
    }
    // Turns of the main loop and ticks of the player until the upload has
    // been reported.
    bool runUntilReported(OSXFileReference* ref, int seconds = 60)
    {
        // The deadline turns an upload that hangs into a false result, so the test fails instead
        // of blocking the whole run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // Both conditions must clear: the manager has moved on from the reference, and the
        // reference has no operation left.
        while (manager->active() == ref || ref->activeOperation != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The run loop carries the connection's work and the tick lets the player report it,
            // so each pass needs both. A turn waits at most a hundredth of a second.
            host::RunLoop::current().runOneTurn(host::kNanosecondsPerSecond / 100);
            tick();
        }
        return true;
    }
    std::string fileText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The real use: a 20 MB file as a multipart form, its events in order, the
// server's reply and cookie, then a server that answers 404.
TEST_F(CTFileUploadTest, AFileGoesUpAsAMultipartFormAndItsEventsComeInOrder) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/cookie", {200, {"Set-Cookie: session=abc; Path=/"}, "set"});
    server.route("/upload", {200, {"Content-Type: text/plain"}, "stored 20 MB"});
    // An earlier request sets a cookie in the process's jar.
    {
        // This connection ends with its block, before the upload exists, so the cookie can reach
        // the upload only through the shared jar.
        CTHTTPConnection earlier;
        earlier.setServer("127.0.0.1", server.port(), false);
        ASSERT_TRUE(earlier.beginRequest("/cookie", nullptr, 0, 0, "GET"));
        ASSERT_EQ(earlier.send(), 0);
        // The status code stays 0 until the answer's head has arrived.
        ASSERT_TRUE(host::RunLoop::current().runUntil([&] { return earlier.statusCode() != 0; },
                                                      10 * host::kNanosecondsPerSecond));
    }
    const std::string path = file("photo.jpg", 20u << 20, 7);
    UploadOwner& owner = keep<UploadOwner>();
    OSXFileReference* ref = prepare(newReference(owner), path, server.url("/upload?album=1"));
    // Each variable becomes a form part of its own beside the file, here "caption" and "n".
    ref->postData = "caption=sunset&n=2";
    start(ref);
    ASSERT_TRUE(runUntilReported(ref));
    EXPECT_EQ(owner.outline(), (Outline{"open", "progress", "httpResponseStatus", "complete", "uploadCompleteData"}));
    const std::vector<double> progress = owner.progress();
    ASSERT_FALSE(progress.empty());
    // Every report must be larger than the one before, so a repeated figure fails too. The last is
    // 20971520, the size of the file alone, although the form around it makes the body longer.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << "progress rises";
    EXPECT_EQ(progress.back(), double(20u << 20)) << "to the file's size";
    EXPECT_EQ(owner.statuses, std::vector<int32_t>{200});
    EXPECT_NE(owner.headerTexts.at(0).find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_EQ(owner.datas, std::vector<std::string>{"stored 20 MB"});
    EXPECT_EQ(ref->responseText, "stored 20 MB");
    EXPECT_EQ(uploadOf(ref)->connection(), nullptr) << "the connection goes once reported";

    // The cookie request is entry 0 and the upload entry 1.
    ASSERT_EQ(server.received().size(), 2u);
    const LoopbackHttpServer::Received upload = server.received()[1];
    EXPECT_EQ(upload.requestLine, "POST /upload?album=1 HTTP/1.1");
    EXPECT_EQ(upload.header("Cookie"), "session=abc") << "the earlier request's cookie goes back";
    EXPECT_EQ(upload.header("x-zinth-version"), "10,2,153,1");
    const std::string contentType = upload.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.compare(0, prefix.size(), prefix), 0) << contentType;
    // The boundary is taken from the header, so the test does not depend on how it is made up.
    const std::string boundary = contentType.substr(prefix.size());
    // The body split at its delimiters gives the parts back, the file's
    // bytes among them.
    ZinthString delimiter;
    // The boundary is pasted into a pattern, so characters in it that mean something to a regular
    // expression must be escaped first.
    ASSERT_EQ(regexEscape(boundary.data(), boundary.size(), &delimiter), 1);
    zpcre_string_list parts;
    // The pattern takes in the line break before a delimiter, the closing "--" and the line break
    // after it. A part's value therefore ends exactly where its data ends and can be compared byte
    // for byte.
    ASSERT_GE(regexSplit(upload.body.data(), upload.body.size(), "\\r?\\n?\\-\\-%s(?:\\-\\-)?\\r\\n", "", &parts,
                         delimiter.buffer()),
              4);
    bool fileFound = false;
    bool captionFound = false;
    const std::string bytes = fileText(path);
    for (size_t i = 0; i < parts.count(); ++i) {
        const std::string part = parts.text(i);
        // A part is its headers, a blank line and its value. Pieces without a blank line, such as
        // the empty text before the first delimiter, are passed over.
        const size_t blank = part.find("\r\n\r\n");
        if (blank == std::string::npos)
            continue;
        const std::string head = part.substr(0, blank);
        const std::string value = part.substr(blank + 4);
        if (head.find("name=\"Filedata\"; filename=\"photo.jpg\"") != std::string::npos) {
            fileFound = true;
            // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both 20 MB
            // values on a failure.
            EXPECT_TRUE(value == bytes) << "the file's bytes, " << value.size() << " of " << bytes.size();
        }
        if (head.find("name=\"caption\"") != std::string::npos) {
            captionFound = true;
            EXPECT_EQ(value, "sunset");
        }
    }
    EXPECT_TRUE(fileFound);
    EXPECT_TRUE(captionFound);

    // The same upload to a server that answers 404.
    owner.heard.clear();
    // The same owner serves the second upload, so its records are emptied first.
    owner.statuses.clear();
    OSXFileReference* again = prepare(newReference(owner), path, server.url("/missing"));
    start(again);
    ASSERT_TRUE(runUntilReported(again));
    EXPECT_EQ(owner.outline(), (Outline{"open", "progress", "httpResponseStatus", "httpStatus", "ioError"}));
    // The status appears twice because httpResponseStatus and httpStatus both carry it. On success
    // only the first of them is sent.
    EXPECT_EQ(owner.statuses, (std::vector<int32_t>{404, 404}));
    EXPECT_EQ(owner.heard.back().errorId, 2038);
}

// A 20 MB upload never holds the file: the process's peak stays within
// 2 MB of where it started.
TEST_F(CTFileUploadTest, ALargeUploadStreamsTheFileWithoutHoldingIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed blocks: peaks mean nothing there";
#endif
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The server lives in this process, so a body it kept would raise the very peak being
    // measured. Length and hash stand in for the body below.
    server.keepBodies(false);
    server.route("/up", {200, {}, "ok"});
    // One small upload first: what the libraries set up on their first
    // transfer (curl, its resolver thread, the run loop's sources) is no
    // cost of the large one.
    UploadOwner& warm = keep<UploadOwner>();
    OSXFileReference* first = prepare(newReference(warm), file("warm.bin", 1024, 3), server.url("/up"));
    // With unencoded set, the file itself is the request body and no form is built around it.
    first->unencoded = 1;
    start(first);
    ASSERT_TRUE(runUntilReported(first));
    ASSERT_EQ(warm.outline().back(), "uploadCompleteData");
    const std::string path = file("big.bin", 20u << 20, 3);
    UploadOwner& owner = keep<UploadOwner>();
    OSXFileReference* ref = prepare(newReference(owner), path, server.url("/up"));
    ref->unencoded = 1;
    ref->contentType = "application/octet-stream";
    // Finds the line that starts with the field and reads the number after it: "VmRSS:    5120 kB"
    // gives 5120, since atol skips the blanks and stops at the unit. Gives -1 when the file or the
    // field is missing.
    auto kilobytes = [](const char* field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, std::strlen(field), field) == 0)
                return std::atol(line.c_str() + std::strlen(field));
        }
        return -1L;
    };
    // Resets the peak to the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = kilobytes("VmRSS:");
    start(ref);
    ASSERT_TRUE(runUntilReported(ref));
    // VmHWM is the highest resident size since the reset above, so it also catches memory that was
    // freed again before this line.
    const long peak = kilobytes("VmHWM:");
    if (before < 0 || peak < 0)
        GTEST_SKIP() << "no memory figures here";
    // The file is 20480 kB, ten times the limit, so a transfer that read it whole could not pass.
    EXPECT_LT(peak - before, 2048) << "kB above the start";
    EXPECT_EQ(owner.outline(), (Outline{"open", "progress", "httpResponseStatus", "complete", "uploadCompleteData"}));
    ASSERT_EQ(server.received().size(), 2u);
    const LoopbackHttpServer::Received received = server.received()[1];
    EXPECT_EQ(received.bodyLength, uint64_t{20} << 20) << "the raw file is the body";
    EXPECT_EQ(received.header("Content-Type"), "application/octet-stream");
    // The file is read into memory only now, after the peak was taken. Any earlier, the test's own
    // copy would count as the upload's.
    const std::string bytes = fileText(path);
    EXPECT_EQ(received.bodyHash, LoopbackHttpServer::hashBytes(bytes.data(), bytes.size()));
}

// The answers of the status table, through scripted streams.
TEST_F(CTFileUploadTest, TheStatusDecidesHowTheUploadEnds) {
    struct Row {
        const char* name;
        std::function<void(FakeHttpStream&)> script;
        bool quiet;
        Outline outline;
    };
    // In these scripts wrote(10) is what brings the progress event, and 10 is the whole body, as
    // the file is sent raw. Data after a 200 becomes uploadCompleteData, while the "no" after the
    // 404 is dropped because this owner has no listener.
    const Row rows[] = {
        {"204 completes", [](FakeHttpStream& s) { s.connects().wrote(10).respondsWith(204).ends(); }, false,
         {"open", "progress", "httpResponseStatus", "complete"}},
        {"200 with data", [](FakeHttpStream& s) { s.connects().wrote(10).respondsWith(200).sends("done").ends(); },
         false, {"open", "progress", "httpResponseStatus", "complete", "uploadCompleteData"}},
        {"404 reports", [](FakeHttpStream& s) { s.connects().wrote(10).respondsWith(404).sends("no").ends(); }, false,
         {"open", "progress", "httpResponseStatus", "httpStatus", "ioError"}},
        {"a stream error", [](FakeHttpStream& s) { s.connects().fails(); }, false, {"open", "ioError"}},
        {"quiet reports nothing", [](FakeHttpStream& s) { s.connects().respondsWith(500).ends(); }, true, {"open"}},
    };
    const std::string path = file("small.txt", 10);
    for (const Row& row : rows) {
        // Every row has its own factory, which dies at the end of the pass. It must be installed
        // before the upload starts, or the transfer would still use the factory of the row before.
        FakeHttpStreamFactory streams;
        row.script(streams.prepare());
        CTFileUpload::setStreamFactory(streams.factory());
        UploadOwner& owner = keep<UploadOwner>();
        OSXFileReference* ref = prepare(newReference(owner), path, "http://127.0.0.1:1/up", "");
        // A quiet reference still sends open, but neither the 500 nor the failure it means reaches
        // the owner.
        ref->quiet = row.quiet;
        ref->unencoded = 1;
        start(ref);
        ASSERT_TRUE(runUntilReported(ref, 10)) << row.name;
        EXPECT_EQ(owner.outline(), row.outline) << row.name;
        ASSERT_EQ(streams.requests().size(), 1u) << row.name;
        EXPECT_EQ(streams.requests()[0].method, "POST") << row.name << ": an empty method posts";
    }
}

TEST_F(CTFileUploadTest, A100KeepsTheUploadRunning) {
    FakeHttpStreamFactory streams;
    FakeHttpStream& stream = streams.prepare();
    // The script has no end, so the connection stays open after the 100 and its data.
    stream.connects().respondsWith(100).sends("partial");
    CTFileUpload::setStreamFactory(streams.factory());
    UploadOwner& owner = keep<UploadOwner>();
    OSXFileReference* ref = prepare(newReference(owner), file("a.txt", 5), "http://127.0.0.1:1/up");
    start(ref);
    // Twenty turns without waiting let the script play out, and the ticks give the player its
    // chance to report an end too early.
    for (int i = 0; i < 20; ++i) {
        host::RunLoop::current().runOneTurn(0);
        tick();
    }
    EXPECT_EQ(uploadOf(ref)->connection()->statusCode(), 100);
    EXPECT_EQ(manager->active(), ref) << "still running";
    EXPECT_EQ(owner.outline(), Outline{"open"});
    // A cancel ends it at once as failed: the next poll reports the failure
    // (the base sets quiet where it must report nothing).
    const int readsBefore = stream.readCalls();
    ref->cancelTransfer();
    EXPECT_EQ(uploadOf(ref)->connection(), nullptr) << "closed and destroyed";
    EXPECT_GE(readsBefore, 1);
    ASSERT_TRUE(runUntilReported(ref, 10));
    EXPECT_EQ(owner.outline(), (Outline{"open", "ioError"}));
}

TEST_F(CTFileUploadTest, FailuresBeforeTheRequestAreIOErrors) {
    struct Row {
        const char* name;
        std::string path;
        std::string url;
    };
    // Neither row gets as far as a request, so the owner hears an ioError and no status at all.
    const Row rows[] = {
        {"a missing file", (folder / "missing.bin").string(), "http://127.0.0.1:1/up"},
        {"a URL without host", file("b.txt", 3), "http:///up"},
    };
    for (const Row& row : rows) {
        UploadOwner& owner = keep<UploadOwner>();
        OSXFileReference* ref = prepare(newReference(owner), row.path, row.url);
        start(ref);
        ASSERT_TRUE(runUntilReported(ref, 10)) << row.name;
        // Only the last event is checked, so the test leaves open whether others come before it.
        EXPECT_EQ(owner.types().back(), "ioError") << row.name;
        EXPECT_TRUE(owner.statuses.empty()) << row.name << ": no status events";
    }
    // The classic owner hears onIOError, and onHTTPError with the status.
    FakeHttpStreamFactory streams;
    streams.prepare().connects().respondsWith(503).ends();
    CTFileUpload::setStreamFactory(streams.factory());
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    OSXFileReference* ref = prepare(manager->createClassicReference(&classic), file("c.txt", 3),
                                    "http://127.0.0.1:1/up");
    start(ref);
    ASSERT_TRUE(runUntilReported(ref, 10));
    // For a failing status the classic owner hears onHTTPError alone. No onIOError follows it,
    // unlike the pair of httpStatus and ioError that the other kind of owner gets.
    EXPECT_EQ(classic.calls, (std::vector<std::string>{"onOpen", "onHTTPError 503"}));
}

TEST_F(CTFileUploadTest, TheClassicOwnerHearsCompletionAndTheData) {
    // The data call depends on the body: a 200 without one ends at onComplete, and with one the
    // data comes after it.
    for (const bool withData : {true, false}) {
        FakeHttpStreamFactory streams;
        if (withData)
            streams.prepare().connects().respondsWith(200).sends("reply").ends();
        else
            streams.prepare().connects().respondsWith(200).ends();
        CTFileUpload::setStreamFactory(streams.factory());
        RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
        OSXFileReference* ref = prepare(manager->createClassicReference(&classic), file("d.txt", 3),
                                        "http://127.0.0.1:1/up");
        start(ref);
        ASSERT_TRUE(runUntilReported(ref, 10));
        const std::vector<std::string> expected =
            withData ? std::vector<std::string>{"onOpen", "onComplete", "onUploadCompleteData reply"}
                     : std::vector<std::string>{"onOpen", "onComplete"};
        EXPECT_EQ(classic.calls, expected);
    }
}

TEST_F(CTFileUploadTest, AFailedStatusGivesTheDataOnlyToAListener) {
    FakeHttpStreamFactory streams;
    streams.prepare().connects().respondsWith(403).sends("why").ends();
    CTFileUpload::setStreamFactory(streams.factory());
    UploadOwner& owner = keep<UploadOwner>();
    // Listening for this event is what makes a failed upload hand over its body. The data "why"
    // then arrives between httpStatus and ioError, whereas the 404 row above, without a listener,
    // loses its data.
    owner.listening = "httpResponseStatus";
    OSXFileReference* ref = prepare(newReference(owner), file("e.txt", 3), "http://127.0.0.1:1/up");
    start(ref);
    ASSERT_TRUE(runUntilReported(ref, 10));
    EXPECT_EQ(owner.outline(), (Outline{"open", "httpResponseStatus", "httpStatus", "uploadCompleteData", "ioError"}));
    EXPECT_EQ(owner.datas, std::vector<std::string>{"why"});
}

// A server that is not ours: python3 reads the request, splits a form body
// with the standard email parser, and answers one line per part (field
// name, file name, size, SHA-256 of the bytes), or one "raw" line for a
// body that is not a form.
constexpr const char* kPythonUploadHandler = R"(
import email, email.policy, hashlib
class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = self.request.recv(65536)
            if not chunk:
                return
            data += chunk
        head, body = data.split(b'\r\n\r\n', 1)
        headers = {}
        for line in head.decode('latin-1').split('\r\n')[1:]:
            name, _, value = line.partition(':')
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get('content-length', '0'))
        pieces = [body]
        have = len(body)
        while have < length:
            chunk = self.request.recv(1 << 20)
            if not chunk:
                return
            pieces.append(chunk)
            have += len(chunk)
        body = b''.join(pieces)
        kind = headers.get('content-type', '')
        lines = []
        if kind.startswith('multipart/form-data'):
            message = email.message_from_bytes(b'Content-Type: ' + kind.encode() + b'\r\n\r\n' + body,
                                               policy=email.policy.HTTP)
            for part in message.iter_parts():
                payload = part.get_payload(decode=True) or b''
                lines.append('%s|%s|%d|%s' % (part.get_param('name', header='content-disposition'),
                                              part.get_filename() or '', len(payload),
                                              hashlib.sha256(payload).hexdigest()))
        else:
            lines.append('raw|%s|%d|%s' % (kind, len(body), hashlib.sha256(body).hexdigest()))
        reply = '\n'.join(lines).encode()
        self.request.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: '
                             + str(len(reply)).encode() + b'\r\nConnection: close\r\n\r\n' + reply)
)";

// Asks the sha256sum tool, so the expected digest does not come from the program under test. The
// tool prints the digest, blanks and the name, and the copy stops at the first blank. If the
// command gives no output the result is empty, which the caller's length check catches.
std::string sha256OfFile(const std::string& path)
{
    std::string digest;
    if (FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, pipe))
            digest.assign(line, std::strcspn(line, " "));
        pclose(pipe);
    }
    return digest;
}

// The real use: a 20 MB file picked through the scripted dialog goes up as
// a form and as raw bytes to a python server, which splits the form with
// its own parser: the variables and the file part with its name and bytes;
// the owner hears open, progress, complete and the server's data in order.
TEST_F(CTFileUploadTest, APickedFileGoesUpToAPythonServerAsAFormAndRaw) {
    PythonSocketServer server(kPythonUploadHandler);
    ASSERT_TRUE(server.started());
    const std::string path = file("holiday.jpg", 20u << 20, 11);
    const std::string digest = sha256OfFile(path);
    // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits.
    ASSERT_EQ(digest.size(), 64u);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/upload";

    UploadOwner& owner = keep<UploadOwner>();
    FileReference* picked = newReference(owner);
    ASSERT_TRUE(pick(picked, owner, path));
    // Drops what the owner heard during the picking, so that the outline below covers the upload
    // alone.
    owner.heard.clear();
    OSXFileReference* ref = prepare(picked, path, url);
    ref->postData = "caption=sunset&n=2";
    start(ref);
    ASSERT_TRUE(runUntilReported(ref, 120));
    EXPECT_EQ(owner.outline(), (Outline{"open", "progress", "httpResponseStatus", "complete", "uploadCompleteData"}));
    ASSERT_EQ(owner.datas.size(), 1u);
    std::vector<std::string> parts;
    // Splits the reply at its line feeds. The last line has none, so next becomes the text's size
    // and the loop ends: "a\nb" gives pieces at 0 and 2, then at becomes 4, past the size of 3. A
    // line feed at the very end would add an empty piece.
    for (size_t at = 0, next; at <= owner.datas[0].size(); at = next + 1) {
        next = owner.datas[0].find('\n', at);
        if (next == std::string::npos)
            next = owner.datas[0].size();
        parts.push_back(owner.datas[0].substr(at, next - at));
    }
    ASSERT_EQ(parts.size(), 5u) << owner.datas[0];
    // Field name, file name and size of each part, in the body's order.
    std::vector<std::string> shapes;
    // Cuts off the digest after the last bar, so "caption||6|" with its digest becomes
    // "caption||6". The middle field is the file name, empty for plain variables.
    for (const std::string& part : parts)
        shapes.push_back(part.substr(0, part.rfind('|')));
    // The form adds a "Filename" part before the variables and an "Upload" part after the file.
    // The 11 is the length of "holiday.jpg" and the 6 that of "sunset".
    EXPECT_EQ(shapes, (std::vector<std::string>{"Filename||11", "caption||6", "n||1",
                                                "Filedata|holiday.jpg|" + std::to_string(20u << 20), "Upload||12"}));
    EXPECT_EQ(parts[3].substr(parts[3].rfind('|') + 1), digest) << "the file's bytes";

    // The same file raw: the body is the file.
    owner.heard.clear();
    owner.datas.clear();
    // The picked reference has done its upload, so a new one is made. The server finds no form in
    // this body and answers with its single "raw" line.
    OSXFileReference* raw = prepare(newReference(owner), path, url);
    raw->unencoded = 1;
    raw->contentType = "application/octet-stream";
    start(raw);
    ASSERT_TRUE(runUntilReported(raw, 120));
    EXPECT_EQ(owner.outline(), (Outline{"open", "progress", "httpResponseStatus", "complete", "uploadCompleteData"}));
    EXPECT_EQ(owner.datas, std::vector<std::string>{"raw|application/octet-stream|" + std::to_string(20u << 20) + "|"
                                                    + digest});
}

// Hostile answers to uploads (after a redirect now and then): every upload
// ends exactly once, as a completion or an I/O error, in bounded time.
TEST_F(CTFileUploadTest, HostileAnswersEndEveryUploadOnce) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    const std::string path = file("form.bin", 64u << 10, 3);
    // The fixed seed gives the same answers on every run, so the iteration number in a failure's
    // trace leads back to the same case.
    std::mt19937 random(0x165A);
    // This is the thread's processor time, not time on the clock: waiting for the server costs
    // nothing, but a loop that spins on a bad answer does.
    const double cpuBefore = testsupport::threadCpuSeconds();
    int completed = 0;
    int failed = 0;
    for (int i = 0; i < 48; ++i) {
        const std::string kind = testsupport::pushEndingHostileAnswer(server, random, "/moved");
        SCOPED_TRACE("iteration " + std::to_string(i) + ": " + kind);
        UploadOwner& owner = keep<UploadOwner>();
        OSXFileReference* ref = prepare(newReference(owner), path, server.url("/up"));
        start(ref);
        ASSERT_TRUE(runUntilReported(ref, 30)) << "the upload hung";
        // A few turns more after the report would bring out a second end, if one were still on its
        // way.
        for (int t = 0; t < 3; ++t) {
            host::RunLoop::current().runOneTurn(host::kNanosecondsPerMillisecond);
            tick();
        }
        // The sum must be exactly one: 0 would be an upload that never told its owner, and 2 one
        // that ended twice.
        const int ends = owner.count("complete") + owner.count("ioError") + owner.count("securityError");
        ASSERT_EQ(ends, 1);
        // Every end but a completion counts as failed, a securityError among them.
        owner.has("complete") ? ++completed : ++failed;
        EXPECT_TRUE(!uploadOf(ref) || !uploadOf(ref)->connection()) << "the connection goes once reported";
    }
    // Both kinds of end must occur among the 48 answers, or the loop would have tested only one
    // side.
    EXPECT_GT(completed, 0);
    EXPECT_GT(failed, 0);
    EXPECT_LT(testsupport::threadCpuSeconds() - cpuBefore, 20.0 * testsupport::kSanitizerSlowdown);
}

// Sixteen uploads at once, every fourth cancelled as it starts, the owners
// and then the manager gone before the last ones end: each owner hears at
// most one end and nothing after the cancel or the end, and the server has
// every completed form's file whole.
TEST_F(CTFileUploadTest, SixteenUploadsAtOnceWithCancelsAndTheManagerGoing) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/up", {200, {"Content-Type: text/plain"}, "stored"});
    constexpr int kCount = 16;
    std::vector<UploadOwner*> owners;
    std::vector<std::string> bodies;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "u" + std::to_string(i) + ".bin";
        // Length and fill both depend on the number: upload 3 has 1048576 + 3 * 4099 = 1060873
        // bytes. One file's bytes can therefore not be taken for another's when the bodies are
        // searched at the end.
        const std::string path = file(name, (1u << 20) + static_cast<size_t>(i) * 4099, static_cast<uint8_t>(i));
        bodies.push_back(fileText(path));
        UploadOwner& owner = keep<UploadOwner>();
        owners.push_back(&owner);
        OSXFileReference* ref = prepare(newReference(owner), path, server.url("/up?n=" + std::to_string(i)));
        start(ref);
        // Uploads 0, 4, 8 and 12 are cancelled, which leaves twelve to finish. The full sequence
        // of flag, transfer, operation and manager makes the cancel silent, while cancelTransfer
        // alone, as in the test of the 100, ends in an ioError.
        if (i % 4 == 0) {
            ref->cancelled = 1;
            ref->cancelTransfer();
            ref->endOperation();
            manager->deactivate(ref);
        }
    }
    // The four cancelled owners must still have exactly these counts at the end.
    std::vector<size_t> heardAtCancel;
    for (UploadOwner* owner : owners)
        heardAtCancel.push_back(owner->heard.size());
    const auto ended = [](const UploadOwner& owner) {
        return owner.count("complete") + owner.count("ioError") + owner.count("securityError");
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int done = 0;
        for (UploadOwner* owner : owners)
            done += ended(*owner);
        // Stops once 8 of the 16 have ended, though 12 can, so that some uploads may still be
        // under way when the manager goes. If the deadline strikes first, the check on completed
        // below fails.
        if (done >= kCount / 2 || std::chrono::steady_clock::now() > deadline)
            break;
        host::RunLoop::current().runOneTurn(host::kNanosecondsPerMillisecond);
        tick();
    }
    // The counts to which every owner is held once the manager has gone.
    std::vector<size_t> heardBefore;
    for (UploadOwner* owner : owners)
        heardBefore.push_back(owner->heard.size());
    // The owners go, then the manager with its references, and their
    // transfers with them (a transfer that called back now would reach a
    // freed reference).
    for (const std::function<void()>& collect : collectAtEnd)
        collect();
    collectAtEnd.clear();
    manager.reset();
    // Fifty turns of the loop give a callback left behind by a destroyed transfer the time to
    // fire.
    for (int t = 0; t < 50; ++t)
        host::RunLoop::current().runOneTurn(host::kNanosecondsPerMillisecond);
    int completed = 0;
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE("upload " + std::to_string(i));
        const UploadOwner& owner = *owners[i];
        // At most one and not exactly one, since the cancelled uploads and those cut off by the
        // manager's end report none.
        EXPECT_LE(ended(owner), 1);
        EXPECT_FALSE(owner.has("ioError"));
        EXPECT_EQ(owner.heard.size(), heardBefore[i]) << "nothing after the manager went";
        if (i % 4 == 0) {
            EXPECT_EQ(owner.heard.size(), heardAtCancel[i]) << "nothing after the cancel";
        }
        completed += owner.has("complete");
    }
    EXPECT_GE(completed, kCount / 2);
    // Each completed form reached the server with its file's bytes.
    int whole = 0;
    for (const LoopbackHttpServer::Received& upload : server.received()) {
        for (int i = 0; i < kCount; ++i) {
            // The blank after the number matters: without it "/up?n=1" would also match the
            // request line of uploads 10 to 15.
            if (upload.requestLine.find("/up?n=" + std::to_string(i) + " ") != std::string::npos &&
                upload.body.find(bodies[i]) != std::string::npos)
                ++whole;
        }
    }
    // This may exceed completed, since the server can have a whole body whose reply was not yet
    // reported when the manager went.
    EXPECT_GE(whole, completed);
}

TEST(OSXFileReferenceTest, FourCharCodesReadMostSignificantFirst) {
    // The bytes 0x54, 0x45, 0x58 and 0x54 are T, E, X and T, read from the top of the number down.
    EXPECT_EQ(OSXFileReference::fourCharCodeToString(0x54455854), "TEXT");
    // Zero bytes are kept as characters, so the result has four of them and is not empty.
    EXPECT_EQ(OSXFileReference::fourCharCodeToString(0), std::string(4, '\0'));
    // The literal holds a zero byte, so its length is given. Without it the expected string would
    // stop after two characters.
    EXPECT_EQ(OSXFileReference::fourCharCodeToString(0x41FF0042), std::string("A\xFF\0B", 4));
}

}  // namespace
}  // namespace fileref
