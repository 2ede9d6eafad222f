// The script core's walk over the loaders whose data ended before their
// content was initialised: at the end of a frame's queued script work each
// one whose content has been handed over initialises, which sends its
// "init" and then its "complete".
#include "player/core/loading/LoaderNotifications.h"
#include "player/core/script/PlayerAvmCore.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"

#include <algorithm>
#include <vector>

namespace tolvane {

int PlayerAvmCore::processPendingCompletions()
{
    const LoaderNotifications* answers = LoaderNotifications::installed();
    if (!answers || !answers->initialiseContent || pendingCompletions.size() == 0)
        return 0;
    // Listeners change the list as the walk runs (a completed loader leaves
    // it, a new load may join it): each loader is visited once, and only
    // while it is still listed. The visited ones are compared, never used.
    std::vector<const LoaderObject*> visited;
    int done = 0;
    for (size_t at = 0; at < pendingCompletions.size();) {
        LoaderObject* loader = pendingCompletions.at(at);
        if (std::find(visited.begin(), visited.end(), loader) != visited.end()) {
            ++at;
            continue;
        }
        visited.push_back(loader);
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kReportAsUncaught;
        frame.beginTry(this);
        try {
            if (answers->initialiseContent(loader))
                ++done;
        } catch (const ScriptErrorUnwind&) {
            frame.beginCatch();
            reportUncaughtError(exception, nullptr);
            ++done;
        }
        frame.endTry();
        // The walk starts over: entries before this one may have moved.
        at = 0;
    }
    return done;
}

}  // namespace tolvane
