// The Loader's load states: the notifications of the loaded movie, the URL
// stream and the script core become the events on the LoaderInfo, and the
// loaded content is attached to the loader (or to a requested parent) and
// removed again.
#include "api/display/LoaderObject.h"

#include "api/display/BitmapObject.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderURLStream.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "text/classic/RichEdit.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "vm/objects/DomainEnv.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"

namespace tolvane {

namespace {

constexpr int32_t kAvm1MovieOwnClassId = 407;
constexpr int32_t kApplicationDomainOwnClassId = 32;
constexpr int32_t kMoveAvm1ContentError = 2180;

String* loaderStateType(AvmCore* core, const char* type)
{
    return core->internConstantCString(type);
}

}  // namespace

void LoaderObject::onOpen()
{
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchBasicEvent(loaderStateType(core(), "open"), false, false);
}

void LoaderObject::onBytesTotal(uint32_t total)
{
    // The count is stored before the event goes out, so listeners see the new total. With nothing
    // loaded yet, a total of 1000 is reported as 0 of 1000.
    m_bytesTotal = total;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchProgressEvent(loaderStateType(core(), "progress"), false, false, m_bytesLoaded, m_bytesTotal);
}

void LoaderObject::addBytesLoaded(uint32_t count)
{
    // The argument is the size of the new block, not a running total: starting from 0, blocks of
    // 300 and 200 bytes report 300 and then 500.
    m_bytesLoaded += count;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchProgressEvent(loaderStateType(core(), "progress"), false, false, m_bytesLoaded, m_bytesTotal);
}

void LoaderObject::setApplicationDomain(ApplicationDomainObject* domain)
{
    // The loader keeps the domain as well as the info, because onInit and onLoadFailed pass
    // m_applicationDomain to the info's bind again.
    m_applicationDomain = domain;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->setApplicationDomain(domain);
}

// Works on the domain already stored in m_applicationDomain and does nothing when there is none.
// The bound toplevel keeps its earlier value when the movie is null or has no toplevel.
void LoaderObject::bindApplicationDomain(ScriptPlayer* movie, SecurityContext* context)
{
    ApplicationDomainObject* domain = m_applicationDomain;
    if (!domain)
        return;
    domain->setSecurityContext(context);
    // Definitions of the domain are looked up from the movie's toplevel.
    if (PlayerAvmCore* c = PlayerAvmCore::of(core()); c && movie)
        if (Toplevel* toplevel = c->toplevelForMovie(movie))
            domain->boundToplevel = toplevel;
}

// Returns null, with the loader and the security domain unchanged, when the movie has no toplevel,
// the context has no security domain, the class cannot be resolved, or an existing domain is asked
// for and none is stored. On success the loader, its info and the security domain all refer to the
// same domain.
DomainEnv* LoaderObject::createContentDomain(ScriptPlayer* movie, SecurityContext* context, bool newDomain)
{
    PlayerAvmCore* c = PlayerAvmCore::of(core());
    PlayerToplevel* toplevel = movie ? c->toplevelForMovie(movie) : nullptr;
    SecurityDomain* owner = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    if (!toplevel || !owner)
        return nullptr;
    auto* domains = static_cast<ApplicationDomainClass*>(toplevel->resolveClassById(kApplicationDomainOwnClassId));
    if (!domains)
        return nullptr;
    ApplicationDomainObject* domain = nullptr;
    if (newDomain) {
        domain = domains->newForMovie(movie);
    } else {
        // This slot is the one filled further down, so a call without newDomain finds the domain
        // that an earlier call left there. The cast is unchecked: nothing but a DomainEnv may be
        // put into the slot.
        auto* existing = static_cast<DomainEnv*>(owner->secondObjectSlot());
        if (!existing)
            return nullptr;
        domain = domains->wrapDomainEnv(context, existing);
    }
    DomainEnv* env = domain->domainEnv;
    // Must come before bindApplicationDomain, which reads m_applicationDomain instead of taking
    // the domain as an argument.
    setApplicationDomain(domain);
    if (newDomain)
        bindApplicationDomain(movie, context);
    owner->setSecondObjectSlot(env);
    // The global object is replaced only when a toplevel is found; otherwise the security domain
    // keeps the one it had.
    if (Toplevel* found = env ? env->findToplevel() : nullptr)
        owner->setGlobalObject(found);
    return env;
}

// With content, this attaches it and leaves onInit to a later initialiseAnnouncedContent. Without
// content, onInit runs right here. Announcing the content that is already held does nothing, so it
// is neither unloaded nor attached again.
void LoaderObject::announceContent(SObject* rootNode)
{
    // A classic movie's root has no display object of its own yet: the
    // loader is initialised without content then.
    DisplayObject* content = rootNode ? DisplayObject::ofNode(rootNode) : nullptr;
    if (content && content == m_content.value())
        return;
    // Called for null content too: attachContent then still removes the content of the previous
    // load.
    attachContentOrDecode(content);
    if (!content) {
        onInit();
        return;
    }
    // A decode initialises the content itself when it ends.
    m_initAwaited = m_state != kDecoding;
}

// Returns true when it ran onInit. onInit clears the flag, so calling this again after one
// announcement returns false and does not initialise twice.
bool LoaderObject::initialiseAnnouncedContent()
{
    if (!m_initAwaited)
        return false;
    onInit();
    return true;
}

int LoaderObject::contentVersion()
{
    CorePlayer* player = corePlayer();
    return player ? player->currentVersion() : 0;
}

void LoaderObject::stopLoad()
{
    cancelStream();
    releaseDecoder();
    m_state = kIdle;
    // Without this, a later initialiseAnnouncedContent would still initialise the content of the
    // stopped load.
    m_initAwaited = false;
    leavePendingCompletion();
}

void LoaderObject::onContentSecurityError(int32_t errorId, const char* first, const char* second)
{
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchSecurityErrorEvent(errorId, newText(first ? first : ""), newText(second ? second : ""), nullptr);
}

// Returns the loader only when the node is the root of its movie or of its content; merely being a
// child of a loader's node is not enough. Both are tested because onComplete clears the movie
// while the content stays.
LoaderObject* LoaderObject::ofContentRoot(SObject* rootNode)
{
    SObject* up = rootNode ? rootNode->parent.value() : nullptr;
    auto* loader = up ? dynamic_cast<LoaderObject*>(DisplayObject::ofNode(up)) : nullptr;
    if (!loader)
        return nullptr;
    ScriptPlayer* movie = loader->movie();
    DisplayObject* content = loader->content();
    const bool ownRoot = (movie && movie->rootNode() == rootNode) || (content && content->node() == rootNode);
    return ownRoot ? loader : nullptr;
}

void LoaderObject::dispatchHttpStatusIfKnown()
{
    // A negative status means that none is known. A status of 0 is still dispatched.
    if (m_httpStatus < 0)
        return;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchHTTPStatusEvent(loaderStateType(core(), "httpStatus"), false, false, m_httpStatus);
}

// ---- Content

void LoaderObject::removeContent(bool stop, bool collect)
{
    DisplayObject* content = m_content;
    if (!content)
        return;
    // Cleared before "unload" is dispatched, so a listener that leads back here finds no content
    // and the event is not sent twice. The local pointer carries the content through the rest of
    // the method.
    m_content = nullptr;
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchBasicEvent(loaderStateType(core(), "unload"), false, false);
    // The node is still in the tree while the "unload" listeners run; it is taken out only at the
    // end.
    SObject* contentNode = content->node();
    if (stop && contentNode) {
        // Every timeline of the content stops playing.
        std::vector<SObject*> pending{contentNode};
        // Walks the whole subtree with its own list instead of recursion, so deep nesting costs no
        // call stack. Nodes without a timeline are passed over, but their children are still
        // visited.
        while (!pending.empty()) {
            SObject* n = pending.back();
            pending.pop_back();
            if (ScriptThread* timeline = n->thread)
                timeline->stopPlaying();
            for (SObject* child = n->firstChild; child; child = child->nextSibling)
                pending.push_back(child);
        }
        // The collector runs a full collection at its next edge.
        if (collect)
            Krgc::GC::GetGC(this)->policy().fullCollectionQueued = true;
    }
    // The content may sit under a requested parent, or nowhere if its decode has not ended. In
    // those cases the loader only lets go of its pointer and leaves the tree alone.
    if (contentNode && node() && contentNode->parent.value() == node())
        ContainerObject::removeChild(content);
}

void LoaderObject::attachContent(DisplayObject* content)
{
    // The earlier content goes first.
    removeContent(false, false);
    // Set before the content finds its place, so the loader knows its content even when another
    // parent takes it. Null content ends here, which makes attachContent(nullptr) a plain removal.
    m_content = content;
    if (!content)
        return;
    // Without a requested parent (or below version 11) the loader holds the
    // content itself.
    ContainerObject* parent = m_requestedContentParent;
    if (!parent || !contentVersionAbove(10)) {
        ContainerObject::addChild(content);
        return;
    }
    // The requested parent takes it through its own addChild when the two
    // sides may reach each other; otherwise the loader holds it and reports
    // a security error. An AVM1Movie cannot go to another parent.
    AvmCore* c = core();
    ExceptionFrame frame;
    frame.beginTry(c);
    try {
        // Thrown inside the try on purpose: the refusal takes the same way as an error from the
        // parent's own addChild. The catch below puts the content into the loader and dispatches
        // "asyncError".
        if (content->isInstanceOfClass(kAvm1MovieOwnClassId))
            throwPlayerError(playerToplevel()->argumentErrorClass(), kMoveAvm1ContentError);
        SecurityContext* theirs = parent->creatorSecurityContext();
        SecurityContext* mine = content->creatorSecurityContext();
        if (!theirs || !mine) {
            frame.endTry();
            return;
        }
        // The parent's context is asked about the content's context, and only the answer 1 lets
        // the content through. Identical contexts need no decision.
        if (theirs == mine || theirs->accessDecision(mine) == 1) {
            PlayerToplevel* toplevel = playerToplevel();
            const Atom method = toplevel->getPublicProperty(parent, "addChild");
            if (!isNonNullObject(method))
                toplevel->throwTypeError(1006);
            // The first entry is the receiver of the call, which the argument count leaves out;
            // hence a count of 1 with two entries.
            Atom argv[2] = {parent->toAtom(), content->toAtom()};
            atomToObject(method)->call(1, argv);
        } else {
            ContainerObject::addChild(content);
            if (LoaderInfoObject* info = m_contentLoaderInfo)
                info->dispatchSecurityErrorEvent(kRequestedParentRefused, newText("LoaderContext.requestedContentParent"),
                                                 newText(theirs->urlText() ? theirs->urlText() : ""),
                                                 newText(mine->urlText() ? mine->urlText() : ""));
        }
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        // Fetched before addChild and the event, so that an error raised by either cannot take its
        // place in the report.
        Exception* thrown = c->exception;
        ContainerObject::addChild(content);
        if (LoaderInfoObject* info = m_contentLoaderInfo)
            info->dispatchAsyncErrorEvent(loaderStateType(c, "asyncError"), false, false, kAsyncAddChild, "addChild",
                                          thrown);
        return;
    }
    frame.endTry();
}

namespace {

// The Bitmap that shows a loaded image: the content itself, or the child of
// the image movie's root that shows it.
BitmapObject* loadedImageOf(DisplayObject* content)
{
    if (auto* bitmap = dynamic_cast<BitmapObject*>(content))
        return bitmap;
    SObject* root = content ? content->node() : nullptr;
    // Only direct children are looked at, and the first Bitmap among them wins. Null content or a
    // content without a node gives null.
    for (SObject* child = root ? root->firstChild.value() : nullptr; child; child = child->nextSibling)
        if (auto* bitmap = dynamic_cast<BitmapObject*>(DisplayObject::ofNode(child)))
            return bitmap;
    return nullptr;
}

}  // namespace

void LoaderObject::attachContentOrDecode(DisplayObject* content)
{
    // An earlier decode is given up first, as the loader holds one decoder at a time.
    releaseDecoder();
    // An image with the "onLoad" policy is decoded before it is shown; the
    // content waits in the loader, unattached, until the decode completes.
    BitmapObject* image = m_imageDecodingPolicy == 1 && m_movie ? loadedImageOf(content) : nullptr;
    if (image && backgroundWork()) {
        m_content = content;
        m_decoder = SBitmapCore::BitmapBackgroundDecoder::start(this, image, m_movie);
        if (m_decoder) {
            m_state = kDecoding;
            return;
        }
        // No decode was started, so the content is attached at once. The pointer has to be cleared
        // first: attachContent would otherwise take the new content for the earlier one and
        // dispatch "unload" for it.
        m_content = nullptr;
    }
    attachContent(content);
}

void LoaderObject::onDecodeComplete(DisplayObject* content)
{
    // onInit returns at once in kDecoding, so the state must change before it is called. This
    // state also makes onInit go on to onComplete, because a data end reported during the decode
    // left the completion to this method.
    m_state = kDataCompleteBeforeInit;
    m_decoder = nullptr;
    // Cleared for the same reason as after a failed decoder start: attachContent must not unload
    // the content it is about to show.
    m_content = nullptr;
    attachContent(content);
    onInit();
}

// ---- Completion

void LoaderObject::onInit()
{
    if (m_state == kDecoding)
        return;
    m_initAwaited = false;
    if (LoaderInfoObject* info = m_contentLoaderInfo) {
        info->bind(m_movieHandle, this, nullptr, m_applicationDomain, false);
        info->initialise();
    }
    // Initialisation and the end of the data can come in either order. Data first: onComplete
    // turns kLoading into kDataCompleteBeforeInit, and this branch then completes the load.
    // Initialisation first: kLoading becomes kInitialised, and the later onComplete sends
    // "complete".
    if (m_state == kLoading) {
        m_state = kInitialised;
    } else if (m_state == kDataCompleteBeforeInit) {
        m_state = kInitialised;
        onComplete();
    }
    leavePendingCompletion();
}

// Runs at the end of the data, and from onInit when the data ended first. Only kInitialised
// dispatches "complete"; in the other states the stream is dropped and the completion waits for
// onInit or for the decode.
void LoaderObject::onComplete()
{
    if (m_state == kInitialised) {
        // The state is set before any listener runs and not touched afterwards, so a load started
        // by a listener keeps its own state.
        m_state = kIdle;
        dispatchHttpStatusIfKnown();
        forgetStream(m_stream);
        m_requestedContentParent = nullptr;
        // Remembered before the events, to tell below whether m_movie still belongs to this load.
        ScriptPlayer* completed = m_movie;
        if (LoaderInfoObject* info = m_contentLoaderInfo) {
            // The loader of a text field's inline image: the field takes
            // the content's size.
            SObject* own = node();
            SObject* parent = own ? own->parent.value() : nullptr;
            RichEdit* field = parent && parent->kind == SCharacter::kEditText ? parent->ext().editText.value() : nullptr;
            if (field && field->hasImages())
                field->imageContentLoaded(own, info->get_width(), info->get_height());
            info->dispatchBasicEvent(loaderStateType(core(), "complete"), false, false);
            if (CorePlayer* player = corePlayer())
                player->broadcastAllComplete(info);
        }
        // A listener may have started another load meanwhile.
        if (m_movie == completed)
            m_movie = nullptr;
        return;
    }
    forgetStream(m_stream);
    // The pending completion joined here is left again by onInit, stopLoad or a failure. Loads
    // from bytes join from kIdle as well.
    if (m_state == kLoading || (m_state == kIdle && m_fromBytes))
        joinPendingCompletion();
    // A running decode completes the load itself when it ends.
    if (m_state != kDecoding)
        m_state = kDataCompleteBeforeInit;
}

// Ends the load in every case, but dispatches an error only if no refusal was reported before. The
// two flags come from onStreamRefused, reportContentRefused and reportDataLoadRefused, which have
// already sent a security error.
void LoaderObject::onLoadFailed(int32_t errorId)
{
    m_state = kIdle;
    m_initAwaited = false;
    if (!m_securityErrorReported && !m_loadErrorReported) {
        if (LoaderInfoObject* info = m_contentLoaderInfo) {
            info->bind(m_movieHandle, this, nullptr, m_applicationDomain, false);
            dispatchHttpStatusIfKnown();
            info->dispatchLoadIOError(errorId);
        }
    }
    // The flags silence one failure only; the next load must be able to report its own.
    m_securityErrorReported = m_loadErrorReported = false;
    forgetStream(m_stream);
    m_movie = nullptr;
    m_requestedContentParent = nullptr;
    leavePendingCompletion();
}

// Neither forgets the stream nor reads the reported flags. Callers that expect a load failure to
// follow set a flag first.
void LoaderObject::onSecurityFailure(int32_t errorId, const char* text1, const char* text2)
{
    m_state = kIdle;
    m_initAwaited = false;
    dispatchHttpStatusIfKnown();
    if (LoaderInfoObject* info = m_contentLoaderInfo)
        info->dispatchSecurityErrorEvent(errorId, newText(text1 ? text1 : ""), newText(text2 ? text2 : ""), nullptr);
    m_movie = nullptr;
    m_requestedContentParent = nullptr;
    leavePendingCompletion();
}

void LoaderObject::onStreamRefused(int32_t errorId, const char* text1, const char* text2)
{
    // Set before the security error is dispatched, so a failure that arrives while its listeners
    // run is already silenced.
    m_securityErrorReported = true;
    onSecurityFailure(errorId, text1, text2);
}

void LoaderObject::reportContentRefused(const char* text)
{
    m_loadErrorReported = true;
    onSecurityFailure(kAttachmentRefused, text, nullptr);
}

void LoaderObject::reportDataLoadRefused(const char* text, bool headerRefused)
{
    m_securityErrorReported = true;
    SecurityContext* own = ownContext();
    // The first text is the loader's own URL, or empty when it has none; the refused item comes
    // second.
    onSecurityFailure(headerRefused ? kHeadersRefused : kDataLoadRefused, own && own->urlText() ? own->urlText() : "",
                      text);
}

}  // namespace tolvane
