// URL resolution against the right base, the movie loaded from a URL, the
// host page's security context, sites for same-site decisions and URL-encoded
// variables.
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlText.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// sameSiteIfNetworkURL walks this list too, so an entry added here also makes its URLs count as
// network URLs there. The xmlsocket prefix is matched separately in siteHostStart and does not
// count.
constexpr const char* kSiteSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};

// The text after the first scheme of the site list the text begins with (or
// after "xmlsocket://"), null for none.
const char* siteHostStart(const char* text)
{
    for (const char* scheme : kSiteSchemes) {
        if (const char* rest = matchPrefixNoCase(text, scheme))
            return rest;
    }
    return matchPrefixNoCase(text, "xmlsocket://");
}

// A text converted to the player's text form: from the system code page with
// useCodepage, else taken as UTF-8.
std::string urlVariableText(const std::string& bytes, bool useCodepage)
{
    if (!useCodepage)
        return bytes;
    // The converter hands back a buffer the caller must free, so its text is copied first. A
    // failed conversion gives an empty text, not the original bytes.
    char* converted = textToNewUtf8(bytes.c_str(), kEncodingSystemCodePage);
    std::string out = converted ? converted : "";
    Krgc::systemFree(converted);
    return out;
}

std::string urlDecodeRun(const char* begin, const char* end, int version, bool useCodepage, bool multiByte)
{
    // The decoder stops only at a NUL, so the run is copied to end exactly at its "=" or "&"
    // instead of reading into the next variable.
    const std::string part(begin, end);
    ZinthString decoded;
    // Gives the string content even when the run is empty, since a null buffer could not be turned
    // into a std::string below.
    decoded.append("");
    for (const char* at = part.c_str(); *at;)
        at = urlDecodeComponent(at, decoded, version, useCodepage, false, false, multiByte);
    // A decoded NUL ends the text.
    return std::string(decoded.buffer());
}

}  // namespace

// ---- Resolution

void CoreSecurityPart::resolveURL(UrlResolution& out, const char* url, SecurityContext* context)
{
    // The base is chosen in order: the context's root URL unless m_resolveAgainstContent is set,
    // then m_baseURL, then the content's own URL. A base of "." means no separate base and falls
    // through to the last.
    if (context && !m_resolveAgainstContent) {
        resolveAgainst(out, url, context->rootUrl(), true);
        return;
    }
    if (m_baseURL && std::strcmp(m_baseURL, ".") != 0) {
        UrlResolution base;
        base.set(m_baseURL, nullptr, false);
        resolveAgainst(out, url, base, true);
        return;
    }
    resolveAgainst(out, url, m_urlResolution, true);
}

void CoreSecurityPart::resolveAgainst(UrlResolution& out, const char* url, const UrlResolution& base, bool flag)
{
    // No application-URL mapping exists on this platform: plain resolution.
    out.set(url ? url : "", &base, flag);
}

ScriptPlayer* CoreSecurityPart::findMovieByURL(const char* url, SecurityContext* context)
{
    UrlResolution resolved;
    resolveURL(resolved, url, context);
    const char* text = resolved.url();
    // An empty resolved URL finds nothing; otherwise it would match a movie whose own URL is still
    // empty.
    if (!*text)
        return nullptr;
    int32_t steps = 0;
    // Level movies are searched before the loaded ones, so a level wins when both have the same
    // URL. The step limit ends the walk even if the links form a loop.
    for (ScriptPlayer* movie = rootMovie(); movie && ++steps < (1 << 20); movie = movie->m_nextLevelMovie) {
        if (!strcasecmp(movie->m_url.url(), text))
            return movie;
    }
    for (ScriptThreadList::STElement* e = m_loadedMovies.m_head; e; e = e->next) {
        auto* movie = static_cast<ScriptPlayer*>(e->thread);
        if (movie && !strcasecmp(movie->m_url.url(), text))
            return movie;
    }
    return nullptr;
}

ScriptPlayer* CoreSwfAnswers::findMovieByUrl(const char* url, SecurityContext* context)
{
    return findMovieByURL(url, context);
}

SecurityContext* CoreSecurityPart::securityContextForURL(int* kind, bool alternate)
{
    // Starts as nonzero so that a host query that leaves it untouched yields no context.
    int pageKind = 1;
    const char* page = nullptr;
    if (alternate)
        hostPageURLAlt(&pageKind, &page);
    else
        hostPageURL(&pageKind, &page);
    // The caller gets the kind even when the result is null.
    if (kind)
        *kind = pageKind;
    if (pageKind != 0 || !page || !m_securityContexts)
        return nullptr;
    return m_securityContexts->contextForUrlDefault(page);
}

// ---- Sites

void CoreSecurityPart::urlToSite(ZinthString& text, bool exact)
{
    if (!text.buffer())
        return;
    const char* host = siteHostStart(text.buffer());
    if (!host) {
        UrlResolution parsed;
        parsed.set(text.buffer(), nullptr, false);
        // Text that has no listed scheme and is not a share with a host stays unchanged, so
        // sameSite then compares it whole.
        if (parsed.m_protocol != UrlResolution::kProtocolShare || !parsed.m_host.buffer())
            return;
        ZinthString rewritten;
        // A share's host is rewritten as a web URL so that the steps below handle it like the
        // others.
        rewritten.format("http://%s/", parsed.m_host.buffer());
        text = rewritten;
        host = siteHostStart(text.buffer());
    }
    std::string site(host);
    site = site.substr(0, site.find('/'));
    // A port (":" and decimal digits) is dropped.
    const size_t colon = site.rfind(':');
    // The colon goes only when at least one digit and nothing else follows it; "host:" keeps its
    // colon.
    if (colon != std::string::npos && colon + 1 < site.size() &&
        site.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        site.erase(colon);
    // Must come before the dots are counted: "example.com." would otherwise have two and lose its
    // first label.
    if (!site.empty() && site.back() == '.')
        site.pop_back();
    const size_t dots = static_cast<size_t>(std::count(site.begin(), site.end(), '.'));
    const bool hasLetter = std::any_of(site.begin(), site.end(),
                                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    if (dots >= 2 && !exact && hasLetter && site.find('%') == std::string::npos)
        site.erase(0, site.find('.') + 1);
    text = site.c_str();
}

bool CoreSecurityPart::sameSite(const char* first, const char* second, bool exact)
{
    if (!first || !second)
        return false;
    ZinthString a(first);
    ZinthString b(second);
    urlToSite(a, exact);
    urlToSite(b, exact);
    return !strcasecmp(a.buffer() ? a.buffer() : "", b.buffer() ? b.buffer() : "");
}

// Only the first URL must be a network one; the other is just compared by site.
bool CoreSecurityPart::sameSiteIfNetworkURL(const char* url, const char* other, bool exact)
{
    if (!url)
        return false;
    bool network = false;
    for (const char* scheme : kSiteSchemes)
        network = network || matchPrefixNoCase(url, scheme) != nullptr;
    if (!network) {
        UrlResolution parsed;
        parsed.set(url, nullptr, false);
        network = parsed.m_protocol == UrlResolution::kProtocolShare;
    }
    return network && sameSite(url, other, exact);
}

// ---- URL-encoded variables

void CoreSecurityPart::decodeURLVariables(ScriptObject* classicObject, const char* text, bool useCodepage, int version,
                                    bool checkPercent, bool multiByte, ScriptObject* scriptObject)
{
    if (!text)
        return;
    // With checkPercent set, text without "%" skips this search and keeps the caller's
    // useCodepage.
    if (std::strchr(text, '%') || !checkPercent) {
        for (const char* at = text; (at = strcasestr(at, "useCodepage")) != nullptr; ++at) {
            const char* value = at + std::strlen("useCodepage");
            // One character, whatever it is, is skipped after the name, so "useCodepage=true"
            // matches in any case. The whole text is searched before decoding starts, so the
            // setting also applies to variables standing before it.
            if (*value && !strncasecmp(value + 1, "true", 4)) {
                useCodepage = true;
                break;
            }
        }
    }
    const char* end = text + std::strlen(text);
    for (const char* pair = text; pair < end;) {
        const char* pairEnd = std::find(pair, end, '&');
        // Only the first "=" splits, so "a=1=2" gives a the value "1=2". Without one, equals is
        // pairEnd: "b" is set to an empty text.
        const char* equals = std::find(pair, pairEnd, '=');
        const std::string name = urlVariableText(urlDecodeRun(pair, equals, version, useCodepage, multiByte), useCodepage);
        const std::string value =
            equals < pairEnd ? urlVariableText(urlDecodeRun(equals + 1, pairEnd, version, useCodepage, multiByte), useCodepage)
                             : std::string();
        // Pairs with an empty name, as from "&&" or "=3", set nothing.
        if (!name.empty()) {
            const ScriptAtom key = internCString(name.c_str(), version);
            ScriptAtom text;
            text.setCString(this, value.c_str(), version);
            if (classicObject)
                classicObject->setVariable(key, text, 0);
            if (scriptObject)
                scriptObject->setVariable(key, text, 0);
        }
        pair = pairEnd < end ? pairEnd + 1 : end;
    }
}

// The SWF layer's form: a movie's variables into its timeline's object.
void CoreSwfAnswers::decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older)
{
    ScriptObject* object = target ? target->m_scriptObject.value() : nullptr;
    if (!object)
        return;
    // For older content checkPercent is false, so the useCodepage search runs even on text without
    // "%".
    decodeURLVariables(object, text, useCodePage(), version, !older, false, nullptr);
}

bool CoreSwfAnswers::localFilesSandboxed()
{
    // Without an enforcement setting the answer is false.
    return m_localSecurityEnforcement && readLocalSecurityEnforcement(*m_localSecurityEnforcement);
}
