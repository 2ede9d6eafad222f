/*
 * Plays the memory game on an in-process run of the movie and records each tap as a timed script
 * line, so that the resulting text replays the same game. Pauses, waits and taps all advance the
 * one run, and what to do next is read from its live state: the frame, the document's slots, the
 * selectors' frames. A step that fails adds a test failure and returns false, which ends the play.
 * The text is complete only after a whole play, since its closing line takes the tick the run has
 * reached.
 */
#include "tests/application/walkthrough/GameScriptWriter.h"

#include "application/MemoryPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace walkthrough {

namespace {

namespace memory = tolvane::aot::app::memory;
namespace doc_slot = tolvane::aot::app::MainTimeline::slot;

// The title and game numbers serve both as the movie's frame to wait for and as the key of the
// screen whose targets are tapped.
constexpr int32_t kTitleScreen = 300;
constexpr int32_t kGameScreen = 306;
constexpr int32_t kEndScreen = 307;
// Where the game moves its home button while a turn's pictures show, and where it stands
// while the player answers; the turn's count of seconds when the selectors show.
constexpr double kHomeAnswering = 18;
constexpr int32_t kRememberedSeconds = 5;
// A player's pace: a moment on the title, between two taps, after the selectors show.
constexpr int kTitlePause = 12;
constexpr int kTapGap = 2;
constexpr int kAnswerPause = 6;
// Waits, in ticks: the intro, a turn of pictures (six seconds), a light's run.
constexpr int kIntroLimit = 400;
// 168 ticks: one second more than the six the pictures take, at 24 ticks a second.
constexpr int kTurnLimit = 7 * 24;
constexpr int kRunLimit = 40;

}  // namespace

void GameScriptWriter::note(const std::string& comment)
{
    m_lines.push_back("");
    m_lines.push_back("# " + comment);
}

// Writes no line: the gap shows only in the tick numbers of the lines that follow.
void GameScriptWriter::pause(int ticks)
{
    for (int i = 0; i < ticks; ++i)
        m_run.playTick({});
}

// The condition is tested before each tick, so one that already holds costs no tick. It is
// evaluated again after the loop and must therefore have no side effects.
bool GameScriptWriter::waitFor(const std::function<bool()>& done, int limit, const std::string& what)
{
    for (int i = 0; i < limit && !done(); ++i)
        m_run.playTick({});
    if (done())
        return true;
    ADD_FAILURE() << "tick " << m_run.tick() << ": no " << what << " within " << limit << " ticks";
    return false;
}

void GameScriptWriter::tap(int32_t x, int32_t y)
{
    host::ScriptLine line;
    // The tap belongs to the tick about to be played, and the written line must carry the same
    // number. From tick 99 it is written and played at 100, and the pause ends at 101, so the next
    // tap falls on 102.
    line.tick = m_run.tick() + 1;
    line.command = host::ScriptCommand::Tap;
    line.x = x;
    line.y = y;
    m_lines.push_back(std::to_string(line.tick) + " tap " + std::to_string(x) + " " + std::to_string(y));
    const host::ScriptLine lines[] = {line};
    m_run.playTick(lines);
    pause(kTapGap - 1);
}

bool GameScriptWriter::tapTarget(int32_t screen, const char* name)
{
    const application_test::Screen* shown = m_probes.screen(screen);
    // The empty iterator only fills the type when the screen is unknown; the test below checks the
    // screen first and never compares it.
    const auto found = shown ? shown->targets.find(name) : decltype(shown->targets.end()){};
    if (!shown || found == shown->targets.end()) {
        ADD_FAILURE() << "no target " << name << " on screen " << screen << " in probes.json";
        return false;
    }
    tap(found->second.tapX, found->second.tapY);
    return true;
}

int32_t GameScriptWriter::level()
{
    return static_cast<int32_t>(m_run.number(doc_slot::nivel));
}

bool GameScriptWriter::enterGame()
{
    if (!waitFor([&] { return m_run.frame() == kTitleScreen; }, kIntroLimit, "title"))
        return false;
    pause(kTitlePause);
    note("The title: \"Jugar\".");
    return tapTarget(kTitleScreen, "bjugar") &&
           waitFor([&] { return m_run.frame() == kGameScreen; }, 1, "game screen after \"Jugar\"");
}

bool GameScriptWriter::untilAnswering()
{
    const bool answering = waitFor(
        [&] {
            return m_run.y(doc_slot::inicio) == kHomeAnswering && m_run.number(doc_slot::contador) == kRememberedSeconds;
        },
        kTurnLimit, "answering phase");
    // Played after a timeout too; the stored result still reports the failure.
    pause(kAnswerPause);
    return answering;
}

// Brings each selector to its drawn picture from whatever frame it shows, so it also works after a
// wrong answer. From frame 9 to picture 2 it takes ((2 - 9) % 11 + 11) % 11 = 4 taps: 10, 11, 1,
// 2. Adding 11 is needed because % keeps the minus sign.
bool GameScriptWriter::answer(bool wrong)
{
    const memory::CheckOrder order = memory::checkOrder(level());
    std::string draws;
    for (int32_t i = 0; i < order.count; ++i) {
        const int32_t place = order.places[static_cast<size_t>(i)];
        draws += (i ? ", " : "") + std::to_string(place) + ": " +
                 std::to_string(static_cast<int32_t>(m_run.number(memory::place(place).drawSlot)));
    }
    note("Level " + std::to_string(level()) + ", the pictures drawn (place: picture) " + draws +
         (wrong ? "; the first place answered one picture on" : "") + ".");
    for (int32_t i = 0; i < order.count; ++i) {
        const int32_t place = order.places[static_cast<size_t>(i)];
        const memory::Place& p = memory::place(place);
        int32_t want = static_cast<int32_t>(m_run.number(p.drawSlot));
        // Stays within 1 to 10, never the blank 11: 3 becomes 4, and 10 becomes 1.
        if (wrong && i == 0)
            want = want % 10 + 1;
        tolvane::MovieClipObject* selector = m_run.clip(p.selectorSlot);
        if (!selector) {
            ADD_FAILURE() << "no selector at place " << place;
            return false;
        }
        // A tap shows the selector's next picture, the eleven frames in a ring.
        const int32_t taps = ((want - selector->get_currentFrame()) % 11 + 11) % 11;
        // Places count from 1, the vector from 0.
        const application_test::VariantPictures& pictures = m_probes.variants.at(static_cast<size_t>(place - 1));
        for (int32_t k = 0; k < taps; ++k)
            tap(p.x + pictures.x, p.y + pictures.y);
        if (selector->get_currentFrame() != want) {
            ADD_FAILURE() << "place " << place << " shows " << selector->get_currentFrame() << ", not " << want;
            return false;
        }
    }
    return true;
}

bool GameScriptWriter::checkAndWait(bool right)
{
    // Both values are read before the tap, which plays ticks of its own and could already change
    // them.
    const int32_t before = level();
    const double failures = m_run.number(doc_slot::fallos);
    note(right ? "The check: the green run, then the next level." : "The check: the red run, a failure counted.");
    if (!tapTarget(kGameScreen, "bcomprobar"))
        return false;
    // The end screen counts as well, because the last level ends the game without raising the
    // level.
    if (right)
        return waitFor([&] { return level() > before || m_run.frame() == kEndScreen; }, kRunLimit, "next level");
    return waitFor([&] { return m_run.number(doc_slot::fallos) > failures; }, kRunLimit, "failure counted");
}

bool GameScriptWriter::play(GamePlan plan)
{
    if (!enterGame())
        return false;
    for (int32_t at = 1; at <= memory::kLastLevel; ++at) {
        if (level() != at) {
            ADD_FAILURE() << "level " << level() << ", not " << at;
            return false;
        }
        if (plan == GamePlan::Mistakes && at == 1) {
            if (!waitFor([&] { return m_run.number(doc_slot::contador) == 2; }, kTurnLimit, "second picture second"))
                return false;
            note("Level 1, two seconds into the pictures: a restart (new pictures, the count from zero).");
            if (!tapTarget(kGameScreen, "reiniciar"))
                return false;
        }
        if (!untilAnswering())
            return false;
        if (plan == GamePlan::Mistakes && at == 2) {
            if (!answer(true) || !checkAndWait(false))
                return false;
            // The next answer corrects the wrong selector by going on round the ring: picture 3
            // answered as 4 takes 10 more taps.
            pause(kAnswerPause);
        }
        if (!answer(false))
            return false;
        if (plan == GamePlan::Mistakes && at == memory::kLastLevel) {
            const int32_t before = level();
            note("The check: the green run.");
            if (!tapTarget(kGameScreen, "bcomprobar"))
                return false;
            // Puts the restart 12 ticks after the check's tap, inside the green run; checkAndWait
            // would wait that run out.
            pause(10);
            note("Level 4's green run: a restart, counted; the game still ends.");
            if (!tapTarget(kGameScreen, "reiniciar") ||
                !waitFor([&] { return m_run.frame() == kEndScreen; }, kRunLimit, "end screen"))
                return false;
            if (level() != before) {
                ADD_FAILURE() << "the level moved to " << level();
                return false;
            }
        } else if (!checkAndWait(true)) {
            return false;
        }
    }
    // Waits for the text as well as the frame, so the script doesn't end on an empty verdict.
    if (!waitFor([&] { return m_run.frame() == kEndScreen && !m_run.text(doc_slot::caja_testofinal).empty(); },
                 kRunLimit, "verdict"))
        return false;
    // These ticks reach the script only by moving its quit line back.
    pause(kEndTicks);
    return true;
}

std::string GameScriptWriter::text(const GamePlanFacts& facts) const
{
    std::string out =
        "# The memory game, seed " + std::to_string(kGameSeed) + " (play it with --seed " + std::to_string(kGameSeed) +
        "), one tick a frame of the movie, ending on\n# \"" + facts.verdict +
        "\"\n"
        "# Written by tests/application/walkthrough/GameScriptWriter.cpp from the pictures the seed draws;\n"
        "# the walkthrough tests compare it with what they write, and ZINTH_UPDATE_EXPECTED=1 writes it\n"
        "# again. Points are the tap points of probes.json and the game's selectors.\n";
    for (const std::string& line : m_lines)
        out += line + "\n";
    out += "\n" + std::to_string(m_run.tick() + 1) + " quit\n";
    return out;
}

}  // namespace walkthrough
