#include "player/core/classic/ClassicInterval.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicArguments.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/GC.h"

namespace {

// Content of this version or lower gets no context on its intervals: any
// content may clear them.
constexpr int32_t kLastIntervalContextFreeVersion = 7;

size_t intervalFieldsSpan(const void* first, const void* pastLast)
{
    return static_cast<size_t>(static_cast<const char*>(pastLast) - static_cast<const char*>(first));
}

ScriptObject* intervalTargetOf(CorePlayer* player, ScriptAtom value)
{
    const int type = value.typeCode();
    if (type == ScriptAtom::kTypeObject)
        return value.effective().objectValue();
    if (type == ScriptAtom::kTypeHandle)
        return player->atomToObject(value);
    return nullptr;
}

void createClassicInterval(CorePlayer* player, NativeCallInfo* call, bool repeat)
{
    if (call->argc < 2 || call->argv[1].isUndefined())
        return;
    ScriptObject* target = intervalTargetOf(player, call->argv[0]);
    if (!target)
        return;
    ZinthString methodName;
    const ZinthString* name = nullptr;
    int32_t period = 0;
    uint32_t first = 0;
    if (target->isCallable()) {
        period = classicIntegerArgument(player, call->argv[1]);
        first = 2;
    } else {
        if (call->argc < 3 || call->argv[2].isUndefined())
            return;
        player->atomToZinthString(call->argv[1], &methodName);
        name = &methodName;
        period = classicIntegerArgument(player, call->argv[2]);
        first = 3;
    }
    const uint32_t argCount = call->argc - first;
    SecurityContext* context = player->currentSecurityContext();
    if (context && context->contentVersion() <= kLastIntervalContextFreeVersion)
        context = nullptr;
    double id = 0;
    bool made = false;
    {
        TMutexLocker lock(player->m_mediaLock);
        made = IntervalMgr::ClassicInterval::create(player->intervalManager(), target, name, period, repeat, argCount,
                                                    argCount ? &call->argv[first] : nullptr, player,
                                                    player->executingMovie(), context, &id);
    }
    if (made)
        call->result.setDouble(id, player);
}

void clearClassicInterval(CorePlayer* player, NativeCallInfo* call)
{
    if (call->argc < 1 || call->argv[0].isUndefined())
        return;
    IntervalMgr* manager = player->intervalManager();
    if (!manager)
        return;
    const double id = classicIntegerArgument(player, call->argv[0]);
    if (!manager->isClearDenied(id, player->currentSecurityContext()))
        manager->clearInterval(id);
}

}  // namespace

IntervalMgr::ClassicInterval::ClassicInterval(ScriptObject* target, const ZinthString* methodName, int32_t period,
                                              bool repeat, uint32_t argCount, const ScriptAtom* args,
                                              CorePlayer* player, ScriptPlayer* ownerMovie, SecurityContext* context)
    : Interval(static_cast<double>(period), repeat, player, ownerMovie, context),
      m_fieldsRoot(new Krgc::GCRoot(player->playerGC(), &m_methodName, intervalFieldsSpan(&m_methodName, &m_target + 1)))
{
    m_methodName = ScriptAtom::undefined();
    m_target = target ? target->getHandle() : nullptr;
    if (methodName)
        m_methodName = player->internName(methodName->buffer() ? methodName->buffer() : "");
    if (argCount && args) {
        m_args = player->newAtomArray(argCount);
        if (m_args) {
            m_argCount = argCount;
            for (uint32_t i = 0; i < argCount; ++i)
                writeBarrierScriptAtom(Krgc::GC::GetGC(m_args), m_args, &m_args[i], args[i]);
        }
    }
}

IntervalMgr::ClassicInterval::~ClassicInterval()
{
    if (m_args)
        m_player->freeAtomArray(m_args, m_argCount);
    m_args = nullptr;
    m_argCount = 0;
    m_methodName = ScriptAtom::undefined();
    m_target = nullptr;
    delete m_fieldsRoot;
    m_fieldsRoot = nullptr;
}

bool IntervalMgr::ClassicInterval::create(IntervalMgr* manager, ScriptObject* target, const ZinthString* methodName,
                                          int32_t period, bool repeat, uint32_t argCount, const ScriptAtom* args,
                                          CorePlayer* player, ScriptPlayer* ownerMovie, SecurityContext* context,
                                          double* id)
{
    if (id)
        *id = 0.0;
    if (!manager || !player)
        return false;
    auto* interval = new ClassicInterval(target, methodName, period, repeat, argCount, args, player, ownerMovie,
                                         context);
    if (argCount && args && !interval->m_args) {
        // The arguments could not be had: no interval that calls without them.
        delete interval;
        return false;
    }
    if (!manager->addInterval(interval, id)) {
        delete interval;
        return false;
    }
    return true;
}

ScriptObject* IntervalMgr::ClassicInterval::target() const
{
    return m_target ? m_target->getObject(true) : nullptr;
}

void IntervalMgr::ClassicInterval::fire()
{
    CorePlayer* player = m_player;
    for (uint32_t i = m_argCount; i > 0; --i)
        player->pushArgument(m_args[i - 1].atom());
    ScriptObject* object = target();
    const ScriptAtom name = m_methodName.atom();
    // Undefined names the target itself as the function to call.
    const bool method = !name.isUndefined();
    if (player->CoreClassicPart::callFunction(method ? object : nullptr, player->rootMovie(), name, static_cast<int>(m_argCount), 0,
                             method ? nullptr : object, nullptr, 0))
        player->doActions(1);
    if (player->actionsManagerBusy() || player->m_runningActions) {
        // Script is deferred: the rest of the firing waits on the list.
        player->appendDoLater(new DoIntervalCompleteNode(player->playerGC(), this));
        // A one-shot is purged at the end of this pass, which cancels that
        // completion: the deferred call's placeholder result is dropped now
        // so that the argument stack stays balanced.
        if (!m_repeat && player->argumentStack().m_iCount > 0)
            player->popResult();
    } else {
        finishFiring();
    }
    if (!m_repeat)
        m_removed = true;
}

void IntervalMgr::ClassicInterval::finishFiring()
{
    CorePlayer* player = m_player;
    if (player->argumentStack().m_iCount > 0)
        player->popResult();
    if (player->updateAfterEventRequested())
        player->redrawAfterEvent(nullptr);
}

void IntervalMgr::ClassicInterval::checkAlive()
{
    if (!target())
        m_removed = true;
}

void IntervalMgr::ClassicInterval::completeFire()
{
    if (!m_player->isQuitting())
        finishFiring();
    reschedule();
}

void classicIntervalNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (!player || !player->intervalManager())
        return;
    switch (call->methodIndex) {
    case IntervalMgr::ClassicInterval::kSetInterval:
        createClassicInterval(player, call, true);
        break;
    case IntervalMgr::ClassicInterval::kClearInterval:
        clearClassicInterval(player, call);
        break;
    case IntervalMgr::ClassicInterval::kSetTimeout:
        createClassicInterval(player, call, false);
        break;
    default:
        break;
    }
}
