// The compiled bodies of the benchmark block (ProxyBench.asd), as a compiler
// would write them. In ActionScript:
//
//     public class ForwardingProxy extends Proxy {
//         public var target:Object;
//         public function ForwardingProxy(target:Object) { super(); this.target = target; }
//         override zinth_proxy function getProperty(name:*):* { return target[name]; }
//     }
#include "proxybench.ids.h"

#include "api.ids.h"
#include "api/utils/ProxyObject.h"

#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/xml/QNameObject.h"

namespace tolvane::aot::proxybench {

Atom ForwardingProxy::iinit(ProxyObject* self, Atom target, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    MethodEnv* base = (*api::kAbcInfo.abcEnvCell)->methodForDirectCall(api::Proxy::kIinit);
    api::Proxy::iinit(self, base);
    ::tolvane::setProperty(env, self->toAtom(), nameOf(env, "target"), target);
    return kUndefinedAtom;
}

Atom ForwardingProxy::getProperty(ProxyObject* self, Atom name, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    // The declared variable is a slot read.
    const Atom target = self->getSlotAtom(ForwardingProxy::slot::target - 1);
    QNameObject* qname = asQNameObject(name);
    String* key = qname ? qname->get_localName() : stringOf(env, name);
    return ::tolvane::getProperty(env, target, key);
}

}  // namespace tolvane::aot::proxybench
