#include "platform/url/URLStream.h"

#include "player/classic/natives/MovieClipLoader.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <cstring>

namespace {

// Replaces an owned text with a copy of another (none clears it).
void replaceText(char*& field, const char* text)
{
    Krgc::systemFreeIfSet(field);
    field = text ? copyCString(text) : nullptr;
}

void freeText(char*& field)
{
    Krgc::systemFreeIfSet(field);
    field = nullptr;
}

// The sampler's label of the time a stream spends on its data.
constexpr char kIoLabel[] = "[io]";

}  // namespace

URLStream::URLStream(URLStreamPlayerServices* player)
    : Krgc::GCRoot(player->urlStreamCollector()), NetworkASync(player->urlStreamMessagePlayer()), m_player(player)
{
}

URLStream::~URLStream() noexcept
{
    delete m_movieClipLoader;
    m_movieClipLoader = nullptr;
    freeText(m_overrideUrl);
    freeText(m_postData);
    m_postDataLength = 0;
    freeText(m_requestHeaders);
    delete m_responseHeaders;
    m_responseHeaders = nullptr;
    release();
    m_password.clear();
    m_userName.clear();
    m_target = ScriptAtom::undefined();
    m_currentUrl.clear();
    m_originalUrl.clear();
}

// ---- open

void URLStream::open(const OpenRequest& request)
{
    m_currentUrl = request.url;
    m_originalUrl = request.url;
    takeMethodAndBody(request);
    m_movieClipLoader = request.movieClipLoader;
    takeTarget(request);
    m_requestFlags = request.requestFlags;
    m_callerText = request.callerText;
    delete m_security;
    m_security = request.security;
    replaceText(m_overrideUrl, request.overrideUrl);
    m_requesterVersion = request.requesterVersion;
    m_domainEnv = request.domainEnv;
    m_requestId = request.requestId;
    replaceText(m_userAgent, request.userAgent);
    m_manageCookies = request.manageCookies;
    m_followRedirects = request.followRedirects;
    m_useCache = request.useCache;
    m_cacheResponse = request.cacheResponse;
    m_idleTimeout = request.idleTimeout;
    m_idleTimeoutSet = true;
    m_authenticate = request.authenticate;
    m_synchronous = request.synchronous;
    m_extendedRequest = request.extendedRequest;
    m_lastOpenFlag = request.lastFlag;
    m_unusedOpenPointer = nullptr;
}

void URLStream::takeMethodAndBody(const OpenRequest& request)
{
    const char* method = request.method;
    const bool get = method && equalsNoCase(method, "GET");
    freeText(m_postData);
    m_postDataLength = 0;
    bool binary = false;
    if (!get) {
        if (request.postDataLength != 0 && request.postData) {
            // A binary body: the bytes as given, a zero byte kept after them.
            m_postData = copyCStringN(static_cast<const char*>(request.postData),
                                      static_cast<int>(request.postDataLength));
            m_postDataLength = m_postData ? request.postDataLength : 0;
            binary = m_postData != nullptr;
        } else if (request.postData) {
            m_postData = copyCString(static_cast<const char*>(request.postData));
            m_postDataLength = m_postData ? static_cast<uint32_t>(std::strlen(m_postData)) : 0;
        }
    }
    replaceText(m_requestHeaders, request.requestHeaders);
    // Any method but "GET" and "POST" is kept as given; a text body stays
    // attached to a request whose method became "GET".
    const char* chosen = method;
    if (!method || get || equalsNoCase(method, "POST")) {
        const bool askedPost = method && equalsNoCase(method, "POST");
        const bool post = binary || (askedPost && m_player->streamApiVersion() >= kApiVersionPostKeepsTextBody);
        chosen = post ? "POST" : "GET";
    }
    replaceText(m_method, chosen);
}

void URLStream::takeTarget(const OpenRequest& request)
{
    m_target = ScriptAtom::undefined();
    const ScriptAtom* target = request.target;
    if (!target)
        return;
    ScriptObject* object = target->isObject() ? target->objectValue() : nullptr;
    if (!object) {
        m_target = *target;
        return;
    }
    if (request.holdTarget) {
        m_targetHandle = object->getWeakHandle();
        object->incrementRef();
        m_targetCounted = true;
    } else {
        m_targetHandle = object->getHandle();
    }
}

// ---- The load

bool URLStream::onStart()
{
    if (isClosed() || !m_player)
        return false;
    return m_player->beginStreamLoad(this);
}

void URLStream::onResponse(int32_t expectedLength)
{
    if (isClosed() || !m_player)
        return;
    m_player->streamResponse(this, expectedLength);
    if (m_movieClipLoader && !m_movieClipLoader->startReported && isStatusOK())
        sendLoaderEvent(kLoaderStart);
}

void URLStream::onData(const uint8_t* bytes, int32_t length)
{
    CorePlayerServices* messages = m_player ? m_player->urlStreamMessagePlayer() : nullptr;
    SamplerPseudoFrame io(messages ? messages->deliveryCore() : nullptr, kIoLabel);
    if (isClosed() || !m_player || m_player->streamPlayerQuitting())
        return;
    const bool hadLoader = m_movieClipLoader != nullptr;
    m_player->streamData(this, bytes, length);
    ScriptPlayer* movie = targetPlayer();
    if (hadLoader && (!movie || !m_player->movieReportsFailedLoad(movie)))
        sendLoaderEvent(kLoaderProgress);
}

void URLStream::finishLoad()
{
    if (!isClosed()) {
        if (m_player) {
            if (!m_movieClipLoader)
                sendHTTPStatus();
            m_player->streamComplete(this);
            if (m_movieClipLoader) {
                ScriptPlayer* movie = targetPlayer();
                const bool failed = m_httpStatus == kStatusNotFound || (movie && m_player->movieReportsFailedLoad(movie));
                sendLoaderEvent(failed ? kLoaderError : kLoaderComplete);
            }
        }
        closeAndShutDown();
    }
    release();
}

void URLStream::failLoad()
{
    if (!isClosed()) {
        if (m_player) {
            if (!m_movieClipLoader)
                sendHTTPStatus();
            m_player->streamFailed(this);
            if (m_movieClipLoader)
                sendLoaderEvent(kLoaderError);
        }
        closeAndShutDown();
    }
    release();
}

void URLStream::closeAndShutDown()
{
    setClosed(true);
    shutdown();
}

bool URLStream::replacesRootMovie()
{
    if (m_scriptPlayer || (m_requestFlags & kSpecialTargetMask))
        return false;
    ScriptAtom target;
    targetValue(target);
    if (target.isStringType())
        return false;
    return levelNumberOf(target) == 0;
}

bool URLStream::adjustMethodForRedirect(int32_t status)
{
    const bool post = methodIs("POST");
    if (post && status != 307) {
        replaceText(m_method, "GET");
    } else if (!methodIs("GET") && !methodIs("HEAD")) {
        return false;
    }
    freeText(m_postData);
    m_postDataLength = 0;
    return true;
}

bool URLStream::methodIs(const char* method) const
{
    return m_method && method && equalsNoCase(m_method, method);
}

// ---- Other operations

URLStreamHooks URLStream::hooks()
{
    URLStreamHooks hooks;
    hooks.failLoad = [](URLStream* stream) { stream->failLoad(); };
    hooks.getMovie = [](URLStream* stream) { return stream->targetPlayer(); };
    hooks.keepOnReset = [](URLStream* stream) { return stream->replacesRootMovie(); };
    return hooks;
}

bool URLStream::isStatusOK() const
{
    return m_httpStatus == 0 || (m_httpStatus >= 200 && m_httpStatus <= 299);
}

void URLStream::setResponseHeaders(const HttpHeaders& headers)
{
    delete m_responseHeaders;
    m_responseHeaders = new HttpHeaders(headers);
    if (m_scriptPlayer)
        m_scriptPlayer->setResponseHeaders(m_responseHeaders->text());
}

int32_t URLStream::decodeMultipartBody()
{
    if (!m_postData || !m_requestHeaders || !m_player)
        return 0;
    const HttpHeaders block(m_requestHeaders, HttpHeaders::kContentType);
    ZinthString type;
    if (!block.findHeaderValue("Content-Type", type) || !type.buffer())
        return 0;
    return m_player->decodeMultipartVariables(m_player->multipartContext(), type.buffer(),
                                              reinterpret_cast<const uint8_t*>(m_postData),
                                              static_cast<int32_t>(m_postDataLength));
}

int32_t URLStream::levelNumberOf(const ScriptAtom& target)
{
    const int type = target.typeCode();
    if (type == ScriptAtom::kTypeInteger)
        return target.intValue();
    if (type == ScriptAtom::kTypeNumber) {
        const double value = target.numberValue();
        if (!std::isfinite(value))
            return 0;
        double wrapped = std::fmod(std::trunc(value), 4294967296.0);
        if (wrapped < 0)
            wrapped += 4294967296.0;
        return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
    }
    if (type == ScriptAtom::kTypeBoolean)
        return target.effective().word() > ScriptAtom::kBooleanTrueAbove ? 1 : 0;
    return 0;
}

void URLStream::targetValue(ScriptAtom& out) const
{
    if (m_targetHandle) {
        if (ScriptObject* object = m_targetHandle->getObject(true)) {
            out = ScriptAtom::object(object);
            return;
        }
    }
    out = m_target;
}

void URLStream::release()
{
    if (m_targetHandle && m_targetCounted) {
        if (ScriptObject* object = m_targetHandle->getObject(true))
            object->decrementRef();
    }
    m_targetCounted = false;
    m_targetHandle = nullptr;
    freeText(m_method);
    freeText(m_userAgent);
    freeText(m_finalUrl);
    freeText(m_responseHeaderText);
    delete m_security;
    m_security = nullptr;
    m_scriptPlayer = nullptr;
    unlinkFromGC();
}
