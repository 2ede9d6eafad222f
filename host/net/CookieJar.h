// The cookies of the process, kept in memory only (the shell has no cookie
// file), with the platform's accept policies.
//
// Cookies come from the Set-Cookie fields of responses and go out as one
// Cookie field for a request URL. The rules are the usual ones (RFC 6265):
// a Domain attribute widens a cookie to the domain's hosts only when the
// responding host lies in that domain; without one the cookie is the host's
// alone; Path limits it to a path and those below; Secure keeps it to https
// (and only https may set it); Expires and Max-Age end it, Max-Age taking
// precedence. No list of public suffixes is at hand, so a Domain of a single
// label ("com") is refused unless it is the host itself.
//
// A jar is bounded: a cookie's name and value together at most
// kMaxCookieBytes, at most kMaxCookiesPerDomain per domain and kMaxCookies in
// all, the oldest going first. All operations are safe from any thread.
#pragma once

#include "host/net/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// 0, 1 and 2 are the numbers the shell's callers use.
enum class CookieAcceptPolicy : int {
    kAlways = 0,
    kNever = 1,
    // Only cookies from the host of the main document or a host below it.
    kOnlyFromMainDocumentDomain = 2,
};

struct Cookie {
    std::string name;
    std::string value;
    // Lower case, without a leading dot.
    std::string domain;
    std::string path;
    // Seconds since 1970 (UTC) at which the cookie ends; INT64_MAX for a
    // cookie of the session.
    int64_t expires = INT64_MAX;
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
    bool persistent = false;
    // Order of creation within the jar (older first).
    uint64_t created = 0;
};

class CookieJar {
public:
    static constexpr size_t kMaxCookieBytes = 4096;
    static constexpr size_t kMaxCookiesPerDomain = 50;
    static constexpr size_t kMaxCookies = 3000;
    // Attribute values longer than this are ignored.
    static constexpr size_t kMaxAttributeBytes = 1024;

    // Seconds since 1970 (UTC); the system's clock unless one is given.
    using WallClock = int64_t (*)();

    explicit CookieJar(WallClock clock = nullptr);
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    void setAcceptPolicy(CookieAcceptPolicy policy);
    CookieAcceptPolicy acceptPolicy() const;

    // Stores the cookie of one Set-Cookie value received from `url`. The main
    // document's URL matters for kOnlyFromMainDocumentDomain (empty: the
    // request's own URL). Answers whether a cookie was stored or replaced
    // (false also for a cookie that only deleted an older one).
    bool setCookie(std::string_view url, std::string_view setCookieValue, std::string_view mainDocumentUrl = {});
    // Stores the cookies of every Set-Cookie field; answers how many were
    // stored.
    size_t setCookiesFromResponse(std::string_view url, const HttpHeaderList& fields,
                                  std::string_view mainDocumentUrl = {});

    // The cookies to send to `url`: longer paths first, then older first.
    std::vector<Cookie> cookiesForURL(std::string_view url) const;
    // The request fields for cookies: one "Cookie" field ("a=1; b=2"), or
    // none for no cookies.
    static HttpHeaderList requestHeaderFields(const std::vector<Cookie>& cookies);
    HttpHeaderList headerFieldsForURL(std::string_view url) const { return requestHeaderFields(cookiesForURL(url)); }

    std::vector<Cookie> allCookies() const;
    size_t size() const;
    void removeAll();

private:
    int64_t now() const;
    void dropExpiredLocked(int64_t now);
    void evictLocked(const std::string& domain);

    WallClock m_clock;
    mutable std::mutex m_lock;
    CookieAcceptPolicy m_policy = CookieAcceptPolicy::kAlways;
    std::vector<Cookie> m_cookies;
    uint64_t m_nextOrder = 0;
};

// A cookie date (RFC 6265 5.1.1) as seconds since 1970 (UTC); null when the
// text is no date.
std::optional<int64_t> parseCookieDate(std::string_view text);

}  // namespace host
