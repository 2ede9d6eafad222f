// The product's road in process: the delegate starts the real runtime from a
// bundle laid out like the product's, the descriptor start-up reads
// application.xml, sets the 2.6 API version and opens the initial window on
// "app:/" and the content's file name; the root movie comes from the
// executable's bytes (no file of that name exists) and plays; a listener of
// the application hears "invoke" with the arguments after "--"; closing the
// window dispatches "exiting" and asks the delegate to exit, and the
// termination hands the code on and tears the runtime down.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "api/desktop/ApplicationObject.h"
#include "api/desktop/WindowObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/DescriptorStartUp.h"
#include "shell/ios/CTAppDescriptor.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/CodeContext.h"
#include "api/filesystem/FileObject.h"
#include "vm/values/arrays/ArrayObject.h"

#include <filesystem>
#include <sys/stat.h>

namespace shellruntime {

namespace {

class RuntimeRealUseTest : public RuntimeBundleTest {};

TEST_F(RuntimeRealUseTest, TheEmbeddedMovieStartsPlaysHearsInvokeAndExits)
{
    ASSERT_FALSE(std::filesystem::exists(bundlePath() + "/" + kMovieName));
    launch({"cosvela", "-x", "--", "one", "two"});
    runtime::OXURuntime* r = runtime();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(runtime::Runtime::started());
    tolvane::PlayerAvmCore* core = r->core();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->securityCallout() != nullptr, true);

    // The descriptor: the application object holds it, the id and version.
    tolvane::ApplicationObject* app = r->application();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(app->get_applicationDescriptor(), nullptr);
    EXPECT_EQ(utf8(core->applicationID()), "com.example.shell");
    EXPECT_EQ(utf8(app->getApplicationVersion()), "1.0");
    EXPECT_EQ(utf8(app->get_runtimeVersion()), runtime::Runtime::kRuntimeVersion);
    EXPECT_EQ(app->get_runtimePatchLevel(), static_cast<uint32_t>(runtime::Runtime::kRuntimePatchLevel));
    // API version 671 for the 2.6 namespace.
    EXPECT_EQ(core->getApiVersionBits(), uint32_t{1} << (671 - core->apiVersionFirst));

    // The initial window on a recording platform window.
    ASSERT_NE(r->initialWindow(), nullptr);
    ASSERT_NE(host.lastWindow, nullptr);
    EXPECT_EQ(host.windowsMade, 1);
    EXPECT_EQ(host.lastWindow->title, "Shell \xE2\x80\x94 main");
    EXPECT_EQ(host.lastWindow->m_type, WindowInitOptions::kTypeNormal);
    EXPECT_EQ(host.lastWindow->m_systemChrome, WindowInitOptions::kChromeStandard);
    EXPECT_FALSE(host.lastWindow->m_resizable || host.lastWindow->m_minimizable || host.lastWindow->m_maximizable);
    EXPECT_EQ(app->getApplicationDirectory()->nativePath(), bundlePath());

    // The movie: served from the executable's bytes, then its timeline
    // advances frame by frame.
    std::vector<int> frames;
    for (int tick = 0; tick < 48; ++tick) {
        frame();
        frames.push_back(rootFrame());
    }
    EXPECT_EQ(r->transport()->embeddedServed(), 1);
    EXPECT_EQ(r->transport()->filesServed(), 0);
    ScriptPlayer* root = player()->rootMovie();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_url.url() ? std::string(root->m_url.url()) : std::string(), "app:/main.swf");
    ASSERT_GE(frames.back(), 40) << "the timeline did not advance";
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i - 1], frames[i]);
    EXPECT_GE(frames.back() - frames.front(), 40);

    // The start-up invoke ran to its end (its arguments are the table's of
    // DescriptorStartUpTest) and activated the window; a second one does too.
    EXPECT_EQ(r->startUpInvokeDispatches(), 1);
    EXPECT_EQ(runtime::DescriptorStartUp::invokeArguments(CTAppDescriptor::activeDescriptor()->args(),
                                                          CTAppDescriptor::activeDescriptor()->urlToOpen()),
              (std::vector<std::string>{"one", "two"}));
    runInVM(player(), [&] { EXPECT_TRUE(runtime::DescriptorStartUp::dispatchStartUpInvoke(*r)); });
    EXPECT_EQ(r->startUpInvokeDispatches(), 2);
    EXPECT_EQ(host.lastWindow->calls.back(), "activate");

    // Closing the window: "exiting", then the exit request with code 0.
    runInVM(player(), [&] { r->closeDefaultWindow(); });
    EXPECT_TRUE(r->exitingDispatched());
    EXPECT_EQ(exitRequests, 1);
    EXPECT_EQ(delegate->exitCode(), 0);
    EXPECT_FALSE(delegate->inSystemInitiatedExitSequence());

    // Content's NativeApplication.exit: the termination takes its code, "exiting" is not sent twice
    // and the runtime is torn down.
    r->application()->exit(7);
    EXPECT_EQ(exitRequests, 2);
    EXPECT_EQ(delegate->exitCode(), 7);
    delegate->applicationWillTerminate(CTApplication::system());
    EXPECT_EQ(exits, std::vector<int>{7});
    EXPECT_EQ(runtime::OXURuntime::existing(), nullptr);
    EXPECT_FALSE(runtime::Runtime::started());
    EXPECT_EQ(Krgc::GCHeap::instance(), nullptr);
}

// The descriptor's read fails softly: a bundle without the file, or with a
// file nobody may read, or one over the limit (sparse, 5 GiB), still opens
// the window and plays the movie, without a descriptor; broken XML ends the
// start-up before the window opens.
TEST_F(RuntimeRealUseTest, AMissingOrUnreadableDescriptorStillPlaysAndABrokenOneDoesNot)
{
    struct Row {
        const char* name;
        std::function<void(RuntimeRealUseTest&)> prepare;
        bool plays;
    };
    const std::string descriptor = bundlePath() + "/META-INF/OXU/application.xml";
    const std::vector<Row> rows = {
        {"missing", [&](RuntimeRealUseTest&) { std::filesystem::remove(descriptor); }, true},
        {"mode 000", [&](RuntimeRealUseTest&) { ::chmod(descriptor.c_str(), 0); }, true},
        {"sparse 5 GiB",
         [&](RuntimeRealUseTest&) {
             std::filesystem::resize_file(descriptor, 5ull * 1024 * 1024 * 1024);
         },
         true},
        {"broken XML", [&](RuntimeRealUseTest& t) { t.writeFile("META-INF/OXU/application.xml", "<application><id>"); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("META-INF/OXU/application.xml", descriptorText());
        ::chmod(descriptor.c_str(), 0644);
        row.prepare(*this);
        const bool readable = ::access(descriptor.c_str(), R_OK) == 0;
        launch();
        runtime::OXURuntime* r = runtime();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->initialWindow() != nullptr, row.plays);
        if (row.plays) {
            ASSERT_NE(r->application(), nullptr);
            // Root may read a mode-000 file: then the descriptor is there.
            if (std::string(row.name) != "mode 000" || !readable) {
                EXPECT_EQ(r->application()->get_applicationDescriptor(), nullptr);
            }
        }
        for (int tick = 0; tick < 12; ++tick)
            frame();
        EXPECT_EQ(rootFrame() >= 8, row.plays) << rootFrame();
        runtime::OXURuntime::destroyInstance();
        delegate = std::make_unique<CTAppController>();
        delegate->setRuntimeSource([] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); });
        delegate->setProcessExit([this](int status) { exits.push_back(status); });
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        host.lastWindow = nullptr;
    }
}

}  // namespace

}  // namespace shellruntime

#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "player/display/node/SObject.h"
#include "vm/compiled/ApplicationDescriptors.h"

namespace shellruntime {

namespace {

// The application's own movie and block, as the product's main gives them:
// served from the executable's bytes, its document class runs and its
// timeline is entered.
class ApplicationMovieTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        tolvane::aot::app::installApplicationBlock();
        CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
    }
    void TearDown() override
    {
        RuntimeBundleTest::TearDown();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
    }
};

TEST_F(ApplicationMovieTest, TheApplicationsMovieRunsItsDocumentClass)
{
    launch({"cosvela", "--", "one"});
    ASSERT_NE(runtime()->initialWindow(), nullptr);
    for (int tick = 0; tick < 48; ++tick)
        frame();
    EXPECT_EQ(runtime()->transport()->embeddedServed(), 1);
    ScriptPlayer* root = player()->rootMovie();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->rootNode(), nullptr);
    EXPECT_NE(root->rootNode()->getScriptObject(), nullptr);
    EXPECT_GE(rootFrame(), 0);
}

}  // namespace

}  // namespace shellruntime
