// Navigations the host opens outside the player: the request is recorded
// (the player's own list, which the tests read) and handed to the host's
// opener when one is installed. Nothing here launches anything by itself.
#include "player/core/CorePlayer.h"
#include "host/ui/UrlOpener.h"

#include <cstring>

namespace {

bool isLeadingBlank(char c)
{
    return c == '\t' || c == ' ' || c == '\r' || c == '\n';
}

// Bytes the host's URL parser does not take as they are: controls, the
// space, non-ASCII bytes and the characters URLs never carry unescaped. A
// '%' stays: the text may carry escapes already.
bool needsEscape(unsigned char c)
{
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t min = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (d & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string CoreLoadingPart::navigationText(const char* url, const char* variables)
{
    if (!url)
        return {};
    while (isLeadingBlank(*url))
        ++url;
    std::string text(url);
    if (variables && *variables) {
        const size_t length = std::strlen(variables);
        const bool endsWithThem = text.size() >= length && text.compare(text.size() - length, length, variables) == 0;
        if (!endsWithThem) {
            text += '?';
            text += variables;
        }
    }
    if (!isUtf8(text))
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!needsEscape(c)) {
            escaped += ch;
            continue;
        }
        escaped += '%';
        escaped += kHex[c >> 4];
        escaped += kHex[c & 0xF];
    }
    return escaped;
}

bool CoreLoadingPart::openNavigation(const coreplayer::RecordedNavigation& navigation)
{
    if (!m_urlOpener)
        return false;
    const std::string text =
            navigationText(navigation.url.c_str(), navigation.data.empty() ? nullptr : navigation.data.c_str());
    if (text.empty())
        return false;
    return m_urlOpener->openUrl(text, navigation.window);
}

void CoreSecurityAnswers::navigate(const char* url, const char* window)
{
    if (!url)
        return;
    coreplayer::RecordedNavigation navigation;
    navigation.url = url;
    navigation.window = window ? window : "";
    m_navigations.push_back(navigation);
    openNavigation(navigation);
}
