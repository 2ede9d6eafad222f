// The memory game's walkthroughs (game-clean.txt, game-mistakes.txt). The writer plays each
// plan in process with seed 7 and gives the script; it must be the committed one
// (ZINTH_UPDATE_EXPECTED=1 writes it again). The product then plays the committed script
// headless with --seed 7, frames every 24 ticks: it exits 0 and reports nothing; each frame
// equals the in-process run of the same script at that tick (one player, two drivers: the
// front end's time, input and seed are the driver's); each frame of a screen of probes.json
// shows its probes where the screen's objects stand as the screen places them; the last frames
// show the plan's verdict; and a second run writes the same files, byte for byte.
#include "tests/application/walkthrough/GameScriptWriter.h"
#include "tests/application/walkthrough/ProductRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace walkthrough {

namespace {

namespace doc_slot = tolvane::aot::app::MainTimeline::slot;

constexpr int kDumpEvery = 24;

std::string committedPath(const GamePlanFacts& facts)
{
    return std::string(COSVELA_WALKTHROUGHS) + "/" + facts.file;
}

class GameWalkthrough : public ::testing::TestWithParam<GamePlanFacts> {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
    }
    application_test::ProbeFile probes;
};

TEST_P(GameWalkthrough, TheCommittedScriptIsWhatTheSeedsDrawsGive)
{
    const GamePlanFacts& facts = GetParam();
    InProcessRun run(kGameSeed);
    run.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    GameScriptWriter writer(run, probes);
    const bool played = writer.play(facts.plan);
    EXPECT_TRUE(played);
    EXPECT_EQ(run.text(doc_slot::caja_testofinal), facts.verdict);
    // The counters the verdict was made from (their fields left with the game's screen).
    EXPECT_EQ(run.number(doc_slot::fallos), facts.failures);
    EXPECT_EQ(run.number(doc_slot::reinicios), facts.restarts);
    EXPECT_EQ(run.traceText().find("Error"), std::string::npos) << run.traceText();
    const std::string written = writer.text(facts);
    run.TearDown();
    if (!played)
        return;
    if (std::getenv("ZINTH_UPDATE_EXPECTED")) {
        std::ofstream(committedPath(facts), std::ios::binary | std::ios::trunc) << written;
        return;
    }
    EXPECT_EQ(product_run::slurpFile(committedPath(facts)), written)
        << facts.file << " is not what seed " << kGameSeed << " gives: ZINTH_UPDATE_EXPECTED=1 writes it again";
}

TEST_P(GameWalkthrough, TheProductPlaysItAsTheInProcessRunDoesTheSameWayTwice)
{
    const GamePlanFacts& facts = GetParam();
    std::vector<host::ScriptProblem> problems;
    std::string error;
    const std::optional<host::FrontendScript> script = host::FrontendScript::read(committedPath(facts), &problems, &error);
    ASSERT_TRUE(script && problems.empty() && !script->empty()) << facts.file << ": " << error;
    const int64_t quitTick = script->lines().back().tick;
    ASSERT_EQ(script->lines().back().command, host::ScriptCommand::Quit);

    char pattern[] = "/tmp/cosvelagameXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const auto play = [&](const std::string& name, std::string* said) {
        return product_run::runProduct("--seed " + std::to_string(kGameSeed) + " --script '" + committedPath(facts) +
                                           "' --dump '" + folder + "/" + name + "' --dump-every " +
                                           std::to_string(kDumpEvery),
                                       folder + "/out.txt", said);
    };
    std::string said;
    ASSERT_EQ(play("first", &said), 0) << said;
    EXPECT_EQ(said, "") << "the run reports nothing (no uncaught error)";

    InProcessRun run(kGameSeed);
    run.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    std::set<int32_t> screensChecked;
    int64_t lastDump = 0;
    for (int64_t tick = kDumpEvery; tick <= quitTick; tick += kDumpEvery) {
        run.playUntil(*script, tick);
        const hosttest::PngPixels png = product_run::readFrame(folder + "/first", static_cast<int>(tick));
        EXPECT_EQ(product_run::pixelsDiffering(png, run), 0u) << "tick " << tick << ", frame " << run.frame();
        if (probes.screen(run.frame())) {
            screensChecked.insert(run.frame());
            for (const std::string& line : product_run::wrongProbesWhereAsPlaced(probes, png, run))
                ADD_FAILURE() << "tick " << tick << ", screen " << run.frame() << ": " << line;
        }
        lastDump = tick;
    }
    for (const int32_t screen : {300, 306, 307})
        EXPECT_TRUE(screensChecked.count(screen)) << "no frame of screen " << screen;
    // The last two frames show the verdict: the in-process run's field holds it, and the
    // product's frames are that run's pixels.
    EXPECT_EQ(run.frame(), 307);
    EXPECT_EQ(run.text(doc_slot::caja_testofinal), facts.verdict);
    EXPECT_GE(lastDump - kDumpEvery, quitTick - GameScriptWriter::kEndTicks) << "the verdict shows in two frames";
    EXPECT_EQ(run.traceText().find("Error"), std::string::npos) << run.traceText();
    run.TearDown();

    ASSERT_EQ(play("second", &said), 0) << said;
    EXPECT_TRUE(product_run::sameFiles(folder + "/first", folder + "/second"));
    EXPECT_EQ(product_run::fileCount(folder + "/first"), static_cast<size_t>(quitTick / kDumpEvery + 1));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Plans, GameWalkthrough, ::testing::ValuesIn(kGamePlans),
                         [](const ::testing::TestParamInfo<GamePlanFacts>& info) {
                             return info.param.plan == GamePlan::Clean ? std::string("Clean")
                                                                       : std::string("Mistakes");
                         });

}  // namespace

}  // namespace walkthrough
