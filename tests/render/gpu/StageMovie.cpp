/*
 * Drives one stage scene through the software and GL renderers and compares the pixels. SetUp
 * records the GL names already alive before it builds the scene, so liveNames can later subtract
 * them. A test calls advance, then softwareFrame and gpuFrame in turn for the same movie frame,
 * and hands both to expectAgree.
 */
#include "tests/render/gpu/StageMovie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

namespace gpu_test {

void StageMovieTest::SetUp()
{
    CollectorTest::SetUp();
    // The skip returns from here with scene still null; the reset in TearDown then does nothing.
    if (!display.ready())
        GTEST_SKIP() << display.skipReason();
    display.bind();
    // Must come before the scene is built, or the scene's own names would be taken for the test
    // context's and hidden from liveNames.
    m_testContextNames = allLiveNames();
    scene = std::make_unique<StageScene>(gc, display.context());
    ASSERT_NE(scene->gpu, nullptr) << "the GL context's first restore";
}

void StageMovieTest::TearDown()
{
    // The scene was built on gc, so it goes before the base fixture's teardown.
    scene.reset();
    CollectorTest::TearDown();
}

bool LiveName::operator<(const LiveName& other) const
{
    // Compares the text of the kinds, not their pointers; "buffer" 9 sorts before "texture" 2.
    const int order = std::strcmp(kind, other.kind);
    return order != 0 ? order < 0 : name < other.name;
}

std::vector<LiveName> StageMovieTest::allLiveNames()
{
    using Query = GLboolean(GL_APIENTRY*)(GLuint);
    static const std::pair<const char*, const char*> kQueries[] = {
        {"program", "glIsProgram"}, {"shader", "glIsShader"},           {"texture", "glIsTexture"},
        {"buffer", "glIsBuffer"},   {"framebuffer", "glIsFramebuffer"}, {"renderbuffer", "glIsRenderbuffer"},
    };
    std::vector<LiveName> names;
    // The glIs queries answer for the current context only.
    display.bind();
    for (const auto& [kind, entry] : kQueries) {
        auto query = reinterpret_cast<Query>(host::GLContext::procAddress(entry));
        if (!query) {
            ADD_FAILURE() << "no " << entry;
            continue;
        }
        // Zero is never an object's name, so the scan starts at 1.
        for (uint32_t name = 1; name <= kHighestName; ++name) {
            if (query(name) == GL_TRUE)
                names.push_back(LiveName{kind, name});
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<LiveName> StageMovieTest::liveNames()
{
    std::vector<LiveName> all = allLiveNames();
    std::vector<LiveName> ours;
    // Needs both lists sorted by LiveName's operator<, as allLiveNames leaves them.
    std::set_difference(all.begin(), all.end(), m_testContextNames.begin(), m_testContextNames.end(),
                        std::back_inserter(ours));
    return ours;
}

void StageMovieTest::advance()
{
    std::string problem;
    // A failure here returns from this helper only; the calling test runs on.
    ASSERT_TRUE(scene->advance(&problem)) << problem;
}

std::vector<uint32_t> StageMovieTest::softwareFrame()
{
    scene->drawSoftware();
    return scene->softwareWords();
}

std::vector<uint32_t> StageMovieTest::gpuFrame()
{
    scene->drawGpu(true);
    std::vector<uint32_t> words = scene->presentedWords();
    if (words.empty())
        ADD_FAILURE() << "no frame of the stage's size was presented";
    return words;
}

void StageMovieTest::expectAgree(const std::vector<uint32_t>& softwareWords, const std::vector<uint32_t>& gpuWords,
                                 const std::string& name)
{
    const raster_test::FrameDifference d =
        raster_test::compareFrames(softwareWords, gpuWords, kStageWidth, kStageHeight, kStageTolerance);
    EXPECT_TRUE(d.agrees()) << name << ": " << d.describe();
    if (d.agrees())
        return;
    const char* dir = std::getenv("ZINTH_GPU_DUMP_DIR");
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    const std::string cpuPath = (folder / (name + "-software.png")).string();
    const std::string gpuPath = (folder / (name + "-gpu.png")).string();
    raster_test::writeFramePng(cpuPath, softwareWords, kStageWidth, kStageHeight);
    raster_test::writeFramePng(gpuPath, gpuWords, kStageWidth, kStageHeight);
    ADD_FAILURE() << "frames written: " << cpuPath << " and " << gpuPath;
}

}  // namespace gpu_test
