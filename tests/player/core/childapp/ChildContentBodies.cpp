// The compiled bodies of the child-content test's two movie blocks
// (ParentLoader.asd, ChildMovie.asd), as a compiler would write them. In
// ActionScript:
//
//     public class ChildLoader extends Loader {
//         public function ChildLoader() {
//             super();
//             contentLoaderInfo.addEventListener("init", onInit);
//             contentLoaderInfo.addEventListener("complete", onComplete);
//             if (childMovieUrl()) load(new URLRequest(childMovieUrl()));
//             else loadBytes(childMovieBytes());
//         }
//         public function onInit(event:Event):void { record("init"); }
//         public function onComplete(event:Event):void {
//             if (content is not ChildMovie) { record the content's class or the image's type; return; }
//             record("complete " + getQualifiedClassName(content));
//             record("children " + content.numChildren);
//             var domain:ApplicationDomain = contentLoaderInfo.applicationDomain;
//             record("same class " + (domain.getDefinition("ChildMovie") == content.constructor));
//             record("loader's domain sees it " + ApplicationDomain.currentDomain.hasDefinition("ChildMovie"));
//             if (imageBytes().length) {
//                 var context:LoaderContext = new LoaderContext();
//                 context.imageDecodingPolicy = "onLoad";
//                 loadBytes(imageBytes(), context);
//             }
//         }
//     }
//
//     public class ChildMovie extends Sprite {
//         public function ChildMovie() { super(); trace("child constructed"); }
//     }
//
//     public class UrlChildMovie extends MovieClip {
//         public function UrlChildMovie() {
//             super();
//             trace("url child constructed");
//             record("child constructed");
//             addEventListener("exitFrame", onExitFrame);
//         }
//         public function onExitFrame(event:Event):void {
//             record("child exitFrame");
//             removeEventListener("exitFrame", onExitFrame);
//         }
//     }
//
// The child movie's and the image's bytes come from the test
// (childMovieBytes, imageBytes), and record appends to its list of
// observations. A completion whose content is not the child's document
// records the LoaderInfo's content type instead.
#include "corechild.ids.h"
#include "coreparent.ids.h"
#include "coreurlchild.ids.h"

#include "api/display/LoaderObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/SpriteObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "tests/player/core/childapp/ChildContentHook.h"
#include "tests/support/coreplayer/CompiledBodyCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tolvane::aot::childcontent {

using bodycalls::callOf;
using bodycalls::constructBase;
using bodycalls::printedOf;
using bodycalls::readOf;
using bodycalls::textAtom;
using bodycalls::toplevelOf;

}  // namespace tolvane::aot::childcontent

namespace tolvane::aot::coreparent {

// These four variables are the only channel between the test and the bodies below. childMovieUrl
// and childMovieBytes are read once, while ChildLoader is constructed, so they have to be filled
// before that; imageBytes is not looked at until the child movie has completed.
std::vector<uint8_t> childMovieBytes;
std::string childMovieUrl;
std::vector<uint8_t> imageBytes;
// The bodies only append here and never clear it, so lines from an earlier run stay until the test
// empties it. UrlChildMovie appends to the same list, which puts the loader's and the child's
// lines in the order in which they really ran.
std::vector<std::string> observed;

using namespace ::tolvane::aot::childcontent;

// Both listeners are registered before a load is started, so neither event can be missed, even if
// the load made progress inside the call. Properties and methods are reached by name through
// readOf and callOf.
Atom ChildLoader::iinit(LoaderObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    constructBase(self, env);
    const Atom info = readOf(env, self->toAtom(), "contentLoaderInfo");
    // Reading onInit from the instance gives a method closure bound to it, as in ActionScript, so
    // the listener later runs with this Loader as self.
    callOf(env, info, "addEventListener", {textAtom(env, "init"), readOf(env, self->toAtom(), "onInit")});
    callOf(env, info, "addEventListener", {textAtom(env, "complete"), readOf(env, self->toAtom(), "onComplete")});
    // The URL wins: when it is set, this branch returns and childMovieBytes is not read, even if
    // both are filled.
    if (!childMovieUrl.empty()) {
        PlayerToplevel* toplevel = toplevelOf(env);
        // URLRequest is looked up by name in the domain of the player's own API block rather than
        // in the domain of this movie.
        const Atom requests = toplevel->resolveDefinitionByName(
            toplevel->playerglobalEnv()->abcEnv()->domainEnv(), coreOf(env)->internConstantCString("zinth.net.URLRequest"));
        // Slot 0 carries the class itself and the real arguments follow it. The count given to
        // construct leaves slot 0 out, so this array of two goes with a count of 1.
        Atom made[2] = {requests, coreOf(env)->newStringFromUtf8CString(childMovieUrl.c_str())->toAtom()};
        const Atom request = atomToObject(requests)->construct(1, made);
        callOf(env, self->toAtom(), "load", {request});
        return kUndefinedAtom;
    }
    ClassClosure* byteArrays = toplevelOf(env)->byteArrayClass();
    Atom argv[1] = {byteArrays->toAtom()};
    const Atom bytes = byteArrays->construct(0, argv);
    auto* array = static_cast<ByteArrayObject*>(atomToObject(bytes));
    // An empty vector may return a null data pointer, so the write is skipped for it. loadBytes is
    // still called then, with a ByteArray of length zero.
    if (!childMovieBytes.empty())
        array->byteArray().write(childMovieBytes.data(), static_cast<uint32_t>(childMovieBytes.size()));
    callOf(env, self->toAtom(), "loadBytes", {bytes});
    return kUndefinedAtom;
}

void ChildLoader::onInit(LoaderObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    observed.push_back("init");
}

// Handles each completion of this Loader, since the listener is not removed. With an image set it
// can run twice: first the content is ChildMovie, which records the comparisons and starts the
// image load; then the content is the image, which takes the branch for other classes and ends
// there.
void ChildLoader::onComplete(LoaderObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    const Atom content = readOf(env, self->toAtom(), "content");
    // Tested before the traits are read below, because a null or non-object atom has no object to
    // take a class name from.
    if (!isNonNullObject(content)) {
        observed.push_back("complete without content");
        return;
    }
    StringBuffer className(coreOf(env));
    className.writeString(atomToObject(content)->traits()->name());
    // This test also ends the chain of loads. Only a ChildMovie gets as far as the image load at
    // the end, so the image's own completion cannot start another one.
    if (std::string(className.c_str()) != "ChildMovie") {
        const Atom loaded = readOf(env, self->toAtom(), "contentLoaderInfo");
        const std::string type = printedOf(env, readOf(env, loaded, "contentType"));
        // rfind with position 0 can match only at the start, so this is a prefix test: "image/png"
        // gives 0 and records "complete image image/png", while a type with "image/" further in
        // gives npos.
        if (type.rfind("image/", 0) == 0) {
            observed.push_back("complete image " + type);
            return;
        }
        // Content that is neither ChildMovie nor an image ends here with its class name and child
        // count. A UrlChildMovie document, for example, records "complete UrlChildMovie".
        observed.push_back(std::string("complete ") + className.c_str());
        observed.push_back("children " + printedOf(env, readOf(env, content, "numChildren")));
        return;
    }
    observed.push_back(std::string("complete ") + className.c_str());
    observed.push_back("children " + printedOf(env, readOf(env, content, "numChildren")));
    const Atom info = readOf(env, self->toAtom(), "contentLoaderInfo");
    const Atom domain = readOf(env, info, "applicationDomain");
    const Atom definition = callOf(env, domain, "getDefinition", {textAtom(env, "ChildMovie")});
    const Atom constructor = readOf(env, content, "constructor");
    // The atoms are compared directly, so "true" means that the domain's definition and the
    // content's constructor are one and the same class object, not merely two classes of the same
    // name.
    observed.push_back(std::string("same class ") + (definition == constructor ? "true" : "false"));
    // ApplicationDomain is class 32 of the API block.
    ClassClosure* domains = toplevelOf(env)->resolveClassById(32);
    const Atom current = readOf(env, domains->toAtom(), "currentDomain");
    // The question goes to the loader's own domain this time, not to the one read from the
    // LoaderInfo. The answer is recorded as it comes, and judging it is left to the test.
    const Atom seen = callOf(env, current, "hasDefinition", {textAtom(env, "ChildMovie")});
    observed.push_back("loader's domain sees it " + printedOf(env, seen));
    // Without an image the list ends with the domain line, and "image load started" is not
    // recorded. The return also means that the write below never sees an empty vector.
    if (imageBytes.empty())
        return;
    // The same Loader loads the image next, decoded before it shows.
    PlayerToplevel* toplevel = toplevelOf(env);
    const Atom contexts = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                            coreOf(env)->internConstantCString("zinth.system.LoaderContext"));
    Atom none[1] = {contexts};
    // LoaderContext is built without arguments: the array holds only the class in slot 0, and the
    // count is 0.
    const Atom context = atomToObject(contexts)->construct(0, none);
    // The policy is stored on the context before loadBytes receives it, so the load has it from
    // the start.
    toplevel->setPublicProperty(atomToObject(context), "imageDecodingPolicy", textAtom(env, "onLoad"));
    ClassClosure* byteArrays = toplevel->byteArrayClass();
    Atom argv[1] = {byteArrays->toAtom()};
    const Atom bytes = byteArrays->construct(0, argv);
    static_cast<ByteArrayObject*>(atomToObject(bytes))
        ->byteArray()
        .write(imageBytes.data(), static_cast<uint32_t>(imageBytes.size()));
    callOf(env, self->toAtom(), "loadBytes", {bytes, context});
    // Recorded once loadBytes has returned. A line from a listener that ran inside that call would
    // therefore stand before this one.
    observed.push_back("image load started");
}

// The class has no static state to set up, so its initializer only checks the receiver and returns
// undefined. The other two classes' initializers do the same.
Atom ChildLoader::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreparent

namespace tolvane::aot::corechild {

// Reports only to the console. The construction of a ChildMovie therefore leaves no line in
// observed, unlike that of UrlChildMovie.
Atom ChildMovie::iinit(SpriteObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::childcontent::constructBase(self, env);
    coreOf(env)->console.writeCString("child constructed\n");
    return kUndefinedAtom;
}

Atom ChildMovie::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::corechild

namespace tolvane::aot::coreurlchild {

using ::tolvane::aot::coreparent::observed;

// Reports to the console and to observed, then listens for its own exitFrame. As the listener is
// added after the line is recorded, "child constructed" precedes this instance's "child
// exitFrame".
Atom UrlChildMovie::iinit(MovieClipObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    ::tolvane::aot::childcontent::constructBase(self, env);
    coreOf(env)->console.writeCString("url child constructed\n");
    observed.push_back("child constructed");
    ::tolvane::aot::childcontent::callOf(env, self->toAtom(), "addEventListener",
                                          {::tolvane::aot::childcontent::textAtom(env, "exitFrame"),
                                           ::tolvane::aot::childcontent::readOf(env, self->toAtom(), "onExitFrame")});
    return kUndefinedAtom;
}

// Works once per instance: it records the frame exit and then removes itself, so later frames add
// no lines. The removal reads onExitFrame again and relies on ActionScript giving the same closure
// for the same method and instance, as removeEventListener matches by the function.
void UrlChildMovie::onExitFrame(MovieClipObject* self, EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    (void)event;
    if (!self)
        throwNullReceiverError(env->toplevel());
    observed.push_back("child exitFrame");
    ::tolvane::aot::childcontent::callOf(env, self->toAtom(), "removeEventListener",
                                          {::tolvane::aot::childcontent::textAtom(env, "exitFrame"),
                                           ::tolvane::aot::childcontent::readOf(env, self->toAtom(), "onExitFrame")});
}

Atom UrlChildMovie::cinit(ClassClosure* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::coreurlchild
