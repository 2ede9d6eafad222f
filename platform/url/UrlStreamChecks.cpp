/*
 * Tests the URLs a stream asks for, is answered from or is redirected to, and derives the texts
 * that later checks run on. The public functions keep no state and do not call one another; they
 * share a case-blind prefix test and leave parsing and normalising to UrlResolution and the URL
 * text helpers. A null text is accepted wherever a pointer to one is taken: it yields false or
 * counts as an empty text.
 */
#include "platform/url/UrlStreamChecks.h"

#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlResolution.h"
#include "player/security/UrlText.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

constexpr const char* kNetworkSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};

}  // namespace

bool isScriptUrlScheme(const char* urlText)
{
    if (!urlText)
        return false;
    const char* colon = std::strchr(urlText, ':');
    if (!colon)
        return false;
    std::string scheme;
    // Characters other than letters and digits are dropped before the test, so a scheme broken up
    // by spaces or control characters still matches: "Java Script:x" is tested as "javascript".
    for (const char* p = urlText; p < colon; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c))
            scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    constexpr char kScript[] = "script";
    constexpr size_t kScriptLength = sizeof(kScript) - 1;
    // The size test also keeps the subtraction from wrapping, as six characters is the shortest
    // scheme that can end in "script".
    const bool endsInScript = scheme.size() > 5 && scheme.compare(scheme.size() - kScriptLength, kScriptLength, kScript) == 0;
    return endsInScript || startsWithNoCase(scheme, "data") || startsWithNoCase(scheme, "qxcommand");
}

bool urlsDiffer(const char* urlText, const UrlResolution& url)
{
    return urlTextsDiffer(urlText ? urlText : "", url.url());
}

bool isSameOriginRedirect(SecurityPlayerServices* security, const char* targetText, const char* openedText)
{
    if (!security || !targetText || !openedText)
        return false;
    const std::string target = targetText;
    bool network = false;
    for (const char* scheme : kNetworkSchemes)
        network = network || startsWithNoCase(target, scheme);
    // The parse runs only when no listed prefix matched.
    if (!network) {
        UrlResolution parsed;
        parsed.set(targetText, nullptr, false);
        network = parsed.m_protocol == UrlResolution::kProtocolShare;
    }
    if (!network)
        return false;
    ZinthString targetDomain(targetText);
    ZinthString openedDomain(openedText);
    security->reduceToDomainText(targetDomain, true);
    security->reduceToDomainText(openedDomain, true);
    const char* a = targetDomain.buffer() ? targetDomain.buffer() : "";
    const char* b = openedDomain.buffer() ? openedDomain.buffer() : "";
    return strcasecmp(a, b) == 0;
}

bool urlTextPathClimbsAboveRoot(const std::string& text)
{
    size_t start = 0;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        // The search starts behind the three characters of "://" and so finds the slash that ends
        // the authority; without one there is no path that could climb.
        start = text.find('/', scheme + 3);
        if (start == std::string::npos)
            return false;
    }
    const size_t end = text.find_first_of("?#", start);
    const std::string path = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return urlPathClimbsAboveRoot(path.c_str(), false);
}

FinalUrlTexts deriveFinalUrlTexts(const char* responseText, const char* requestedText)
{
    FinalUrlTexts texts;
    texts.check = responseText ? responseText : "";
    texts.show = texts.check;
    const char* requestedQuery = requestedText ? std::strchr(requestedText, '?') : nullptr;
    if (requestedQuery) {
        const size_t ownQuery = texts.check.find('?');
        if (ownQuery != std::string::npos)
            texts.check.erase(ownQuery);
        texts.show = texts.check;
        // The appended part includes its "?": response "/x?p=1" to request "/y?q=2" gives check
        // "/x?q=2" and show "/x".
        texts.check += requestedQuery;
    }
    const std::string response = responseText ? responseText : "";
    // This case starts again from the raw response and replaces both texts, so a requested query
    // appended above is dropped.
    if (startsWithNoCase(response, "mhtml:")) {
        std::string inner = response.substr(std::strlen("mhtml:"));
        const size_t bang = inner.find('!');
        if (bang != std::string::npos)
            inner.erase(bang);
        texts.check = inner;
        texts.show = inner;
    }
    return texts;
}
