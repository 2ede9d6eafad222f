// The classic URL request queue: requests are queued at once and started by
// the pump the frame loop runs, in queue order after the frame's scripts.
// The pump runs "asfunction:" URLs as script calls, refuses what the
// security rules refuse, and otherwise navigates the host (recorded only,
// nothing is opened) or opens a URL stream into the target.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/AdminSettings.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/CoreRemotingRequests.h"
#include "player/core/loading/CoreStreamSecurityHolds.h"
#include "player/core/classic/ClassicSound.h"

#include "platform/url/UrlStreamSecurity.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/security/PolicyFileManager.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityScopes.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <strings.h>

namespace coreplayer {

namespace {

char* ownedCopy(const char* text)
{
    return text ? copyCString(text) : nullptr;
}

void replaceOwned(char*& field, char* value)
{
    Krgc::systemFreeIfSet(field);
    field = value;
}

}  // namespace

URLRequest::URLRequest(CorePlayer* player) : Krgc::GCRoot(player->m_gc)
{
    securityContext = player->currentSecurityContext();
    trustedAccess = player->hasTrustedAccess(securityContext);
}

URLRequest::~URLRequest()
{
    replaceOwned(url, nullptr);
    replaceOwned(target, nullptr);
    replaceOwned(data, nullptr);
    replaceOwned(headers, nullptr);
    dataLength = 0;
    targetObject = nullptr;
    loader = nullptr;
    delete movieClipLoader;
    movieClipLoader = nullptr;
}

void URLRequest::setUrl(const char* text)
{
    replaceOwned(url, ownedCopy(text));
}

void URLRequest::setTarget(const char* text)
{
    replaceOwned(target, ownedCopy(text));
}

void URLRequest::setHeaders(const char* text)
{
    replaceOwned(headers, ownedCopy(text));
}

void URLRequest::setData(const char* bytes, int length)
{
    if (!bytes || length < 0) {
        replaceOwned(data, nullptr);
        dataLength = 0;
        return;
    }
    replaceOwned(data, copyCStringN(bytes, length));
    dataLength = data ? length : 0;
}

void PlayerURLStream::Release::operator()(PlayerURLStream* stream) const
{
    if (!stream)
        return;
    CorePlayer* player = stream->m_corePlayer;
    // The manager deletes the stream once it is closed and its transfer has
    // ended.
    if (!stream->isClosed())
        stream->closeAndShutDown();
    stream->release();
    // After the player's shutdown no tick sweeps its finished streams: one
    // made then (a load asked for while the content is torn down) goes now,
    // not left in the manager's list past the player.
    if (player && player->hasShutDown()) {
        if (ASyncManager* hub = player->asyncManager())
            hub->deleteFinishedClients(player);
    }
}

PlayerURLStream::Handle PlayerURLStream::create(CorePlayer* player, ScriptPlayer* receiver)
{
    return Handle(new PlayerURLStream(player, receiver));
}

PlayerURLStream::PlayerURLStream(CorePlayer* player, ScriptPlayer* receiver)
    : PlatformURLStream(player), m_corePlayer(player), m_feedsMovie(receiver != nullptr)
{
    if (receiver) {
        m_receiver = receiver->getHandle();
        m_receiver->addRef();
    }
}

PlayerURLStream::~PlayerURLStream() noexcept
{
    releaseReceiver();
    ScriptPlayerHandle::release(m_completedReceiver);
    m_completedReceiver = nullptr;
}

void PlayerURLStream::openPlain(const PlainRequest& request)
{
    URLStream::OpenRequest open;
    open.url.set(request.url.c_str(), nullptr, false);
    open.method = request.method.c_str();
    if (!request.body.empty()) {
        open.postData = request.body.data();
        open.postDataLength = static_cast<uint32_t>(request.body.size());
    }
    // The record's header block: the content type on its first line, the
    // request's own lines after it.
    std::string block;
    if (!request.contentType.empty() || !request.headerLines.empty())
        block = request.contentType + "\r\n" + request.headerLines;
    open.requestHeaders = block.empty() ? nullptr : block.c_str();
    open.requestFlags = request.flags;
    open.requesterVersion = request.version;
    open.userAgent = CorePlayer::kUserAgent;
    this->open(open);
}

std::string PlayerURLStream::bodyText() const
{
    return m_postData ? std::string(m_postData, m_postDataLength) : std::string();
}

std::string PlayerURLStream::sentHeaderLines() const
{
    if (!m_requestHeaders)
        return {};
    std::string lines;
    const std::string type(m_requestHeaders, std::strcspn(m_requestHeaders, "\r\n"));
    if ((m_postData || m_forceContentType) && !type.empty())
        lines = "Content-Type: " + type + "\r\n";
    const HttpHeaders extra(m_requestHeaders, HttpHeaders::kRequestBlock);
    if (extra.hasText())
        lines += extra.text();
    return lines;
}

ScriptPlayer* PlayerURLStream::receiver() const
{
    return m_receiver ? m_receiver->movie : nullptr;
}

ScriptPlayer* PlayerURLStream::targetPlayer()
{
    if (m_receiver)
        return m_receiver->movie;
    return m_completedReceiver ? m_completedReceiver->movie : nullptr;
}

void PlayerURLStream::releaseReceiver()
{
    ScriptPlayerHandle::release(m_receiver);
    m_receiver = nullptr;
}

void PlayerURLStream::complete(int32_t contentVersion)
{
    if (m_completed)
        return;
    m_completed = true;
    if (remotingTarget.value())
        CoreRemotingRequests::endStream(*this);
    // A movie that left its place meanwhile takes nothing.
    ScriptPlayer* movie = receiver();
    if (!movie || (movie->m_flags & ScriptThread::kFlagUnloaded)) {
        releaseReceiver();
        return;
    }
    MovieLoadEnd end;
    end.success = success;
    end.version = contentVersion;
    end.loadPath = loadPath;
    end.url = urlText();
    if (success)
        end.bytes.swap(received);
    if (!m_completedReceiver) {
        m_completedReceiver = m_receiver;
        m_receiver = nullptr;
    }
    releaseReceiver();
    // A movie that waits for a security decision takes its end with the
    // decision; the movie stays this load's target meanwhile.
    if (m_corePlayer->deferMovieLoadEnd(movie, end))
        return;
    // The receiver may delete itself here.
    m_corePlayer->endMovieLoad(movie, end);
}

void PlayerURLStream::fail(int32_t contentVersion)
{
    success = false;
    received.clear();
    complete(contentVersion);
}

void PlayerURLStream::endTransfer()
{
    m_transport = nullptr;
    if (!isClosed())
        closeAndShutDown();
    release();
}

void PlayerURLStream::shutdown()
{
    // A transport that still runs the transfer stops it; one the player no
    // longer uses (or a player that went) hears nothing.
    PlayerStreamTransport* transport = m_transport;
    m_transport = nullptr;
    if (transport && player() && m_corePlayer->streamTransport() == transport)
        transport->cancel(*this);
    PlatformURLStream::shutdown();
}

void URLStreamQueue::add(PlayerURLStream::Handle stream)
{
    if (stream)
        m_ids.push_back(stream.release()->clientId());
}

void URLStreamQueue::service(CorePlayer* player, bool cancel)
{
    // The streams of this pass: completions may open further streams, which
    // wait for the next pass.
    std::vector<int> pass;
    pass.swap(m_ids);
    ASyncManager* hub = player ? player->asyncManager() : nullptr;
    PlayerStreamTransport* transport = player ? player->streamTransport() : nullptr;
    for (const int id : pass) {
        NetworkASync* client = hub ? hub->findClient(id) : nullptr;
        auto* stream = client ? dynamic_cast<PlayerURLStream*>(client->asURLStream()) : nullptr;
        // A stream that ended (or went) meanwhile leaves the queue.
        if (!stream || stream->completed())
            continue;
        if (cancel || !transport) {
            // Each queued stream hears the cancel once, whether or not its
            // transport is still running it.
            if (transport) {
                stream->startedBy(nullptr);
                transport->cancel(*stream);
            }
            stream->failLoad();
            continue;
        }
        if (!transport->poll(*stream)) {
            m_ids.push_back(id);
            continue;
        }
        player->reportHTTPStatus(stream);
        stream->endTransfer();
    }
}

}  // namespace coreplayer

using coreplayer::PlayerURLStream;
using coreplayer::URLRequest;

namespace {

// The value of a header in a request's header block (the name's case
// ignored, several values joined by ", "); empty when absent.
std::string headerValueOf(const char* headers, const char* name)
{
    const HttpHeaders block(headers, HttpHeaders::kPlain);
    ZinthString value;
    if (!block.findHeaderValue(name, value) || !value.buffer())
        return {};
    return std::string(value.buffer(), static_cast<size_t>(value.length()));
}

constexpr char kScriptCallPrefix[] = "asfunction:";
constexpr char kHostCommandPrefix[] = "QXCommand:";
constexpr char kLevelPrefix[] = "_level";
// The localWindowName tag.
constexpr char kLocalWindowTag[] = "_zinth_local_";

bool hasPrefixNoCase(const char* text, const char* prefix)
{
    return text && matchPrefixNoCase(text, prefix) != nullptr;
}

bool sameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

// The data receiver of a refused or failed request (an object that is no
// timeline: LoadVars, XML) hears "onData" with undefined.
bool isDataObject(ScriptObject* object)
{
    return object && !object->getTimeline();
}

}  // namespace

CorePlayerState::UrlRequestReaper::~UrlRequestReaper()
{
    for (URLRequest* list : {player->m_urlRequestHead, player->m_urlRequestCurrent}) {
        while (list) {
            URLRequest* next = list->next;
            delete list;
            list = next;
        }
    }
    player->m_urlRequestHead = player->m_urlRequestTail = player->m_urlRequestCurrent = nullptr;
    player->m_urlStreamQueue.reset();
}

// ---- Queueing

bool CoreLoadingPart::localFileReadRefused(const char* url, SecurityContext* context)
{
    if (!url || !AdminSettings::isLocalFileReadDisabled(*m_glob, context))
        return false;
    UrlResolution resolved;
    resolveURL(resolved, url, context);
    return resolved.m_protocol == UrlResolution::kProtocolFile && resolved.m_url.length() > 0;
}

void CoreLoadingPart::tellDataObjectOfFailure(ScriptObject* object)
{
    if (coreplayer::CoreRemotingRequests::reportRefusal(object) || !isDataObject(object))
        return;
    pushArgument(ScriptAtom::undefined());
    if (callMethodByName(object, "onData", 1))
        doActions(1);
    popResult();
}

void CoreSwfAnswers::addURLRequest(const char* url, ScriptObject* target, uint32_t kind, SecurityContext* context)
{
    auto* request = new URLRequest(&self());
    request->setUrl(url);
    request->targetObject = target;
    request->flags = kind;
    request->streamKind = kind;
    if (context)
        request->securityContext = context;
    addURLRequest(request);
}

bool CoreLoadingPart::addURLRequest(URLRequest* request)
{
    if (!request)
        return false;
    if (request->headers && std::strlen(request->headers) >= kMaxRequestHeaderText) {
        delete request;
        return false;
    }
    if (localFileReadRefused(request->url, request->securityContext)) {
        delete request;
        return false;
    }
    const int version = currentVersion();
    URLRequest* replaced = nullptr;
    URLRequest* before = nullptr;
    if (ScriptObject* object = request->targetObject) {
        if (version > 7 || (request->flags & URLRequest::kReplaceByObject)) {
            for (URLRequest* r = m_urlRequestHead; r; before = r, r = r->next) {
                if (r->targetObject.value() == object) {
                    replaced = r;
                    break;
                }
            }
        }
    } else if (request->target && (!request->securityContext || !request->securityContext->pendingContext())) {
        ScriptThread* resolved = self().resolveTargetPath(rootTimeline(), request->target, request->securityContext);
        if (!resolved && (version > 8 || (request->flags & URLRequest::kReplaceByName))) {
            for (URLRequest* r = m_urlRequestHead; r; before = r, r = r->next) {
                if (sameText(r->target, request->target)) {
                    replaced = r;
                    break;
                }
            }
        }
    }
    if (replaced) {
        request->next = replaced->next;
        if (before)
            before->next = request;
        else
            m_urlRequestHead = request;
        if (m_urlRequestTail == replaced)
            m_urlRequestTail = request;
        delete replaced;
        return true;
    }
    request->next = nullptr;
    if (m_urlRequestTail)
        m_urlRequestTail->next = request;
    else
        m_urlRequestHead = request;
    m_urlRequestTail = request;
    return true;
}

// ---- The pump

void CoreSwfAnswers::processLoadResults()
{
    processLoadResults(false);
}

void CoreLoadingPart::runScriptCallURL(URLRequest* request, const char* text)
{
    const char* comma = std::strchr(text, ',');
    const std::string name = comma ? std::string(text, comma) : std::string(text);
    ScriptObject* object = request->callTarget ? request->callTarget->getObject(true) : nullptr;
    if (!object)
        object = request->targetObject;
    if (!object) {
        if (ScriptThread* root = rootTimeline())
            object = ensureTimelineScriptObject(root);
    }
    if (!object)
        return;
    // The argument stack grows by doubling from 128 slots by itself.
    int argc = 0;
    if (comma) {
        RCScriptAtom argument;
        argument.setCString(this, comma + 1, currentVersion());
        pushArgument(argument.atom());
        argc = 1;
    }
    const bool asfunctionBefore = m_asfunctionCall;
    if (request->trustedAccess)
        m_asfunctionCall = true;
    bool runActions = false;
    inSecurityContextScope(object->securityContext(), [&] { runActions = callMethodByName(object, name.c_str(), argc); });
    m_asfunctionCall = asfunctionBefore;
    if (runActions)
        doActions(1);
    // The call leaves its result in the argument's slot.
    popResult();
}

void CoreLoadingPart::processLoadResults(bool cancel)
{
    m_urlRequestCurrent = m_urlRequestHead;
    m_urlRequestHead = m_urlRequestTail = nullptr;
    while (URLRequest* request = m_urlRequestCurrent) {
        m_urlRequestCurrent = request->next;
        request->next = nullptr;
        bool held = false;
        if (cancel || !request->url) {
            request->loader = nullptr;
        } else if (hasPrefixNoCase(request->url, kScriptCallPrefix)) {
            SecurityContext* context = request->securityContext;
            if (request->allowScriptCalls && (!context || checkSandboxPermission(context, 0)))
                runScriptCallURL(request, request->url + sizeof(kScriptCallPrefix) - 1);
        } else {
            SecurityContext* context = nullptr;
            if (ScriptObject* object = request->targetObject)
                context = object->securityContext();
            if (!context && request->target) {
                if (ScriptThread* timeline = self().resolveTargetPath(rootTimeline(), request->target, request->securityContext)) {
                    if (ScriptObject* object = timelineScriptObject(timeline))
                        context = object->securityContext();
                }
            }
            if (!context)
                context = request->securityContext;
            UrlResolution resolved;
            if (currentVersion() > 5 && m_urlResolution.m_url.length() > 0)
                resolveURL(resolved, request->url, context);
            else
                resolved.set(request->url, nullptr, false);
            const bool levelTarget = request->target && parseLevelTarget(request->target, false) >= 0;
            int kind;
            if (request->targetObject.value() || levelTarget)
                kind = (request->flags & URLRequest::kDataCheckMask) ? kUrlRequestData : kUrlRequestContent;
            else if (request->flags & URLRequest::kNoNavigationMask)
                kind = (request->flags & URLRequest::kDataCheckMask) ? kUrlRequestData : kUrlRequestContent;
            else
                kind = kUrlRequestNavigation;
            const char* checked = resolved.m_url.length() > 0 ? resolved.url() : request->url;
            bool refused = !context || checkUrlRequest(checked, context, kind, false) != kUrlAllowed;
            // A body posted under a multipart content type by content without
            // trusted access must pass the multipart check.
            if (!refused && request->data && request->dataLength > 0 && !request->trustedAccess) {
                const std::string type = headerValueOf(request->headers, "Content-Type");
                if (!type.empty() &&
                    checkMultipartBody(type.c_str(), reinterpret_cast<const uint8_t*>(request->data),
                                       request->dataLength) != 0) {
                    filterURL(checked, nullptr);
                    refused = true;
                }
            }
            if (refused) {
                ScriptObject* object = request->targetObject;
                if (isDataObject(object)) {
                    tellDataObjectOfFailure(object);
                } else if (ScriptObject* loader = request->movieClipLoader
                                                      ? request->movieClipLoader->loaderObject
                                                      : request->loader.value()) {
                    const ScriptAtom arguments[3] = {
                        object ? ScriptAtom::object(object) : ScriptAtom::undefined(),
                        internCString("IllegalRequest", currentVersion()), ScriptAtom::integer(0)};
                    self().callMethodByNameWithArgs(loader, "onLoadError", arguments, 3, false);
                    request->loader = nullptr;
                }
            } else if ((request->flags & URLRequest::kAwaitPolicy) && context) {
                auto* decision = new SecurityCallbackData(this, context, &CorePlayer::onURLSecurityDecision,
                                                          context->urlText(), checked, request->url, "", 1, true,
                                                          false);
                decision->setUserData(request);
                held = true;
                checkURLSecurity(decision);
            } else {
                startRequestLoad(request, false, context);
            }
        }
        if (!held)
            delete request;
    }
    if (m_urlStreamQueue)
        m_urlStreamQueue->service(&self(), cancel);
    if (cancel)
        self().failSecurityHolds();
}

void CoreLoadingPart::onURLSecurityDecision(SecurityCallbackData* decision, int32_t result)
{
    auto* player = static_cast<CorePlayer*>(decision->player());
    auto* request = static_cast<URLRequest*>(decision->userData());
    if (!player || !request)
        return;
    decision->setUserData(nullptr);
    SecurityContext* context = decision->requestingContext();
    if (result == SecurityCallbackData::kDecisionAllowed) {
        player->inSecurityContextScope(context, [&] { player->startRequestLoad(request, true, context); });
    } else {
        player->tellDataObjectOfFailure(request->targetObject);
    }
    delete request;
}

void CoreLoadingPart::startRequestLoad(URLRequest* request, bool policyChecked, SecurityContext* context)
{
    // The request runs under the context it was checked for; after a policy
    // decision its stream asks again for the URL that answers.
    request->policyChecked = policyChecked;
    dispatchURLRequest(request, context);
    if (m_runActionsAfterLoad)
        doActions(0);
}

// ---- One request

void CoreLoadingPart::dispatchURLRequest(URLRequest* request, SecurityContext* checkedContext)
{
    SecurityContext* context = checkedContext ? checkedContext : request->securityContext;
    const char* url = request->url;
    if (!url)
        return;
    if (localFileReadRefused(url, context))
        return;
    if (isPrintCommand(url))
        return;
    // An object target is held by the request alone: a load may replace the
    // clip whose object it is, and the object goes with the clip.
    RCScriptAtom target;
    ScriptAtom targetValue = ScriptAtom::undefined();
    if (ScriptObject* object = request->targetObject) {
        targetValue = ScriptAtom::object(object);
    } else if (request->target && parseLevelTarget(request->target, false) >= 0) {
        target.setInt(parseLevelTarget(request->target, false), this);
    } else if ((request->flags & URLRequest::kTargetIsVariable) && request->target) {
        target.setCString(this, request->target, currentVersion());
    } else {
        target.setUndefined();
    }
    if (!request->targetObject.value())
        targetValue = target.atom();
    if (hasPrefixNoCase(url, kHostCommandPrefix))
        return;
    if (isScriptUrl(url) && !checkSandboxPermission(context, 0))
        return;
    const bool localWithFile = context && context->sandboxType() == kSandboxLocalWithFile;
    if (!targetValue.isUndefined() || (request->flags & URLRequest::kNeverNavigate)) {
        loadIntoTarget(url, targetValue, request, context);
        return;
    }
    UrlResolution resolved;
    resolveURL(resolved, url, context);
    const char* text = resolved.m_url.length() > 0 ? resolved.url() : url;
    if (!checkNavigationAllowed(text, context, request->allowScriptCalls || m_asfunctionCall))
        return;
    if (localWithFile && request->target && !isStandardWindowTarget(request->target) &&
        std::strcmp(request->target, "_blank") != 0) {
        request->setTarget(localWindowName(request->target).c_str());
    }
    if (getAllowNetworking() != kNetworkingAll && !hasTrustedAccess(context)) {
        filterURL(text, nullptr);
        return;
    }
    request->setUrl(std::string(text).c_str());
    navigateToURL(request);
}

bool CoreLoadingPart::checkNavigationAllowed(const char* url, SecurityContext* context, bool scriptCalls)
{
    if (!url || !context)
        return false;
    // Script URLs navigate only from script calls of content that may run
    // script in the host.
    if (isScriptUrl(url) && !(scriptCalls && checkSandboxPermission(context, 0)))
        return false;
    return isNavigationSchemeAllowed(url, context, scriptCalls);
}

std::string CoreLoadingPart::localWindowName(const char* name)
{
    return std::string(kLocalWindowTag) + (name ? name : "");
}

void CoreLoadingPart::navigateToURL(URLRequest* request)
{
    coreplayer::RecordedNavigation navigation;
    navigation.url = request->url ? request->url : "";
    navigation.window = request->target ? request->target : "";
    navigation.method = request->loaderArg;
    if (request->data)
        navigation.data.assign(request->data, static_cast<size_t>(request->dataLength));
    m_navigations.push_back(navigation);
    openNavigation(navigation);
}

// ---- Loading

PlayerURLStream* CoreLoadingPart::loadIntoTarget(const char* url, ScriptAtom target, URLRequest* request,
                                            SecurityContext* context)
{
    if (!url || std::strlen(url) > kMaxTargetUrl)
        return nullptr;
    const uint32_t flags = request ? request->flags : 0;
    const bool variables = (flags & URLRequest::kTargetIsVariable) != 0;
    RCScriptAtom held;
    held = target;
    if (target.isStringType() || target.isObject()) {
        ScriptThread* timeline = nullptr;
        ScriptObject* object = target.isObject() ? reinterpret_cast<ScriptObject*>(target.effective().pointerValue())
                                                 : nullptr;
        if (object) {
            timeline = object->getTimeline();
        } else {
            char* path = atomToNewCString(target);
            timeline = loadTargetTimeline(path, context);
            Krgc::systemFreeIfSet(path);
        }
        // An object that is no timeline (LoadVars, XML) takes the data
        // itself; any other target that names nothing ends the load.
        if (!timeline && !isDataObject(object)) {
            if (request)
                request->loader = nullptr;
            return nullptr;
        }
        // A timeline goes by its path, which the receiver resolves when the
        // data has arrived; the main timeline of a level goes by its level
        // number, as the level is made anew.
        const int32_t level = timeline ? levelOfTimeline(timeline) : -1;
        if (timeline && object) {
            if (char* path = buildTargetPath(timeline, '/')) {
                held.setCString(this, path, currentVersion());
                Krgc::systemFree(path);
            }
        }
        if (level >= 0 && !variables)
            held.setInt(level, this);
        if (timeline && !(flags & URLRequest::kAwaitPolicy) && !variables &&
            !(timeline->m_flags & URLRequest::kKeepTimelineMark)) {
            SObject* node = timeline->rootNode();
            if (level >= 0) {
                // A level goes with its movie; the load makes it anew.
                self().unloadTimeline(node, 0);
            } else if (node && !*url) {
                // Unloading a clip empties it in place: an empty movie keeps
                // its name, depth and placement, so its path still names it.
                // The clip's object goes with its timeline, so the request
                // lets go of it first.
                if (request)
                    request->targetObject = nullptr;
                cloneNodeAsMovie(node);
            }
            // A movie loaded into a clip takes the clip's place once it has
            // arrived whole (instantiateLoadedMovie): until then the clip
            // plays on, and a load that fails leaves it as it was.
        }
        if (currentVersion() >= 6 && !*url)
            return nullptr;
    } else if (target.isNumberType() && !*url && !(flags & URLRequest::kAwaitPolicy)) {
        if (ScriptPlayer* movie = findMovieByLevel(ClassicPlayer::doubleToInt32(atomToNumber(target, false))))
            self().unloadLevel(movie);
        return nullptr;
    }
    UrlResolution resolved;
    resolveURL(resolved, url, context);
    const char* text = resolved.m_url.length() > 0 ? resolved.url() : url;
    return openURLStream(text, held.atom(), request, context);
}

PlayerURLStream* CoreLoadingPart::openURLStream(const char* url, ScriptAtom target, URLRequest* request,
                                           SecurityContext* context)
{
    if (!url)
        return nullptr;
    if (localFileReadRefused(url, context))
        return nullptr;
    const uint32_t flags = request ? request->flags : 0;
    const uint32_t kind = request ? request->streamKind : 0;
    const int32_t version =
        context && context->contentVersion() > 0 ? context->contentVersion() : currentVersion();
    // The receiving movie: the level movie of a movie load into a level; a
    // new movie that takes a clip's place when it is whole; a new receiver
    // for variables and data.
    ScriptPlayer* receiver = nullptr;
    std::string loadPath;
    // A timeline object target comes as its path: an object here takes the
    // data itself.
    const bool variables = (flags & URLRequest::kTargetIsVariable) || target.isObject();
    // A remoting request's answer goes to its packet, not to a movie.
    ScriptObject* remoting = coreplayer::CoreRemotingRequests::requestObjectOf(flags, target);
    if (remoting) {
        // No receiving movie: the stream's end goes to the packet.
    } else if (target.isStringType() && !variables) {
        char* path = atomToNewCString(target);
        ScriptThread* timeline = loadTargetTimeline(path, context);
        if (path && timeline)
            loadPath = path;
        Krgc::systemFreeIfSet(path);
        if (!timeline)
            return nullptr;
        const int32_t level = levelOfTimeline(timeline);
        if (level >= 0) {
            // A level named by its path loads as that level.
            RCScriptAtom number;
            number.setInt(level, this);
            return openURLStream(url, number.atom(), request, context);
        }
        // The clip stays as it is until the movie has arrived whole.
        receiver = createStreamLoader(0);
        if (!receiver)
            return nullptr;
    } else if (target.isNumberType() && !variables) {
        const int32_t level = ClassicPlayer::doubleToInt32(atomToNumber(target, false));
        receiver = findMovieByLevel(level);
        // A level above the root that holds a movie already is replaced: the
        // new bytes never join the old movie's.
        if (receiver && level > 0 && (receiver->m_headerRead || receiver->m_scriptLength > 0)) {
            self().unloadLevel(receiver);
            receiver = nullptr;
        }
        // No level movie is made for a transfer that cannot run.
        if (!receiver && m_streamTransport)
            receiver = createLevelLoader(level);
        if (!receiver)
            return nullptr;
    } else if (ScriptPlayer* sound = target.isObject() ? classicSoundLoadReceiver(&self(), target.toScriptObject(), flags)
                                                       : nullptr) {
        // A classic Sound's load: a movie of its own that carries the sound.
        receiver = sound;
    } else {
        receiver = createStreamLoader(kind);
        if (!receiver)
            return nullptr;
        if (!target.isUndefined())
            receiver->m_loadTarget = target;
    }
    bool policyFile = false;
    if (receiver) {
        receiver->m_url.set(url, nullptr, false);
        // The URL the movie was requested with: the final URL's check keeps
        // its query and tells whether the answer came from elsewhere; a
        // policy file reports it with the final one (the manager finds the
        // file by the URL it asked for).
        receiver->m_secondUrl.set(url, nullptr, false);
        policyFile = receiver->m_isPolicyLoad || (kind && chooseLoadReceiver(kind) == LoadReceiver::kPolicyFile);
        if (ScriptObject* own = receiver->ensureScriptObject()) {
            if (!own->securityContext() && context)
                own->setSecurityContext(context);
        }
    }
    PlayerURLStream::Handle stream = PlayerURLStream::create(&self(), receiver);
    stream->loadPath = loadPath;
    stream->remotingTarget = remoting;
    URLStream::OpenRequest open;
    open.url.set(url, nullptr, false);
    open.target = &target;
    open.requestFlags = flags;
    open.requesterVersion = version;
    open.userAgent = kUserAgent;
    std::string body;
    if (request) {
        const bool post = request->loaderArg == 2 || (request->data && request->dataLength > 0);
        open.method = post ? "POST" : "GET";
        if (request->data && request->dataLength > 0) {
            open.postData = request->data;
            open.postDataLength = static_cast<uint32_t>(request->dataLength);
        }
        open.requestHeaders = request->headers;
        open.idleTimeout = request->idleTimeout;
        // The stream carries the loader's record from here on.
        open.movieClipLoader = request->movieClipLoader;
        request->movieClipLoader = nullptr;
    }
    // The URL that answers is checked for the content that asked: after a
    // policy decision by the security manager again, otherwise by the local
    // rules. A policy file's own load is what such decisions wait for.
    if (receiver && context && !policyFile) {
        const bool decided = request && request->policyChecked;
        open.security = new UrlStreamSecurity(m_gc, context,
                                              decided ? UrlStreamSecurity::kKindScriptData : UrlStreamSecurity::kKindMovie);
    }
    stream->open(open);
    if (m_streamTransport)
        stream->startedBy(m_streamTransport);
    if (!m_streamTransport || !m_streamTransport->start(*stream)) {
        // Starting failed: the debugger record hears of it (nothing on this
        // platform) and the owner's load fails.
        stream->startedBy(nullptr);
        debuggerTrace(4, 4, url, nullptr);
        stream->fail(version);
        return nullptr;
    }
    PlayerURLStream* opened = stream.get();
    appendStreamToQueue(std::move(stream));
    return opened;
}

int32_t CoreLoadingPart::loadIntoNewLevel(const char* url, const char* data, SecurityContext* context)
{
    // Levels that hold a movie (level 0 is the root) are passed over: a
    // load there would replace content that is playing.
    int32_t steps = 0;
    while (findMovieByLevel(m_nextLevelNumber) && m_nextLevelNumber < kGlobalLevel - 1 && ++steps < 1 << 16)
        ++m_nextLevelNumber;
    const int32_t level = m_nextLevelNumber++;
    std::string name = std::string(kLevelPrefix) + std::to_string(level);
    auto* request = new URLRequest(&self());
    request->setUrl(url);
    request->setTarget(name.c_str());
    if (data)
        request->setData(data, static_cast<int>(std::strlen(data)));
    if (context)
        request->securityContext = context;
    RCScriptAtom target;
    target.setInt(level, this);
    PlayerURLStream* stream = openURLStream(url, target.atom(), request, request->securityContext);
    delete request;
    return stream ? level : -1;
}

int32_t CoreSwfAnswers::loadImportSource(const char* url, ScriptPlayer*)
{
    const int32_t level = loadIntoNewLevel(url, nullptr, currentSecurityContext());
    // The source lends its symbols: its main timeline reads definitions
    // only, all of them once its data is whole, and it never plays.
    if (ScriptPlayer* source = level >= 0 ? findMovieByLevel(level) : nullptr) {
        source->m_isLevelMovie = 1;
        m_newTimelines.remove(source);
    }
    return level;
}

bool CoreLoadingPart::openContentURL(const char* url, int encodingMode, tolvane::LoaderObject*)
{
    if (!url || !*url)
        return false;
    m_urlResolution.set(url, nullptr, false);
    // The text for the content's encoding: the root's version is not known
    // yet, so the player's current one decides for now.
    m_contentURLRaw = url;
    convertContentURL(encodingMode, currentVersion());
    preloadSwfs();
    RCScriptAtom target;
    target.setInt(0, this);
    if (!openURLStream(m_urlResolution.url(), target.atom(), nullptr, currentSecurityContext()))
        return false;
    // Once the root movie tells its version, the text follows it.
    if (ScriptPlayer* root = rootMovie(); root && root->getVersion() > 0)
        convertContentURL(encodingMode, root->getVersion());
    return true;
}

void CoreLoadingPart::reportHTTPStatus(PlayerURLStream* stream)
{
    if (!stream || stream->completed())
        return;
    stream->done = true;
    stream->complete(stream->m_requesterVersion > 0 ? stream->m_requesterVersion : currentVersion());
}

// ---- The seams' lines the queue serves

namespace {

// The response headers of a loaded policy file, as the manager reads them.
class PolicyHeadersOf final : public PolicyResponseHeaders {
public:
    explicit PolicyHeadersOf(const HttpHeaders* headers) : m_headers(headers) {}
    virtual ~PolicyHeadersOf() = default;
    bool findHeaderValue(const char* name, ZinthString& value) const override
    {
        return m_headers && m_headers->findHeaderValue(name, value);
    }

private:
    const HttpHeaders* m_headers;
};

}  // namespace

void CoreSwfAnswers::policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text,
                                  const HttpHeaders* headers)
{
    if (!m_policyFileManager)
        return;
    const PolicyHeadersOf adapter(headers);
    m_policyFileManager->policyFileLoaded(requestedUrl, finalUrl, success, text, headers ? &adapter : nullptr);
}

void CoreSwfAnswers::callOnData(ScriptObject* object, const char* text)
{
    if (!object)
        return;
    RCScriptAtom argument;
    if (text)
        argument.setCString(this, text, currentVersion());
    else
        argument.setUndefined();
    pushArgument(argument.atom());
    if (callMethodByName(object, "onData", 1))
        doActions(1);
    popResult();
}

void CoreSecurityAnswers::submitURLRequest(const char* url, SecurityContext* context, int kind, int flags)
{
    if (!url)
        return;
    auto* request = new URLRequest(&self());
    request->setUrl(url);
    request->flags = static_cast<uint32_t>(kind) | URLRequest::kNeverNavigate;
    request->streamKind = static_cast<uint32_t>(kind);
    request->extra = flags;
    if (context)
        request->securityContext = context;
    // A policy file loads without a target of its own: the receiver is made
    // by its kind.
    addURLRequest(request);
}

// The classic model's scoped calls: the body runs with the context as the
// player's active and executing context (a null context changes nothing),
// or with the active context cleared; the saved contexts come back after.
void CoreClassicAnswers::runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg)
{
    if (!body)
        return;
    SecurityContextScope scope(*this);
    if (context)
        scope.enter(context);
    body(arg);
}

void CoreClassicAnswers::runWithActiveSecurityContextCleared(void (*body)(void*), void* arg)
{
    if (!body)
        return;
    ActiveSecurityContextClearScope scope(*this);
    body(arg);
}
