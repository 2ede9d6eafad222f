// The product's command line:
//
//   cosvela [--headless | --window] [--bundle DIR] [--device PROFILE]
//           [--ticks N] [--script FILE] [--dump DIR] [--dump-every K]
//           [--seed N] [--render cpu|gpu] [--audio null|sdl] [--wav FILE]
//           [--scale S] [--answers ios|host] [-- content arguments]
//
// filling the front end's options. Paths are made absolute against the
// caller's folder before the process changes to the bundle's parent, so
// that paths given from anywhere name the caller's files. With no option a
// window opens.
#pragma once

#include "host/frontend/FrontendOptions.h"
#include "shell/ios/platform/ShellAnswers.h"

#include <functional>
#include <string>
#include <vector>

struct CTCommandLine {
    enum class Outcome { Run, Help, Error };

    static constexpr const char* kUsage =
        "usage: cosvela [--headless | --window] [--bundle DIR] [--device PROFILE] [--ticks N]\n"
        "               [--script FILE] [--dump DIR] [--dump-every K] [--seed N]\n"
        "               [--render cpu|gpu] [--audio null|sdl] [--wav FILE] [--scale S]\n"
        "               [--answers ios|host] [-- content arguments]\n";

    // The arguments after the program's name; paths are resolved against
    // callerFolder.
    static CTCommandLine parse(const std::vector<std::string>& arguments, const std::string& callerFolder);

    // What the options set in the process before the runtime starts: the
    // sound backend (ZINTH_AUDIO, read when the globals make the sound mix),
    // the fixed seed of Math, and the frame pacing (headless frames follow
    // the run loop's virtual clock), and the shell's answer set (the
    // clipboard and menus of the device, or of this host).
    static void applyProcessSettings(const host::FrontendOptions& options,
                                     ShellAnswerProfile answers = ShellAnswerProfile::Ios);

    Outcome outcome = Outcome::Run;
    // What was wrong (Error).
    std::string error;
    host::FrontendOptions options;
    // The arguments after "--", for content.
    std::vector<std::string> contentArguments;
    // Whether --bundle was given (else the executable's folder is the bundle).
    bool bundleGiven = false;
    // --answers: "ios" (the default) or "host".
    ShellAnswerProfile answers = ShellAnswerProfile::Ios;
};

// The process entry: parses the command line, sets the process up (seed,
// sound backend, frame pacing, the bundle's parent as the current folder)
// and runs the application delegate under the front end. Answers the
// process status (the delegate ends the process itself at termination).
// runtimeSource makes the application runtime (none: the delegate runs
// without one).
class CTShellRuntime;
int ctMain(int argc, char** argv, CTShellRuntime* (*runtimeSource)());

// Runs the application under the front end of the options: the delegate
// with the process arguments, the application window with its screen
// controller (which holds the stage view), and the device's platform window
// for the initial window; the shell's image loader is installed for the
// run. What the front end's run answers. processExit
// replaces the process's exit at termination when given.
int ctRunApplication(const host::FrontendOptions& options, std::vector<std::string> processArguments,
                     CTShellRuntime* (*runtimeSource)(), std::function<void(int)> processExit = nullptr);
