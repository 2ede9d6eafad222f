// The compiled bodies of the remoting movie's block (RemotingClient.asd),
// as a compiler would write them. In ActionScript:
//
//     public class RemotingClient extends Sprite {
//         public function RemotingClient() {
//             super();
//             var nc:NetConnection = new NetConnection();
//             nc.addEventListener("netStatus", onNetStatus);
//             nc.client = this;
//             nc.objectEncoding = 3;
//             if (idleTimeoutMs > 0) nc.httpIdleTimeout = idleTimeoutMs;
//             nc.connect(gatewayUrl);
//             nc.addHeader("Token", false, "t1");
//             var responder:Responder = new Responder(onResult, onFault);
//             var child:Object = {depth: 2};
//             var graph:Object = {name: "node", when: 3.5, left: child, right: child};
//             graph.self = graph;
//             graph.list = [child, null, "three"];
//             nc.call("svc.echo", responder, graph);
//             nc.call("svc.refuse", responder);
//             var broken:NetConnection = new NetConnection();
//             broken.addEventListener("netStatus", onNetStatus);
//             broken.connect(brokenGatewayUrl);
//             broken.call("svc.echo", responder, "lost");
//             record("calls sent");
//         }
//         public function onResult(value:Object):void {
//             record("result name " + value.name + " when " + value.when + " self " + (value.self == value)
//                    + " shared " + (value.left == value.right) + " depth " + value.left.depth
//                    + " list " + value.list.length + " " + (value.list[0] == value.left) + " " + value.list[2]);
//         }
//         public function onFault(info:Object):void { record("fault " + info.code); }
//         public function onNetStatus(event:NetStatusEvent):void {
//             record("status " + event.info.code + " " + event.info.description);
//         }
//         public function serverNote(value:Object):void { record("note " + value); }
//     }
#include "remotingclient.ids.h"

#include "api/display/SpriteObject.h"
#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "tests/api/net/remotingmovie/RemotingMovieHook.h"
#include "tests/support/coreplayer/CompiledBodyCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::aot::remotingclient {

std::string gatewayUrl;
std::string brokenGatewayUrl;
double idleTimeoutMs = 0;
std::vector<std::string> observed;
ScriptObject* connections[2] = {};

namespace {

using namespace ::tolvane::aot::bodycalls;

Atom newObject(MethodEnv* env)
{
    return toplevelOf(env)->objectClass->newScriptObjectInstance()->toAtom();
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// new NetConnection() listening for "netStatus" with onNetStatus; counted
// for the test in the slot.
Atom newConnection(SpriteObject* self, MethodEnv* env, int slot)
{
    const Atom nc = construct(apiClass(env, "zinth.net.NetConnection"), {});
    callOf(env, nc, "addEventListener", {textAtom(env, "netStatus"), readOf(env, self->toAtom(), "onNetStatus")});
    connections[slot] = atomToObject(nc);
    connections[slot]->incrementRef();
    return nc;
}

}  // namespace

Atom RemotingClient::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    AvmCore* core = coreOf(env);
    const Atom nc = newConnection(self, env, 0);
    writeOf(env, nc, "client", self->toAtom());
    writeOf(env, nc, "objectEncoding", core->intToAtom(3));
    if (idleTimeoutMs > 0)
        writeOf(env, nc, "httpIdleTimeout", core->doubleToAtom(idleTimeoutMs));
    callOf(env, nc, "connect", {textAtom(env, gatewayUrl.c_str())});
    callOf(env, nc, "addHeader", {textAtom(env, "Token"), kFalseAtom, textAtom(env, "t1")});
    const Atom responder = construct(apiClass(env, "zinth.net.Responder"),
                                     {readOf(env, self->toAtom(), "onResult"), readOf(env, self->toAtom(), "onFault")});
    const Atom child = newObject(env);
    writeOf(env, child, "depth", core->intToAtom(2));
    const Atom graph = newObject(env);
    writeOf(env, graph, "name", textAtom(env, "node"));
    writeOf(env, graph, "when", core->doubleToAtom(3.5));
    writeOf(env, graph, "left", child);
    writeOf(env, graph, "right", child);
    writeOf(env, graph, "self", graph);
    ArrayObject* list = static_cast<ArrayClass*>(toplevelOf(env)->arrayClass.value())->newArray();
    const Atom items[] = {child, kNullObjectAtom, textAtom(env, "three")};
    list->push(items, 3);
    writeOf(env, graph, "list", list->toAtom());
    callOf(env, nc, "call", {textAtom(env, "svc.echo"), responder, graph});
    callOf(env, nc, "call", {textAtom(env, "svc.refuse"), responder});

    const Atom broken = newConnection(self, env, 1);
    callOf(env, broken, "connect", {textAtom(env, brokenGatewayUrl.c_str())});
    callOf(env, broken, "call", {textAtom(env, "svc.echo"), responder, textAtom(env, "lost")});
    observed.push_back("calls sent");
    return kUndefinedAtom;
}

void RemotingClient::onResult(SpriteObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom left = readOf(env, value, "left");
    const Atom list = readOf(env, value, "list");
    observed.push_back("result name " + printedOf(env, readOf(env, value, "name")) + " when " +
                       printedOf(env, readOf(env, value, "when")) + " self " +
                       yesNo(readOf(env, value, "self") == value) + " shared " +
                       yesNo(left == readOf(env, value, "right")) + " depth " +
                       printedOf(env, readOf(env, left, "depth")) + " list " +
                       printedOf(env, readOf(env, list, "length")) + " " +
                       yesNo(atomToObject(list)->getUintProperty(0) == left) + " " +
                       printedOf(env, atomToObject(list)->getUintProperty(2)));
}

void RemotingClient::onFault(SpriteObject* self, Atom info, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    observed.push_back("fault " + printedOf(env, readOf(env, info, "code")));
}

void RemotingClient::onNetStatus(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom info = readOf(env, event ? event->toAtom() : kNullObjectAtom, "info");
    observed.push_back("status " + printedOf(env, readOf(env, info, "code")) + " " +
                       printedOf(env, readOf(env, info, "description")));
}

void RemotingClient::serverNote(SpriteObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    observed.push_back("note " + printedOf(env, value));
}

Atom RemotingClient::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::remotingclient
