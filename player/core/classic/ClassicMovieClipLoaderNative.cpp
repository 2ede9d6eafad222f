#include "player/core/classic/ClassicMovieClipLoader.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicArguments.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>
#include <string>
#include <strings.h>

namespace {

enum Method : uintptr_t {
    kConstructor = 0,
    kLoadInto = 100,
    kReadProgress = 101,
    kUnloadFrom = 102,
};

constexpr uint16_t kHiddenFlags = 3;
constexpr int32_t kFirstPolicyVersion = 9;
constexpr const char kScriptCallPrefix[] = "asfunction:";
constexpr const char kLevelPrefix[] = "_level";

// What a target argument names: a clip (its full slash path, and its level
// when it is a level's main timeline), a level by number, or nothing.
struct Target {
    enum class Kind { None, Clip, Level } kind = Kind::None;
    ScriptThread* clip = nullptr;
    std::string path;
    // The dot-form path, tested for a level name.
    std::string dotPath;
    int32_t level = -1;
};

std::string takeText(char* text)
{
    std::string out = text ? text : "";
    Krgc::systemFreeIfSet(text);
    return out;
}

Target clipTarget(CorePlayer* player, ScriptThread* clip)
{
    Target t;
    if (!clip)
        return t;
    t.kind = Target::Kind::Clip;
    t.clip = clip;
    t.path = takeText(player->buildTargetPath(clip, '/'));
    t.dotPath = takeText(player->buildTargetPath(clip, '.'));
    t.level = player->levelOfTimeline(clip);
    return t;
}

// The three target forms: a clip handle, a text resolved from the calling
// timeline, a level number. Any other value names nothing.
Target targetOf(CorePlayer* player, NativeCallInfo* call, ScriptAtom value)
{
    if (ScriptThread* clip = value.toDisplayObject())
        return clipTarget(player, clip);
    if (value.isStringType()) {
        const Krgc::SystemText text(player->atomToNewCString(value));
        return clipTarget(player, player->resolveTargetPath(call->thread, text.get(), nullptr));
    }
    if (value.isNumberType()) {
        Target t;
        t.kind = Target::Kind::Level;
        t.level = classicIntegerArgument(player, value);
        t.path = kLevelPrefix + std::to_string(t.level);
        return t;
    }
    return {};
}

ScriptObject* receiverOf(CorePlayer* player, NativeCallInfo* call)
{
    ScriptObject* receiver = player->atomToObject(call->thisAtom);
    return receiver && receiver->kind() == kClassicMovieClipLoaderKind ? receiver : nullptr;
}

// A level target is refused to content that may not reach the stage
// owner's context.
bool levelAllowed(SecurityContext* context)
{
    return !context || context->canAccessStageOwner();
}

void construct(CorePlayer* player, ScriptObject* object)
{
    object->setKind(kClassicMovieClipLoaderKind);
    if (ScriptObject* listeners = player->newArrayObject(1)) {
        listeners->appendElement(ScriptAtom::object(object), 0);
        object->setVariableByCString("_listeners", ScriptAtom::object(listeners), kHiddenFlags);
    }
    SecurityContext* context = object->getPlayerSecurityContext();
    if (context && context->contentVersion() >= kFirstPolicyVersion)
        object->setVariableByCString("checkPolicyFile", ScriptAtom::boolean(false), kHiddenFlags);
}

void tellRefused(CorePlayer* player, coreplayer::URLRequest* request)
{
    ScriptObject* loader = request->movieClipLoader ? request->movieClipLoader->loaderObject : nullptr;
    if (!loader)
        return;
    ScriptObject* target = request->targetObject;
    const ScriptAtom arguments[3] = {target ? ScriptAtom::object(target) : ScriptAtom::undefined(),
                                     player->internCString("IllegalRequest", player->currentVersion()),
                                     ScriptAtom::integer(0)};
    player->callMethodByNameWithArgs(loader, "onLoadError", arguments, 3, false);
}

// The policy check's end: an allowed request is queued; a refused one ends
// with the loader told, as a request the player refuses.
void policyChecked(SecurityCallbackData* decision, int32_t result)
{
    auto* player = static_cast<CorePlayer*>(decision->player());
    auto* request = static_cast<coreplayer::URLRequest*>(decision->userData());
    decision->setUserData(nullptr);
    if (!player || !request)
        return;
    if (result == SecurityCallbackData::kDecisionAllowed) {
        player->addURLRequest(request);
        return;
    }
    tellRefused(player, request);
    delete request;
}

bool loadInto(CorePlayer* player, NativeCallInfo* call, ScriptObject* receiver)
{
    if (call->argc < 2 || !call->argv[0].isStringType())
        return false;
    const Krgc::SystemText url(player->atomToNewCString(call->argv[0]));
    if (!url.get() || strncasecmp(url.get(), kScriptCallPrefix, sizeof kScriptCallPrefix - 1) == 0)
        return false;
    SecurityContext* context = player->currentSecurityContext();
    const Target target = targetOf(player, call, call->argv[1]);
    if (target.kind == Target::Kind::None)
        return false;
    const bool namesLevel = target.kind == Target::Kind::Level || player->parseLevelTarget(target.dotPath.c_str(), false) >= 0;
    if (namesLevel && !levelAllowed(context))
        return false;

    auto request = std::make_unique<coreplayer::URLRequest>(player);
    request->setUrl(url.get());
    request->flags = coreplayer::URLRequest::kNeverNavigate;
    // A level's main timeline is found again by its level number (the load
    // makes the level anew); any other clip by its slash path.
    const int32_t level = target.level >= 0 ? target.level : MovieClipLoader::kNoLevel;
    auto* record = new MovieClipLoader(player->ClassicPlayer::gc(), receiver, level, nullptr);
    if (target.kind == Target::Kind::Clip) {
        MovieClipLoader::setTargetPath(record, ZinthString(target.path.c_str()));
        request->targetObject = player->ensureTimelineScriptObject(target.clip);
        if (!request->targetObject.value())
            request->setTarget(target.path.c_str());
    } else {
        request->setTarget(target.path.c_str());
    }
    request->movieClipLoader = record;
    request->securityContext = context;

    ScriptAtom checkPolicy;
    const bool wantsPolicy = player->getMemberByCString(receiver, "checkPolicyFile", &checkPolicy) &&
                             player->atomToBoolean(checkPolicy);
    if (wantsPolicy && context) {
        auto* decision = new SecurityCallbackData(player, context, &policyChecked, context->urlText(), request->url,
                                                  request->url, "", 1, true, false);
        decision->setUserData(request.release());
        player->checkURLSecurity(decision);
        return true;
    }
    player->addURLRequest(request.release());
    return true;
}

void readProgress(CorePlayer* player, NativeCallInfo* call)
{
    if (call->argc < 1)
        return;
    const Target target = targetOf(player, call, call->argv[0]);
    if (target.kind == Target::Kind::None)
        return;
    ScriptThread* clip = target.clip;
    if (target.kind == Target::Kind::Level)
        clip = player->resolveTargetPath(call->thread, target.path.c_str(), nullptr);
    ScriptObject* result = player->newScriptObject(2);
    if (!result)
        return;
    double loaded = 0;
    double total = 0;
    if (clip && clip->m_movie.value()) {
        loaded = classicClipByteCount(clip, clip->rootNode(), false);
        total = classicClipByteCount(clip, clip->rootNode(), true);
    }
    // An unknown count (-1) is reported as 0.
    ScriptAtom value;
    player->storeNumberAtom(&value, loaded < 0 ? 0 : loaded);
    result->setVariableByCString("bytesLoaded", value, 0);
    player->storeNumberAtom(&value, total < 0 ? 0 : total);
    result->setVariableByCString("bytesTotal", value, 0);
    call->result = ScriptAtom::object(result);
}

bool unloadFrom(CorePlayer* player, NativeCallInfo* call)
{
    if (call->argc < 1)
        return false;
    const Target target = targetOf(player, call, call->argv[0]);
    if (target.kind == Target::Kind::None)
        return false;
    auto* request = new coreplayer::URLRequest(player);
    request->setUrl("");
    request->flags = coreplayer::URLRequest::kNeverNavigate;
    request->setTarget(target.path.c_str());
    request->securityContext = player->currentSecurityContext();
    player->addURLRequest(request);
    return true;
}

}  // namespace

void movieClipLoaderNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (call->methodIndex == kConstructor) {
        if (!call->isConstructor)
            return;
        if (ScriptObject* object = player->atomToObject(call->thisAtom))
            construct(player, object);
        return;
    }
    ScriptObject* receiver = receiverOf(player, call);
    if (!receiver)
        return;
    switch (call->methodIndex) {
    case kLoadInto: call->result = ScriptAtom::boolean(loadInto(player, call, receiver)); break;
    case kReadProgress: readProgress(player, call); break;
    case kUnloadFrom: call->result = ScriptAtom::boolean(unloadFrom(player, call)); break;
    default: break;
    }
}
