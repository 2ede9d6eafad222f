// The core player's classic calls: a call made now (a native function is
// called directly, inside an action context of the calling timeline and the
// callee's security context), a call deferred while the action manager runs
// actions, the broadcast through "broadcastMessage", the calls of a global
// function by path, and the deferred-work list.
//
// Stack contract of every call: its argc arguments (the first topmost) are
// taken off the argument stack and exactly one value is left there.
#include "player/core/CorePlayer.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/classic/DoLaterNode.h"
#include "player/display/actions/ActionContext.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityScopes.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

#include <cstring>
#include <vector>

// ---- Deferred nodes

DoCallFunctionNode::DoCallFunctionNode(Krgc::GC* gc, int32_t count)
    : DoLaterNode(gc, kCallFunction)
    , argumentCount(count)
    , arguments(new RCScriptAtom[count > 0 ? count : 1])
    , m_argumentsRoot(gc, arguments, sizeof(RCScriptAtom) * (count > 0 ? count : 1))
{
}

// The node owns its copies of the arguments, so deleting it is enough whether the call ran, was
// cancelled or was dropped with the whole list.
DoCallFunctionNode::~DoCallFunctionNode()
{
    delete[] arguments;
    arguments = nullptr;
    methodName.setUndefined();
}

// ---- Calls

void CoreClassicPart::popArguments(int argc)
{
    // Each pass takes one value off the stack; a count of zero or less takes none.
    for (int i = 0; i < argc; ++i)
        popResult();
}

// Both scopes are named locals so that they last until body has returned or thrown; unnamed
// temporaries would end before body ran.
void CoreClassicAnswers::runWithQuietAccessChecks(void (*body)(void*), void* arg)
{
    PlayerByteFlagScope report(*this, 0);
    PlayerByteFlagScope2 dialog(*this, 0);
    body(arg);
}

// Without a timeline, callNow takes the player's current version for the action context and leaves
// its target null.
bool CoreClassicAnswers::callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc,
                              bool construct)
{
    return callFunction(thisObject, nullptr, methodName, argc, construct ? 1 : 0, function, nullptr, 0);
}

// Same route as callFunction, but the timeline supplies the action context's version and target,
// also when the call is deferred.
bool CoreClassicAnswers::callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                          ScriptObject* function, int argc, bool construct)
{
    return callFunction(thisObject, timeline, methodName, argc, construct ? 1 : 0, function, nullptr, 0);
}

// Chooses between refusing, deferring and calling now. True means a native really ran; false
// covers both a refused and a deferred call. Either way one value is left, so callers must pop it
// whatever the answer. The context argument is only stored in a deferred node, since callNow
// enters the callee's own context.
bool CoreClassicPart::callFunction(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                              uint8_t flag, ScriptObject* function, SecurityContext* context, uint8_t)
{
    if (argc < 0)
        argc = 0;
    if (m_scriptsAborted) {
        popArguments(argc);
        pushArgument(ScriptAtom::undefined());
        return false;
    }
    if (m_runningActions) {
        // A full list drops the call but still keeps the stack contract: arguments off, undefined
        // on. Interval nodes share the list and count toward the limit.
        if (m_deferredCalls.size() >= kMaxDeferredCalls) {
            popArguments(argc);
            pushArgument(ScriptAtom::undefined());
            return false;
        }
        auto* node = new DoCallFunctionNode(m_gc, argc);
        // Weak references keep a queued call from holding its objects alive; runDeferredCalls
        // tests them again before calling.
        if (function)
            node->function = m_gc->weakRefFor(function);
        if (thisObject)
            node->thisObject = m_gc->weakRefFor(thisObject);
        if (timeline) {
            if (ScriptObject* timelineObject = timelineScriptObject(timeline))
                node->timelineObject = m_gc->weakRefFor(timelineObject);
        }
        node->methodName = methodName;
        node->flag = flag;
        // peek(0) is the topmost value, the first argument, so arguments[0] is the first as well.
        // The copy has to be made before the pop below.
        for (int i = 0; i < argc; ++i)
            node->arguments[i] = argumentStack().peek(i);
        node->securityContext = context;
        popArguments(argc);
        appendDoLater(node);
        // Stands in for the result, which does not exist yet; the value the deferred call produces
        // later is discarded.
        pushArgument(ScriptAtom::undefined());
        return false;
    }
    return callNow(thisObject, timeline, methodName, argc, function, flag != 0);
}

bool CoreClassicPart::callNow(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                         ScriptObject* function, bool construct)
{
    // A given function wins over the name; methodName is looked up on thisObject only when there
    // is none. If both are missing, the call ends with undefined.
    ScriptObject* callee = function;
    if (!callee && thisObject) {
        ScriptAtom found = ScriptAtom::undefined();
        if (rootMovieMatchesNamesExactly())
            getMemberWithPrototypes(thisObject, methodName, &found, nullptr);
        else
            getMember(thisObject, methodName, &found, false);
        callee = found.toScriptObject();
    }
    const ClassicNativeHandler native = callee ? callee->info()->nativeFunction : nullptr;
    if (!native || m_scriptsAborted) {
        popArguments(argc);
        pushArgument(ScriptAtom::undefined());
        return false;
    }
    // Raising the depth to the limit stops every script; checked before the
    // increment, so the 16-bit depth never wraps.
    if (static_cast<uint32_t>(m_callDepth) + 1 >= m_recursionLimit) {
        // With a limit of 256, a call at depth 254 still runs (255 is below 256), while one at
        // depth 255 ends here and sets the flag that makes later calls fail at once.
        m_scriptsAborted = true;
        scriptStuckNotice(kStuckPrototypeWalk);
        popArguments(argc);
        pushArgument(ScriptAtom::undefined());
        return false;
    }

    // The arguments stay on the stack (where the collector pins them) while
    // the native reads its copy; a count beyond the stack's values is cut to
    // them.
    if (argc > argumentStack().m_iCount)
        argc = argumentStack().m_iCount;
    // Both call.argv and the call frame point into this vector, so it must not be resized, and it
    // is declared before the frame's guard in order to outlive it.
    std::vector<ScriptAtom> arguments(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments[static_cast<size_t>(i)] = argumentStack().peek(i);

    NativeCallInfo call{};
    call.player = this;
    call.thread = timeline;
    call.argc = static_cast<uint32_t>(argc);
    call.argv = arguments.data();
    call.isConstructor = construct ? 1 : 0;
    call.result = ScriptAtom::undefined();
    call.thisAtom = thisObject ? ScriptAtom::ofPointer(thisObject, ScriptAtom::kObject) : ScriptAtom::undefined();
    // The function's nativeData becomes the method index, which is how one handler such as
    // urlVariablesNative serves several script functions.
    call.methodIndex = callee->info()->nativeData;

    installArgumentsAccessor();
    auto* actionContext = new (m_gc) ActionContext(this);
    actionContext->version = static_cast<uint8_t>(timeline ? timelineMovieVersion(timeline) : currentVersion());
    actionContext->target = timeline;
    actionContext->targetValid = timeline ? 1 : 0;
    actionContext->callKind = construct ? kConstructorCallKind : kPlainCallKind;
    pushActionContext(actionContext);
    // Frame and action context are pushed as a pair, and the guard below removes both, even when
    // the native throws.
    m_callFrames.push_back({actionContext, callee, arguments.data(), argc});
    {
        // Locals are destroyed in reverse order: the depth is lowered first, then the security
        // scope ends, and the frame and action context go last. noexcept(false) lets an exception
        // from popActionContext travel on; a destructor is otherwise noexcept and would end the
        // program.
        struct Pop {
            CorePlayer* player;
            ~Pop() noexcept(false)
            {
                player->m_callFrames.pop_back();
                player->popActionContext();
            }
        } pop{&self()};
        SecurityContextScope scope(*this);
        scope.enter(callee->securityContext());
        ++m_callDepth;
        struct Lower {
            uint16_t& depth;
            ~Lower() { --depth; }
        } lower{m_callDepth};
        native(&call);
        // The result goes on the stack before the context's pop may reap. A
        // construction answers its receiver, whatever the handler stored.
        popArguments(argc);
        pushArgument(call.isConstructor ? call.thisAtom : call.result);
    }
    return true;
}

// Actions run only when the call was made now, not when it was deferred or refused. The result
// stays on the stack for the caller to pop.
void CoreClassicAnswers::callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function,
                                           int argc, bool construct)
{
    if (callFunction(thisObject, methodName, function, argc, construct))
        doActions(1);
}

// The null function makes callNow look the name up on the object. Queued actions are not run here.
bool CoreClassicAnswers::callMethodByName(ScriptObject* object, const char* name, int argc)
{
    return callFunction(object, nullptr, internName(name), argc, 0, nullptr, nullptr, 0);
}

void CoreClassicAnswers::scriptStuckNotice(int)
{
    // The debugger connection hears of stopped scripts; without one the
    // aborted flag is all that remains.
}

// ---- Broadcasts

bool CoreClassicPart::pushArgumentsAndCall(ScriptObject* receiver, ScriptAtom eventName, const ScriptAtom* args, int argc,
                                      bool checkDomain)
{
    // The refusal comes before anything is pushed, so the stack is unchanged. A receiver that is
    // null or has no security context is refused too.
    if (checkDomain && m_actionHold) {
        SecurityContext* own = receiver ? receiver->securityContext() : nullptr;
        if (!own || !securityContextDomainFlag(own))
            return false;
    }
    // Pushing backwards leaves the first argument on top, and the event name then goes above it.
    // For arguments a and b the order is b, a, name, so broadcastMessage gets name, a, b with a
    // count of 3.
    for (int i = argc - 1; i >= 0; --i)
        pushArgument(args[i]);
    pushArgument(eventName);
    if (callFunction(receiver, nullptr, internName("broadcastMessage"), argc + 1, 0, nullptr, nullptr, 0))
        doActions(1);
    // Popped even when the call did not run, because callFunction leaves undefined in that case; a
    // deferred broadcast therefore answers false.
    const ScriptAtom result = popResult();
    // Only the boolean true counts; a number 1 or a non-empty string gives false.
    return result.effective().word() == ScriptAtom::kTrueWord;
}

bool CoreClassicPart::callMethodByNameWithArgs(ScriptObject* receiver, const char* eventName, const ScriptAtom* args,
                                          int argc, bool checkDomain)
{
    return pushArgumentsAndCall(receiver, internName(eventName), args, argc, checkDomain);
}

void CoreClassicPart::callGlobalFunctionByPath(const char* path, const char* method, const ScriptAtom* args, int argc,
                                          SecurityDomain* domain)
{
    if (!path || !method || !m_securityContexts)
        return;
    // The contexts are gathered first so that a called function which changes the list cannot
    // disturb the walk.
    std::vector<SecurityContext*> contexts;
    for (SecurityContextListElement* e = m_securityContexts->firstContext(); e; e = e->next)
        contexts.push_back(e->context);
    for (SecurityContext* context : contexts) {
        // A null domain admits every context; otherwise a match on either the strict or the loose
        // domain is enough.
        if (domain && context->strictDomain() != domain && context->looseDomain() != domain)
            continue;
        ScriptObject* global = domainGlobalObject(context);
        if (!global)
            continue;
        // Lookup and call both happen inside this context; the scope ends with each pass, also
        // when the target is not found.
        SecurityContextScope scope(*this);
        scope.enter(context);
        ScriptObject* target = global;
        const char* segment = path;
        // Each step follows one name: "a.b" looks up "a" on the global object, then "b" on the
        // result, and stops at the terminator. An empty path leaves the global object itself as
        // target, and a missing or non-object value skips this context.
        while (target && *segment) {
            const char* dot = std::strchr(segment, '.');
            const std::string name = dot ? std::string(segment, dot) : std::string(segment);
            ScriptVariable* record = target->findVariableByCString(name.c_str());
            target = record ? record->m_value.atom().toScriptObject() : nullptr;
            segment = dot ? dot + 1 : segment + name.size();
        }
        if (!target)
            continue;
        for (int i = argc - 1; i >= 0; --i)
            pushArgument(args[i]);
        callFunction(target, nullptr, internName(method), argc, 0, nullptr, context, 0);
        popResult();
    }
}

// ---- The deferred list

void CoreClassicPart::appendDoLater(DoLaterNode* node)
{
    // The list takes ownership of the node. The size limit is not tested here but in callFunction.
    m_deferredCalls.push_back(node);
}

// Matching nodes are only flagged, not removed; they stay in the list until runDeferredCalls
// passes over and deletes them.
void CoreClassicPart::cancelDoLaterFor(void* interval)
{
    for (DoLaterNode* node : m_deferredCalls) {
        if (node->kind == DoLaterNode::kIntervalComplete && static_cast<DoIntervalCompleteNode*>(node)->interval == interval)
            node->cancelled = 1;
    }
}

void CoreClassicPart::runDeferredCalls()
{
    // While actions run, callFunction would only queue each of these calls again.
    if (m_runningActions || m_deferredCalls.empty())
        return;
    // Calls made by the deferred ones queue behind them for the next run.
    std::vector<DoLaterNode*> nodes;
    nodes.swap(m_deferredCalls);
    for (DoLaterNode* node : nodes) {
        if (!node->cancelled) {
            if (node->kind == DoLaterNode::kCallFunction) {
                auto* call = static_cast<DoCallFunctionNode*>(node);
                auto* thisObject = call->thisObject ? static_cast<ScriptObject*>(call->thisObject->get()) : nullptr;
                auto* function = call->function ? static_cast<ScriptObject*>(call->function->get()) : nullptr;
                auto* timelineObject =
                    call->timelineObject ? static_cast<ScriptObject*>(call->timelineObject->get()) : nullptr;
                // A reference that was set but now yields null means the object was collected, and
                // the call is skipped; one never set is no obstacle. A vanished timeline does not
                // stop the call, which then runs without one.
                const bool objectsLive = (!call->thisObject || thisObject) && (!call->function || function);
                if (objectsLive) {
                    // Pushed last to first, so arguments[0] is topmost again, as it was when the
                    // call was deferred.
                    for (int i = call->argumentCount - 1; i >= 0; --i)
                        pushArgument(call->arguments[i].atom());
                    ScriptThread* timeline = timelineObject ? timelineObject->getTimeline() : nullptr;
                    if (callFunction(thisObject, timeline, call->methodName.atom(), call->argumentCount, call->flag,
                                     function, call->securityContext, 0))
                        doActions(1);
                    // Nobody waits for the value, but it must come off to leave the stack level
                    // for the next node.
                    popResult();
                }
            } else {
                self().completeInterval(static_cast<DoIntervalCompleteNode*>(node)->interval);
            }
        }
        delete node;
    }
}

// Drops the remaining classic call state. Calls still queued are deleted without being run.
void CoreClassicPart::releaseClassicCallState()
{
    releaseStreamOwnerHandles(true);
    for (DoLaterNode* node : m_deferredCalls)
        delete node;
    m_deferredCalls.clear();
    // The loop ends only because dropCachedTargetPaths removes the entry it is given; begin() is
    // read afresh each time, so no iterator outlives a removal.
    while (!m_targetPaths.empty())
        dropCachedTargetPaths(const_cast<ScriptThread*>(m_targetPaths.begin()->first));
    releaseDefaultScopeObject();
}
