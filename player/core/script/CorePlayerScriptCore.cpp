// The core player's lines that answer with its virtual-machine core: the
// core is made once, on the player's collector, and started on the builtin
// and API blocks the libraries registered.
#include "player/core/CorePlayer.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityDomain.h"

#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"


// Keeps the player's single script core behind the opaque pointer m_avmCore and answers questions
// through it. createVmCore sets the pointer, the other methods turn it back into a core with
// ofOpaque or test it for null, and destroyVmCore clears it. Before creation and after
// destruction, callers therefore get null or false, or the call does nothing to a core.
bool CoreSwfAnswers::hasVmCore()
{
    return m_avmCore != nullptr;
}

void CoreSwfAnswers::createVmCore()
{
    if (m_avmCore)
        return;
    auto* core = new tolvane::PlayerAvmCore(&self(), m_gc, m_vmCoreDebugSupport);
    // Stored before startUp, so hasVmCore and scriptCore already answer with this core while
    // startUp is running.
    m_avmCore = core;
    core->broadcastRegistrar = broadcastRegistrar();
    // Applies a limit set before the core existed: after setScriptLimits(256, 15000), the new core
    // starts with 15000.
    core->setScriptTimeLimit(m_scriptTimeLimitMs);
    core->startUp();
}

void CoreScriptPart::destroyVmCore()
{
    // The kept object vector is the core's object: it goes first.
    releaseKeptObjectVector();
    // So is the view's text-input client.
    if (m_fieldInput)
        setImeClient(nullptr);
    delete tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    // Once this is null, a later createVmCore builds a new core instead of returning early.
    m_avmCore = nullptr;
}

tolvane::AvmCore* CoreSwfAnswers::scriptCore()
{
    return tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
}

tolvane::AvmCore* CoreFoundationAnswers::deliveryCore()
{
    return tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
}

bool CoreSecurityAnswers::scriptCoreReady()
{
    return m_avmCore != nullptr;
}

void CoreSwfAnswers::reportScriptError()
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (core && core->exception)
        core->reportUncaughtError(core->exception, nullptr);
}

// Both values are kept whether or not a core exists, but only the timeout is passed on here to a
// live core.
void CoreSwfAnswers::setScriptLimits(int32_t maxRecursion, int32_t timeoutMs)
{
    m_scriptMaxRecursion = maxRecursion;
    m_scriptTimeLimitMs = timeoutMs;
    if (tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
        core->setScriptTimeLimit(timeoutMs);
}

void CoreScriptPart::pauseScriptClock(bool paused)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return;
    if (paused)
        core->pauseScriptTimer();
    else
        core->resumeScriptTimer();
}

tolvane::Toplevel* CoreSwfAnswers::toplevelForMovie(ScriptPlayer* movie)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    return core ? core->toplevelForMovie(movie) : nullptr;
}

bool CoreSwfAnswers::domainHasToplevel(SecurityDomain* domain)
{
    // A null domain gives the same false as one without a global object.
    return domain && domain->globalObject();
}

void* CoreSwfAnswers::createCompatibility(int level)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    return core ? core->createCompatibilityFlags(level) : nullptr;
}

tolvane::ScriptObject* CoreSwfAnswers::newPlainObject(tolvane::Toplevel* toplevel)
{
    if (!toplevel || !toplevel->objectClass)
        return nullptr;
    return toplevel->objectClass->newScriptObjectInstance();
}
