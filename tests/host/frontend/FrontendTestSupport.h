// Helpers of the front ends' tests: a script written to a file, the demo's
// options, colours of frames, and a child process run to its end.
#pragma once

#include "host/frontend/FrontendOptions.h"
#include "tests/host/TempFolder.h"
#include "tests/support/hostapp/HostApp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

inline std::string writeScript(const TempFolder& folder, const std::string& text, const std::string& name = "s.txt") {
    const std::string path = folder.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline host::FrontendOptions demoOptions(int64_t ticks) {
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.bundle = hostapp::demoBundlePath();
    options.ticks = ticks;
    return options;
}

// The frame's pixel as 0xRRGGBB.
inline uint32_t rgbAt(const host::Image& frame, uint32_t x, uint32_t y) { return frame.pixel(x, y) & 0xFFFFFF; }

// Runs a program to its end; its exit status, or -1 when it did not start
// or did not exit normally. Its standard output goes to `output` when given.
inline int runProgram(const std::vector<std::string>& argv, const std::string& output = "") {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t child = 0;
    const int started = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace hosttest
