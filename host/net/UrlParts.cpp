#include "host/net/UrlParts.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace host {

namespace {

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL; empty when it has none.
std::string curlUrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

bool UrlParts::hostIsAddress() const
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

namespace {

std::optional<UrlParts> readHttpUrl(std::string_view text)
{
    std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
    if (!url)
        return std::nullopt;
    const std::string copy(text);
    if (copy.size() != text.size())
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = curlUrlPart(url.get(), CURLUPART_SCHEME);
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    parts.host = curlUrlPart(url.get(), CURLUPART_HOST);
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (parts.host.empty())
        return std::nullopt;
    const std::string port = curlUrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::atoi(port.c_str());
    parts.path = curlUrlPart(url.get(), CURLUPART_PATH);
    if (parts.path.empty())
        parts.path = "/";
    return parts;
}

// The longest URL whose answer a thread keeps.
constexpr size_t kKeptUrlBytes = 2048;

}  // namespace

std::optional<UrlParts> parseHttpUrl(std::string_view text)
{
    // One request reads its URL several times (the request's check, its
    // cookies, the transfer), and the next request to the same place reads
    // the same text again: each thread keeps its last answer.
    struct Kept {
        bool made = false;
        std::string text;
        std::optional<UrlParts> parts;
    };
    thread_local Kept kept;
    if (kept.made && kept.text == text)
        return kept.parts;
    std::optional<UrlParts> parts = readHttpUrl(text);
    if (text.size() <= kKeptUrlBytes) {
        kept.made = true;
        kept.text.assign(text);
        kept.parts = parts;
    }
    return parts;
}

std::optional<std::string> resolveUrlReference(std::string_view base, std::string_view reference)
{
    std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
    const std::string baseText(base);
    const std::string referenceText(reference);
    // A NUL inside either text would cut it short.
    if (!url || baseText.size() != base.size() || referenceText.size() != reference.size() ||
        baseText.find('\0') != std::string::npos || referenceText.find('\0') != std::string::npos)
        return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Set over a base, a relative reference is resolved against it.
    if (curl_url_set(url.get(), CURLUPART_URL, referenceText.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    std::string resolved = curlUrlPart(url.get(), CURLUPART_URL);
    if (resolved.empty())
        return std::nullopt;
    return resolved;
}

}  // namespace host
