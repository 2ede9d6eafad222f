// The compiled URLLoader over its internal URLStream on a headless player,
// loading from a loopback HTTP server as content of the server's own origin: a 3 MB text
// with rising progress counters, the same bytes as "binary", a query as
// "variables"; a 404 ending in "ioError" with its body in data, or in
// "complete" when a status listener came before load; the loader's own
// rows (a new loader, close without a load, the format by strict
// equality, an empty variables response, a variables response that is no
// query).
#include "tests/library/api/DesktopClassesFixture.h"

#include "api/net/DataURLStream.h"
#include "api/net/URLStreamObject.h"
#include "host/runloop/RunLoop.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using testsupport::kSanitizerSlowdown;

class URLLoaderClassTest : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.isListening());
        m_originRoot = std::make_unique<Krgc::GCRoot>(gc, &m_origin, sizeof m_origin);
        // Content of a movie served by the test server: its loads are of
        // its own origin.
        UrlResolution url;
        url.set(server.url("/movie.swf").c_str(), nullptr, false);
        m_origin.context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        m_origin.domain =
            new (gc) SecurityDomain(&player->securityContextTable(), kSandboxRemote, m_origin.context->url(), true);
        player->securityContextTable().appendDomain(m_origin.domain);
        m_origin.context->setDomains(m_origin.domain, nullptr);
        m_origin.code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, m_origin.context);
    }
    void TearDown() override
    {
        // The transfers go before the objects they report to.
        ::ASyncManager* manager = player->asyncManager();
        for (NetworkASync* client = manager->firstClient(); client; client = client->next()) {
            if (auto* stream = dynamic_cast<DataURLStream*>(client))
                stream->detach();
        }
        manager->deleteFinishedClients(nullptr);
        m_origin = {};
        m_originRoot.reset();
        DesktopClassesFixture::TearDown();
    }

    ScriptObject* newLoader()
    {
        ScriptObject* made = nullptr;
        const Raised r = asContent([&] { made = constructNamed("zinth.net.URLLoader", {}); });
        EXPECT_FALSE(r.raised || lastError.raised) << lastError.className << " " << lastError.id;
        return made;
    }
    // Records every event of the loader: the type, the status of the
    // status events, the error id of the error events, and the loader's
    // bytesLoaded as each "progress" reaches content.
    void record(ScriptObject* loader, bool statusListener = false)
    {
        TestListener* listener = scriptListener([this, loader](EventObject* event) {
            std::string line = printed(toplevel->getPublicProperty(event, "type"));
            if (line == "httpStatus" || line == "httpResponseStatus")
                line += " " + printed(toplevel->getPublicProperty(event, "status"));
            if (line == "ioError" || line == "securityError")
                line += " " + printed(toplevel->getPublicProperty(event, "errorID"));
            // What data holds as the end of the load reaches content.
            if (line == "complete" || line.rfind("ioError", 0) == 0)
                dataAtEnd = printed(toplevel->getPublicProperty(loader, "data"));
            if (line == "progress") {
                progress.push_back(static_cast<uint32_t>(
                    core->atomToInt32(toplevel->getPublicProperty(loader, "bytesLoaded"))));
                if (!events.empty() && events.back() == "progress")
                    return;
            }
            events.push_back(line);
        });
        std::vector<const char*> types = {"open", "progress", "httpStatus", "complete", "ioError", "securityError"};
        if (statusListener)
            types.push_back("httpResponseStatus");
        for (const char* type : types) {
            const Raised r = asContent([&] { invoke(loader, "addEventListener", {str(type), listener->toAtom()}); });
            ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        }
    }
    ScriptObject* requestFor(const std::string& path)
    {
        ScriptObject* made = nullptr;
        const Raised r =
            asContent([&] { made = constructNamed("zinth.net.URLRequest", {text(server.url(path))}); });
        EXPECT_FALSE(r.raised || lastError.raised);
        return made;
    }
    // Loads the path and turns the run loop and the player's pumps until
    // the load ended; false after a minute.
    bool loadToEnd(ScriptObject* loader, const std::string& path)
    {
        events.clear();
        progress.clear();
        ScriptObject* request = requestFor(path);
        const Raised r = asContent([&] { invoke(loader, "load", {request->toAtom()}); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return drive([&] { return ended(); });
    }
    // One turn of the run loop and the player's pumps, as frames run them.
    void pumpOnce()
    {
        host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
        player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
        player->CorePlayer::processLoadResults(false);
        player->policyFileManager().service();
    }
    // Pumps until the condition holds; false after a minute.
    bool drive(const std::function<bool()>& done)
    {
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(60000 * kSanitizerSlowdown));
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pumpOnce();
        }
        return true;
    }
    bool ended() const
    {
        for (const std::string& e : events) {
            if (e == "complete" || e.rfind("ioError", 0) == 0 || e.rfind("securityError", 0) == 0)
                return true;
        }
        return false;
    }
    void setFormat(ScriptObject* loader, const char* format)
    {
        ASSERT_FALSE(asContent([&] { toplevel->setPublicProperty(loader, "dataFormat", str(format)); }).raised);
    }
    Atom data(ScriptObject* loader) { return toplevel->getPublicProperty(loader, "data"); }
    static std::string bytesOf(Atom value)
    {
        auto* array = isNonNullObject(value) ? dynamic_cast<ByteArrayObject*>(atomToObject(value)) : nullptr;
        if (!array)
            return "(not a ByteArray)";
        ByteArray& a = array->byteArray();
        return std::string(reinterpret_cast<const char*>(a.writableBuffer()), a.length());
    }

    Raised asContent(const std::function<void()>& body) { return runAs(m_origin.code, body); }

    LoopbackHttpServer server;
    std::vector<std::string> events;
    std::vector<uint32_t> progress;
    std::string dataAtEnd;

private:
    struct Origin {
        SecurityContext* context;
        SecurityDomain* domain;
        PlayerCodeContext* code;
    } m_origin = {};
    std::unique_ptr<Krgc::GCRoot> m_originRoot;
};

TEST_F(URLLoaderClassTest, ALargeTextThenTheSameBytesThenAQuery)
{
    std::string body(3145728, 'x');
    for (size_t i = 0; i < body.size(); i += 61)
        body[i] = static_cast<char>('a' + (i / 61) % 26);
    server.serve("/big.txt", "text/plain", body);
    server.serve("/query", "text/plain", "a=1&b=2&a=3");
    ScriptObject* loader = newLoader();
    ASSERT_NE(loader, nullptr);
    record(loader);

    ASSERT_TRUE(loadToEnd(loader, "/big.txt"));
    EXPECT_EQ(events, (std::vector<std::string>{"open", "progress", "httpStatus 200", "complete"}));
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << "progress " << i;
    EXPECT_EQ(progress.back(), 3145728u);
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(loader, "bytesTotal")), 3145728);
    ASSERT_TRUE(isStringAtom(data(loader)));
    EXPECT_EQ(utf8(data(loader)), body);

    setFormat(loader, "binary");
    ASSERT_TRUE(loadToEnd(loader, "/big.txt"));
    EXPECT_EQ(events.back(), "complete");
    EXPECT_EQ(bytesOf(data(loader)), body);

    setFormat(loader, "variables");
    ASSERT_TRUE(loadToEnd(loader, "/query"));
    EXPECT_EQ(events.back(), "complete");
    ASSERT_TRUE(isNonNullObject(data(loader)));
    ScriptObject* variables = atomToObject(data(loader));
    EXPECT_EQ(printed(variables->traits()->name()->toAtom()), "URLVariables");
    auto* a = dynamic_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(variables, "a")));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getLength(), 2u);
    EXPECT_EQ(printed(a->getUintProperty(0)), "1");
    EXPECT_EQ(printed(a->getUintProperty(1)), "3");
    EXPECT_EQ(printed(toplevel->getPublicProperty(variables, "b")), "2");
}

// A 404 with a body ends in "ioError" with the body in data; a status
// listener added before load makes it end in "complete" instead.
TEST_F(URLLoaderClassTest, AnUnsuccessfulStatusEndsByTheStatusListener)
{
    server.route("/missing", {404, {"Content-Type: text/plain"}, "not here"});
    struct Case {
        bool statusListener;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"open", "progress", "httpStatus 404", "ioError 2032"}},
        {true, {"open", "httpResponseStatus 404", "progress", "httpStatus 404", "complete"}},
    };
    for (const Case& c : cases) {
        ScriptObject* loader = newLoader();
        ASSERT_NE(loader, nullptr);
        record(loader, c.statusListener);
        ASSERT_TRUE(loadToEnd(loader, "/missing"));
        EXPECT_EQ(events, c.expected) << "status listener " << c.statusListener;
        EXPECT_EQ(dataAtEnd, "not here") << "data is set before the end event; status listener " << c.statusListener;
    }
}

// A new loader's fields and close; the format compared strictly; an empty
// variables response; a variables response that is no query.
TEST_F(URLLoaderClassTest, TheLoadersOwnRows)
{
    ScriptObject* fresh = newLoader();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(isUndefinedAtom(data(fresh)));
    EXPECT_EQ(printed(toplevel->getPublicProperty(fresh, "dataFormat")), "text");
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(fresh, "bytesLoaded")), 0);
    EXPECT_EQ(core->atomToInt32(toplevel->getPublicProperty(fresh, "bytesTotal")), 0);
    Raised closed = asContent([&] { invoke(fresh, "close"); });
    EXPECT_TRUE(closed.raised);
    EXPECT_EQ(closed.className, "IOError");
    EXPECT_EQ(closed.id, 2029);

    server.serve("/pairs", "text/plain", "a=1&b=2");
    server.serve("/empty", "text/plain", "");
    server.serve("/word", "text/plain", "word");
    struct Case {
        const char* format;
        const char* path;
        // "text:" and the text, "variables", or "empty text".
        std::string expected;
    };
    const Case cases[] = {
        {"variables", "/pairs", "variables"},
        {"variables", "/empty", "empty text"},
        {"VARIABLES", "/pairs", "text:a=1&b=2"},
        {"json", "/pairs", "text:a=1&b=2"},
        {"text", "/empty", "empty text"},
    };
    for (const Case& c : cases) {
        ScriptObject* loader = newLoader();
        ASSERT_NE(loader, nullptr);
        record(loader);
        setFormat(loader, c.format);
        ASSERT_TRUE(loadToEnd(loader, c.path)) << c.format << " " << c.path;
        EXPECT_EQ(events.back(), "complete") << c.format << " " << c.path;
        const Atom value = data(loader);
        std::string got;
        if (isStringAtom(value))
            got = utf8(value).empty() ? "empty text" : "text:" + utf8(value);
        else if (isNonNullObject(value))
            got = printed(atomToObject(value)->traits()->name()->toAtom()) == "URLVariables" ? "variables" : "other object";
        EXPECT_EQ(got, c.expected) << c.format << " " << c.path;
    }

    // 2101 ends the listener: data keeps its value and no "complete" comes.
    ScriptObject* loader = newLoader();
    ASSERT_NE(loader, nullptr);
    record(loader);
    setFormat(loader, "variables");
    ASSERT_FALSE(asContent([&] { toplevel->setPublicProperty(loader, "data", str("before")); }).raised);
    events.clear();
    ScriptObject* request = requestFor("/word");
    ASSERT_FALSE(asContent([&] { invoke(loader, "load", {request->toAtom()}); }).raised);
    ASSERT_TRUE(drive([&] { return std::find(events.begin(), events.end(), "httpStatus 200") != events.end(); }));
    // The end of the load follows its status in the same pass.
    for (int i = 0; i < 50; ++i)
        pumpOnce();
    EXPECT_EQ(events, (std::vector<std::string>{"open", "progress", "httpStatus 200"}));
    EXPECT_EQ(utf8(data(loader)), "before");
}

}  // namespace
}  // namespace tolvane
