// The product playing game-clean.txt headless, as CI plays its walkthroughs: the executable
// started with --headless --seed 7 --script game-clean.txt, no PNG files, the sound muted, the
// whole run timed (process start and launch included). The figure is frames of the movie per
// second of the run: a tick is one frame, and the run is the script's ticks up to its "quit".
//
// BM_HeadlessWalkthrough/0 draws with the software renderer (--render cpu, the bundle as
// built). BM_HeadlessWalkthrough/1 asks for the GPU renderer on Mesa's software driver: the
// bundle copied with renderMode "gpu" and --render gpu. Its run is timed only when its frames
// show the game: the title's frame is checked against the software renderer's first, and the
// case is skipped with the reason when they differ. The GPU draws no text yet (its text
// renderer is still to come): the title's texts are about 3 % of its pixels, so 95 % of the
// pixels must agree, where a blank or misplaced stage agrees on far fewer.
//
// Counters: frames_per_second (the ticks over the run's time) and launch_seconds (a run of one
// tick, timed once before the others, so the play's own rate is ticks / (time - launch)).
#include "tests/host/PngTestReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kScript = COSVELA_WALKTHROUGHS "/game-clean.txt";
constexpr int kTitleTick = 312;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The ticks the script runs: its last line's tick ("N quit") and the ticks before it.
int64_t scriptTicks()
{
    std::istringstream lines(slurp(kScript));
    int64_t last = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            last = std::stoll(line);
    }
    return last + 1;
}

// Runs the product with the options; the run's wall time in seconds, or a negative value when
// it did not exit 0.
double timedRun(const std::string& options)
{
    const std::string command =
        "ZINTH_AUDIO=null '" COSVELA_EXECUTABLE "' --headless --seed 7 " + options + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// A temporary folder removed at the end.
struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/cosvela-walk-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

void replaceIn(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = slurp(path);
    if (const size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The share of the pixels of two frames within 8 of each other in every channel.
double sameShare(const std::string& a, const std::string& b)
{
    const std::optional<hosttest::PngPixels> first = hosttest::readPngFile(a);
    const std::optional<hosttest::PngPixels> second = hosttest::readPngFile(b);
    if (!first || !second || first->width != second->width || first->height != second->height)
        return 0;
    size_t same = 0;
    for (size_t i = 0; i < first->argb.size(); ++i) {
        bool near = true;
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = static_cast<int>((first->argb[i] >> shift) & 0xFF);
            const int y = static_cast<int>((second->argb[i] >> shift) & 0xFF);
            near = near && std::abs(x - y) <= 8;
        }
        same += near ? 1 : 0;
    }
    return static_cast<double>(same) / static_cast<double>(first->argb.size());
}

void BM_HeadlessWalkthrough(benchmark::State& state)
{
    const bool gpu = state.range(0) == 1;
    Folder folder;
    std::string options = "--script '" + std::string(kScript) + "'";
    if (gpu) {
        // The bundle beside the executable, asking for the GPU renderer.
        const std::filesystem::path source = std::filesystem::path(COSVELA_EXECUTABLE).parent_path();
        const std::filesystem::path bundle = std::filesystem::path(folder.path) / source.filename();
        std::filesystem::create_directories(bundle / "META-INF" / "OXU");
        std::filesystem::copy_file(source / "Info.plist", bundle / "Info.plist");
        std::filesystem::copy_file(source / "META-INF" / "OXU" / "application.xml",
                                   bundle / "META-INF" / "OXU" / "application.xml");
        replaceIn((bundle / "Info.plist").string(), "<key>renderMode</key>\n\t<string>cpu</string>",
                  "<key>renderMode</key>\n\t<string>gpu</string>");
        replaceIn((bundle / "META-INF" / "OXU" / "application.xml").string(), "<renderMode>cpu</renderMode>",
                  "<renderMode>gpu</renderMode>");
        options += " --bundle '" + bundle.string() + "' --render gpu";
        const std::string dump = " --ticks " + std::to_string(kTitleTick + 1) + " --dump-every " +
                                 std::to_string(kTitleTick) + " --dump '" + folder.path;
        const char* frame = "/frame-000312.png";
        if (timedRun("--render cpu" + dump + "/cpu'") < 0 || timedRun(options + dump + "/gpu'") < 0) {
            state.SkipWithError("the runs that compare the renderers did not exit 0");
            return;
        }
        const double share = sameShare(folder.path + "/cpu" + frame, folder.path + "/gpu" + frame);
        if (share < 0.95) {
            state.SkipWithError(("--render gpu does not draw the game: " + std::to_string(share * 100) +
                                 " % of the title's pixels are the software renderer's")
                                    .c_str());
            return;
        }
    } else {
        options += " --render cpu";
    }
    const double launch = timedRun(options + " --ticks 1");
    const int64_t ticks = scriptTicks();
    double seconds = 0;
    for (auto _ : state) {
        const double run = timedRun(options);
        if (run < 0) {
            state.SkipWithError("the product did not exit 0");
            return;
        }
        state.SetIterationTime(run);
        seconds += run;
    }
    state.counters["frames_per_second"] =
        static_cast<double>(ticks) * static_cast<double>(state.iterations()) / seconds;
    state.counters["launch_seconds"] = launch;
    state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_HeadlessWalkthrough)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
