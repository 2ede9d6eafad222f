// The runtime's edges on a started bundle: the singletons, the exit
// requests, the resources directory, the window-closed callback with
// autoExit off, the embedded movie's URL matching, the transport's file
// road, the security callout's answers, and mutated descriptors through the
// start-up.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "api/desktop/ApplicationObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/SWFPlayer.h"
#include "shell/ios/runtime/SecurityManagerCallout.h"
#include "vm/values/strings/String.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <random>

namespace shellruntime {

namespace {

class RuntimeBundleEdgesTest : public RuntimeBundleTest {
protected:
    runtime::SecurityManagerCallout* callout()
    {
        return static_cast<runtime::SecurityManagerCallout*>(runtime()->core()->securityCallout());
    }
    tolvane::String* vm(const std::string& text) { return runtime()->core()->newStringFromUtf8CString(text.c_str()); }
    // A fresh delegate for another launch in the same test.
    void relaunch(std::vector<std::string> arguments = {"cosvela"})
    {
        runtime::OXURuntime::destroyInstance();
        delegate = std::make_unique<CTAppController>();
        delegate->setRuntimeSource([] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); });
        delegate->setProcessExit([this](int status) { exits.push_back(status); });
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        host.lastWindow = nullptr;
        launch(std::move(arguments));
    }
};

TEST_F(RuntimeBundleEdgesTest, SingletonsExitRequestsAndTheResourcesDirectory)
{
    launch();
    runtime::OXURuntime* first = runtime();
    EXPECT_EQ(runtime::OXURuntime::instance(), first);
    runtime::MacSWFPlayer* wrapper = runtime::MacSWFPlayer::existing();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(runtime::MacSWFPlayer::instance(true), wrapper);
    EXPECT_FALSE(wrapper->debuggerMode());
    EXPECT_EQ(wrapper->corePlayer(), player());

    // The resources directory is the content's folder, set once.
    const ZinthFileString* resources = runtime::Runtime::resourcesDirectory();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(std::string(resources->utf8()), bundlePath());
    runtime::Runtime::SetResourcesDirectory(u"/elsewhere");
    EXPECT_EQ(std::string(runtime::Runtime::resourcesDirectory()->utf8()), bundlePath());

    // Exit requests: the code reaches the delegate; without a code it stays.
    first->requestExit(5);
    EXPECT_EQ(delegate->exitCode(), 5);
    delegate->setInSystemInitiatedExitSequence(true);
    first->requestExitWithoutCode();
    EXPECT_EQ(delegate->exitCode(), 5);
    EXPECT_FALSE(delegate->inSystemInitiatedExitSequence());
    EXPECT_EQ(exitRequests, 1);

    // After the teardown a fresh runtime is made in the same storage.
    runtime::OXURuntime::destroyInstance();
    EXPECT_EQ(runtime::OXURuntime::existing(), nullptr);
    EXPECT_EQ(runtime::Runtime::resourcesDirectory(), nullptr);
    EXPECT_EQ(runtime::MacSWFPlayer::existing(), nullptr);
}

TEST_F(RuntimeBundleEdgesTest, ClosingTheLastWindowWithoutAutoExitDoesNotExit)
{
    launch();
    runtime::OXURuntime* r = runtime();
    ASSERT_NE(r->initialWindow(), nullptr);
    r->setAutoExit(false);
    runInVM(player(), [&] { r->closeDefaultWindow(); });
    EXPECT_EQ(r->initialWindow(), nullptr);
    EXPECT_FALSE(r->exitingDispatched());
    EXPECT_EQ(exitRequests, 0);
}

TEST_F(RuntimeBundleEdgesTest, OnlyTheInitialContentsUrlIsServedFromTheExecutable)
{
    launch();
    struct Row {
        const char* url;
        bool served;
    };
    const std::vector<Row> rows = {
        {"app:/main.swf", true},   {"APP:/main.swf", true},   {"App:/MAIN.SWF", true},
        {"app:/other.swf", false}, {"app:/a/../main.swf", true}, {"app:/../Test.app/main.swf", false},
        {"http://127.0.0.1/main.swf", false}, {"app-storage:/main.swf", false},
    };
    for (const Row& row : rows) {
        uint32_t size = 12345;
        const uint8_t* bytes = player()->embeddedRootMovie(row.url, &size);
        EXPECT_EQ(bytes != nullptr, row.served) << row.url;
        if (bytes) {
            EXPECT_EQ(bytes, movie.data());
            EXPECT_EQ(size, movie.size());
        } else {
            EXPECT_EQ(size, 12345u) << row.url;
        }
    }
    // Content in another folder than the bundle never matches.
    writeInfo({{"CTInitialWindowContent", "<string>Other/main.swf</string>"}});
    uint32_t size = 0;
    EXPECT_EQ(player()->embeddedRootMovie("app:/main.swf", &size), nullptr);
}

TEST_F(RuntimeBundleEdgesTest, OtherAppFilesComeFromTheBundleAndNeverFromOutside)
{
    writeFile("data/notes.txt", "notes of the bundle");
    launch();
    coreplayer::PlatformStreamTransport* transport = runtime()->transport();
    struct Row {
        const char* url;
        bool success;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"app:/data/notes.txt", true, "notes of the bundle"},
        {"APP:/data/../data/notes.txt", true, "notes of the bundle"},
        {"app:/data/missing.txt", false, ""},
        {"app:/../Info.plist", false, ""},
        {"app:/%2e%2e/%2e%2e/etc/passwd", false, ""},
        {"app:/data", false, ""},
    };
    const int64_t filesBefore = transport->filesServed();
    for (const Row& row : rows) {
        coreplayer::PlayerURLStream::Handle stream = coreplayer::PlayerURLStream::create(player(), nullptr);
        coreplayer::PlayerURLStream::PlainRequest request;
        request.url = row.url;
        stream->openPlain(request);
        stream->startedBy(transport);
        transport->start(*stream);
        // A file of at most one block is read inside the start; a refused
        // or missing one fails there.
        EXPECT_TRUE(stream->completed()) << row.url;
        EXPECT_EQ(stream->success, row.success) << row.url;
        EXPECT_EQ(std::string(stream->received.begin(), stream->received.end()), row.body) << row.url;
    }
    EXPECT_EQ(transport->filesServed() - filesBefore, 2) << "only the two files of the bundle were opened";
    EXPECT_EQ(transport->embeddedServed(), 1) << "the movie at start-up, none of these";
}

TEST_F(RuntimeBundleEdgesTest, TheCalloutAnswersPermissionsIdentityAndUrls)
{
    launch();
    runtime::SecurityManagerCallout* c = callout();
    ASSERT_NE(c, nullptr);
    tolvane::PlayerAvmCore* core = runtime()->core();
    SecurityDomain* runtimeDomain =
        runtime()->runtimeSecurityContext()->securityDomain(SecurityContext::kDomainByVersion);
    SecurityDomain* rootDomain = runtime()->rootSecurityContext()->securityDomain(SecurityContext::kDomainByVersion);
    ASSERT_NE(runtimeDomain, nullptr);
    ASSERT_NE(rootDomain, nullptr);
    EXPECT_STREQ(runtime()->rootSecurityContext()->sandboxTypeName(), "application");
    runInVM(player(), [&] {
        EXPECT_EQ(c->checkPermission(vm("clipboard"), runtimeDomain), tolvane::kNullObjectAtom);
        EXPECT_EQ(c->checkPermission(vm("fileWrite"), rootDomain), tolvane::kNullObjectAtom);
        for (const char* refused : {"FileWrite", "clipboard"}) {
            const tolvane::Atom error = c->checkPermission(vm(refused), rootDomain);
            ASSERT_TRUE(tolvane::isNonNullObject(error)) << refused;
            EXPECT_EQ(utf8(core->atomToString(error)), std::string("SecurityError: ") + refused);
        }
        EXPECT_TRUE(tolvane::isNonNullObject(c->checkPermission(vm("file"), nullptr)));
        c->setAllowCreatorDomain(true);
        EXPECT_TRUE(c->allowCreatorDomain());

        EXPECT_EQ(utf8(c->getApplicationID()), "com.example.shell");
        EXPECT_EQ(utf8(c->getApplicationVersion()), "1.0");
        EXPECT_EQ(utf8(c->getPublisherID()), "");
        EXPECT_EQ(utf8(c->getApplicationDirectoryPath()), bundlePath());
        EXPECT_EQ(c->getStorageIdentifier(), nullptr);
        EXPECT_EQ(utf8(c->getApplicationHash()), "");
        EXPECT_FALSE(c->isPublisherIDDeprecated());
        EXPECT_EQ(utf8(c->getRuntimeSharedDirectoryPath()), folder + "/data/Telvo/OXU");

        EXPECT_EQ(utf8(c->appURLToFileURL(vm("APP:/a b.png"))), "file://" + bundlePath() + "/a%20b.png");
        EXPECT_EQ(c->appURLToFileURL(vm("app:/../x")), nullptr);
        EXPECT_EQ(c->appURLToFileURL(vm("http://x/y")), nullptr);
        EXPECT_EQ(utf8(c->resolveAppURL(vm("images/a.png"), vm("app:/dir/page.html"))), "app:/dir/images/a.png");
        EXPECT_EQ(c->resolveAppURL(vm("a.png"), nullptr), nullptr);
        // The core's own road to the callout.
        EXPECT_EQ(utf8(core->calloutApplicationID()), "com.example.shell");
    });
    // The storage folder is the application's "Local Store".
    EXPECT_EQ(c->storageRoot(),
              folder + "/data/zinth/com.example.shell/Library/Application Support/com.example.shell/Local Store");
}

// Mutated descriptors through the start-up: it completes or ends quietly,
// and the next launch starts afresh. ZINTH_SHELL_APPXML_FUZZ_ITERATIONS sets
// the count.
TEST_F(RuntimeBundleEdgesTest, MutatedDescriptorsEndTheStartUpQuietly)
{
    int iterations = 24;
    if (const char* text = std::getenv("ZINTH_SHELL_APPXML_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    std::mt19937 random(126);
    const std::string base = descriptorText();
    const std::vector<std::string> seeds = {
        base,
        "<application xmlns=\"http://ns.telvo.com/zinth/application/9.9\"><id>x</id></application>",
        "<application><id>com.a</id><version>" + std::string(300000, 'v') + "</version></application>",
        std::string(20000, '<') + "application>",
        "<a>" + std::string(100000, 'x') + "&amp;&#x1F600;&bogus;</a>",
    };
    int completed = 0;
    for (int i = 0; i < iterations; ++i) {
        std::string text = seeds[static_cast<size_t>(i) % seeds.size()];
        const int edits = static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, 1 + random() % 16);
                break;
            default:
                text.insert(at, text.substr(at, std::min<size_t>(64, text.size() - at)));
                break;
            }
        }
        writeFile("META-INF/OXU/application.xml", text);
        if (i == 0)
            launch();
        else
            relaunch();
        ASSERT_NE(runtime(), nullptr);
        ASSERT_NE(runtime()->core(), nullptr);
        completed += runtime()->initialWindow() ? 1 : 0;
        frame();
    }
    // The unmutated first seed always completes.
    EXPECT_GE(completed, 1);
}

}  // namespace

}  // namespace shellruntime

namespace shellruntime {

namespace {

// The product itself on a bundle laid out like its own: the runtime starts,
// the application's movie comes from the executable (no file of its name
// exists) and the run ends well after its frames.
class ProductBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zinth-product-bundle-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/Product.app/META-INF/OXU");
        std::ofstream(folder + "/Product.app/Info.plist")
            << "<plist version=\"1.0\"><dict><key>CTInitialWindowContent</key><string>Product.app/cosvela.swf</string>"
               "<key>CFBundleIdentifier</key><string>com.example.product</string></dict></plist>";
        std::ofstream(folder + "/Product.app/META-INF/OXU/application.xml")
            << RuntimeBundleTest::descriptorText("com.example.product");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_F(ProductBundleTest, TheProductPlaysItsEmbeddedMovieHeadless)
{
    ASSERT_FALSE(std::filesystem::exists(folder + "/Product.app/cosvela.swf"));
    const std::string command = "cd '" + folder + "' && XDG_DATA_HOME='" + folder + "/data' ZINTH_AUDIO= timeout 120 '" +
                                COSVELA_EXECUTABLE + "' --headless --bundle Product.app --ticks 48 --dump-every 12 "
                                "--dump out -- one two >'" + folder + "/.out' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream log(folder + "/.out");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    size_t frames = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/out", error))
        frames += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(frames, 4u);
    // The application's storage was made under its id.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/data/zinth/com.example.product"));
}

}  // namespace

}  // namespace shellruntime

#include "tests/support/vmcore/CapturedStream.h"
#include "vm/gc/GCRoot.h"

namespace shellruntime {

namespace {

class RuntimeConsoleTest : public RuntimeBundleTest {};

// The runtime's own script work reports what it throws on the console, an
// error or any other value, and goes on.
TEST_F(RuntimeConsoleTest, AThrownValueReachesTheConsole)
{
    launch();
    runtime::OXURuntime* r = runtime();
    tolvane::PlayerAvmCore* core = r->core();
    tolvane::CapturedStream* trace = nullptr;
    auto keep = std::make_unique<Krgc::GCRoot>(r->collector(), &trace, sizeof trace);
    runInVM(player(), [&] {
        trace = new (r->collector()) tolvane::CapturedStream();
        core->setTraceOutput(trace);
        EXPECT_FALSE(r->runReportingErrors([&] { core->throwAtom(core->newStringFromUtf8CString("not an error")->toAtom()); }));
        EXPECT_FALSE(r->runReportingErrors([&] { core->throwAtom(core->intToAtom(42)); }));
        EXPECT_TRUE(r->runReportingErrors([] {}));
        core->setTraceOutput(nullptr);
    });
    ASSERT_NE(trace, nullptr);
    EXPECT_NE(trace->text.find("not an error\n"), std::string::npos) << trace->text;
    EXPECT_NE(trace->text.find("42\n"), std::string::npos) << trace->text;
}

}  // namespace

}  // namespace shellruntime

namespace shellruntime {

namespace {

class RuntimeQuitTest : public RuntimeBundleTest {};

// Content's quit: NativeApplication.exit hands its code to the delegate, and
// the termination dispatches "exiting" once and ends with that code.
TEST_F(RuntimeQuitTest, ExitDispatchesExitingAndEndsWithContentsCode)
{
    launch();
    runtime::OXURuntime* r = runtime();
    ASSERT_NE(r->application(), nullptr);
    runInVM(player(), [&] { r->application()->exit(9); });
    EXPECT_EQ(exitRequests, 1);
    EXPECT_EQ(delegate->exitCode(), 9);
    EXPECT_FALSE(r->exitingDispatched());
    delegate->applicationWillTerminate(CTApplication::system());
    EXPECT_EQ(exits, std::vector<int>{9});
    EXPECT_EQ(runtime::OXURuntime::existing(), nullptr);
}

}  // namespace

}  // namespace shellruntime
