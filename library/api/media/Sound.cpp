// The compiled members of Sound and SoundChannel. Every construction of a
// Sound, also that of a class linked to an embedded sound, runs the load
// front end: a missing loader context becomes a default one (1000 ms of
// buffer, no policy file), and the native load receives the request with the
// context's two values. SoundChannel is a plain dispatcher; SoundMixer's
// instances are empty objects.
#include "library/api/events/EventPattern.h"

#include "api/media/SoundChannelObject.h"
#include "api/media/SoundMixerClass.h"
#include "api/media/SoundObject.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/objects/VTable.h"

namespace tolvane::aot::api {

namespace {

// SoundLoaderContext's id in the API class table.
constexpr int32_t kSoundLoaderContextClassId = 94;

}  // namespace

Atom Sound::iinit(::tolvane::SoundObject* self, ::tolvane::URLRequestObject* stream, ::tolvane::ScriptObject* context,
                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // Also with a null stream: the native then attaches an embedded sound.
    callOwnMember(self, disp::load, stream, context);
    return kUndefinedAtom;
}

void Sound::load(::tolvane::SoundObject* self, ::tolvane::URLRequestObject* stream, ::tolvane::ScriptObject* context,
                 MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* used = _buildLoaderContext(self, context, apiDirectEnv(method::_buildLoaderContext));
    const bool checkPolicyFile = booleanOf(env, slotValue(used, SoundLoaderContext::slot::checkPolicyFile));
    const double bufferTime = numberOf(env, slotValue(used, SoundLoaderContext::slot::bufferTime));
    callOwnMember(self, disp::_load, stream, checkPolicyFile, bufferTime);
}

ScriptObject* Sound::_buildLoaderContext(::tolvane::SoundObject* self, ::tolvane::ScriptObject* context,
                                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (context)
        return context;
    // A new context through the toplevel's class table, so its constructor
    // runs.
    ClassClosure* cls = PlayerToplevel::of(env->toplevel())->getApiClass(kSoundLoaderContextClassId);
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return atomToObject(construct(env, cls->toAtom()));
}

Atom SoundChannel::iinit(::tolvane::SoundChannelObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

// SoundMixer's operations are all static: an instance is an empty object.
Atom SoundMixer::iinit(::tolvane::SoundMixerObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
