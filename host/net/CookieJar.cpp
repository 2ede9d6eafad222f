/*
 * Keeps cookies in memory, taking them from Set-Cookie text and choosing those that go with a
 * request. A response passes through setCookiesFromResponse to setCookie, which parses without the
 * lock and then replaces, deletes or adds an entry under it. For a request, cookiesForURL filters
 * and orders copies, and requestHeaderFields joins them into one Cookie field. The list, the
 * policy and the creation counter are shared state behind m_lock; the methods ending in Locked
 * expect the caller to hold it already. Times are seconds since 1970, as parseCookieDate yields
 * them, so a clock passed in must count the same way.
 */
#include "host/net/CookieJar.h"

#include "host/net/UrlParts.h"

#include <algorithm>
#include <ctime>

namespace host {

namespace {

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trimCookieBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Control characters other than the tab end a cookie (a NUL or a line break
// would cut or split the Cookie field it is sent in).
bool hasCookieControl(std::string_view text)
{
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass for control characters.
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
    }
    return false;
}

bool hostIsIpAddress(const std::string& host)
{
    UrlParts parts;
    parts.host = host;
    return parts.hostIsAddress();
}

// RFC 6265 5.1.3.
bool domainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    if (host.size() <= domain.size() || hostIsIpAddress(host))
        return false;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0
           && host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (requestPath.size() <= cookiePath.size() || requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    // The cookie path must not be empty, which setCookie ensures. /docs matches /docs/a but not
    // /docsx, while a path ending in a slash already marks its own boundary.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Cuts at the last slash: /a/b gives /a, and /a gives /.
std::string defaultCookiePath(const std::string& requestPath)
{
    if (requestPath.empty() || requestPath.front() != '/')
        return "/";
    const size_t last = requestPath.rfind('/');
    if (last == 0)
        return "/";
    return requestPath.substr(0, last);
}

int64_t systemWallClock()
{
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// A null clock selects the system time.
CookieJar::CookieJar(WallClock clock) : m_clock(clock ? clock : systemWallClock) {}

int64_t CookieJar::now() const
{
    return m_clock();
}

void CookieJar::setAcceptPolicy(CookieAcceptPolicy policy)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_policy = policy;
}

CookieAcceptPolicy CookieJar::acceptPolicy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_policy;
}

// True means a cookie was stored. False covers refusals and also a successful deletion by a past
// expiry.
bool CookieJar::setCookie(std::string_view url, std::string_view text, std::string_view mainDocumentUrl)
{
    const std::optional<UrlParts> request = parseHttpUrl(url);
    if (!request)
        return false;
    {
        // This lock ends with the block. The mutex is not recursive, and it is taken again below
        // to store the cookie.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_policy == CookieAcceptPolicy::kNever)
            return false;
        // The request host must equal the main document's host or lie under it. An empty main
        // document URL skips the test; one that cannot be parsed refuses the cookie.
        if (m_policy == CookieAcceptPolicy::kOnlyFromMainDocumentDomain && !mainDocumentUrl.empty()) {
            const std::optional<UrlParts> main = parseHttpUrl(mainDocumentUrl);
            if (!main || !domainMatches(request->host, main->host))
                return false;
        }
    }

    // name=value; attribute; attribute=value ...
    const size_t pairEnd = text.find(';');
    const std::string_view pair = text.substr(0, pairEnd);
    // The first equals sign splits, so a=b=c has the value b=c.
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return false;
    const std::string_view name = trimCookieBlanks(pair.substr(0, equals));
    const std::string_view value = trimCookieBlanks(pair.substr(equals + 1));
    if (name.empty() || name.size() + value.size() > kMaxCookieBytes || hasCookieControl(name)
        || hasCookieControl(value))
        return false;

    // Read once, so that Max-Age, the purge and the final expiry test all use the same moment.
    const int64_t current = now();
    Cookie cookie;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    std::optional<int64_t> maxAgeExpiry;
    std::optional<int64_t> expiresAt;
    std::string domainAttribute;
    bool haveDomain = false;
    std::string pathAttribute;

    std::string_view attributes = pairEnd == std::string_view::npos ? std::string_view() : text.substr(pairEnd + 1);
    while (!attributes.empty()) {
        const size_t end = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, end);
        // Advances before the attribute is looked at, so each continue below moves on to the next
        // one.
        attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
        const size_t split = attribute.find('=');
        const std::string attributeName = lowerAscii(trimCookieBlanks(attribute.substr(0, split)));
        const std::string_view attributeValue =
            split == std::string_view::npos ? std::string_view() : trimCookieBlanks(attribute.substr(split + 1));
        if (attributeValue.size() > kMaxAttributeBytes)
            continue;
        if (attributeName == "expires") {
            // An unreadable date leaves any earlier Expires in place.
            if (const std::optional<int64_t> date = parseCookieDate(attributeValue))
                expiresAt = date;
        } else if (attributeName == "max-age") {
            if (attributeValue.empty())
                continue;
            const bool negative = attributeValue.front() == '-';
            const std::string_view digits = negative ? attributeValue.substr(1) : attributeValue;
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            // Saturate: a huge Max-Age is a cookie that lasts.
            int64_t seconds = 0;
            for (char c : digits) {
                // Up to this bound, seconds * 10 + 9 still fits in 64 bits.
                if (seconds > (INT64_MAX - 9) / 10) {
                    seconds = INT64_MAX;
                    break;
                }
                seconds = seconds * 10 + (c - '0');
            }
            // Zero or a negative age becomes the earliest possible time, which leads to deletion
            // below. Otherwise the age is compared with the room left before adding, so the sum
            // cannot overflow: 60 at time 1000 gives 1060.
            if (negative || seconds == 0)
                maxAgeExpiry = INT64_MIN;
            else
                maxAgeExpiry = seconds > INT64_MAX - 1 - current ? INT64_MAX - 1 : current + seconds;
        } else if (attributeName == "domain") {
            if (attributeValue.empty())
                continue;
            std::string_view domain = attributeValue;
            // .example.com and example.com mean the same.
            if (domain.front() == '.')
                domain.remove_prefix(1);
            domainAttribute = lowerAscii(domain);
            haveDomain = true;
        } else if (attributeName == "path") {
            if (!attributeValue.empty() && attributeValue.front() == '/')
                pathAttribute = std::string(attributeValue);
        } else if (attributeName == "secure") {
            cookie.secure = true;
        } else if (attributeName == "httponly") {
            cookie.httpOnly = true;
        }
    }

    // Max-Age wins over Expires, whichever came first in the text.
    if (maxAgeExpiry) {
        cookie.persistent = true;
        cookie.expires = *maxAgeExpiry;
    } else if (expiresAt) {
        cookie.persistent = true;
        cookie.expires = *expiresAt;
    }

    if (haveDomain && !domainAttribute.empty() && domainAttribute != request->host) {
        // A wider domain: the host must lie in it, and it must be more than
        // one label (no list of public suffixes is at hand).
        if (!domainMatches(request->host, domainAttribute) || domainAttribute.find('.') == std::string::npos)
            return false;
        cookie.domain = domainAttribute;
        cookie.hostOnly = false;
    } else {
        cookie.domain = request->host;
        cookie.hostOnly = true;
    }
    cookie.path = pathAttribute.empty() ? defaultCookiePath(request->path) : pathAttribute;
    // Only a secure origin sets a secure cookie, and a plain one cannot
    // replace a secure cookie.
    if (cookie.secure && !request->isSecure())
        return false;

    std::lock_guard<std::mutex> guard(m_lock);
    // Purging first keeps an expired secure cookie from blocking a plain replacement in the check
    // below.
    dropExpiredLocked(current);
    // Name, domain and path together identify a cookie. Since a match is erased before the new one
    // is added, there is at most one.
    auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& old) {
        return old.name == cookie.name && old.domain == cookie.domain && old.path == cookie.path;
    });
    if (same != m_cookies.end()) {
        if (same->secure && !request->isSecure())
            return false;
        // A replacement inherits the creation number, so an update changes neither its place in
        // the Cookie field nor its turn for eviction.
        cookie.created = same->created;
        m_cookies.erase(same);
    } else {
        cookie.created = ++m_nextOrder;
    }
    // Must follow the erase above: that is how a Max-Age of 0 removes the stored cookie without
    // adding a new one.
    if (cookie.expires <= current)
        return false;  // an expiry in the past deletes the cookie
    // Copied because the cookie is moved from on the next line, and evictLocked needs a name that
    // does not point into the list it shrinks.
    const std::string domain = cookie.domain;
    m_cookies.push_back(std::move(cookie));
    evictLocked(domain);
    return true;
}

// Counts the cookies stored; refused fields and deletions are not counted, and neither stops the
// loop.
size_t CookieJar::setCookiesFromResponse(std::string_view url, const HttpHeaderList& fields,
                                         std::string_view mainDocumentUrl)
{
    size_t stored = 0;
    for (const HttpHeaderField& field : fields) {
        if (headerNamesEqual(field.name, "Set-Cookie") && setCookie(url, field.value, mainDocumentUrl))
            ++stored;
    }
    return stored;
}

std::vector<Cookie> CookieJar::cookiesForURL(std::string_view url) const
{
    std::vector<Cookie> found;
    const std::optional<UrlParts> request = parseHttpUrl(url);
    if (!request)
        return found;
    const int64_t current = now();
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Cookie& cookie : m_cookies) {
        // Expired entries are passed over, not removed; the purge happens in setCookie.
        if (cookie.expires <= current)
            continue;
        // A host-only cookie needs the exact host; others also go to hosts below their domain.
        if (cookie.hostOnly ? request->host != cookie.domain : !domainMatches(request->host, cookie.domain))
            continue;
        if (!pathMatches(request->path, cookie.path))
            continue;
        if (cookie.secure && !request->isSecure())
            continue;
        found.push_back(cookie);
    }
    // Longer paths come first, so /docs/a precedes /docs, and equal lengths go oldest first.
    std::stable_sort(found.begin(), found.end(), [](const Cookie& a, const Cookie& b) {
        if (a.path.size() != b.path.size())
            return a.path.size() > b.path.size();
        return a.created < b.created;
    });
    return found;
}

HttpHeaderList CookieJar::requestHeaderFields(const std::vector<Cookie>& cookies)
{
    // No cookies means no field at all, not an empty one.
    if (cookies.empty())
        return {};
    std::string value;
    for (const Cookie& cookie : cookies) {
        if (!value.empty())
            value += "; ";
        value += cookie.name;
        value += '=';
        value += cookie.value;
    }
    return {{"Cookie", std::move(value)}};
}

// The copy may include cookies that have expired since the last purge; size counts them too.
std::vector<Cookie> CookieJar::allCookies() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cookies;
}

size_t CookieJar::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cookies.size();
}

void CookieJar::removeAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The creation counter is not reset, so later cookies keep getting higher numbers.
    m_cookies.clear();
}

void CookieJar::dropExpiredLocked(int64_t current)
{
    // A cookie is already expired in the very second it names, as in cookiesForURL and setCookie.
    std::erase_if(m_cookies, [current](const Cookie& cookie) { return cookie.expires <= current; });
}

void CookieJar::evictLocked(const std::string& domain)
{
    // The oldest of the domain go first, then the oldest of all.
    auto oldestWhere = [this](auto&& predicate) {
        // The end iterator stands for none found yet, and is the answer when nothing matches.
        auto oldest = m_cookies.end();
        for (auto it = m_cookies.begin(); it != m_cookies.end(); ++it) {
            if (predicate(*it) && (oldest == m_cookies.end() || it->created < oldest->created))
                oldest = it;
        }
        return oldest;
    };
    size_t inDomain = static_cast<size_t>(
        std::count_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) { return c.domain == domain; }));
    while (inDomain > kMaxCookiesPerDomain) {
        // A count above the limit means at least one match is left, so erase never receives the
        // end iterator.
        m_cookies.erase(oldestWhere([&](const Cookie& c) { return c.domain == domain; }));
        --inDomain;
    }
    while (m_cookies.size() > kMaxCookies)
        m_cookies.erase(oldestWhere([](const Cookie&) { return true; }));
}

}  // namespace host
