// What the headless-run test reads of its movie's compiled code and what it
// tells it: the traced lines, the main screen's bounds, and on which visit of the first frame content
// asks the application to exit, with which code.
#pragma once

#include <string>
#include <vector>

namespace tolvane::aot::shelltick {

struct TickTrace {
    std::vector<std::string> lines;
    int firstFrameVisits = 0;
    int lastFrameVisits = 0;
    // 0: content never asks to exit.
    int exitAtVisit = 0;
    int exitCode = 0;
    // String(Screen.mainScreen.bounds) as content read it on its first
    // visit of the last frame.
    std::string screenBounds;
};

extern TickTrace trace;

}  // namespace tolvane::aot::shelltick
