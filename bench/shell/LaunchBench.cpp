// Launch to the first play action of the embedded movie. The shell's road:
// the page heap, the delegate's launch with the application runtime (its
// collector, the content player, the machine and the security callout), the
// descriptor start-up from a bundle laid out like the product's (reading
// application.xml, the initial window, the movie served from the
// executable's bytes), then the first play action. The peer: the same
// player made directly with CoreGlobals::createPlayer, its script core
// started, the same bytes loaded as the root movie and one tick. Both use
// the application's block and movie; each iteration builds and destroys
// everything, and the counter "root_started" checks the movie got going.
#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "host/found/Bundle.h"
#include "host/runloop/RunLoop.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A bundle in a temporary folder, the process's current folder its parent.
struct LaunchBundle {
    LaunchBundle()
    {
        char pattern[] = "/tmp/zinth-launch-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/Bench.app/META-INF/OXU");
        std::ofstream(folder + "/Bench.app/Info.plist")
            << "<plist version=\"1.0\"><dict><key>CTInitialWindowContent</key><string>Bench.app/cosvela.swf</string>"
               "<key>CFBundleIdentifier</key><string>com.example.bench</string></dict></plist>";
        std::ofstream(folder + "/Bench.app/META-INF/OXU/application.xml")
            << "<?xml version=\"1.0\"?><application xmlns=\"" << kApplicationDescriptorNamespace
            << "/2.6\"><id>com.example.bench</id><version>1.0</version></application>";
        char cwd[4096];
        saved = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        (void)::chdir(folder.c_str());
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        ::setenv("ZINTH_AUDIO", "null", 1);
        host::Bundle::setMain(host::Bundle::open(folder + "/Bench.app"));
        CTAppDescriptor::resetShared();
        tolvane::aot::app::installApplicationBlock();
        CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
        CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::FrameTimer);
        runtime::OXURuntime::setExitPerformer([] {});
    }
    ~LaunchBundle()
    {
        (void)::chdir(saved.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::string saved;
};

bool rootStarted(CorePlayer* player)
{
    ScriptPlayer* root = player ? player->rootMovie() : nullptr;
    return root && root->rootNode();
}

void BM_ShellLaunchToFirstPlay(benchmark::State& state)
{
    LaunchBundle bundle;
    int64_t started = 0;
    for (auto _ : state) {
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        auto delegate = std::make_unique<CTAppController>();
        delegate->setRuntimeSource([] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); });
        delegate->setProcessExit([](int) {});
        delegate->setProcessArguments({"cosvela"});
        delegate->applicationDidFinishLaunching(CTApplication::system());
        host::RunLoop::main().runOneTurn(0);
        CTPlayer* player = runtime::OXURuntime::existing() ? runtime::OXURuntime::existing()->player() : nullptr;
        if (player)
            player->timerGlue()->doPlay();
        started += rootStarted(player) ? 1 : 0;
        runtime::OXURuntime::destroyInstance();
        delegate.reset();
        while (host::RunLoop::main().pendingPerformCount() > 0)
            host::RunLoop::main().runOneTurn(0);
    }
    state.counters["root_started"] = static_cast<double>(started) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShellLaunchToFirstPlay)->Unit(benchmark::kMillisecond);

void BM_DirectPlayerLoad(benchmark::State& state)
{
    LaunchBundle bundle;
    tolvane::registerCoreLibrary();
    tolvane::registerApiLibrary();
    int64_t started = 0;
    for (auto _ : state) {
        Krgc::GCHeap::initGlobalLock();
        Krgc::GCHeapConfig config;
        config.initialSize = CTAppController::kInitialHeapPages;
        config.allowDecommit = false;
        Krgc::GCHeap::initInstance(config);
        {
            CTShellGlobals globals;
            auto* player = static_cast<CTPlayer*>(globals.createPlayer(nullptr));
            player->createVmCore();
            coreplayer_test::loadRootMovie(player, tolvane::aot::app::rootMovieSection(), "app:/cosvela.swf");
            player->timerGlue()->doPlay();
            started += rootStarted(player) ? 1 : 0;
            globals.destroyPlayer(player);
        }
        Krgc::GCHeap::instance()->setDestructionGate(1);
        Krgc::GCHeap::destroyInstance();
    }
    state.counters["root_started"] = static_cast<double>(started) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DirectPlayerLoad)->Unit(benchmark::kMillisecond);

}  // namespace
