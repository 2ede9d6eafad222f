/*
 * Drains the fake player's policy-file queue with real HTTP GETs and reports each outcome to the
 * policy-file manager. servePolicyRequests takes the requests in rounds until a round comes back
 * empty, fetchOnLoopback follows one URL through its redirects, and RawResponseHeaders lets the
 * manager look up fields in the last header block received. isLoopbackUrl runs before every hop,
 * so a redirect target is checked just like the first URL.
 */
#include "tests/support/security/LoopbackPolicyFetcher.h"

#include "player/foundation/text/CStringMatch.h"
#include "player/security/UrlResolution.h"
#include "tests/support/security/FakeSecurityPlayer.h"

#include <curl/curl.h>

#include <cstring>
#include <sstream>

namespace {

constexpr int kMaxRedirects = 5;
constexpr long kTimeoutSeconds = 10;

// libcurl hands both body and header data to this, possibly in several pieces; returning anything
// but the full byte count would abort the transfer.
size_t appendBytes(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

bool RawResponseHeaders::findHeaderValue(const char* name, ZinthString& value) const
{
    std::istringstream lines(m_block);
    std::string line;
    bool statusLine = true;
    while (std::getline(lines, line)) {
        if (statusLine) {
            statusLine = false;
            continue;
        }
        // getline splits at the newline only, so the carriage return that ends an HTTP header line
        // is still here and would become part of the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (!equalsNoCase(line.substr(0, colon).c_str(), name))
            continue;
        size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        value = line.substr(start).c_str();
        // The first matching field wins; value is left untouched when none matches.
        return true;
    }
    return false;
}

bool isLoopbackUrl(const std::string& url)
{
    UrlResolution record;
    record.set(url.c_str(), nullptr, false);
    if (record.m_protocol != UrlResolution::kProtocolWeb)
        return false;
    const char* host = record.effectiveHost();
    return host && (std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "localhost") == 0);
}

PolicyFetchResult fetchOnLoopback(const std::string& url)
{
    PolicyFetchResult result;
    result.finalUrl = url;
    CURL* curl = curl_easy_init();
    if (!curl)
        return result;
    std::string current = url;
    // Hop 0 is the original URL, so at most six GETs are made; if the sixth also redirects,
    // success stays false and finalUrl is the sixth URL.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (!isLoopbackUrl(current))
            break;
        std::string body;
        std::string headers;
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        // Overrides proxies set in the environment, which could otherwise carry the request
        // elsewhere.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendBytes);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
        if (curl_easy_perform(curl) != CURLE_OK)
            break;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.finalUrl = current;
        result.headers = headers;
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            // With following turned off, libcurl gives the redirect target here as an absolute
            // URL. The string belongs to the handle, so it is copied into current before the next
            // hop resets it.
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (!location)
                break;
            current = location;
            continue;
        }
        result.success = status == 200;
        result.body = body;
        break;
    }
    curl_easy_cleanup(curl);
    return result;
}

int servePolicyRequests(FakeSecurityPlayer& player)
{
    int served = 0;
    for (;;) {
        auto requests = player.takeRequests(SecurityPlayerServices::kRequestKindPolicyFile);
        if (requests.empty())
            return served;
        for (const auto& request : requests) {
            const PolicyFetchResult fetched = fetchOnLoopback(request.url);
            const RawResponseHeaders headers(fetched.headers);
            player.policyFileManager().policyFileLoaded(request.url.c_str(), fetched.finalUrl.c_str(),
                                                        fetched.success, fetched.body.c_str(), &headers);
            ++served;
        }
    }
}
