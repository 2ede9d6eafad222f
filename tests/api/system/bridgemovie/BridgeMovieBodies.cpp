// The compiled bodies of the sandbox-bridge movie's two blocks
// (BridgeParent.asd, BridgeChild.asd), as a compiler would write them. In
// ActionScript:
//
//     public class BridgeLoader extends Loader {
//         public function BridgeLoader() {
//             super();
//             contentLoaderInfo.addEventListener("init", onInit);
//             contentLoaderInfo.addEventListener("complete", onComplete);
//             load(new URLRequest(childMovieUrl()));
//         }
//         public function onInit(event:Event):void {
//             contentLoaderInfo.parentSandboxBridge = {label: "parent"};
//         }
//         public function onComplete(event:Event):void {
//             var child:Object = contentLoaderInfo.childSandboxBridge;
//             record("parent sees a door " + isDoor(child));
//             record("greet answered " + child.greet(answer));
//             try { child.fail(); } catch (e:*) {
//                 record("door call raised the parent's Error " + (e is Error));
//                 record("door call message " + e.message);
//             }
//             var fail:Function = child.fail;
//             try { fail(); } catch (e:*) { the same lines for "read function" }
//             record("parent sandbox " + Security.sandboxType);
//             record("same domain object " + (SecurityDomain.currentDomain == SecurityDomain.currentDomain));
//             record("languages " + Capabilities.languages);
//             record("total memory positive " + (System.totalMemory > 0));
//             var weak:Dictionary = new Dictionary(true);
//             var key:Object = new Object();
//             key.self = key;
//             weak[key] = 1;
//             record("weak keys before " + count(weak));
//             System.gc();
//             record("entry done");
//         }
//         public function answer(text:String):String { return "parent got " + text; }
//     }
//
//     public class BridgeChild extends Sprite {
//         public function BridgeChild() {
//             super();
//             record("child constructed");
//             loaderInfo.addEventListener("init", onInit);
//         }
//         public function onInit(event:Event):void {
//             loaderInfo.childSandboxBridge = {greet: greet, fail: fail};
//             record("child sandbox " + Security.sandboxType);
//             var parent:Object = loaderInfo.parentSandboxBridge;
//             record("child sees a door " + isDoor(parent));
//             record("child reads label " + parent.label);
//         }
//         public function greet(f:Function):String {
//             record("greet argument is the parent's function " + (f == parentAnswer));
//             record("greet argument is the child's " + (f's toplevel is the child's));
//             return f("child") + "!";
//         }
//         public function fail():void { throw new Error("child refused"); }
//     }
#include "bridgechild.ids.h"
#include "bridgeparent.ids.h"

#include "api/desktop/DoorObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/SpriteObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "tests/api/system/bridgemovie/BridgeMovieHook.h"
#include "tests/support/coreplayer/CompiledBodyCalls.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::aot::bridgeparent {

std::string childMovieUrl;
std::vector<std::string> observed;
const void* parentAnswer = nullptr;
ScriptObject* weakDictionary = nullptr;

}  // namespace tolvane::aot::bridgeparent

namespace tolvane::aot::bridgemovie {

using ::tolvane::aot::bridgeparent::observed;
using namespace ::tolvane::aot::bodycalls;

// object.name(args...) as one call of the object's property, the way a
// compiler emits a call on a value of unknown type.
Atom callPropertyOf(MethodEnv* env, Atom object, const char* name, std::initializer_list<Atom> args)
{
    if (!isNonNullObject(object))
        toplevelOf(env)->throwTypeError(1009);
    AvmCore* core = coreOf(env);
    const Multiname property(core->publicNamespaceForCurrentApi(), core->internConstantCString(name));
    std::vector<Atom> argv{object};
    argv.insert(argv.end(), args.begin(), args.end());
    return atomToObject(object)->callProperty(&property, static_cast<int32_t>(args.size()), argv.data());
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

bool isDoor(Atom value)
{
    return isNonNullObject(value) && dynamic_cast<DoorObject*>(atomToObject(value)) != nullptr;
}

std::string sandboxTypeOf(MethodEnv* env)
{
    return printedOf(env, readOf(env, apiClass(env, "zinth.system.Security"), "sandboxType"));
}

}  // namespace tolvane::aot::bridgemovie

namespace tolvane::aot::bridgeparent {

using namespace ::tolvane::aot::bridgemovie;

Atom BridgeLoader::iinit(LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    const Atom info = readOf(env, self->toAtom(), "contentLoaderInfo");
    callOf(env, info, "addEventListener", {textAtom(env, "init"), readOf(env, self->toAtom(), "onInit")});
    callOf(env, info, "addEventListener", {textAtom(env, "complete"), readOf(env, self->toAtom(), "onComplete")});
    const Atom request = construct(apiClass(env, "zinth.net.URLRequest"), {textAtom(env, childMovieUrl.c_str())});
    callOf(env, self->toAtom(), "load", {request});
    return kUndefinedAtom;
}

void BridgeLoader::onInit(LoaderObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    ScriptObject* offered = toplevelOf(env)->objectClass->newScriptObjectInstance();
    writeOf(env, offered->toAtom(), "label", textAtom(env, "parent"));
    writeOf(env, readOf(env, self->toAtom(), "contentLoaderInfo"), "parentSandboxBridge", offered->toAtom());
}

void BridgeLoader::onComplete(LoaderObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    PlayerToplevel* toplevel = toplevelOf(env);
    const Atom info = readOf(env, self->toAtom(), "contentLoaderInfo");
    const Atom child = readOf(env, info, "childSandboxBridge");
    observed.push_back(std::string("parent sees a door ") + yesNo(isDoor(child)));
    const Atom answer = readOf(env, self->toAtom(), "answer");
    parentAnswer = isNonNullObject(answer) ? atomToObject(answer) : nullptr;
    observed.push_back("greet answered " + printedOf(env, callPropertyOf(env, child, "greet", {answer})));

    // The child's Error, through a call of the door and through the
    // function read from it.
    const struct {
        const char* how;
        Atom (*call)(MethodEnv*, Atom, const char*, std::initializer_list<Atom>);
    } failures[] = {{"door call", callPropertyOf}, {"read function", callOf}};
    for (const auto& failure : failures) {
        const std::optional<Atom> thrown = catchRaise(coreOf(env), [&] { failure.call(env, child, "fail", {}); });
        const bool own = thrown && toplevel->instanceOf(*thrown, toplevel->errorClass()->toAtom()) == kTrueAtom;
        observed.push_back(std::string(failure.how) + " raised the parent's Error " + yesNo(own));
        if (thrown && isNonNullObject(*thrown))
            observed.push_back(std::string(failure.how) + " message " + printedOf(env, readOf(env, *thrown, "message")));
    }

    observed.push_back("parent sandbox " + sandboxTypeOf(env));
    const Atom domains = apiClass(env, "zinth.system.SecurityDomain");
    const Atom first = readOf(env, domains, "currentDomain");
    const Atom second = readOf(env, domains, "currentDomain");
    observed.push_back(std::string("same domain object ") + yesNo(isNonNullObject(first) && first == second));
    observed.push_back("languages " + printedOf(env, readOf(env, apiClass(env, "zinth.system.Capabilities"), "languages")));
    const Atom system = apiClass(env, "zinth.system.System");
    const double memory = coreOf(env)->atomToNumber(readOf(env, system, "totalMemory"));
    observed.push_back(std::string("total memory positive ") + yesNo(memory > 0));

    const Atom weak = construct(apiClass(env, "zinth.utils.Dictionary"), {kTrueAtom});
    // The key refers to itself: only a collection of the whole heap, not
    // the counts, finds it unreachable.
    ScriptObject* key = toplevel->objectClass->newScriptObjectInstance();
    writeOf(env, key->toAtom(), "self", key->toAtom());
    atomToObject(weak)->setAtomProperty(key->toAtom(), coreOf(env)->intToAtom(1));
    // Counted for the test, which gives the count back.
    weakDictionary = atomToObject(weak);
    weakDictionary->incrementRef();
    int keys = 0;
    for (int32_t i = weakDictionary->nextNameIndex(0); i > 0; i = weakDictionary->nextNameIndex(i))
        ++keys;
    observed.push_back("weak keys before " + std::to_string(keys));
    callOf(env, system, "gc", {});
    observed.push_back("entry done");
}

String* BridgeLoader::answer(LoaderObject* self, String* text, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return String::concat(coreOf(env)->internConstantCString("parent got "), text);
}

Atom BridgeLoader::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::bridgeparent

namespace tolvane::aot::bridgechild {

using namespace ::tolvane::aot::bridgemovie;
using ::tolvane::aot::bridgeparent::parentAnswer;

Atom BridgeChild::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    observed.push_back("child constructed");
    callOf(env, readOf(env, self->toAtom(), "loaderInfo"), "addEventListener",
           {textAtom(env, "init"), readOf(env, self->toAtom(), "onInit")});
    return kUndefinedAtom;
}

void BridgeChild::onInit(SpriteObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom info = readOf(env, self->toAtom(), "loaderInfo");
    ScriptObject* offered = toplevelOf(env)->objectClass->newScriptObjectInstance();
    writeOf(env, offered->toAtom(), "greet", readOf(env, self->toAtom(), "greet"));
    writeOf(env, offered->toAtom(), "fail", readOf(env, self->toAtom(), "fail"));
    writeOf(env, info, "childSandboxBridge", offered->toAtom());
    observed.push_back("child sandbox " + sandboxTypeOf(env));
    const Atom parent = readOf(env, info, "parentSandboxBridge");
    observed.push_back(std::string("child sees a door ") + yesNo(isDoor(parent)));
    observed.push_back("child reads label " + printedOf(env, readOf(env, parent, "label")));
}

String* BridgeChild::greet(SpriteObject* self, FunctionObject* f, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    observed.push_back(std::string("greet argument is the parent's function ") + yesNo(f == parentAnswer));
    observed.push_back(std::string("greet argument is the child's ") +
                       yesNo(f && f->toplevel() == env->toplevel()));
    if (!f)
        toplevelOf(env)->throwTypeError(1009);
    Atom argv[] = {kNullObjectAtom, textAtom(env, "child")};
    const Atom result = f->call(1, argv);
    return String::concat(coreOf(env)->atomToString(result), coreOf(env)->internConstantCString("!"));
}

void BridgeChild::fail(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ClassClosure* errors = toplevelOf(env)->errorClass();
    const Atom error = construct(errors->toAtom(), {textAtom(env, "child refused")});
    coreOf(env)->throwAtom(error);
}

Atom BridgeChild::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::bridgechild
