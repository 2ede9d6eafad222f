// Trace output, the step that runs or drops the queued classic actions, and
// the normalisation of a classic load target into a level name or a path.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

// The timeline flag that keeps the path form of "/" targets.
constexpr uint16_t kKeepPathFlag = 0x80;
constexpr int kKeepPathVersion = 8;

}  // namespace

void CoreScriptPart::traceOutput(const char* text)
{
    const char* line = text ? text : "";
    if (m_glob && (m_glob->traceOutputFlag() || m_glob->traceOutputValue() != 0)) {
        const std::string withEnd = std::string(line) + "\n";
        m_glob->writeStderr(m_fileManager.get(), "%s", withEnd.c_str());
    }
    debuggerTraceLine(line);
}

void CoreClassicAnswers::doActions(int flag)
{
    (void)flag;
    // A run in progress keeps its lists.
    if (actionsManagerBusy())
        return;
    const bool debugger = debuggerConnected();
    if (!debugger && !m_actionsEnabled) {
        clearActionLists();
        return;
    }
    if (debugger && m_actionsEnabled && hasVmCore()) {
        clearActionLists();
        return;
    }
    // The deferred-action manager of this platform can never run classic
    // actions now, so the lists are dropped whether or not they are held
    // back (blocked or deferred).
    clearActionLists();
}

char* CoreScriptPart::normalizeLoadTarget(const char* target, ScriptThread* timeline, uint32_t* requestFlags)
{
    if (!requestFlags)
        return target ? copyCString(target) : nullptr;
    bool keepPath = false;
    if (timeline) {
        ScriptPlayer* movie = timeline->m_movie;
        if (!movie && timeline->m_rootThread)
            movie = static_cast<ScriptThread*>(timeline->m_rootThread)->m_movie;
        keepPath = movie && movie->getVersion() >= kKeepPathVersion && (timeline->m_flags & kKeepPathFlag);
    }
    const bool empty = !target || !*target;
    ScriptThread* resolved = empty ? timeline : resolveTargetPath(timeline, target, currentSecurityContext());
    if (!empty && parseLevelTarget(target, false) >= 0) {
        *requestFlags &= ~coreplayer::URLRequest::kTargetIsVariable;
        return copyCString(target);
    }
    if (!empty && std::strcmp(target, "/") == 0 && !keepPath) {
        *requestFlags &= ~coreplayer::URLRequest::kTargetIsVariable;
        if (!resolved || timelineDepth(resolved) < 1)
            return copyCString("_level0");
        ZinthString path;
        buildTargetPath(path, resolved, '/', false);
        return copyCStringN(path.buffer() ? path.buffer() : "", path.length());
    }
    if (resolved) {
        ZinthString path;
        buildTargetPath(path, resolved, '/', false);
        const char* text = path.buffer() ? path.buffer() : "";
        if (!*text)
            return target ? copyCString(target) : nullptr;
        if (std::strcmp(text, "/") == 0) {
            *requestFlags &= ~coreplayer::URLRequest::kTargetIsVariable;
            return copyCString("_level0");
        }
        if (parseLevelTarget(text, false) >= 0)
            *requestFlags &= ~coreplayer::URLRequest::kTargetIsVariable;
        return copyCStringN(text, path.length());
    }
    return empty && target ? copyCString(target) : nullptr;
}
