// Movies loaded before the content starts: each local-trusted path of the
// player's preload list gets a display list and a movie of its own and is
// read whole from its file and run once. Refused and missing paths are
// reported on the trace output and skipped.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

constexpr int32_t kPreloadVersion = 10;

}  // namespace

void CoreLoadingPart::preloadTrace(const char* format, const char* path)
{
    if (m_glob)
        m_preloadMessages.push_back(m_glob->writeStderr(m_fileManager.get(), format, path));
}

void CoreSwfAnswers::preloadSwfs()
{
    std::vector<std::string> paths;
    paths.swap(m_preloadList);
    const bool wasLoading = m_loadingPreloads;
    m_loadingPreloads = true;
    ScriptPlayer* savedRoot = rootMovie();

    for (const std::string& entry : paths) {
        UrlResolution url;
        url.set(entry.c_str(), nullptr, false);
        if (!m_securityContexts ||
            m_securityContexts->decideSandboxType(url, kPreloadVersion, kSandboxLocalTrusted) != kSandboxLocalTrusted) {
            preloadTrace("PreloadSwf paths must be local trusted: %s\n", entry.c_str());
            continue;
        }

        // The list and its movie stay rooted until the player goes.
        PreloadedMovie* kept = m_preloadedMovies.emplace_back(std::make_unique<PreloadedMovie>()).get();
        m_preloadedRoots.push_back(std::make_unique<Krgc::GCRoot>(m_gc, kept, sizeof *kept));
        auto* list = new (m_gc) DisplayList(m_gc);
        kept->list = list;
        list->attachPlayer(this);

        auto* movie = new (m_gc) ScriptPlayer(this);
        kept->movie = movie;
        setRootMovie(movie);
        ScriptThread::setDisplayList(movie, list->asView(), true);
        ScriptThread::attachToPlayer(movie, this);
        movie->m_loadFlags = ScriptPlayer::kLoadPreload;

        // The native path, without a query.
        ZinthString native;
        if (m_fileManager)
            m_fileManager->urlToPath(entry.c_str(), native, false, true);
        std::string path = native.buffer() ? native.buffer() : "";
        if (size_t query = path.find('?'); query != std::string::npos)
            path.resize(query);

        int32_t size = 0;
        uint8_t* bytes = CoreFileManager::readWholeFile(m_fileManager.get(), ZinthFileString(path.c_str()), &size);
        if (!bytes) {
            preloadTrace("PreloadSwf paths did not exist: %s\n", path.c_str());
            continue;
        }
        movie->m_url.set(path.c_str(), nullptr, true);
        movie->m_secondUrl = movie->m_url;
        movie->pushData(bytes, size);
        Krgc::systemFree(bytes);
        if (SecurityContext* context = tolvane::PlayerAvmCore::movieSecurityContext(movie))
            context->setPreloadMark(true);
        m_playing = false;
        if (SObject* root = list->getRootNode()) {
            if (SObject* first = root->firstChild)
                DisplayList::removeChild(this, first, false);
        }
    }

    setRootMovie(savedRoot);
    if (!wasLoading)
        m_loadingPreloads = false;
}

void CoreLoadingPart::releasePreloadedLists()
{
    // Each list goes with its player, as the main list does.
    for (std::unique_ptr<PreloadedMovie>& kept : m_preloadedMovies) {
        kept->movie = nullptr;
        if (DisplayList* list = kept->list) {
            kept->list = nullptr;
            list->player = nullptr;
            delete list;
        }
    }
    m_preloadedRoots.clear();
    m_preloadedMovies.clear();
}
