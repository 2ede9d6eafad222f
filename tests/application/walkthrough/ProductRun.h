// Runs of the product executable for the walkthrough tests: the command line
// with its options, the run's folder, the frames it dumped, and the probes of
// probes.json that a frame does not show.
#pragma once

#include "tests/application/ProbeFile.h"
#include "tests/host/PngTestReader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace product_run {

inline std::string slurpFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string frameName(int tick)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", tick);
    return name;
}

// Runs the executable headless with the options (each already quoted where
// it needs to be) and the sound muted unless the options say otherwise; the
// exit status, with what it wrote to its output streams in *said.
inline int runProduct(const std::string& options, const std::string& outputFile, std::string* said)
{
    const std::string command = "ZINTH_AUDIO= timeout 300 '" COSVELA_EXECUTABLE "' --headless " + options + " >'" +
                                outputFile + "' 2>&1";
    const int status = std::system(command.c_str());
    *said = slurpFile(outputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline hosttest::PngPixels readFrame(const std::string& folder, int tick)
{
    std::optional<hosttest::PngPixels> png = hosttest::readPngFile(folder + "/" + frameName(tick));
    return png ? *png : hosttest::PngPixels{};
}

// The probes of the screen the frame does not show, one line each.
inline std::vector<std::string> wrongProbes(const application_test::ProbeFile& probes, const hosttest::PngPixels& png,
                                            int screen)
{
    std::vector<std::string> wrong;
    const application_test::Screen* promised = probes.screen(screen);
    if (!promised)
        return {"no screen " + std::to_string(screen) + " in probes.json"};
    if (png.width != static_cast<uint32_t>(probes.width) || png.height != static_cast<uint32_t>(probes.height))
        return {"the frame is " + std::to_string(png.width) + " x " + std::to_string(png.height)};
    for (const application_test::Probe& p : promised->probes) {
        const uint32_t got = png.at(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)) & 0xFFFFFFu;
        if (got != (p.argb & 0xFFFFFFu)) {
            char line[96];
            std::snprintf(line, sizeof line, "(%d, %d) %s: %06X, not %06X", p.x, p.y, p.owner.c_str(), got,
                          p.argb & 0xFFFFFFu);
            wrong.push_back(line);
        }
    }
    return wrong;
}

}  // namespace product_run
