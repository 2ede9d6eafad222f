// Uncaught errors offered to script: an UncaughtErrorEvent carrying the
// error (an unheard error event, or any thrown value) travels the chain of
// the loaders of the movie the error belongs to, on the uncaughtErrorEvents
// objects of their LoaderInfo and Loader objects.
#include "api/events/EventDispatcherObject.h"

#include "api/events/EventObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"

#include <cstring>
#include <vector>

namespace tolvane {

namespace {

// Character types of the main timeline of a loaded movie, and of loaded
// image content (with the data kinds of JPEG, PNG and GIF content).
constexpr uint32_t kLoadedMovieRootTypeA = 97;
constexpr uint32_t kLoadedMovieRootTypeB = 98;
constexpr uint32_t kLoadedImageRootType = 12;
constexpr int32_t kImageDataKinds[] = {2, 16, 32};

bool isLoadedContentRoot(const SObject* node)
{
    const SCharacter* character = node->character;
    if (!character)
        return false;
    if (character->m_type == kLoadedMovieRootTypeA || character->m_type == kLoadedMovieRootTypeB)
        return true;
    if (character->m_type != kLoadedImageRootType || !character->m_player)
        return false;
    for (const int32_t kind : kImageDataKinds) {
        if (character->m_player->m_dataKind == kind)
            return true;
    }
    return false;
}

// One link of the loader chain: a LoaderInfo and the Loader that loaded its
// content (either left out when it cannot reach the error's context), and
// the content root they were found from.
struct ChainLink {
    EventDispatcherObject* info;
    EventDispatcherObject* loader;
    ScriptObject* contentRoot;
};

// The chain in malloc memory, registered as a root of the collector while
// it lives (the links hold script objects).
class LoaderChain {
public:
    explicit LoaderChain(Krgc::GC* gc) : m_root(gc, nullptr, 0) {}
    void push(const ChainLink& link)
    {
        m_links.push_back(link);
        m_root.setRange(m_links.data(), m_links.size() * sizeof(ChainLink));
    }
    size_t size() const { return m_links.size(); }
    const ChainLink& operator[](size_t i) const { return m_links[i]; }
    bool reached(const ScriptObject* root) const
    {
        for (const ChainLink& link : m_links) {
            if (link.contentRoot == root)
                return true;
        }
        return false;
    }

private:
    std::vector<ChainLink> m_links;
    Krgc::GCRoot m_root;
};

// The movie the context was made for (a loaded movie that shares its
// loader's security domain has a context of its own); else the movie of the
// toplevel of the context's security domain; else the running code's movie
// (none when no code runs).
ScriptPlayer* movieOfErrorContext(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context)
{
    if (ScriptPlayer* own = context ? context->scriptPlayer() : nullptr; own && own->rootNode())
        return own;
    SecurityDomain* domain = context ? context->securityDomain(0) : nullptr;
    auto* owner = domain ? static_cast<PlayerToplevel*>(domain->globalObject()) : nullptr;
    auto* code = owner ? static_cast<PlayerCodeContext*>(owner->codeContext()) : nullptr;
    if (code && code->movie())
        return code->movie();
    ScriptPlayer* active = nullptr;
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            active = toplevel->getActiveScriptPlayer();
        },
        [](Exception*) {});
    return active;
}

}  // namespace

bool EventDispatcherObject::raiseUncaughtErrorForEvent(EventObject* errorEvent)
{
    PlayerAvmCore* c = playerCore();
    PlayerToplevel* tl = playerToplevel();
    if (!c || !tl || c->uncaughtErrorListeners() <= 0 || !errorEvent)
        return true;
    return offerUncaughtError(c, tl, getCreatorSecurityContext(), nullptr, "Sbbo", errorEvent->toAtom());
}

bool EventDispatcherObject::raiseUncaughtError(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context,
                                               ScriptPlayer* movie, Atom error)
{
    if (!core || !toplevel || core->uncaughtErrorListeners() <= 0 || !context)
        return true;
    return offerUncaughtError(core, toplevel, context, movie, "Sbba", error);
}

bool EventDispatcherObject::offerUncaughtError(PlayerAvmCore* core, PlayerToplevel* toplevel, SecurityContext* context,
                                               ScriptPlayer* movie, const char* signature, Atom error)
{
    if (!movie)
        movie = movieOfErrorContext(core, toplevel, context);
    bool prevented = false;
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            ClassClosure* cls = toplevel->apiClass(kUncaughtErrorEventClassId);
            if (!cls)
                return;
            String* type = core->name(kNameUncaughtError);
            // "Sbbo" takes the error event as an object, "Sbba" the thrown
            // value as it is.
            const bool asObject = std::strcmp(signature, "Sbbo") == 0;
            ScriptObject* made =
                asObject ? toplevel->constructWithSignature(cls, signature, type, 1, 1,
                                                            isNonNullObject(error) ? atomToObject(error) : nullptr)
                         : toplevel->constructWithSignature(cls, signature, type, 1, 1, error);
            auto* event = made ? dynamic_cast<EventObject*>(made) : nullptr;
            if (!event)
                return;
            dispatchUncaughtErrorEvent(core, context, event, movie);
            prevented = event->defaultPrevented;
            disposeEventIfUnused(event);
        },
        [](Exception*) {});
    return !prevented;
}

void EventDispatcherObject::dispatchUncaughtErrorEvent(PlayerAvmCore* core, SecurityContext* context,
                                                       EventObject* event, ScriptPlayer* movie)
{
    if (!core || !event || !context)
        return;
    LoaderChainSource* source = core->loaderChainSource;
    SObject* rootNode = movie ? movie->rootNode() : nullptr;
    ScriptObject* root = rootNode ? rootNode->getScriptObject() : nullptr;
    if (!source || !root)
        return;
    // A member of the chain takes part only when its context reaches the
    // error's.
    auto reaches = [&](EventDispatcherObject* member, SecurityContext* memberContext) {
        return member && memberContext && memberContext->canAccess(context, true) ? member : nullptr;
    };

    // The chain, from the movie's own content outward. The first link keeps
    // only its Loader: the movie's LoaderInfo is the event's target.
    LoaderChain chain(Krgc::GC::GetGC(event));
    EventDispatcherObject* targetInfo = source->loaderInfoOfContent(root);
    ScriptObject* contentRoot = root;
    EventDispatcherObject* info = targetInfo;
    while (contentRoot && !chain.reached(contentRoot)) {
        EventDispatcherObject* loader = info ? source->loaderOfLoaderInfo(info) : nullptr;
        auto* rootObject = dynamic_cast<EventDispatcherObject*>(contentRoot);
        ChainLink link{nullptr, nullptr, contentRoot};
        if (chain.size() > 0 && rootObject)
            link.info = reaches(info, rootObject->objectSecurityContext());
        link.loader = loader ? reaches(loader, loader->objectSecurityContext()) : nullptr;
        chain.push(link);
        if (!loader)
            break;
        // The next content up: the nearest parent of the Loader's node that
        // is the root of loaded content.
        SObject* up = loader->displayNode();
        for (up = up ? up->parent.value() : nullptr; up && !isLoadedContentRoot(up); up = up->parent)
            ;
        contentRoot = up ? up->getScriptObject() : nullptr;
        info = contentRoot ? source->loaderInfoOfContent(contentRoot) : nullptr;
    }

    event->target = targetInfo;
    // One member: its uncaughtErrorEvents object's listeners; true when the
    // whole routing ends.
    auto deliver = [&](EventDispatcherObject* member) {
        if (!member)
            return false;
        event->currentTarget = member;
        if (EventDispatcherObject* errors = source->uncaughtErrorEventsOf(member))
            errors->invokeUncaughtErrorListeners(event, core);
        return event->immediatePropagationStopped;
    };
    auto walkLink = [&](const ChainLink& link) {
        return deliver(link.info) || deliver(link.loader) || event->propagationStopped;
    };

    event->eventPhase = EventObject::kCapturingPhase;
    for (size_t i = chain.size(); i-- > 0;) {
        if (walkLink(chain[i]))
            return;
    }
    event->eventPhase = EventObject::kAtTarget;
    deliver(targetInfo);
    if (event->stopped())
        return;
    event->eventPhase = EventObject::kBubblingPhase;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (walkLink(chain[i]))
            return;
    }
}

}  // namespace tolvane
