// The script of timed input a front end plays: one line per action,
//
//     <tick> <command> <arguments>
//
// with these commands (coordinates are points of the screen as it shows,
// the top-left corner of the frame at (0, 0); fingers are numbers 0 and up):
//
//     tap x y                      finger 0 lands and lifts at the point
//     down|move|up finger x y      one finger's step
//     rotate o                     the device turns to orientation o (0 … 6)
//     background | foreground      the application leaves or comes back
//     memorywarning                the system asks to free memory
//     key name                     a key pressed and released ("shift+a",
//                                  "control+c": modifiers before the name)
//     text "…"                     text typed: a quoted string with the
//                                  escapes \" \\ \n \r \t and \uXXXX
//     paste                        the edit menu's Paste: the process
//                                  clipboard's text to the first responder
//     alert n                      the showing alert's button n is chosen
//     quit                         the application is told to terminate
//
// Blank lines and lines starting with '#' are skipped. Ticks are whole
// numbers from 0; lines of one tick run in the order written. A line that
// cannot be read is reported with its number and skipped; the rest of the
// script still runs. The reader makes one pass over the text, so its time
// grows with the text's length only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class ScriptCommand : uint8_t {
    Tap,
    Down,
    Move,
    Up,
    Rotate,
    Background,
    Foreground,
    MemoryWarning,
    Key,
    Text,
    Paste,
    Alert,
    Quit,
};

struct ScriptLine {
    int64_t tick = 0;
    ScriptCommand command = ScriptCommand::Quit;
    int32_t finger = 0;
    double x = 0;
    double y = 0;
    // The orientation of "rotate", the button of "alert", the modifiers of "key".
    int32_t value = 0;
    // The key's name, or the text typed.
    std::string text;
    uint32_t lineNumber = 0;
};

struct ScriptProblem {
    uint32_t lineNumber = 0;
    std::string message;
};

class FrontendScript {
public:
    // Ticks and coordinates beyond these are refused.
    static constexpr int64_t kLastTick = 1'000'000'000'000;
    static constexpr double kCoordinateLimit = 1e9;
    static constexpr int32_t kLastButton = 1'000;
    static constexpr size_t kMaximumFileBytes = 64u << 20;

    static FrontendScript parse(std::string_view text, std::vector<ScriptProblem>* problems);
    // A script file; none (with the reason) when it cannot be read.
    static std::optional<FrontendScript> read(const std::string& path, std::vector<ScriptProblem>* problems,
                                              std::string* error);

    // Every line, by tick, in the order written within a tick.
    const std::vector<ScriptLine>& lines() const { return m_lines; }
    std::span<const ScriptLine> linesAt(int64_t tick) const;
    bool empty() const { return m_lines.empty(); }

private:
    std::vector<ScriptLine> m_lines;
};

}  // namespace host
