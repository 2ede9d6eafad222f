// Runs of the product executable for the walkthrough tests: the command line
// with its options, the run's folder, the frames it dumped, and the probes of
// probes.json that a frame does not show.
#pragma once

#include "tests/application/ProbeFile.h"
#include "tests/application/walkthrough/InProcessRun.h"
#include "tests/host/PngTestReader.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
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

// Runs a command line with its output streams going to outputFile; the exit status, with what
// it wrote in *said.
inline int runCommand(const std::string& command, const std::string& outputFile, std::string* said)
{
    const int status = std::system((command + " >'" + outputFile + "' 2>&1").c_str());
    *said = slurpFile(outputFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the executable headless with the options (each already quoted where
// it needs to be) and the sound muted unless the options say otherwise.
inline int runProduct(const std::string& options, const std::string& outputFile, std::string* said)
{
    return runCommand("ZINTH_AUDIO= timeout 300 '" COSVELA_EXECUTABLE "' --headless " + options, outputFile, said);
}

// The same in a window, on SDL's offscreen video driver (no display), as a user would start
// it otherwise: the real clock, the sound as the environment has it.
inline int runProductInWindow(const std::string& options, const std::string& outputFile, std::string* said)
{
    return runCommand("SDL_VIDEODRIVER=offscreen timeout 300 '" COSVELA_EXECUTABLE "' --window " + options,
                      outputFile, said);
}

// The files of a folder by name, with their bytes.
inline std::map<std::string, std::string> filesOf(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = slurpFile(entry.path().string());
    return files;
}
inline size_t fileCount(const std::string& folder)
{
    return filesOf(folder).size();
}
// Whether two folders hold the same files, byte for byte (each one that differs is reported).
inline bool sameFiles(const std::string& first, const std::string& second)
{
    const std::map<std::string, std::string> a = filesOf(first);
    const std::map<std::string, std::string> b = filesOf(second);
    bool same = a.size() == b.size();
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != bytes) {
            ADD_FAILURE() << name << " differs between the runs";
            same = false;
        }
    }
    return same;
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

// The pixels of a product frame that differ from the in-process run's canvas (all of them
// when the sizes differ).
inline size_t pixelsDiffering(const hosttest::PngPixels& png, walkthrough::InProcessRun& run)
{
    constexpr auto kWidth = static_cast<uint32_t>(walkthrough::InProcessRun::kWidth);
    constexpr auto kHeight = static_cast<uint32_t>(walkthrough::InProcessRun::kHeight);
    if (png.width != kWidth || png.height != kHeight)
        return size_t{kWidth} * kHeight;
    size_t differing = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x)
            differing += (png.at(x, y) & 0xFFFFFFu) !=
                                 (run.pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)) & 0xFFFFFFu)
                             ? 1
                             : 0;
    }
    return differing;
}

// The probes of the screen the in-process run stands on that a product frame does not show,
// counting only the probes whose object stands where the screen places it (a game moves its
// buttons away while its pictures show; the screen's unnamed pictures always count).
inline std::vector<std::string> wrongProbesWhereAsPlaced(const application_test::ProbeFile& probes,
                                                         const hosttest::PngPixels& png,
                                                         walkthrough::InProcessRun& run)
{
    const application_test::Screen* promised = probes.screen(run.frame());
    if (!promised)
        return {};
    application_test::ProbeFile placed = probes;
    for (application_test::Screen& screen : placed.screens) {
        if (screen.frame != promised->frame)
            continue;
        std::erase_if(screen.probes, [&](const application_test::Probe& p) {
            if (p.owner.empty())
                return false;
            const auto target = promised->targets.find(p.owner);
            const std::optional<std::pair<double, double>> at = run.placeOf(p.owner);
            return target == promised->targets.end() || !at || at->first != target->second.x ||
                   at->second != target->second.y;
        });
    }
    return wrongProbes(placed, png, promised->frame);
}

}  // namespace product_run
