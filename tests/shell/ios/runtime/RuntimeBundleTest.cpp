/*
 * Builds a throwaway bundle on disk for each test, wires a delegate to the runtime singleton, and
 * undoes this afterwards. SetUp has to finish before launch(), which enters the VM; from then on
 * frame() moves the manual clock and pumps the player, and rootFrame() reads the timeline's
 * position. Much of what is touched belongs to the whole process: the current folder, two
 * environment variables, the main bundle, the embedded movie and the desktop host. TearDown
 * therefore restores or clears it, so that the next test starts from the same state.
 */
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "host/found/Bundle.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTApplication.h"
#include "shell/ios/CTPlayerTimerGlue.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTUtilities.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace shellruntime {

void RuntimeBundleTest::SetUp()
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zinth-shell-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    savedDirectory = cwd;
    // Info.plist names the content as "Test.app/main.swf", a path relative to the bundle's parent.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    const char* data = std::getenv("XDG_DATA_HOME");
    // nullopt means the variable was unset, which TearDown has to tell apart from set but empty.
    savedDataHome = data ? std::optional<std::string>(data) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    const char* audio = std::getenv("ZINTH_AUDIO");
    savedAudio = audio ? std::optional<std::string>(audio) : std::nullopt;
    ::setenv("ZINTH_AUDIO", "null", 1);
    std::filesystem::create_directories(bundlePath() + "/META-INF/OXU");
    writeInfo();
    writeFile("META-INF/OXU/application.xml", descriptorText());
    movie = framesMovie();
    CTPlayer::setEmbeddedRootMovie(movie);
    CTPlayer::setDefaultFramePacing(CTPlayer::FramePacing::FrameTimer);
    // Microseconds times 1000 gives nanoseconds; the added 1000000000 puts the manual clock one
    // second after the process's start, so elapsed times begin positive.
    clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000000000ull);

    CTAppController::resetProcessState();
    CTRuntimeExitHook::reset();
    CTUtilities::resetProcessState();
    m_previousHost = tolvane::DesktopHost::install(&host);
    runtime::OXURuntime::setExitPerformer([this] { ++exitRequests; });
    delegate = std::make_unique<CTAppController>();
    delegate->setRuntimeSource([] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); });
    delegate->setProcessExit([this](int status) { exits.push_back(status); });
}

void RuntimeBundleTest::TearDown()
{
    runtime::OXURuntime::destroyInstance();
    delegate.reset();
    // Bounded to four turns, so a perform that keeps queuing another cannot hang the teardown.
    for (int i = 0; i < 4 && host::RunLoop::main().pendingPerformCount() > 0; ++i)
        host::RunLoop::main().runOneTurn(0);
    // The heap goes after the runtime and the delegate. It may already be gone when a test ran the
    // termination itself.
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->setDestructionGate(1);
        Krgc::GCHeap::destroyInstance();
    }
    // The performer captures this fixture, so it must not outlive it.
    runtime::OXURuntime::setExitPerformer(nullptr);
    tolvane::DesktopHost::install(m_previousHost);
    CTPlayer::setEmbeddedRootMovie({});
    CTApplication::shared().setPlatformPlayer(nullptr);
    host::Bundle::forgetAll();
    CTAppDescriptor::resetShared();
    if (savedDataHome)
        ::setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (savedAudio)
        ::setenv("ZINTH_AUDIO", savedAudio->c_str(), 1);
    else
        ::unsetenv("ZINTH_AUDIO");
    // Leaves the temporary folder before deleting it; the string is empty when SetUp stopped
    // before reading the current folder.
    if (!savedDirectory.empty())
        (void)::chdir(savedDirectory.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string RuntimeBundleTest::descriptorText(const std::string& id)
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"") +
           kApplicationDescriptorNamespace + "/2.6\">\n  <id>" + id +
           "</id>\n  <version>1.2.3</version>\n  <initialWindow><content>main.swf</content></initialWindow>\n"
           "</application>\n";
}

void RuntimeBundleTest::writeInfo(std::map<std::string, std::string> entries)
{
    // emplace keeps an entry the caller passed under the same key, so these lines only fill gaps.
    // Values go in as raw XML and need their own element, such as <string>.
    entries.emplace("CTInitialWindowContent", std::string("<string>") + kBundleName + "/" + kMovieName + "</string>");
    entries.emplace("CFBundleIdentifier", "<string>com.example.shell</string>");
    entries.emplace("CTInitialWindowTitle", "<string>Shell \xE2\x80\x94 main</string>");
    std::string text = "<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : entries)
        text += "<key>" + key + "</key>" + value;
    text += "</dict></plist>";
    writeFile("Info.plist", text);
    // Reopens the bundle and drops the shared descriptor, so that values read from an earlier
    // Info.plist do not linger.
    host::Bundle::setMain(host::Bundle::open(bundlePath()));
    CTAppDescriptor::resetShared();
}

void RuntimeBundleTest::writeFile(const std::string& relative, const std::string& bytes)
{
    const std::string path = bundlePath() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the caller goes on; an existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> RuntimeBundleTest::framesMovie()
{
    swftest::SwfMovieBuilder b;
    // The SWF header holds the rate as 8.8 fixed point: 0x1800 is 24 frames a second.
    b.version(10).frameRate(0x1800);
    b.add(swftest::fileAttributes());
    for (int i = 0; i < kFrames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

void RuntimeBundleTest::launch(std::vector<std::string> arguments)
{
    delegate->setProcessArguments(std::move(arguments));
    delegate->applicationDidFinishLaunching(CTApplication::system());
    // The delegate enters the VM from the run loop, not inside the launch call, hence one turn
    // before the check.
    host::RunLoop::main().runOneTurn(0);
    ASSERT_TRUE(delegate->haveEnteredAvm());
}

void RuntimeBundleTest::frame()
{
    CTPlayer* p = player();
    ASSERT_NE(p, nullptr);
    // Rounded up so that whole milliseconds never fall short of a period: 41.67 ms advances the
    // clock by 42.
    clock.advanceMilliseconds(static_cast<uint64_t>(std::ceil(p->framePeriodMs())));
    p->timerGlue()->doNetwork();
    delegate->playerTimerAction();
}

int RuntimeBundleTest::rootFrame()
{
    ScriptPlayer* root = player() ? player()->rootMovie() : nullptr;
    return root ? root->m_currentFrame : -1;
}

std::string RuntimeBundleTest::utf8(tolvane::String* text)
{
    if (!text)
        return "(null)";
    tolvane::StringUtf8Buffer buffer(text);
    // Copies by length, so text with an embedded NUL is not cut, and the result outlives the
    // buffer.
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace shellruntime
