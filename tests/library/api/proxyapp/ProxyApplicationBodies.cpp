// The compiled bodies of the proxy application block (ProxyApplication.asd),
// as a compiler would write them. In ActionScript:
//
//     public class LoggingProxy extends Proxy {
//         public var target:Object;
//         public var log:Array;
//         public function LoggingProxy(target:Object, log:Array) {
//             super(); this.target = target; this.log = log;
//         }
//         function key(name:*):String { return name is QName ? name.localName : String(name); }
//         override zinth_proxy function getProperty(name:*):* {
//             log.push("getProperty", name); return target[key(name)];
//         }
//         override zinth_proxy function setProperty(name:*, value:*):void {
//             log.push("setProperty", name); target[key(name)] = value;
//         }
//         override zinth_proxy function callProperty(name:*, ...rest):* {
//             log.push("callProperty", name); return target[key(name)].apply(target, rest);
//         }
//         override zinth_proxy function hasProperty(name:*):Boolean {
//             log.push("hasProperty", name); return key(name) in target;
//         }
//         override zinth_proxy function deleteProperty(name:*):Boolean {
//             log.push("deleteProperty", name);
//             return (key(name) in target) && delete target[key(name)];
//         }
//         override zinth_proxy function getDescendants(name:*):* {
//             log.push("getDescendants", name); return target[key(name)];
//         }
//         // nextNameIndex, nextName and nextValue walk the target's own
//         // properties with the same indices, logging each step.
//         public function declared():String { return "declared"; }
//     }
//     public class ReadOnlyProxy extends Proxy {
//         override zinth_proxy function getProperty(name:*):* { return "read:" + String(name); }
//     }
//     public class CountingProxy extends Proxy {
//         override zinth_proxy function nextNameIndex(index:int):int { return index < 2 ? index + 1 : 0; }
//     }
#include "proxyapp.ids.h"

#include "api.ids.h"
#include "api/utils/ProxyObject.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/xml/QNameObject.h"

#include <vector>

namespace tolvane::aot::proxyapp {

namespace {

void enter(ScriptObject* self, MethodEnv* env)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
}

Atom targetOf(ProxyObject* self, MethodEnv* env)
{
    return getProperty(env, self->toAtom(), nameOf(env, "target"));
}

void logStep(ProxyObject* self, const char* method, Atom name, MethodEnv* env)
{
    const Atom log = getProperty(env, self->toAtom(), nameOf(env, "log"));
    auto* array = dynamic_cast<ArrayObject*>(atomToObject(log));
    const Atom entry[] = {nameOf(env, method)->toAtom(), name};
    array->push(entry, 2);
}

String* keyOf(Atom name, MethodEnv* env)
{
    if (QNameObject* qname = asQNameObject(name))
        return qname->get_localName();
    return stringOf(env, name);
}

}  // namespace

Atom LoggingProxy::iinit(ProxyObject* self, Atom target, ArrayObject* log, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::Proxy::kIinit);
    api::Proxy::iinit(self, base);
    setProperty(env, self->toAtom(), nameOf(env, "target"), target);
    setProperty(env, self->toAtom(), nameOf(env, "log"), log ? log->toAtom() : kNullObjectAtom);
    return kUndefinedAtom;
}

Atom LoggingProxy::getProperty(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "getProperty", name, env);
    return ::tolvane::getProperty(env, targetOf(self, env), keyOf(name, env));
}

void LoggingProxy::setProperty(ProxyObject* self, Atom name, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "setProperty", name, env);
    ::tolvane::setProperty(env, targetOf(self, env), keyOf(name, env), value);
}

Atom LoggingProxy::callProperty(ProxyObject* self, Atom name, const Atom* restAtoms, uint32_t restCount,
                                ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "callProperty", name, env);
    const Atom target = targetOf(self, env);
    const Atom function = ::tolvane::getProperty(env, target, keyOf(name, env));
    if (!isNonNullObject(function))
        env->toplevel()->throwTypeError(1006);
    std::vector<Atom> argv(restCount + 1);
    argv[0] = target;
    for (uint32_t i = 0; i < restCount; ++i)
        argv[i + 1] = restAtoms[i];
    return atomToObject(function)->call(static_cast<int32_t>(restCount), argv.data());
}

bool LoggingProxy::hasProperty(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "hasProperty", name, env);
    return env->toplevel()->inOperator(keyOf(name, env)->toAtom(), targetOf(self, env)) == kTrueAtom;
}

bool LoggingProxy::deleteProperty(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "deleteProperty", name, env);
    const Atom target = targetOf(self, env);
    const Atom key = keyOf(name, env)->toAtom();
    if (env->toplevel()->inOperator(key, target) != kTrueAtom)
        return false;
    return atomToObject(target)->deleteAtomProperty(key);
}

Atom LoggingProxy::getDescendants(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "getDescendants", name, env);
    return ::tolvane::getProperty(env, targetOf(self, env), keyOf(name, env));
}

int32_t LoggingProxy::nextNameIndex(ProxyObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "nextNameIndex", atomOf(env, index), env);
    return atomToObject(targetOf(self, env))->nextNameIndex(index);
}

String* LoggingProxy::nextName(ProxyObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "nextName", atomOf(env, index), env);
    return stringOf(env, atomToObject(targetOf(self, env))->nextName(index));
}

Atom LoggingProxy::nextValue(ProxyObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    logStep(self, "nextValue", atomOf(env, index), env);
    return atomToObject(targetOf(self, env))->nextValue(index);
}

String* LoggingProxy::declared(ProxyObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return nameOf(env, "declared");
}

Atom ReadOnlyProxy::iinit(ProxyObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::Proxy::kIinit);
    return api::Proxy::iinit(self, base);
}

Atom ReadOnlyProxy::getProperty(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    String* text = String::concat(nameOf(env, "read:"), stringOf(env, name));
    return text->toAtom();
}

Atom CountingProxy::iinit(ProxyObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::Proxy::kIinit);
    return api::Proxy::iinit(self, base);
}

int32_t CountingProxy::nextNameIndex(ProxyObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    enter(self, env);
    return index < 2 ? index + 1 : 0;
}

}  // namespace tolvane::aot::proxyapp
