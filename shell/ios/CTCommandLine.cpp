/*
 * Turns the process's arguments into front end options and runs the application delegate with
 * them. ctMain parses first, then applies the process-wide settings, settles the bundle, changes
 * the current folder and hands over to ctRunApplication. The order matters: relative paths are
 * resolved while the caller's folder is still current, and the settings are in place before the
 * delegate exists. ctRunApplication takes finished options and needs no command line of its own.
 */
#include "shell/ios/CTCommandLine.h"

#include "host/found/Paths.h"
#include "host/frontend/Frontend.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTImageLoader.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTSoundOutput.h"
#include "host/base/Clock.h"
#include "host/ui/Window.h"
#include "shell/ios/view/CTWindow.h"
#include "shell/ios/view/CTDefaultImageViewController.h"
#include "shell/ios/view/CTStandaloneViewController.h"
#include "vm/core/ElapsedClock.h"
#include "vm/values/numbers/MathClass.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The whole text must be the number: from_chars stops at the first foreign character, so "12x"
// leaves `at` short of the end and fails, as do an empty text, a leading "+" or blank, and a value
// outside Number's range.
template <class Number>
bool parseNumber(const std::string& text, Number* out)
{
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, *out);
    return error == std::errc() && at == end && !text.empty();
}

bool parseScale(const std::string& text, float* out)
{
    char* end = nullptr;
    // strtof reports overflow through errno but does not clear it, so an older error left there
    // would reject a good number.
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // Written as !(value > 0) so that NaN is turned away along with zero and negatives. 16 itself
    // passes and 16.5 does not; on failure *out keeps its old value.
    if (text.empty() || errno != 0 || end != text.c_str() + text.size() || !(value > 0) || value > 16)
        return false;
    *out = value;
    return true;
}

std::string absoluteAgainst(const std::string& path, const std::string& folder)
{
    if (path.empty() || path.front() == '/')
        return host::Paths::standardizePath(path);
    return host::Paths::standardizePath(host::Paths::appendingPathComponent(folder, path));
}

std::string executableFolder()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failed read gives an empty folder.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return host::Paths::deletingLastPathComponent(std::string(path, static_cast<size_t>(length)));
}

}  // namespace

CTCommandLine CTCommandLine::parse(const std::vector<std::string>& arguments, const std::string& callerFolder)
{
    CTCommandLine line;
    host::FrontendOptions& options = line.options;
    options.mode = host::FrontendMode::Window;
    // Returns a copy of the line with the error set; options read before the bad argument stay
    // filled in, so outcome must be looked at first.
    auto fail = [&](std::string why) {
        line.outcome = Outcome::Error;
        line.error = std::move(why);
        return line;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Seen only where an option is expected: in "--script -- x" the "--" is the script's
        // value, since a valued option takes the next argument whatever it looks like.
        if (option == "--") {
            line.contentArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // Ends the parse at once: nothing after it is checked, while an error before it has
        // already been returned.
        if (option == "--help" || option == "-h") {
            line.outcome = Outcome::Help;
            return line;
        }
        if (option == "--headless") {
            options.mode = host::FrontendMode::Headless;
            continue;
        }
        if (option == "--window") {
            options.mode = host::FrontendMode::Window;
            continue;
        }
        // Gate for the chain below: a name missing here is refused as unknown even if it has a
        // branch, and one listed without a branch would have its value swallowed silently.
        static const char* const kWithValue[] = {"--bundle", "--device", "--ticks",  "--script", "--dump",  "--dump-every",
                                                 "--seed",   "--render", "--audio", "--wav",    "--scale",
                                                 "--answers"};
        bool known = false;
        for (const char* name : kWithValue)
            known = known || option == name;
        if (!known)
            return fail("unknown option " + option);
        if (i + 1 >= arguments.size())
            return fail(option + " needs a value");
        const std::string& value = arguments[++i];
        if (option == "--bundle") {
            options.bundle = absoluteAgainst(value, callerFolder);
            line.bundleGiven = true;
        } else if (option == "--device") {
            options.deviceProfile = absoluteAgainst(value, callerFolder);
        } else if (option == "--script") {
            options.script = absoluteAgainst(value, callerFolder);
        } else if (option == "--dump") {
            options.dumpFolder = absoluteAgainst(value, callerFolder);
        } else if (option == "--wav") {
            options.wavFile = absoluteAgainst(value, callerFolder);
        } else if (option == "--ticks") {
            if (!parseNumber(value, &options.ticks) || options.ticks < 0)
                return fail("--ticks needs a count");
        } else if (option == "--dump-every") {
            if (!parseNumber(value, &options.dumpEvery) || options.dumpEvery < 1)
                return fail("--dump-every needs a positive count");
        } else if (option == "--seed") {
            // The type of this local sets the range: 4294967295 passes, while 4294967296 and -1
            // fail to parse.
            uint32_t seed = 0;
            if (!parseNumber(value, &seed))
                return fail("--seed needs a 32-bit number");
            options.seed = seed;
        } else if (option == "--render") {
            if (value == "cpu")
                options.renderMode = host::RenderMode::Cpu;
            else if (value == "gpu")
                options.renderMode = host::RenderMode::Gpu;
            else
                return fail("--render is cpu or gpu");
        } else if (option == "--audio") {
            if (value != "null" && value != "sdl")
                return fail("--audio is null or sdl");
            options.audioBackend = value;
        } else if (option == "--scale") {
            if (!parseScale(value, &options.scale))
                return fail("--scale needs a number above 0");
        } else if (option == "--answers") {
            if (value == "ios")
                line.answers = ShellAnswerProfile::Ios;
            else if (value == "host")
                line.answers = ShellAnswerProfile::Host;
            else
                return fail("--answers is ios or host");
        }
    }
    // Done after the loop so that the order of --headless and --audio makes no difference; an
    // explicit "sdl" is kept. In window mode the name stays empty, and applyProcessSettings then
    // leaves ZINTH_AUDIO as the process inherited it.
    if (options.audioBackend.empty() && options.mode == host::FrontendMode::Headless)
        options.audioBackend = "null";
    return line;
}

void CTCommandLine::applyProcessSettings(const host::FrontendOptions& options, ShellAnswerProfile answers)
{
    setShellAnswerProfile(answers);
    if (!options.audioBackend.empty())
        ::setenv("ZINTH_AUDIO", options.audioBackend.c_str(), 1);
    CTSoundOutput::setWavFile(options.wavFile);
    tolvane::MathClass::setFixedSeed(options.seed);
    CTPlayer::setDefaultFramePacing(options.mode == host::FrontendMode::Headless ? CTPlayer::FramePacing::FrameTimer
                                                                                  : CTPlayer::FramePacing::MediaThread);
}

int ctMain(int argc, char** argv, CTShellRuntime* (*runtimeSource)())
{
    const std::string caller = host::Paths::currentDirectory();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CTCommandLine line = CTCommandLine::parse(arguments, caller);
    if (line.outcome == CTCommandLine::Outcome::Help) {
        std::fputs(CTCommandLine::kUsage, stdout);
        return 0;
    }
    if (line.outcome == CTCommandLine::Outcome::Error) {
        std::fprintf(stderr, "cosvela: %s\n%s", line.error.c_str(), CTCommandLine::kUsage);
        return 2;
    }
    host::FrontendOptions& options = line.options;
    CTCommandLine::applyProcessSettings(options, line.answers);
    if (!line.bundleGiven)
        options.bundle = executableFolder();
    // The application directory is the current one: the bundle's parent.
    const std::string parent = host::Paths::deletingLastPathComponent(options.bundle);
    // With the bundle /apps/Game.app the process moves to /apps. An empty parent skips the change,
    // and a folder that cannot be entered ends the start with status 2, the same as a bad option.
    if (!parent.empty() && ::chdir(parent.c_str()) != 0) {
        std::fprintf(stderr, "cosvela: cannot change to %s\n", parent.c_str());
        return 2;
    }

    // Content reads its arguments after "--", as the process was given them.
    std::vector<std::string> processArguments{argc > 0 ? argv[0] : "cosvela"};
    // "cosvela --headless -- a b" passes on cosvela, --, a, b: the front end's own options are
    // dropped, and the separator goes in only when arguments follow it.
    if (!line.contentArguments.empty())
        processArguments.push_back("--");
    processArguments.insert(processArguments.end(), line.contentArguments.begin(), line.contentArguments.end());
    return ctRunApplication(options, std::move(processArguments), runtimeSource);
}

int ctRunApplication(const host::FrontendOptions& options, std::vector<std::string> processArguments,
                     CTShellRuntime* (*runtimeSource)(), std::function<void(int)> processExit)
{
    // Declared first, so destroyed last: the front end, the desktop host and the image loader's
    // installation go before the delegate.
    CTAppController delegate;
    delegate.setProcessArguments(std::move(processArguments));
    if (processExit)
        delegate.setProcessExit(std::move(processExit));
    if (runtimeSource)
        delegate.setRuntimeSource(runtimeSource);
    // The application's window, its screen controller holding the stage
    // view (the platform window the initial window attaches to it), and the
    // launch image's controller shown until the stage is revealed.
    delegate.setWindow(std::make_shared<host::Window>());
    delegate.setController(std::make_shared<CTStandaloneViewController>());
    delegate.setLaunchImageFactory(&CTDefaultImageLaunch::make);
    // Launch images decode through the player's own image readers.
    CTImageLoader::Installation imageLoader;
    CTDesktopHost desktopHost;
    tolvane::DesktopHost* previousHost = tolvane::DesktopHost::install(&desktopHost);
    std::unique_ptr<host::Frontend> frontend = host::Frontend::create(options);
    // The player's time is the front end's: the virtual clock headless, so
    // that frames, intervals and sound pacing follow the ticks alone.
    ElapsedClock::process().setSource(&host::Clock::now);
    const int status = frontend->run(delegate);
    // The clock source and the desktop host are process-wide and would outlast this call, so both
    // are undone here. desktopHost is a local: left installed, it would dangle after the return.
    ElapsedClock::process().setSource(nullptr);
    tolvane::DesktopHost::install(previousHost);
    return status;
}
