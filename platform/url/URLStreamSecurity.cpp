// The security steps of a URL stream: the check of the URL that answers
// (checkFinalURL), the decision on a redirect that carries extra headers
// (checkRedirectHeaders), the decision callback of the records these steps
// submit (securityDecision) and the report of a refusal to the content that
// asked (reportRefusal). The sandbox rules themselves are the player's
// security manager's; the stream asks it through its player.
#include "platform/url/URLStream.h"

#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "platform/url/UrlStreamChecks.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/platform/LocalSecurityEnforcement.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/security/SecurityContext.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/SecurityScopes.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

// The code the URL hook hears with a refused local file.
constexpr int32_t kLocalFileRefusedCode = 51;
// The decision kinds of a final-URL check.
constexpr int32_t kDecisionStrict = 1;
constexpr int32_t kDecisionLoose = 2;
// The classic remoting connection object's kind (its refusal report waits
// for the connection registry).
constexpr uint8_t kKindRemotingConnection = 24;
constexpr int32_t kVersionClassicRefusalReport = 7;

// Hosts match without regard to case, and a missing host counts as the empty text, so two URLs
// without a host compare equal. Ports and schemes take no part.
bool hostsEqual(const UrlResolution& a, const UrlResolution& b)
{
    const char* first = a.m_host.buffer() ? a.m_host.buffer() : "";
    const char* second = b.m_host.buffer() ? b.m_host.buffer() : "";
    return strcasecmp(first, second) == 0;
}

// A file URL, an "app:" or an "app-storage:" URL: the kinds that read local
// files.
bool readsLocalFiles(const UrlResolution& url)
{
    return url.m_protocol == UrlResolution::kProtocolFile || url.m_protocol == UrlResolution::kProtocolApp ||
           url.m_protocol == UrlResolution::kProtocolAppStorage;
}

// Gives the C string calls below a text they can take, since an unset string has a null buffer.
const char* textOf(const ZinthString& text)
{
    return text.buffer() ? text.buffer() : "";
}

}  // namespace

// ---- The URL that answers

bool URLStream::checkFinalURL(const char* urlText)
{
    // A closed stream has no load left to refuse, so it passes before m_finalUrl is touched.
    if (isClosed())
        return true;
    Krgc::systemFreeIfSet(m_finalUrl);
    m_finalUrl = urlText ? copyCString(urlText) : nullptr;
    const int32_t kind = m_security ? m_security->m_kind : 0;
    // Tested before the movie is looked up, so a script URL fails these two kinds of load even
    // when no movie is found. A stream without a record has kind 0 here and returns further down,
    // before the switch on the kind.
    const bool refusesScript = kind == UrlStreamSecurity::kKindMovie || kind == UrlStreamSecurity::kKindClassicDecided;
    if (refusesScript && isScriptUrlScheme(urlText)) {
        failLoad();
        return false;
    }
    // The stream's movie as the stream class knows it (the core player's
    // streams feed a counted receiver, not m_scriptPlayer).
    if (!targetPlayer())
        resolveTarget();
    ScriptPlayer* movie = targetPlayer();
    if (!movie)
        return true;
    // Two texts come out: check is the one the rules are applied to, show is the one the security
    // request carries as its last text. An override replaces check alone, so show stays as
    // derived.
    FinalUrlTexts texts = deriveFinalUrlTexts(urlText, movie->m_secondUrl.url());
    if (m_overrideUrl)
        texts.check = m_overrideUrl;
    SecurityContext* requester = m_security ? m_security->m_context : nullptr;
    SecurityPlayerServices* security = m_player ? m_player->streamSecurity() : nullptr;
    // This rule needs no security record: it stands ahead of the return for streams without one.
    // The URL hook is told first when there is one, and the load fails whatever the hook does.
    if (urlTextPathClimbsAboveRoot(texts.check)) {
        if (security)
            security->filterURL(texts.check.c_str(), requester ? requester->urlText() : nullptr);
        failLoad();
        return false;
    }
    UrlResolution answered;
    answered.set(texts.check.c_str(), nullptr, false);
    // The movie takes the answered URL before any decision is made, so streams without a security
    // record set it too.
    movie->m_url = answered;
    if (!m_security)
        return true;
    // A stream that carries a security record is checked by the player's
    // security manager; a player without one cannot let it pass.
    if (!security) {
        failLoad();
        return false;
    }
    if (readsLocalFiles(answered) && m_player->streamLocalFileReadDisabled(requester))
        return false;
    // Two kinds hand the question to the security manager, whose answer may come later; two are
    // decided here by the local rules. Any other kind passes.
    switch (kind) {
    case UrlStreamSecurity::kKindScriptData:
    case UrlStreamSecurity::kKindClassicDecided:
        return askForFinalUrl(*security, texts, movie);
    case UrlStreamSecurity::kKindMovie:
    case UrlStreamSecurity::kKindClassic:
        return checkLocalRules(*security, texts.check, answered, movie);
    default:
        return true;
    }
}

// Submits a request about the movie's data and returns while the answer may still be pending. Its
// result says only that the stream is still open; the outcome itself arrives in securityDecision.
bool URLStream::askForFinalUrl(SecurityPlayerServices& security, const FinalUrlTexts& texts, ScriptPlayer* movie)
{
    SecurityContext* requester = m_security->m_context;
    // Without a requester the loose kind is asked for.
    const int32_t decisionKind = requester && requester->usesStrictDomains() ? kDecisionStrict : kDecisionLoose;
    auto* request = new URLStreamSecurityRequest(&security, requester, &URLStream::securityDecision,
                                                 requester ? requester->urlText() : "", texts.check.c_str(),
                                                 requester ? requester->rootUrl().url() : "", texts.show.c_str(),
                                                 decisionKind, true, false);
    request->setQuiet(true);
    request->setStreamPlayer(m_player);
    // The handle lets the callback notice that the movie went away while the decision was pending:
    // movie() then gives null.
    request->holdMovieHandle(movie->getHandle());
    // The callback finds the stream again by this id instead of a pointer, because the stream may
    // be gone by the time the answer comes.
    request->setRequestId(clientId());
    // The hold must come before the request is submitted. The manager may call back at once, and
    // the callback's release has to find the hold already in place.
    m_player->holdForSecurity(movie, m_security->m_kind);
    m_player->checkStreamURLSecurity(request);
    // The record now belongs to the manager and must not be used here. A refusal given during the
    // call may have closed the stream already, which the caller learns from this result.
    return !isClosed();
}

// Decides at once, without a request: first remote content against local files, then the settings
// pages. A refusal fails the load before returning false; the movie's final URL is noted only when
// both rules pass.
bool URLStream::checkLocalRules(SecurityPlayerServices& security, const std::string& checked,
                                const UrlResolution& answered, ScriptPlayer* movie)
{
    SecurityContext* requester = m_security->m_context;
    const char* requesterUrl = requester ? requester->urlText() : nullptr;
    // Remote content and local files.
    if (answered.m_protocol == UrlResolution::kProtocolFile && requester) {
        SecurityContext* file = security.securityContextTable().contextForUrlDefault(answered.url());
        const int32_t own = requester->sandboxType();
        const bool privileged = own == kSandboxRuntime || own == kSandboxApplication;
        const bool remoteSide = own == kSandboxRemote || (file && file->sandboxType() == kSandboxRemote);
        // Refused when either side is remote, enforcement is on and the requester neither is
        // privileged nor has its domain flag set. A remote requester answered by a file URL fails,
        // for example, while an application requester passes even if the file's context is remote.
        // A file without a context does not count as remote.
        if (!privileged && remoteSide && !requester->domainFlag() && security.localSecurityEnforcement().m_enforce) {
            (void)kLocalFileRefusedCode;  // the URL hook takes no code on this platform
            security.filterURL(checked.c_str(), requesterUrl);
            failLoad();
            return false;
        }
    }
    // The settings-manager pages: only content of their own domain loads
    // them.
    const char* settingsPage = security.settingsPageBaseAddress();
    // With no settings page configured, or an answer that is not a web URL, the rule does not
    // apply.
    if (settingsPage && *settingsPage && answered.m_protocol == UrlResolution::kProtocolWeb) {
        UrlResolution page;
        page.set(settingsPage, nullptr, false);
        const char* pagePath = textOf(page.m_path);
        // The path test is a case-sensitive prefix match over the length of the page's path: "a/b"
        // covers "a/b/c". An empty page path has length 0 and so covers the whole host.
        const bool underPage = hostsEqual(answered, page) &&
                               std::strncmp(textOf(answered.m_path), pagePath, std::strlen(pagePath)) == 0;
        // Stays false without a requester, so a load with no context cannot reach the settings
        // pages.
        bool requesterOnPageDomain = false;
        if (requester) {
            UrlResolution own;
            own.set(requester->urlText(), nullptr, false);
            requesterOnPageDomain = hostsEqual(own, page);
        }
        if (underPage && !requesterOnPageDomain) {
            failLoad();
            return false;
        }
    }
    m_player->noteMovieFinalUrl(movie, requester, urlsDiffer(checked.c_str(), movie->m_secondUrl));
    return true;
}

// ---- A redirect that carries extra headers

bool URLStream::checkRedirectHeaders(const char* urlText)
{
    SecurityPlayerServices* security = m_player ? m_player->streamSecurity() : nullptr;
    // The comparison is with m_originalUrl, not with the current URL. On a match the new URL is
    // stored first and the transfer resumes at once, with no request to the manager.
    if (isSameOriginRedirect(security, urlText, m_originalUrl.url())) {
        m_currentUrl.clear();
        m_currentUrl.set(urlText, nullptr, false);
        return resumeTransfer(true);
    }
    const HttpHeaders extra(m_requestHeaders, HttpHeaders::kRequestBlock);
    // Another origin needs a decision, which takes a record, the player's security state and some
    // extra header text. If one of them is lacking the load fails. While the decision is pending
    // m_currentUrl keeps its old value; the callback sets the new one.
    if (m_security && security && extra.hasText()) {
        SecurityContext* requester = m_security->m_context;
        auto* request = new URLStreamSecurityRequest(security, requester, &URLStream::securityDecision,
                                                     requester ? requester->urlText() : "", urlText,
                                                     requester ? requester->rootUrl().url() : "", urlText,
                                                     kDecisionStrict, false, true);
        request->setQuiet(true);
        request->setStreamPlayer(m_player);
        request->setRequestId(clientId());
        HttpHeaderName* names = extra.parseToList();
        for (HttpHeaderName* name = names; name; name = name->m_next)
            request->headerNames().push_back(name->m_name);
        delete names;
        if (!targetPlayer())
            resolveTarget();
        // The movie is optional here. Without a handle the callback skips its test for a vanished
        // movie and still resumes or fails the stream.
        if (ScriptPlayer* movie = targetPlayer())
            request->holdMovieHandle(movie->getHandle());
        m_player->checkStreamURLSecurity(request);
        return !isClosed();
    }
    failLoad();
    return false;
}

// ---- The decision

void URLStream::securityDecision(SecurityCallbackData* data, int32_t decision)
{
    // Works from the record alone, since the stream that asked may no longer exist.
    auto* request = dynamic_cast<URLStreamSecurityRequest*>(data);
    if (!request || !request->streamPlayer())
        return;
    ScriptPlayer* movie = request->movie();
    // A handle whose movie is null means the movie has gone; no handle at all means there was none
    // to begin with, and the decision goes on.
    if (request->hasMovieHandle() && !movie)
        return;
    URLStreamPlayerServices* player = request->streamPlayer();
    CorePlayerServices* messages = player->urlStreamMessagePlayer();
    ASyncManager* manager = messages ? messages->asyncManager() : nullptr;
    NetworkASync* client = manager ? manager->findClient(request->requestId()) : nullptr;
    // An unknown id, a client that is not a URL stream and a closed stream all end up as null.
    URLStream* stream = client ? client->asURLStream() : nullptr;
    if (stream && stream->isClosed())
        stream = nullptr;
    // A header decision acts on the stream and is pointless without it. A data decision goes on,
    // because the hold is on the movie and must be ended even after the stream has finished.
    if (request->isStreamRequest() && !stream)
        return;
    if (request->holdsMovie() && !movie)
        return;
    // Entered before the outcome is carried out, so that the release of kept data and the report
    // to content run under the requester's context.
    SecurityContextScope scope(*request->player());
    scope.enter(request->requestingContext());
    if (decision == SecurityCallbackData::kDecisionAllowed) {
        if (request->holdsMovie()) {
            if (!request->isStreamRequest())
                player->releaseSecurityHold(movie, true);
        } else if (request->isStreamRequest()) {
            // The redirect's URL is adopted only now that it is allowed, and before the transfer
            // resumes.
            stream->m_currentUrl.clear();
            stream->m_currentUrl.set(textOf(request->fourthText()), nullptr, false);
            stream->resumeTransfer(true);
        }
        return;
    }
    if (request->isStreamRequest()) {
        stream->resumeTransfer(false);
        // The report reads the stream's movie and security record, so it is made before the load
        // is failed.
        stream->reportSecurityRefusal(textOf(request->fourthText()));
        stream->failLoad();
        return;
    }
    reportRefusal(player, movie, request->requestingContext(), textOf(request->fourthText()), false);
    // A stream that is still open ends its own load; otherwise the movie's hold is released as
    // refused, which drops the data kept so far.
    if (stream)
        stream->failLoad();
    else
        player->releaseSecurityHold(movie, false);
}

// ---- The report

void URLStream::reportSecurityRefusal(const char* urlText)
{
    reportRefusal(m_player, targetPlayer(), m_security ? m_security->m_context : nullptr, urlText, true);
}

// Tries the script loader's error event first. Only when the player does not take the refusal that
// way does the classic owner of the load hear of it.
void URLStream::reportRefusal(URLStreamPlayerServices* player, ScriptPlayer* movie, SecurityContext* context,
                              const char* urlText, bool headers)
{
    if (!player)
        return;
    const char* contextUrl = context ? context->urlText() : "";
    const int32_t errorId = headers ? kErrorHeadersRefused : kErrorDataRefused;
    if (movie && player->reportSecurityError(movie, errorId, contextUrl, urlText ? urlText : ""))
        return;
    // The classic report starts with content version 7: version 6 content gets none, nor does a
    // refusal without a movie or context.
    if (!movie || !context || context->contentVersion() < kVersionClassicRefusalReport)
        return;
    const ScriptAtom owner = movie->m_loadTarget.atom();
    ScriptObject* object = owner.isObject() ? owner.objectValue() : nullptr;
    if (!object)
        return;
    // A remoting connection hears of it only while it is still listed.
    if (object->kind() == kKindRemotingConnection) {
        // The result is not needed: listed or not, a remoting object does not go on to the onData
        // call.
        player->reportRemotingRefusal(object);
        return;
    }
    if (object->kind() == ScriptObject::kKindXMLDocument || object->kind() == ScriptObject::kKindLoadsAsXML) {
        // A single undefined argument is how classic onData handlers learn that no data came.
        const ScriptAtom undefined = ScriptAtom::undefined();
        player->callClassicMethod(object, "onData", &undefined, 1);
    }
}
