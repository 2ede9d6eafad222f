// The writer of the memory game's walkthroughs: it plays a game on the in-process run of the
// movie with a seed and writes down, tick by tick, the taps it gave. It taps as a player who
// remembers the pictures would: "Jugar" on the title, then, each turn, every place's selector
// until it shows the picture the game drew for the place (the draws read from the game's
// num1 ... num10, what aleatorio() gave for the seed), then the check button. The plans add the
// mistakes a walkthrough needs. The script the writer gives is the one the product plays with
// the same seed: the taps land on the same draws there.
#pragma once

#include "tests/application/ProbeFile.h"
#include "tests/application/walkthrough/InProcessRun.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace walkthrough {

enum class GamePlan {
    // Four levels, each answered right the first time: "Bien hecho. Juego finalizado."
    Clean,
    // A restart while level 1's pictures show, a wrong answer at level 2 (its failure counted,
    // then corrected), and a restart during level 4's green run: "Trata de hacerlo sin fallos
    // ni reinicios."
    Mistakes,
};

struct GamePlanFacts {
    GamePlan plan;
    const char* file;      // under application/walkthrough/
    const char* verdict;   // the end screen's text
    int32_t failures;      // the counters the end screen shows
    int32_t restarts;
};
inline constexpr uint32_t kGameSeed = 7;
inline constexpr GamePlanFacts kGamePlans[] = {
    {GamePlan::Clean, "game-clean.txt", "Bien hecho. Juego finalizado.", 0, 0},
    {GamePlan::Mistakes, "game-mistakes.txt", "Trata de hacerlo sin fallos ni reinicios.", 1, 2},
};

class GameScriptWriter {
public:
    // Ticks after the verdict shows before the script quits.
    static constexpr int kEndTicks = 48;

    GameScriptWriter(InProcessRun& run, const application_test::ProbeFile& probes) : m_run(run), m_probes(probes) {}

    // Plays the plan from the movie's start to its end screen; false (with a test failure)
    // when the game did not go as the plan needs.
    bool play(GamePlan plan);
    // The script: a header, the taps with a comment before each phase, and the quit line.
    std::string text(const GamePlanFacts& facts) const;

private:
    void note(const std::string& comment);
    void pause(int ticks);
    bool waitFor(const std::function<bool()>& done, int limit, const std::string& what);
    void tap(int32_t x, int32_t y);
    bool tapTarget(int32_t screen, const char* name);
    bool enterGame();
    bool untilAnswering();
    bool answer(bool wrong);
    bool checkAndWait(bool right);
    int32_t level();

    InProcessRun& m_run;
    const application_test::ProbeFile& m_probes;
    std::vector<std::string> m_lines;
};

}  // namespace walkthrough
