// The movie objects that loads fill, the player's own navigation requests,
// the owner form of URL resolution, and the classic "arguments" value of a
// running call.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/display/actions/ActionContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/ScriptThread.h"

#include <cstring>
#include <memory>

namespace {

// The native data of the two halves of the arguments accessor.
constexpr uintptr_t kArgumentsGet = 0;
constexpr uintptr_t kArgumentsSet = 1;

}  // namespace

// ---- Movie objects

ScriptPlayer* CoreLoadingPart::attachNewMovie(ScriptPlayer* movie, ScriptAtom owner)
{
    if (!movie)
        return nullptr;
    ScriptThread::attachToPlayer(movie, this);
    if (movie->m_loadTarget.atom() != owner)
        movie->m_loadTarget = owner;
    return movie;
}

ScriptPlayer* CoreLoadingPart::newMovie(ScriptAtom owner)
{
    return attachNewMovie(new (m_gc) ScriptPlayer(this), owner);
}

ScriptPlayer* CoreLoadingPart::newLoadedMovie(ScriptAtom owner)
{
    // The movie a load fills is a movie like any other until its data
    // tells the intake what it holds.
    return attachNewMovie(new (m_gc) ScriptPlayer(this), owner);
}

ScriptPlayer* CoreLoadingPart::newMovieForStream(ScriptAtom owner)
{
    releaseStreamOwnerHandles(false);
    ScriptPlayer* movie = attachNewMovie(new (m_gc) NetStreamFileLoader(this), owner);
    if (!movie)
        return nullptr;
    // The owner's display object keeps its movie while the stream plays.
    ScriptThread* display = owner.toDisplayObject();
    ScriptPlayer* ownerMovie = display ? display->m_movie.value() : nullptr;
    ScriptPlayerHandle* ownerHandle = ownerMovie ? ownerMovie->getHandle() : nullptr;
    ScriptPlayerHandle* ownHandle = movie->getHandle();
    if (ownerHandle && ownHandle) {
        ownerHandle->addRef();
        ownHandle->addRef();
        m_streamOwnerHandles.emplace_back(ownHandle, ownerHandle);
    }
    return movie;
}

void CoreLoadingPart::releaseStreamOwnerHandles(bool everything)
{
    auto kept = m_streamOwnerHandles.begin();
    for (auto& entry : m_streamOwnerHandles) {
        if (everything || !entry.first->movie) {
            ScriptPlayerHandle::release(entry.second);
            ScriptPlayerHandle::release(entry.first);
        } else {
            *kept++ = entry;
        }
    }
    m_streamOwnerHandles.erase(kept, m_streamOwnerHandles.end());
}

// ---- The player's own requests

void CoreLoadingPart::navigateAsPlayer(const char* url, const char* window, const char* data, int method,
                                  const char* headers)
{
    // Requests are collector roots made on the heap.
    std::unique_ptr<coreplayer::URLRequest> request(new coreplayer::URLRequest(&self()));
    request->securityContext = securityContextTable().playerUIContext();
    request->trustedAccess = hasTrustedAccess(request->securityContext);
    request->setUrl(url);
    request->setTarget(window);
    if (data)
        request->setData(data, static_cast<int>(std::strlen(data)));
    request->loaderArg = method;
    request->setHeaders(headers);
    navigateToURL(request.get());
}

void CoreLoadingPart::resolveURLRecord(UrlResolution& out, ScriptPlayer* owner, const char* url, bool flag)
{
    if (owner && (owner->m_view || owner->m_loader)) {
        resolveAgainst(out, url, owner->m_url, flag);
        return;
    }
    out.clear();
    out.set(url ? url : "", nullptr, flag);
}

// ---- The classic arguments value

const CorePlayer::CallFrame* CoreLoadingPart::callFrameOf(const ActionContext* context) const
{
    for (auto it = m_callFrames.rbegin(); it != m_callFrames.rend(); ++it) {
        if (it->context == context)
            return &*it;
    }
    return nullptr;
}

ScriptObject* CoreLoadingPart::buildArgumentsObject(ActionContext* context)
{
    ScriptObject* array = newArrayObject(0);
    if (!array)
        return nullptr;
    const CallFrame* frame = context ? callFrameOf(context) : nullptr;
    const CallFrame* calling = context && context->previous ? callFrameOf(context->previous) : nullptr;
    const ScriptAtom callee = frame && frame->callee ? ScriptAtom::ofPointer(frame->callee, ScriptAtom::kObject)
                                                    : ScriptAtom::null();
    const ScriptAtom caller = calling && calling->callee
                                  ? ScriptAtom::ofPointer(calling->callee, ScriptAtom::kObject)
                                  : ScriptAtom::null();
    array->setVariableByCString("callee", callee, 0);
    array->setVariableByCString("caller", caller, 0);
    if (frame) {
        for (int32_t i = 0; i < frame->count; ++i)
            array->setElement(i, frame->arguments[i]);
    }
    return array;
}

void CoreLoadingPart::argumentsAccessor(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    call->result = ScriptAtom::undefined();
    ActionContext* context = player ? player->currentActionContext() : nullptr;
    // The accessor runs as a call of its own: the arguments are those of
    // the context it was called from.
    if (context && !player->m_callFrames.empty() && player->m_callFrames.back().context == context) {
        ScriptObject* callee = player->m_callFrames.back().callee;
        if (callee && callee->info()->nativeFunction == &CorePlayer::argumentsAccessor)
            context = context->previous;
    }
    if (!context)
        return;
    if (call->methodIndex == kArgumentsSet) {
        context->value = call->argc > 0 ? call->argv[0] : ScriptAtom::undefined();
        return;
    }
    const ScriptAtom stored = context->value.atom();
    if (!stored.isUndefined() && !stored.isNull()) {
        call->result = stored;
        return;
    }
    if (ScriptObject* array = player->buildArgumentsObject(context)) {
        context->value = ScriptAtom::ofPointer(array, ScriptAtom::kObject);
        call->result = context->value.atom();
    }
}

void CoreLoadingPart::installArgumentsAccessor()
{
    if (!argumentsGetter().isUndefined())
        return;
    ScriptAtom halves[2];
    for (uintptr_t which : {kArgumentsGet, kArgumentsSet}) {
        ScriptObject* function = newScriptObject(0);
        // While another player of the same collector still answers for its
        // objects, this player's objects cannot tell their own records from
        // the shared one: the pair is made on the first call instead.
        if (!function || ClassicPlayer::ofHeapObject(function) != this)
            return;
        function->setNativeFunction(&CorePlayer::argumentsAccessor);
        function->setNativeData(which);
        halves[which] = ScriptAtom::ofPointer(function, ScriptAtom::kObject);
    }
    setArgumentsAccessors(halves[kArgumentsGet], halves[kArgumentsSet]);
}
