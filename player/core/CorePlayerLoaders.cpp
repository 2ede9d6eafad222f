// The movie's questions and reports about the Loader that loads it, answered
// through the Loader's installed notifications (idle answers without them).
#include "player/core/CorePlayer.h"

#include "player/core/LoaderNotifications.h"

namespace {

// The one gate the loader methods below pass through: a null result stands for either a null
// loader or no installed notifications, so each caller tests one pointer and never forwards a null
// loader. The installed object is looked up again on each call and not kept, so a change of
// installation counts from the next question on.
const LoaderNotifications* loaderAnswers(tolvane::LoaderObject* loader)
{
    return loader ? LoaderNotifications::installed() : nullptr;
}

}  // namespace

// Without a loader or notifications the answer is false, so code import counts as not allowed by
// default.
bool CorePlayer::loaderAllowsCodeImport(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers && answers->allowsCodeImport(loader);
}

bool CorePlayer::loaderIsLoadFromBytes(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers && answers->isLoadFromBytes(loader);
}

// A report that finds no notifications is dropped, not queued: installing them later does not
// replay it.
void CorePlayer::loaderMarkRefused(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->markRefused(loader);
}

void CorePlayer::loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                                   const char* second)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->reportError(loader, errorId, first, second);
}

// Null has two sources, no notifications or the installed answer itself, so a caller must be ready
// for it even when the loader is valid.
SecurityContext* CorePlayer::loaderContext(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->context(loader) : nullptr;
}

void CorePlayer::loaderProgress(tolvane::LoaderObject* loader, int32_t length)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->progress(loader, length);
}

// The fallback 0 cannot be told apart from an installed answer of 0.
double CorePlayer::loaderJpegDeblocking(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->jpegDeblocking(loader) : 0;
}

void CorePlayer::loaderIoError(tolvane::LoaderObject* loader, int32_t errorId)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->ioError(loader, errorId);
}

void CorePlayer::loaderComplete(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->complete(loader);
}

void CorePlayer::loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->bytesTotal(loader, total);
}

void CorePlayer::announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->announceContent(loader, rootNode);
}

// 0 when nobody can answer; a caller that compares versions sees it as lower than any positive
// version.
int CorePlayer::loaderVersion(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->version(loader) : 0;
}

void CorePlayer::loaderStop(tolvane::LoaderObject* loader)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->stop(loader);
}

void CorePlayer::loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context)
{
    if (const LoaderNotifications* answers = loaderAnswers(loader))
        answers->setContent(loader, movie, context);
}

// The pointer is untyped and const here, so the caller has to know the real type before using it.
const void* CorePlayer::loaderDisplayList(tolvane::LoaderObject* loader)
{
    const LoaderNotifications* answers = loaderAnswers(loader);
    return answers ? answers->displayList(loader) : nullptr;
}

// Keyed by the content's root node instead of a loader, so it cannot go through loaderAnswers and
// repeats the same null guard on root.
void CorePlayer::loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second)
{
    const LoaderNotifications* answers = root ? LoaderNotifications::installed() : nullptr;
    if (answers)
        answers->contentSecurityError(root, errorId, first, second);
}
