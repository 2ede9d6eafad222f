/*
 * Filters the machine's events and passes them to the backend as text or numbers. Entry stores the
 * method in the call-stack frame so that a later catch can name it, and both end in recordMethod.
 * liveGate tests whether data is wanted now, while creatingToplevel holds events back during the
 * making of a toplevel; the recording methods combine these two tests differently.
 */
#include "player/core/script/PlayerProfiler.h"

#include "player/core/script/PlayerAvmCore.h"
#include "player/core/globals/Profiler.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/MethodInfoBase.h"
#include "vm/core/Sampler.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

// With a null backend all three flags stay false. They are snapshots: a later change in the
// backend reaches liveGate but not isEnabled.
PlayerProfiler::PlayerProfiler(AvmCore* core, ::Profiler* backend)
    : m_core(core)
    , m_backend(backend)
    , m_profilingWanted(backend && backend->mProfilingDataWanted)
    , m_frameProfiling(backend && backend->mFrameProfilingOn)
    , m_rendererProfiling(backend && backend->mRendererProfilingOn)
{
}

bool PlayerProfiler::liveGate() const
{
    // After a true result callers use m_backend without a null test of their own, so this check
    // must stay.
    if (!m_backend || !m_backend->mProfilingDataWanted)
        return false;
    Sampler* sampler = m_core ? m_core->sampler : nullptr;
    return !sampler || !sampler->isSampling();
}

bool PlayerProfiler::creatingToplevel() const
{
    // Only a player core makes movie toplevels.
    auto* player = dynamic_cast<PlayerAvmCore*>(m_core);
    // The cast yields null for a null core or one of another kind, and the answer is then false.
    return player && player->creatingToplevel();
}

std::string PlayerProfiler::textOf(String* text) const
{
    if (!text || !m_core)
        return {};
    StringBuffer buffer(m_core);
    buffer.writeString(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

std::string PlayerProfiler::declaringTypeOf(const MethodInfoBase* method) const
{
    // The object model's methods know their declaring type; others have none.
    const auto* info = dynamic_cast<const MethodInfo*>(method);
    Traits* traits = info ? info->declaringTraits() : nullptr;
    if (!traits || !m_core)
        return {};
    StringBuffer buffer(m_core);
    Traits::print(buffer, traits);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

void PlayerProfiler::notifyMethodEntry(const MethodInfoBase* method, CallStackEntry* frame)
{
    // A null frame only loses the stored record; the entry itself still goes on to methodEntered.
    if (frame)
        frame->profilerRecord = const_cast<MethodInfoBase*>(method);
    methodEntered(method);
}

void PlayerProfiler::notifyMethodExit(const MethodInfoBase*, CallStackEntry*)
{
    methodExited();
}

void PlayerProfiler::notifyCatch(void* profilerRecord)
{
    // Entry stored a MethodInfoBase pointer, so the cast back from void has to name that same
    // type.
    exceptionCaught(static_cast<const MethodInfoBase*>(profilerRecord));
}

void PlayerProfiler::recordName(String* name)
{
    if (m_backend && name)
        m_backend->internName(textOf(name).c_str());
}

void PlayerProfiler::recordNumberedEvent(uint32_t value)
{
    if (!creatingToplevel() && liveGate())
        m_backend->recordValue(value);
}

void PlayerProfiler::setProfiling(bool on)
{
    if (m_backend)
        m_backend->switchScriptSections(on);
}

void PlayerProfiler::recordMethod(const MethodInfoBase* method, bool caught)
{
    // Tested before any name is built, so a dropped event costs no string work.
    if (!method || !liveGate() || creatingToplevel())
        return;
    const std::string type = declaringTypeOf(method);
    const std::string name = textOf(method->methodName());
    if (caught)
        m_backend->recordNamePairAndFlush(type.c_str(), name.c_str());
    else
        m_backend->recordNamePair(type.c_str(), name.c_str());
}

void PlayerProfiler::methodEntered(const MethodInfoBase* method)
{
    recordMethod(method, false);
}

void PlayerProfiler::exceptionCaught(const MethodInfoBase* method)
{
    recordMethod(method, true);
}

void PlayerProfiler::methodExited()
{
    if (!creatingToplevel() && liveGate())
        m_backend->recordMark();
}

void PlayerProfiler::sourceChanged(const char* url)
{
    // liveGate is not asked here, so a movie change is passed on even while the sampler is
    // sampling.
    if (m_backend && url && !creatingToplevel())
        m_backend->recordMovieChange(url);
}

void PlayerProfiler::recordMarkA()
{
    if (liveGate())
        m_backend->recordFirstMark();
}

void PlayerProfiler::recordMarkB()
{
    if (liveGate())
        m_backend->recordSecondMark();
}

void PlayerProfiler::recordMarkC(int32_t value)
{
    // A negative value wraps: -1 is handed over as 4294967295.
    if (liveGate())
        m_backend->recordTimedValue(static_cast<uint32_t>(value));
}

}  // namespace tolvane
