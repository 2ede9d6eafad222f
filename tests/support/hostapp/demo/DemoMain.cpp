// The demo application as a program, started the way the product is:
//
//   hostapp_demo [--headless | --window] [--ticks N] [--script FILE]
//                [--dump DIR] [--dump-every K] [--scale S] [--bundle DIR]
//
// It prints the delegate's calls, one per line, when the run ends.
#include "host/frontend/Frontend.h"
#include "tests/support/hostapp/HostApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: hostapp_demo [--headless | --window] [--ticks N] [--script FILE] [--dump DIR]\n"
                 "                    [--dump-every K] [--scale S] [--bundle DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    host::FrontendOptions options;
    options.bundle = hostapp::demoBundlePath();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--headless") {
            options.mode = host::FrontendMode::Headless;
        } else if (option == "--window") {
            options.mode = host::FrontendMode::Window;
        } else if (option == "--ticks" && hasValue) {
            options.ticks = std::strtoll(argv[++i], nullptr, 10);
        } else if (option == "--script" && hasValue) {
            options.script = argv[++i];
        } else if (option == "--dump" && hasValue) {
            options.dumpFolder = argv[++i];
        } else if (option == "--dump-every" && hasValue) {
            options.dumpEvery = std::strtoll(argv[++i], nullptr, 10);
        } else if (option == "--scale" && hasValue) {
            options.scale = std::strtof(argv[++i], nullptr);
        } else if (option == "--bundle" && hasValue) {
            options.bundle = argv[++i];
        } else {
            return usage();
        }
    }
    hostapp::DemoDelegate delegate;
    const std::unique_ptr<host::Frontend> frontend = host::Frontend::create(options);
    const int status = frontend->run(delegate);
    for (const std::string& call : delegate.calls()) {
        std::printf("%s\n", call.c_str());
    }
    return status;
}
