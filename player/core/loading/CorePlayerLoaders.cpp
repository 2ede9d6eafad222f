// The movie's questions and reports about the Loader that loads it, answered
// through the Loader's installed notifications (idle answers without them).
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "player/core/loading/LoaderNotifications.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"

#include <memory>

namespace {

constexpr int32_t kRootLoadNeverCompleted = 2036;

const LoaderNotifications* loaderAnswers(tolvane::LoaderObject* loader)
{
    return loader ? LoaderNotifications::installed() : nullptr;
}

}  // namespace

bool CoreSwfAnswers::loaderAllowsCodeImport(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers && answers->allowsCodeImport(loader);
}

bool CoreSwfAnswers::loaderIsLoadFromBytes(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers && answers->isLoadFromBytes(loader);
}

void CoreSwfAnswers::loaderMarkRefused(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->markRefused(loader);
}

void CoreSwfAnswers::loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                                   const char* second)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->reportError(loader, errorId, first, second);
}

SecurityContext* CoreSwfAnswers::loaderContext(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->context(loader) : nullptr;
}

void CoreSwfAnswers::loaderProgress(tolvane::LoaderObject* loader, int32_t length)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->progress(loader, length);
}

double CoreSwfAnswers::loaderJpegDeblocking(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->jpegDeblocking(loader) : 0;
}

void CoreSwfAnswers::loaderIoError(tolvane::LoaderObject* loader, int32_t errorId)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->ioError(loader, errorId);
}

void CoreSwfAnswers::loaderComplete(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->complete(loader);
}

void CoreSwfAnswers::loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->bytesTotal(loader, total);
}

void CoreSwfAnswers::announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->announceContent(loader, rootNode);
}

int CoreSwfAnswers::loaderVersion(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->version(loader) : 0;
}

void CoreSwfAnswers::loaderStop(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->stop(loader);
}

void CoreSwfAnswers::loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->setContent(loader, movie, context);
}

const void* CoreSwfAnswers::loaderDisplayList(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->displayList(loader) : nullptr;
}

tolvane::DomainEnv* CoreSwfAnswers::createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                                    SecurityContext* context, bool newDomain)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers && movie && context ? answers->contentDomain(movie, loader, context, newDomain) : nullptr;
}

void CoreSwfAnswers::loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second)
{
    const LoaderNotifications* answers = root ? LoaderNotifications::installed() : nullptr;
    if (answers)
        answers->contentSecurityError(root, errorId, first, second);
}

// ---- The root movie's LoaderInfo

namespace {

// The LoaderInfo of a root node's display object for the movie of the
// domain environment: made on first use under a code context of that movie
// (so that its application domain is the movie's). A script error while it
// is made leaves the node without one.
tolvane::EventDispatcherObject* rootLoaderInfoOf(CorePlayer* player, SObject* node, tolvane::DomainEnv* env,
                                                 bool onStage)
{
    const LoaderNotifications* answers = LoaderNotifications::installed();
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(player->m_avmCore);
    if (!answers || !core || !node)
        return nullptr;
    ScriptThread* timeline = node->thread;
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    std::unique_ptr<tolvane::MethodFrameGuard> running;
    if (movie && env)
        running = std::make_unique<tolvane::MethodFrameGuard>(core, core->setCodeContextFields(movie, env));
    tolvane::EventDispatcherObject* info = nullptr;
    tolvane::ExceptionFrame frame;
    frame.beginTry(core);
    try {
        info = answers->rootLoaderInfo(node, onStage);
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        return nullptr;
    }
    frame.endTry();
    return info;
}

}  // namespace

bool CoreSwfAnswers::nodeHasStageLoaderInfo(SObject* node, tolvane::DomainEnv* env)
{
    return rootLoaderInfoOf(&self(), node, env, true) != nullptr;
}

void CoreSwfAnswers::dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv* env)
{
    tolvane::EventDispatcherObject* info = rootLoaderInfoOf(&self(), node, env, true);
    if (!info)
        return;
    uint32_t loaded = 0;
    uint32_t total = 0;
    LoaderNotifications::installed()->loaderInfoBytes(info, &loaded, &total);
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    info->dispatchProgressEvent(core->internConstantCString("progress"), false, false, loaded, total);
}

void CoreSwfAnswers::rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv* env)
{
    // A failure reaches the root's LoaderInfo whether or not the root is
    // on the Stage yet.
    tolvane::EventDispatcherObject* info = rootLoaderInfoOf(&self(), root, env, false);
    if (!info)
        return;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    info->dispatchIOErrorEvent(core->internConstantCString("ioError"), false, false, kRootLoadNeverCompleted,
                               core->internConstantCString(""));
}

void CoreSwfAnswers::rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv* env)
{
    tolvane::EventDispatcherObject* info = rootLoaderInfoOf(&self(), root, env, true);
    if (!info)
        return;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    info->dispatchBasicEvent(core->internConstantCString("complete"), false, false);
    broadcastAllComplete(info);
}
