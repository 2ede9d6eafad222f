// The display objects of a field's inline images: what the classic engine
// asks of the TextField when an html image of a script movie is laid out
// (an instance of a class, a Loader for a file, a white placeholder sprite
// as the image's mask) and when it drops an image. They are children of the
// field's node.
#include "api/text/TextFieldObject.h"

#include "api/display/GraphicsObject.h"
#include "api/display/LoaderObject.h"
#include "api/display/SpriteObject.h"
#include "api/net/URLRequestObject.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/RichEdit.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/String.h"

#include <memory>

namespace tolvane {

namespace {

constexpr double kImageTwipsPerPixel = 20.0;
// The placeholder's white, opaque as the engine asks for it.
constexpr uint32_t kPlaceholderColour = 0xFFFFFF;
constexpr double kPlaceholderAlpha = 100.0;
// The decoding policy and deblocking of an image's load.
constexpr const char* kImageDecodingPolicy = "onDemand";
constexpr double kNoDeblocking = 0;

// A code context of a movie as its own code runs in (its domain, and the
// compatibility its blocks were loaded with, which decides the API version
// of the names it defines), current while the scope lives; none is pushed
// without a movie.
class MovieCodeScope {
public:
    MovieCodeScope(PlayerAvmCore* core, ScriptPlayer* movie)
    {
        PlayerCodeContext* context = core && movie ? core->setCodeContextFields(movie, movie->m_domainEnv.value()) : nullptr;
        if (context)
            m_frame = std::make_unique<MethodFrameGuard>(core, context);
    }
    bool pushed() const { return m_frame != nullptr; }

private:
    std::unique_ptr<MethodFrameGuard> m_frame;
};

// The class of the name in the movie's domain. The names a movie's blocks
// define carry the API version the core loaded them with (its active one),
// whatever code runs now: a layout the display list runs has none running,
// and the name is looked up with that version. ReferenceError 1014 when the
// domain defines no class of the name.
ClassClosure* imageClassNamed(PlayerToplevel* top, AvmCore* core, DomainEnv* domain, String* name)
{
    const Multiname parsed = top->parseQualifiedName(name);
    const Multiname versioned(core->namespaceForApi(parsed.getNamespace(), core->activeApiVersion), parsed.getName());
    const uintptr_t script = domain ? core->domainMgr->lookupScriptEnv(domain, versioned) : 0;
    Atom found = kUndefinedAtom;
    if (script && script != DomainMgr::kAmbiguous) {
        ScriptObject* global = reinterpret_cast<ScriptEnv*>(script)->initializedGlobal();
        found = top->getProperty(global->toAtom(), &versioned, global->vtable);
    }
    ClassClosure* classes = top->classClass;
    if (!classes || !atomIsOfType(found, classes->ivtable()->traits))
        top->throwReferenceErrorForName(kClassNotFoundError, &versioned);
    return static_cast<ClassClosure*>(atomToObject(found));
}

}  // namespace

ScriptPlayer* TextFieldObject::fieldMovie() const
{
    SObject* own = node();
    return own && own->character ? own->character->m_player : nullptr;
}

template <class Body>
void TextFieldObject::reportingErrors(Body&& body)
{
    PlayerAvmCore* player = playerCore();
    ExceptionFrame guard;
    guard.run(core(), body, [&](Exception* exception) {
        if (player)
            player->reportUncaughtError(exception, toplevel());
    });
}

SObject* TextFieldObject::createImageFromClass(String* className, String* id)
{
    RichEdit* field = engine();
    if (!field || !className)
        return nullptr;
    ScriptPlayer* movie = fieldMovie();
    MovieCodeScope running(playerCore(), movie);
    if (!running.pushed())
        return nullptr;
    PlayerToplevel* top = playerToplevel();
    ClassClosure* cls = imageClassNamed(top, core(), movie->m_domainEnv.value(), className);
    ClassClosure* displayObjects = top->resolveClassById(PlayerToplevel::kDisplayObjectClassId);
    Traits* traits = cls->ivtable() ? cls->ivtable()->traits.value() : nullptr;
    if (!traits || !displayObjects || !traits->isSubtypeOf(displayObjects->ivtable()->traits))
        throwPlayerError(toplevel()->typeErrorClass(), kImageClassNotDisplayObject, className);
    ScriptObject* made = nullptr;
    if (cls == top->resolveClassById(kVideoClassId)) {
        // As large as the field's box, in whole pixels.
        const auto width = static_cast<int32_t>(field->bounds.xmax / kImageTwipsPerPixel);
        const auto height = static_cast<int32_t>(field->bounds.ymax / kImageTwipsPerPixel);
        made = top->constructWithSignature(cls, "ii", width, height);
    } else {
        made = top->constructWithSignature(cls, "");
    }
    auto* image = dynamic_cast<DisplayObject*>(made);
    SObject* imageNode = image ? image->node() : nullptr;
    if (!imageNode)
        return nullptr;
    // A sprite's timeline stays on its first frame; a clip plays.
    const bool timeline = imageNode->kind == SCharacter::kSprite || imageNode->kind == SCharacter::kLoadedMovie;
    if (timeline && !(image->flags() & kIsMovieClip) && imageNode->thread.value())
        imageNode->thread.value()->stopPlaying();
    addImageChild(image);
    if (id)
        image->set_name(id);
    return image->node();
}

SObject* TextFieldObject::loadImageFromURL(String* url, String* id, bool checkPolicyFile)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(url ? url->toAtom() : kNullObjectAtom, "url");
    if (!engine())
        return nullptr;
    std::unique_ptr<MovieCodeScope> running;
    if (!core()->currentCodeContext()) {
        running = std::make_unique<MovieCodeScope>(playerCore(), fieldMovie());
        if (!running->pushed())
            return nullptr;
    }
    PlayerToplevel* top = playerToplevel();
    auto* request = dynamic_cast<URLRequestObject*>(top->constructWithSignature(top->resolveClassById(kURLRequestClassId), ""));
    auto* loader = dynamic_cast<LoaderObject*>(top->constructWithSignature(top->resolveClassById(kLoaderClassId), ""));
    auto* domains = dynamic_cast<ApplicationDomainClass*>(top->resolveClassById(kApplicationDomainClassId));
    if (!request || !loader || !domains)
        return nullptr;
    // A Loader made by script has no node of its own yet (the display
    // natives give one only to placed Loaders): the image's Loader shows on
    // a node of the running movie's placeholder sprite, as a file image of a
    // classic field does.
    if (!loader->node()) {
        CorePlayer* player = corePlayer();
        SObject* made = player ? player->createDisplayNode(loader, nullptr, nullptr, top) : nullptr;
        if (!made)
            return nullptr;
        loader->setNode(made);
        made->setScriptObject(loader);
    }
    request->set_url(url);
    if (id)
        loader->set_name(id);
    auto* domain = dynamic_cast<ApplicationDomainObject*>(
        top->constructWithSignature(domains, "o", static_cast<ScriptObject*>(domains->get_currentDomain())));
    addImageChild(loader);
    // The load's own failure leaves the loader empty; it is not the
    // engine's.
    ExceptionFrame guard;
    guard.run(
        core(),
        [&] {
            loader->_load(request, checkPolicyFile, domain, nullptr, nullptr, kNullObjectAtom, kNoDeblocking, true,
                          core()->internConstantCString(kImageDecodingPolicy));
        },
        [](Exception*) {});
    return loader->node();
}

SObject* TextFieldObject::createImagePlaceholder(double widthTwips, double heightTwips)
{
    if (!engine())
        return nullptr;
    MovieCodeScope running(playerCore(), fieldMovie());
    if (!running.pushed())
        return nullptr;
    PlayerToplevel* top = playerToplevel();
    auto* sprite = dynamic_cast<SpriteObject*>(top->constructWithSignature(top->resolveClassById(kSpriteClassId), ""));
    GraphicsObject* graphics = sprite ? sprite->get_graphics() : nullptr;
    if (!graphics)
        return nullptr;
    graphics->beginFill(kPlaceholderColour, kPlaceholderAlpha);
    graphics->lineStyle(0, kPlaceholderColour, kPlaceholderAlpha, false, nullptr, nullptr, nullptr, 3);
    graphics->drawRect(0, 0, widthTwips / kImageTwipsPerPixel, heightTwips / kImageTwipsPerPixel);
    graphics->endFill();
    addImageChild(sprite);
    return sprite->node();
}

void TextFieldObject::addImageChild(DisplayObject* child)
{
    reportingErrors([&] {
        PlayerToplevel::of(toplevel())->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
        if (child == this)
            throwPlayerError(toplevel()->argumentErrorClass(), kAddedToSelf);
        SObject* own = node();
        SObject* childNode = child->node();
        CorePlayer* player = corePlayer();
        if (!own || !childNode || !player)
            return;
        for (SObject* up = own; up; up = up->parent.value()) {
            if (up == childNode)
                throwPlayerError(toplevel()->argumentErrorClass(), kAddedAncestor);
        }
        DisplayList::moveChildToIndex(player, childNode, own, 0, true);
    });
}

void TextFieldObject::removeImageChild(DisplayObject* child)
{
    reportingErrors([&] {
        PlayerToplevel::of(toplevel())->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
        SObject* own = node();
        SObject* childNode = child->node();
        CorePlayer* player = corePlayer();
        if (!own || !childNode || childNode->parent.value() != own)
            throwPlayerError(toplevel()->argumentErrorClass(), kNotAChild);
        if (player)
            DisplayList::removeChild(player, childNode, true);
    });
}

}  // namespace tolvane
