/*
 * Carries out the package-level script functions: text escaping, class aliases and definitions,
 * the timer, navigating and sending, and the debugger and profiler switches. Navigating and
 * sending share one path: the arguments and policies are checked, the script request is flattened
 * into a plain record, and the record goes to the installed sink or to the player's own queue or
 * stream. When the request has header lines of its own or is a restricted upload, the record waits
 * in a pending decision and a static callback finishes the work after the script call. The sink is
 * a single shared pointer read at each use, so a callback may find another one than the call did.
 */
#include "api/net/PackageFunctions.h"

#include "api/net/SenderURLStream.h"
#include "api/net/URLRequestObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/PercentEscape.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/core/PlatformHelpers.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace tolvane {

namespace {

constexpr int32_t kWatsonId = 2272123;
constexpr int32_t kNullArgument = 1507;
constexpr int32_t kEmptyAlias = 2085;
constexpr int32_t kClassNotFound = 1014;
constexpr int32_t kNetworkingRefused = 2146;
constexpr int32_t kDigestNotSupported = 2042;
constexpr int32_t kAsfunctionRefused = 2157;
constexpr int32_t kScriptingRefused = 2051;
constexpr int32_t kWindowRefused = 2137;
constexpr int32_t kNavigationFailed = 2026;
constexpr int32_t kAuthoringOnly = 2013;
constexpr int32_t kIllegalOperationClassId = 0;
// The sandbox permissions of checkSandboxPermission: scripting URLs and
// navigation of the content's own window.
constexpr int kPermissionScripting = 0;
constexpr int kPermissionSelfWindow = 1;

// Borrowed, not owned: nothing here deletes the sink, so its installer must keep it alive until it
// is replaced or cleared. Null selects the player's own queue and streams.
PackageUrlRequestSink* g_packageUrlRequestSink = nullptr;

PlayerToplevel* toplevelOf(ScriptObject* self)
{
    return PlayerToplevel::of(self->vtable->toplevel);
}

// The copy goes by length and not by terminator, so a zero byte inside the text is kept; a
// conversion that has no buffer gives an empty string.
std::string utf8Text(const String* text)
{
    const ZinthString utf8(text);
    return utf8.buffer() ? std::string(utf8.buffer(), static_cast<size_t>(utf8.length())) : std::string();
}

String* stringFromUtf8(AvmCore* core, const std::string& text)
{
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                   false);
}

// A null argument is treated as the four-letter text "null", as the script language's string
// conversion does, and raises no error.
String* stringOrNullText(AvmCore* core, String* value)
{
    return value ? value : core->internConstantCString("null");
}

// Up to three arguments reach the message, in the order given; places without an argument stay
// null, so a single URL leaves the last two null.
[[noreturn]] void throwSecurityErrorArgs(PlayerToplevel* toplevel, int32_t id, std::initializer_list<std::string> args)
{
    String* texts[3] = {nullptr, nullptr, nullptr};
    size_t i = 0;
    for (const std::string& arg : args) {
        if (i < 3)
            texts[i++] = stringFromUtf8(toplevel->core(), arg);
    }
    ErrorClass::throwError(toplevel->securityErrorClass(), id, texts[0], texts[1], texts[2]);
}

const char* networkingName(int32_t permission)
{
    switch (permission) {
    case CorePlayer::kNetworkingAll: return "all";
    case CorePlayer::kNetworkingInternal: return "internal";
    default: return "none";
    }
}

// Case is ignored, so "ASFunction:go" begins with "asfunction:"; a text shorter than the prefix
// fails on its length before the characters are compared.
bool beginsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

void setPackageUrlRequestSink(PackageUrlRequestSink* sink)
{
    g_packageUrlRequestSink = sink;
}

PackageUrlRequestSink* packageUrlRequestSink()
{
    return g_packageUrlRequestSink;
}

void throwSecurityViolation(PlayerToplevel* toplevel, int32_t kind, const char* first, const char* second,
                            const char* third)
{
    toplevel->throwSecurityViolation(kind, first, second, third);
}

// A null text counts as empty and gives an empty result.
std::string urlEscapeText(const char* text, int32_t version, bool spaceAsPlus, bool useCodePage)
{
    ZinthString escaped;
    escaped.appendEscaped(text ? text : "", version, spaceAsPlus, useCodePage);
    return escaped.buffer() ? std::string(escaped.buffer(), static_cast<size_t>(escaped.length())) : std::string();
}

std::string unescapeMultiByteText(const std::string& text)
{
    std::string out;
    appendUnescapedMultiByte(text.data(), text.size(), out);
    return out;
}

// Appends to out without clearing it. Plain characters are copied, and consecutive escapes are
// decoded as one run. The bytes come out raw, with no check that they form valid UTF-8. Example:
// "%41%00%42c" gives "Ac", because the zero byte silences the rest of its run, and the plain "c"
// after the run is copied again.
void appendUnescapedMultiByte(const char* text, size_t length, std::string& out)
{
    const size_t n = length;
    size_t i = 0;
    while (i < n) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // A decoded zero byte ends what the run contributes.
        bool runEnded = false;
        while (i < n && text[i] == '%') {
            // A digit past the end of the text counts as no digit.
            const int high = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : -1;
            const int low = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : -1;
            uint8_t byte = 0;
            const int digits = decodeHexPair(high, low, &byte);
            // One bad escape ends the run and is itself dropped. In "%4G1" one digit is valid, so
            // three characters are skipped; in "%G1" none is, so two are; both leave "1". For "%4"
            // at the end of the text the skip of three is cut to the text's length.
            if (digits < 2) {
                // Past the '%', the valid digit and the character that is no
                // digit, never past the end.
                i = std::min(n, i + 2 + static_cast<size_t>(digits));
                break;
            }
            runEnded = runEnded || byte == 0;
            if (!runEnded)
                out += static_cast<char>(byte);
            // Escapes after a zero byte are still stepped over, so they do not turn up in the
            // output as plain text.
            i += 3;
        }
    }
}

int32_t timerReading(int64_t nowMilliseconds, int64_t startMilliseconds)
{
    // Keeps the low 32 bits of the difference, so the reading wraps and does not saturate: after
    // 2147483648 milliseconds, nearly 25 days, it becomes -2147483648. Callers that subtract two
    // readings must allow for this.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(nowMilliseconds - startMilliseconds)));
}

// ---- zinth.utils

bool ZinthUtilScript::watson(ScriptObject* self, int32_t id)
{
    // Any other id is answered with false before the compatibility record is read.
    if (id != kWatsonId)
        return false;
    const auto* record = reinterpret_cast<const uint8_t*>(self->core()->currentCompatibilityFlags());
    return (record[2] & 1) != 0;
}

void ZinthUtilScript::trace(ScriptObject* self, const Atom* rest, uint32_t count)
{
    AvmCore* core = self->core();
    // Each argument is converted to text when its turn comes, after the earlier ones were written.
    // The separator goes before every argument but the first, so 1 and 2 print as "1 2"; without
    // arguments only the line end is written.
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            core->console.writeChar(' ');
        core->console.writeString(core->atomToString(rest[i]));
    }
    core->console.writeChar('\n');
}

std::string escapeMultiByteText(ScriptObject* self, const char* utf8)
{
    CorePlayer* player = toplevelOf(self)->playerCore()->corePlayer();
    // Only a pointer is passed on, so the text ends at its first zero byte. Without a player the
    // escaping uses version 10 and no code page.
    return urlEscapeText(utf8, player ? player->currentVersion() : 10, false, player && player->useCodePage());
}

// Appends the escaped form of a text that must not be null; the replacement of null by "null" is
// done in escapeMultiByte, not here. Texts that are not 8-bit, and players using a code page, take
// the general path. Everything else is escaped straight from its characters without building a
// UTF-8 copy first.
void appendEscapedMultiByte(ScriptObject* self, String* text, std::string& out)
{
    CorePlayer* player = toplevelOf(self)->playerCore()->corePlayer();
    if (!text->is8Bit() || (player && player->useCodePage())) {
        out += escapeMultiByteText(self, utf8Text(text).c_str());
        return;
    }
    // The UTF-8 bytes of an 8-bit text: a character of 128 and above takes
    // two.
    const auto escapeByte = [&out](uint8_t c) {
        if (isUnreservedAlphanumeric(c)) {
            out += static_cast<char>(c);
            return;
        }
        // The second digit gets the whole byte, which relies on hexDigitChar looking at the low
        // four bits only.
        const char escaped[] = {'%', hexDigitChar(c >> 4), hexDigitChar(c)};
        out.append(escaped, sizeof escaped);
    };
    const uint8_t* chars = text->chars8();
    const auto length = static_cast<size_t>(text->length());
    for (size_t i = 0; i < length;) {
        // A run of letters and digits at once.
        size_t run = i;
        while (run < length && isUnreservedAlphanumeric(chars[run]))
            ++run;
        out.append(reinterpret_cast<const char*>(chars) + i, run - i);
        // A zero character ends the output, just as it ends the C string on the general path, so
        // both paths cut such a text at the same place.
        if (run == length || chars[run] == 0)
            return;
        const uint8_t c = chars[run];
        if (c < 0x80) {
            escapeByte(c);
        } else {
            // Two UTF-8 bytes hold the eight bits. Example: character 0xE9 gives 0xC0 | 3 = 0xC3
            // and 0x80 | 0x29 = 0xA9, and each of them is then escaped on its own.
            escapeByte(static_cast<uint8_t>(0xC0 | (c >> 6)));
            escapeByte(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
        i = run + 1;
    }
}

String* unescapedMultiByteString(ScriptObject* self, const std::string& decoded)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    CorePlayer* player = toplevel->playerCore()->corePlayer();
    // The decoded bytes are read in the system code page when the player uses one, else as UTF-8;
    // this must match the choice made when escaping, or a round trip changes the text.
    if (player && player->useCodePage())
        return toplevel->decodeSystemCodePage(decoded.c_str(), static_cast<int32_t>(decoded.size()));
    return stringFromUtf8(self->core(), decoded);
}

String* ZinthUtilScript::escapeMultiByte(ScriptObject* self, String* value)
{
    AvmCore* core = self->core();
    const std::string text = utf8Text(stringOrNullText(core, value));
    return stringFromUtf8(core, escapeMultiByteText(self, text.c_str()));
}

String* ZinthUtilScript::unescapeMultiByte(ScriptObject* self, String* value)
{
    return unescapedMultiByteString(self, unescapeMultiByteText(utf8Text(stringOrNullText(self->core(), value))));
}

int32_t ZinthUtilScript::getTimer(ScriptObject* self)
{
    return timerReading(getTimeMilliseconds(), toplevelOf(self)->startTime());
}

Atom ZinthUtilScript::getDefinitionByName(ScriptObject* self, String* name)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    if (!name)
        toplevel->throwArgumentErrorWithName(kNullArgument, "name");
    return toplevel->getDefinitionInCurrentDomain(name);
}

String* ZinthUtilScript::getAliasName(ScriptObject* self, Atom value)
{
    if (atomIsNull(value))
        return nullptr;
    PlayerToplevel* toplevel = toplevelOf(self);
    Traits* traits = toplevel->traitsOfAtom(value);
    String* alias = toplevel->aliasForClass(traits);
    // For a class object the first traits describe the class itself, so the alias is looked up
    // again under the traits of its instances. That way a class and an object made from it can
    // give the same alias. An empty alias counts as none and comes out as null.
    if ((!alias || alias->length() == 0) && traits && traits->itraits())
        alias = toplevel->aliasForClass(traits->itraits());
    return alias && alias->length() > 0 ? alias : nullptr;
}

// ---- zinth.net

void ZinthNetScript::registerClassAlias(ScriptObject* self, String* aliasName, ClassClosure* classObject)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    // The class is checked before the name, so when both are null the error names classObject.
    // Both checks must come before the length test, which dereferences the name.
    toplevel->checkNullArgument(classObject ? classObject->toAtom() : kNullObjectAtom, "classObject");
    toplevel->checkNullArgument(aliasName ? aliasName->toAtom() : kNullObjectAtom, "aliasName");
    if (aliasName->length() == 0)
        toplevel->throwArgumentErrorWithName(kEmptyAlias, "aliasName");
    // The alias is interned here and again in getClassByAlias, so registering and looking up use
    // the same string object for equal texts.
    toplevel->registerClassAlias(self->core()->internString(aliasName), classObject);
}

ClassClosure* ZinthNetScript::getClassByAlias(ScriptObject* self, String* aliasName)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    toplevel->checkNullArgument(aliasName ? aliasName->toAtom() : kNullObjectAtom, "aliasName");
    if (aliasName->length() == 0)
        toplevel->throwArgumentErrorWithName(kEmptyAlias, "aliasName");
    const Atom found = toplevel->lookupClassAlias(self->core()->internString(aliasName), /*currentDomainOnly=*/false);
    if (isNonNullObject(found)) {
        // Something found under the alias that is not a class is treated like nothing found and
        // falls through to the error.
        if (auto* cls = dynamic_cast<ClassClosure*>(atomToObject(found)))
            return cls;
    }
    AvmCore* core = self->core();
    // The public qualified name is built just for the text of ReferenceError 1014; no lookup is
    // made with it.
    Namespace* ns =
        core->internNamespace(core->newNamespace(core->kEmptyString, Namespace::kPublic, core->activeApiVersion));
    const Multiname name(ns, core->internString(aliasName));
    toplevel->throwReferenceErrorForName(kClassNotFound, &name);
}

namespace {

// The decision kinds navigations and sends are checked with.
constexpr int32_t kNavigationDecisionKind = 2;
constexpr int32_t kSendDecisionKind = 5;

// The request as the sink takes it: URL, method, body and header text.
PackageUrlRequest packageRequestOf(URLRequestObject* request, const std::string& url, SecurityContext* context)
{
    // Copies everything out of the script object, so the record can outlive the call. The target
    // and the script-call permission are not set here; navigateToURL fills them in afterwards, and
    // sendToURL leaves them alone.
    PackageUrlRequest made;
    made.url = url;
    made.method = utf8Text(request->get_method());
    made.hasData = request->getPostData(made.data);
    request->buildHeaders(made.headers, nullptr);
    if (String* type = request->get_contentType())
        made.contentType = utf8Text(type);
    made.flags = made.hasData ? 2 : 1;
    made.securityContext = context;
    return made;
}

// Without a sink installed, a navigation goes to the player's own request
// queue as a core-player request; the player records it and opens nothing.
bool queueOnPlayer(CorePlayer* player, const PackageUrlRequest& made)
{
    // Without a player the answer is false, which navigateToURL turns into IOError 2026, while
    // navigateToURLDecided ignores it.
    if (!player)
        return false;
    auto* request = new coreplayer::URLRequest(player);
    request->setUrl(made.url.c_str());
    request->setTarget(made.target.c_str());
    // The body is passed with its length, so it may contain zero bytes.
    if (made.hasData)
        request->setData(reinterpret_cast<const char*>(made.data.data()), static_cast<int>(made.data.size()));
    if (!made.headers.empty())
        request->setHeaders(made.headers.c_str());
    request->flags = made.flags;
    request->securityContext = made.securityContext;
    // A request queued after its decision is made outside the script that
    // asked for it: its trust is that of the requesting context.
    request->trustedAccess = player->hasTrustedAccess(made.securityContext);
    request->allowScriptCalls = made.allowScriptCalls;
    return player->addURLRequest(request);
}

bool deliverNavigation(CorePlayer* player, const PackageUrlRequest& made)
{
    // The sink is read at delivery, so a navigation that waited for its decision goes to the sink
    // installed by then.
    PackageUrlRequestSink* sink = g_packageUrlRequestSink;
    return sink ? sink->navigateToURL(made) : queueOnPlayer(player, made);
}

// A navigation or send waiting for its security decision. The record holds
// the request (and, for a send, the client id of the stream the player keeps
// meanwhile); when the player goes first the record is deleted unanswered
// and nothing is sent.
class PendingRequestDecision final : public SecurityCallbackData {
public:
    // The request is copied into the record, because the caller's own is a local that is gone when
    // the decision arrives later. A null context gives empty texts for the requesting and root
    // URLs.
    PendingRequestDecision(CorePlayer* player, SecurityContext* context, Completion completion,
                           const PackageUrlRequest& request, int32_t kind, bool upload, const HttpHeaders& headers)
        : SecurityCallbackData(player, context, completion, context ? context->urlText() : "", request.url.c_str(),
                               request.url.c_str(), context ? context->rootUrl().url() : "", kind, upload,
                               headers.hasText()),
          m_corePlayer(player),
          m_request(request)
    {
        // The names of the request's own headers, which a policy file must
        // allow.
        HttpHeaderName* names = headers.parseToList();
        for (HttpHeaderName* name = names; name; name = name->m_next)
            headerNames().push_back(name->m_name);
        delete names;
    }
    ~PendingRequestDecision() override = default;

    CorePlayer* corePlayer() const { return m_corePlayer; }
    const PackageUrlRequest& request() const { return m_request; }
    // Zero means that no stream is held for this request; sendToURLDecided then turns to the sink.
    int32_t streamId = 0;

private:
    CorePlayer* m_corePlayer;
    PackageUrlRequest m_request;
};

// The request's own header lines (the block without its content-type line).
HttpHeaders requestHeaderLines(const PackageUrlRequest& made)
{
    return HttpHeaders(made.headers.empty() ? nullptr : made.headers.c_str(), HttpHeaders::kRequestBlock);
}

}  // namespace

void ZinthNetScript::navigateToURLDecided(SecurityCallbackData* data, int32_t decision)
{
    // The cast relies on this callback being paired with a PendingRequestDecision, as
    // navigateToURL does. A refusal ends quietly, since the script call that could have caught an
    // error has already returned.
    auto* pending = static_cast<PendingRequestDecision*>(data);
    if (!pending || decision != SecurityCallbackData::kDecisionAllowed)
        return;
    deliverNavigation(pending->corePlayer(), pending->request());
}

void ZinthNetScript::sendToURLDecided(SecurityCallbackData* data, int32_t decision)
{
    auto* pending = static_cast<PendingRequestDecision*>(data);
    if (!pending)
        return;
    CorePlayer* player = pending->corePlayer();
    // The sink is tested again here, because it may have been removed since sendToURL chose it.
    if (!pending->streamId) {
        // A send the sink takes.
        if (decision == SecurityCallbackData::kDecisionAllowed && g_packageUrlRequestSink)
            g_packageUrlRequestSink->sendToURL(pending->request());
        return;
    }
    // The stream is found by its id: the player may have let it go.
    std::unique_ptr<URLStreamBase> stream = player ? player->takePendingStream(pending->streamId) : nullptr;
    // The stream is told of a refusal too, and the lookup by id must give the very stream that was
    // taken before it is called.
    if (stream && URLStreamBase::findByClientId(pending->streamId) == stream.get())
        stream->onSecurityDecision(data, decision == SecurityCallbackData::kDecisionAllowed);
}

// The checks run in a fixed order, and the first that throws decides which error the script sees:
// null request, networking setting, digest, URL policy, "asfunction:", then scripting URL or own
// window. Only after them is the request flattened and handed on, either at once or after a
// security decision.
void ZinthNetScript::navigateToURL(ScriptObject* self, URLRequestObject* request, String* window)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    SecurityContext* context = toplevel->getActiveSecurityContext();
    toplevel->checkNullArgument(request ? request->toAtom() : kNullObjectAtom, "request");
    CorePlayer* player = toplevel->playerCore()->corePlayer();
    const std::string contextUrl = context ? context->urlText() : "";
    // Navigation needs the full networking setting; "internal" is refused as well as "none".
    if (player && player->getAllowNetworking() != CorePlayer::kNetworkingAll)
        throwSecurityErrorArgs(toplevel, kNetworkingRefused,
                               {contextUrl, "navigateToURL", networkingName(player->getAllowNetworking())});
    const std::string url = request->getURLWithQueryText();
    if (request->hasDigest())
        ErrorClass::throwError(toplevel->ioErrorClass(), kDigestNotSupported);
    const bool upload = request->isRestrictedUpload();
    bool navigationFlag = false;
    if (player) {
        int answer = player->checkUrlRequest(url.c_str(), context, CorePlayer::kUrlRequestNavigation, upload);
        if (answer == CorePlayer::kUrlAllowed) {
            // The player's scheme check of navigations (isSchemeAllowedForSandbox).
            PackageUrlRequestSink* sink = g_packageUrlRequestSink;
            const bool scriptCall = sink ? sink->scriptCallFlag() : player->m_scriptCallFlag;
            navigationFlag = player->isNavigationSchemeAllowed(url.c_str(), context, scriptCall);
            // A refused scheme replaces the allowed answer, so that the branch below reports it
            // like any other policy refusal.
            if (!navigationFlag)
                answer = 2;
        }
        if (answer != CorePlayer::kUrlAllowed) {
            throwSecurityViolation(toplevel, answer, "navigateToURL", contextUrl.c_str(), url.c_str());
            navigationFlag = false;
        }
    }
    // Only a null window becomes "_blank"; an empty text is passed on as it is.
    const std::string target = window ? utf8Text(window) : "_blank";
    // The page's URL serves the error messages below and decides nothing; the placeholder stays
    // when the player names no page context.
    std::string page = "<unknown>";
    if (player) {
        int kind = -1;
        SecurityContext* pageContext = player->securityContextForURL(&kind, false);
        if (kind == 0 && pageContext)
            page = pageContext->urlText();
    }
    // This test stands outside the player branches, so it also holds when there is no player.
    if (beginsWithNoCase(url, "asfunction:"))
        throwSecurityErrorArgs(toplevel, kAsfunctionRefused, {url});
    if (player) {
        const char* access = player->getAllowScriptAccessName();
        // isScriptUrl and isStandardWindowTarget are the player's scripting
        // URL (isScriptingURL) and own-window (isSelfWindowName) predicates.
        if (CorePlayer::isScriptUrl(url.c_str())) {
            if (!player->checkSandboxPermission(context, kPermissionScripting))
                throwSecurityErrorArgs(toplevel, kScriptingRefused, {contextUrl, page, access ? access : "", url});
        } else if (CorePlayer::isStandardWindowTarget(target.c_str())) {
            if (!player->checkSandboxPermission(context, kPermissionSelfWindow))
                throwSecurityErrorArgs(toplevel, kWindowRefused,
                                       {contextUrl, target, page, access ? access : "", url});
        }
    }
    PackageUrlRequest queued = packageRequestOf(request, url, context);
    // Target and permission must be set before the pending decision is created, because that
    // copies the record as it stands.
    queued.target = target;
    queued.allowScriptCalls = navigationFlag;
    const HttpHeaders lines = requestHeaderLines(queued);
    if (player && (lines.hasText() || upload)) {
        // Queued only once the decision allows it; the call returns now.
        auto* decision = new PendingRequestDecision(player, context, &ZinthNetScript::navigateToURLDecided, queued,
                                                    kNavigationDecisionKind, upload, lines);
        // The decision object is not touched after this call, and a later failure to deliver is
        // not reported to the script.
        player->checkURLSecurity(decision);
        return;
    }
    // Only the direct path can report a failed delivery, as IOError 2026 with the URL.
    if (!deliverNavigation(player, queued))
        ErrorClass::throwError(toplevel->ioErrorClass(), kNavigationFailed, stringFromUtf8(toplevel->core(), url));
}

// Differs from navigateToURL in having no target, no test of the networking setting here and no
// error for a failed delivery. The request goes to the sink if there is one, else through a stream
// made for it, and in both cases waits for a decision when one is needed.
void ZinthNetScript::sendToURL(ScriptObject* self, URLRequestObject* request)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    toplevel->checkNullArgument(request ? request->toAtom() : kNullObjectAtom, "request");
    if (request->hasDigest())
        ErrorClass::throwError(toplevel->ioErrorClass(), kDigestNotSupported);
    SecurityContext* context = toplevel->getActiveSecurityContext();
    UrlResolution resolved;
    request->resolveURL(resolved);
    const std::string url = resolved.url();
    const bool upload = request->isRestrictedUpload();
    CorePlayer* player = toplevel->playerCore()->corePlayer();
    if (player) {
        const int answer = player->checkUrlRequest(url.c_str(), context, CorePlayer::kUrlRequestData, upload);
        if (answer != CorePlayer::kUrlAllowed)
            throwSecurityViolation(toplevel, answer, "sendToURL", context ? context->urlText() : "", url.c_str());
    }
    const PackageUrlRequest made = packageRequestOf(request, url, context);
    const HttpHeaders lines = requestHeaderLines(made);
    PackageUrlRequestSink* sink = g_packageUrlRequestSink;
    // Without a player there is nobody to ask for a decision: the sink gets the request at once,
    // and with no sink the call ends without sending.
    if (!player) {
        if (sink)
            sink->sendToURL(made);
        return;
    }
    // Without a sink the request goes out through a stream of its own.
    std::unique_ptr<SenderURLStream> stream;
    if (!sink) {
        // The stream is set up before any decision, with the headers option when the request has
        // header lines; a restricted upload alone keeps the plain option.
        stream = std::make_unique<SenderURLStream>(player);
        stream->setup(made, lines.hasText() ? SenderURLStream::kOptionHeaders : SenderURLStream::kOptionPlain,
                      context);
    }
    if (lines.hasText() || upload) {
        auto* decision = new PendingRequestDecision(player, context, &ZinthNetScript::sendToURLDecided, made,
                                                    kSendDecisionKind, upload, lines);
        if (stream) {
            // The id is read before the move, which leaves stream empty. The player must hold the
            // stream before checkURLSecurity is called, because the callback looks it up there by
            // this id.
            decision->streamId = stream->clientId();
            player->holdPendingStream(std::move(stream));
        }
        player->checkURLSecurity(decision);
        return;
    }
    // A null stream here means that a sink was present above, so the sink pointer in the other
    // branch is not null.
    if (stream)
        stream->startTransfer();
    else
        sink->sendToURL(made);
}

// ---- zinth.debugger, telvo.utils, zinth.profiler

void ZinthDebuggerScript::enterDebugger(ScriptObject* self)
{
    // Only an attached debugger is asked; without one this does nothing.
    if (Debugger* debugger = self->core()->debugger)
        debugger->enterDebugger();
}

// Throws error 2013 whatever the command text is; the parameter has no name because it is never
// read.
Atom QuillanovaUtilScript::KrExecute(ScriptObject* self, String*)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationClassId), kAuthoringOnly);
}

void QuillanovaUtilScript::KrEndCommand(ScriptObject* self, const Atom*, uint32_t)
{
    PlayerToplevel* toplevel = toplevelOf(self);
    ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationClassId), kAuthoringOnly);
}

void setRedrawRegionColor(CorePlayer* player, uint32_t argb)
{
    // Without a player, or with a player that has no main display list, the colour is dropped and
    // not remembered for later.
    if (DisplayList* list = player ? player->mainDisplayList() : nullptr)
        list->redrawRegionsColor = argb;
}

void setShowRedrawRegions(CorePlayer* player, bool on)
{
    if (!player)
        return;
    // The old state must be read before it is overwritten. Everything is invalidated only on the
    // change from on to off, so that marks already drawn are painted over; switching off twice
    // invalidates once.
    const bool wasOn = player->m_showRedrawRegions != 0;
    player->m_showRedrawRegions = on ? 1 : 0;
    if (wasOn && !on) {
        if (DisplayList* list = player->mainDisplayList())
            list->invalidateAll();
    }
}

void ZinthProfilerScript::showRedrawRegions(ScriptObject* self, bool on, uint32_t color)
{
    AvmCore* core = self->core();
    // An attached profiler is enough here, whereas profile also asks whether it is enabled.
    if (!core->profiler)
        return;
    CorePlayer* player = toplevelOf(self)->playerCore()->corePlayer();
    // The alpha is forced to full and the top byte of the script's number is ignored: 0x12345678
    // becomes 0xFF345678. The colour is set before the switch, so that drawing starts with the new
    // one.
    setRedrawRegionColor(player, 0xFF000000u | (color & 0xFFFFFFu));
    setShowRedrawRegions(player, on);
}

void ZinthProfilerScript::profile(ScriptObject* self, bool on)
{
    // An attached profiler is switched only while it is enabled.
    Profiler* profiler = self->core()->profiler;
    if (profiler && profiler->isEnabled())
        profiler->setProfiling(on);
}

}  // namespace tolvane
