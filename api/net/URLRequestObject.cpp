#include "api/net/URLRequestObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/UrlResolution.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kRequestNotApplication = 3205;
constexpr int32_t kRequestBadMethod = 2008;
constexpr int32_t kRequestBadDigest = 2034;
constexpr int32_t kRequestNullHeader = 2153;
constexpr int32_t kRequestHeadersTooLong = 2145;
constexpr int32_t kURLRequestHeaderClassId = 134;
// A header block of this many bytes or more is refused.
constexpr size_t kRequestHeaderBlockLimit = 8192;

std::string requestUtf8(const String* text)
{
    if (!text)
        return std::string();
    const ZinthString utf8(text);
    return utf8.buffer() ? std::string(utf8.buffer(), static_cast<size_t>(utf8.length())) : std::string();
}

}  // namespace

URLRequestObject::URLRequestObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    m_method = core()->internConstantCString("GET");
    // Code that holds "httpAll" (application content) makes privileged
    // requests; a refusal is dropped and leaves the request unprivileged.
    PlayerAvmCore* playerCore = playerToplevel()->playerCore();
    ExceptionFrame frame;
    bool allowed = false;
    frame.run(
        playerCore,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            playerCore->checkCallerPermission("httpAll", nullptr);
            allowed = true;
        },
        [](Exception*) {});
    m_privileged = allowed;
    copyDefaults();
}

URLRequestObject::~URLRequestObject()
{
    m_url = nullptr;
    clearAtomField(&m_data);
    m_contentType = nullptr;
    m_requestHeaders = nullptr;
    m_method = nullptr;
    m_userAgent = nullptr;
    m_userName = nullptr;
    m_password = nullptr;
}

PlayerToplevel* URLRequestObject::playerToplevel()
{
    return PlayerToplevel::of(vtable->toplevel);
}

void URLRequestObject::copyDefaults()
{
    URLRequestDefaultsClass* defaults = URLRequestDefaultsClass::of(playerToplevel());
    if (!defaults)
        return;
    const aot::api::URLRequestDefaultsClassSlots& s = defaults->slots;
    m_followRedirects = s._followRedirects != 0;
    m_manageCookies = s._manageCookies != 0;
    m_authenticate = s._authenticate != 0;
    m_useCache = s._useCache != 0;
    m_cacheResponse = s._cacheResponse != 0;
    m_idleTimeout = s._idleTimeout;
    m_userAgent = s._userAgent ? s._userAgent : s._defaultUserAgent;
}

void URLRequestObject::set_data(Atom value)
{
    writeBarrierAtom(Krgc::GC::GetGC(this), this, &m_data, value);
}

bool URLRequestObject::methodIs(const char* lower, const char* upper)
{
    String* method = m_method.value();
    return method && (method->equalsLatin1(lower) || method->equalsLatin1(upper));
}

void URLRequestObject::setMethod(String* value)
{
    Toplevel* toplevel = vtable->toplevel;
    if (!value)
        toplevel->throwNullParameterError("method");
    String* interned = core()->internString(value);
    if (!m_privileged) {
        const bool accepted = interned->equalsLatin1("get") || interned->equalsLatin1("GET") ||
                              interned->equalsLatin1("post") || interned->equalsLatin1("POST");
        if (!accepted)
            toplevel->throwArgumentErrorWithName(kRequestBadMethod, "method");
    }
    m_method = interned;
}

// ---- Digest

void URLRequestObject::parseDigest(Toplevel* toplevel, String* value, std::array<uint8_t, 32>& out)
{
    if (!value || value->length() != 64)
        toplevel->throwArgumentErrorArgs1(kRequestBadDigest, nullptr);
    for (int32_t i = 0; i < 32; ++i) {
        if (decodeHexPair(value->charCodeAt(2 * i), value->charCodeAt(2 * i + 1), &out[static_cast<size_t>(i)]) != 2)
            toplevel->throwArgumentErrorArgs1(kRequestBadDigest, nullptr);
    }
}

String* URLRequestObject::formatDigest(AvmCore* core, const std::array<uint8_t, 32>& digest)
{
    char text[65];
    for (size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = hexDigitChar(digest[i] >> 4);
        text[2 * i + 1] = hexDigitChar(digest[i]);
    }
    text[64] = '\0';
    return core->newStringFromUtf8CString(text);
}

String* URLRequestObject::get_digest()
{
    return m_hasDigest ? formatDigest(core(), m_digest) : nullptr;
}

void URLRequestObject::set_digest(String* value)
{
    if (!value) {
        m_hasDigest = false;
        return;
    }
    std::array<uint8_t, 32> parsed{};
    parseDigest(vtable->toplevel, value, parsed);
    m_digest = parsed;
    m_hasDigest = true;
}

// ---- Application-only members

void URLRequestObject::checkPrivileged()
{
    if (!m_privileged)
        ErrorClass::throwError(vtable->toplevel->securityErrorClass(), kRequestNotApplication);
}

bool URLRequestObject::get_followRedirects()
{
    checkPrivileged();
    return m_followRedirects;
}

void URLRequestObject::set_followRedirects(bool value)
{
    checkPrivileged();
    m_followRedirects = value;
}

bool URLRequestObject::get_manageCookies()
{
    checkPrivileged();
    return m_manageCookies;
}

void URLRequestObject::set_manageCookies(bool value)
{
    checkPrivileged();
    m_manageCookies = value;
}

bool URLRequestObject::get_useCache()
{
    checkPrivileged();
    return m_useCache;
}

void URLRequestObject::set_useCache(bool value)
{
    checkPrivileged();
    m_useCache = value;
}

bool URLRequestObject::get_cacheResponse()
{
    checkPrivileged();
    return m_cacheResponse;
}

void URLRequestObject::set_cacheResponse(bool value)
{
    checkPrivileged();
    m_cacheResponse = value;
}

bool URLRequestObject::get_authenticate()
{
    checkPrivileged();
    return m_authenticate;
}

void URLRequestObject::set_authenticate(bool value)
{
    checkPrivileged();
    m_authenticate = value;
}

double URLRequestObject::get_idleTimeout()
{
    checkPrivileged();
    return m_idleTimeout;
}

void URLRequestObject::_SetIdleTimeout(double value)
{
    checkPrivileged();
    m_idleTimeout = value;
}

String* URLRequestObject::get_userAgent()
{
    checkPrivileged();
    return m_userAgent.value();
}

void URLRequestObject::set_userAgent(String* value)
{
    checkPrivileged();
    if (value) {
        m_userAgent = value;
        return;
    }
    ZinthString agent;
    playerToplevel()->defaultUserAgent(agent);
    m_userAgent = core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(agent.buffer() ? agent.buffer() : ""),
                                            agent.length(), false);
}

void URLRequestObject::setCredentials(String* user, String* password)
{
    m_userName = user;
    m_password = password;
}

// ---- Request services

std::string URLRequestObject::dataAsText()
{
    return requestUtf8(playerToplevel()->atomToStringOrXML(m_data));
}

bool URLRequestObject::hasPostData()
{
    return !atomIsNullOrUndefined(m_data) && methodIs("post", "POST");
}

bool URLRequestObject::getPostData(std::vector<uint8_t>& body)
{
    body.clear();
    if (atomIsNullOrUndefined(m_data))
        return false;
    if (!m_privileged && !methodIs("post", "POST"))
        return false;
    if (playerToplevel()->isByteArray(m_data)) {
        // The whole array from byte 0, whatever its position.
        const ByteArray& bytes = static_cast<ByteArrayObject*>(atomToObject(m_data))->byteArray();
        if (bytes.length())
            body.assign(bytes.buffer(), bytes.buffer() + bytes.length());
        return true;
    }
    const std::string text = dataAsText();
    body.assign(text.begin(), text.end());
    return true;
}

std::string URLRequestObject::getURLWithQueryText()
{
    if (!m_url.value())
        vtable->toplevel->throwNullParameterError("url");
    std::string url = requestUtf8(m_url.value());
    if (atomIsNullOrUndefined(m_data) || !methodIs("get", "GET"))
        return url;
    const std::string query = dataAsText();
    if (url.find('?') == std::string::npos)
        url += '?';
    return url + query;
}

String* URLRequestObject::getURLWithQuery()
{
    const std::string text = getURLWithQueryText();
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int32_t>(text.size()), false);
}

void URLRequestObject::resolveURL(UrlResolution& out)
{
    const std::string url = getURLWithQueryText();
    PlayerToplevel* toplevel = playerToplevel();
    SecurityContext* context = toplevel->getActiveSecurityContext();
    CorePlayer* player = toplevel->playerCore()->corePlayer();
    if (player)
        player->resolveURL(out, url.c_str(), context);
    else
        out.set(url.c_str(), nullptr, false);
}

bool URLRequestObject::CPolicyBasedHTTPHeaderFilter::shouldFilterHTTPHeader(const char* name)
{
    if (!name || !*name || !owner)
        return false;
    PlayerAvmCore* playerCore = owner->playerToplevel()->playerCore();
    MethodClosure* method = playerCore->findMethodClosureByName(owner, "shouldFilterHTTPHeader");
    if (!method)
        return false;
    bool refused = false;
    ExceptionFrame frame;
    frame.run(
        playerCore,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            Atom argv[] = {owner->toAtom(), playerCore->newStringFromUtf8CString(name)->toAtom()};
            refused = playerCore->atomToBoolean(method->call(1, argv));
        },
        [&](Exception*) { refused = false; });
    return refused;
}

bool URLRequestObject::buildHeaders(std::string& block, bool* contentTypeSet)
{
    if (contentTypeSet)
        *contentTypeSet = false;
    block.clear();
    ArrayObject* headers = m_requestHeaders.value();
    if (!headers)
        return false;
    PlayerToplevel* toplevel = playerToplevel();
    Traits* headerTraits = toplevel->resolveTraitsById(kURLRequestHeaderClassId);
    std::vector<std::pair<std::string, std::string>> pairs;
    const uint32_t count = headers->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        Atom item = headers->getUintProperty(i);
        if (headerTraits)
            item = toplevel->coerce(item, headerTraits);
        if (!isNonNullObject(item))
            toplevel->throwArgumentErrorArgs1(kRequestNullHeader, nullptr);
        ScriptObject* header = atomToObject(item);
        std::string name = requestUtf8(core()->atomToString(toplevel->getPublicProperty(header, "name")));
        std::string value = requestUtf8(toplevel->atomToStringOrXML(toplevel->getPublicProperty(header, "value")));
        if (value.empty() && !name.empty())
            value = "\"\"";
        pairs.emplace_back(std::move(name), std::move(value));
    }
    const std::string type = requestUtf8(m_contentType.value());
    CPolicyBasedHTTPHeaderFilter filter(this);
    const RequestHeaderBlockResult built = buildRequestHeaderBlock(
        pairs, m_contentType.value() ? type.c_str() : nullptr, m_privileged ? &filter : nullptr);
    if (built.errorId) {
        String* text = core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(built.errorText.data()),
                                                 static_cast<int32_t>(built.errorText.size()), false);
        toplevel->throwArgumentErrorArgs1(built.errorId, text);
    }
    if (built.block.size() >= kRequestHeaderBlockLimit)
        toplevel->throwArgumentErrorArgs1(kRequestHeadersTooLong, nullptr);
    if (contentTypeSet && m_privileged)
        *contentTypeSet = built.contentTypeSet;
    block = built.block;
    return true;
}

bool URLRequestObject::getCredentials(std::string* user, std::string* password)
{
    String* name = m_userName.value();
    if (!user || !password || !name || name->length() == 0)
        return false;
    *user = requestUtf8(name);
    String* pw = m_password.value();
    if (pw && pw->length() > 0)
        *password = requestUtf8(pw);
    return true;
}

bool URLRequestObject::isRestrictedUpload()
{
    if (!hasPostData() || !m_contentType.value())
        return false;
    std::vector<uint8_t> body;
    bool haveBody = false;
    ExceptionFrame frame;
    frame.run(
        core(),
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            haveBody = getPostData(body);
        },
        [&](Exception*) { haveBody = false; });
    if (!haveBody || body.empty())
        return false;
    const std::string type = requestUtf8(m_contentType.value());
    return CorePlayer::isRestrictedMultipartUpload(type.c_str(), body.data(), static_cast<int32_t>(body.size()));
}

// ---- URLRequestDefaults

URLRequestDefaultsClass* URLRequestDefaultsClass::of(PlayerToplevel* toplevel)
{
    ClassClosure* cls = toplevel ? toplevel->resolveClassById(kClassId) : nullptr;
    return dynamic_cast<URLRequestDefaultsClass*>(cls);
}

String* URLRequestDefaultsClass::initUA()
{
    ZinthString agent;
    PlayerToplevel::of(vtable->toplevel)->defaultUserAgent(agent);
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(agent.buffer() ? agent.buffer() : ""),
                                     agent.length(), false);
}

Atom URLRequestDefaultsClass::initLoginCredentials()
{
    PlayerToplevel* toplevel = PlayerToplevel::of(vtable->toplevel);
    PlayerAvmCore* playerCore = toplevel->playerCore();
    if (!playerCore->loginCredentials())
        playerCore->setLoginCredentials(toplevel->objectClass->newScriptObjectInstance());
    return playerCore->loginCredentials()->toAtom();
}

namespace {

// The entry under key when it is an object.
ScriptObject* credentialsEntry(PlayerAvmCore* core, ScriptObject* table, const std::string& key)
{
    String* name = core->internString(
        core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()), false));
    const Atom entry = table->getAtomProperty(name->toAtom());
    return isNonNullObject(entry) ? atomToObject(entry) : nullptr;
}

void copyCredentialField(PlayerAvmCore* core, ScriptObject* entry, const char* field, std::string* out)
{
    const Atom value = entry->getAtomProperty(core->internConstantCString(field)->toAtom());
    if (out && !atomIsNullOrUndefined(value))
        *out = requestUtf8(core->atomToString(value));
}

}  // namespace

bool URLRequestDefaultsClass::lookupLoginCredentials(PlayerAvmCore* core, const UrlResolution& url,
                                                     std::string* user, std::string* password)
{
    ScriptObject* table = core ? core->loginCredentials() : nullptr;
    const char* host = url.effectiveHost();
    if (!table || !host || !*host)
        return false;
    const int32_t port = url.m_port;
    ScriptObject* entry = credentialsEntry(core, table, std::string(host) + ":" + std::to_string(port));
    if (!entry && (port == 80 || port == 443))
        entry = credentialsEntry(core, table, host);
    if (!entry)
        return false;
    copyCredentialField(core, entry, "user", user);
    copyCredentialField(core, entry, "pw", password);
    return true;
}

}  // namespace tolvane
