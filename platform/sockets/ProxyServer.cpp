/*
 * Answers which proxy host and port a connection goes through, from one process-wide cache of
 * settings. The first OSXProxy parses the environment variables into that cache, settingsChanged
 * parses them again, and getProxyForHost reads the result. CacheLock enters the cache's critical
 * section while setProxySettings replaces the settings and while getProxyForHost looks them up.
 * The lock does nothing without a section, which is why the constructor makes one ahead of the
 * first fill.
 */
#include "platform/sockets/ProxyServer.h"

#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace {

struct ProxyCache {
    CriticalSection* section = nullptr;
    ProxySettings settings;
};

ProxyCache& cache()
{
    static ProxyCache instance;
    return instance;
}

// Guards the cache for a scope; nothing when the section is gone.
class CacheLock {
public:
    // The section pointer is taken once here, so the destructor leaves the same section that was
    // entered even if the cache's pointer changes in between.
    CacheLock()
        : m_section(cache().section)
    {
        if (m_section)
            m_section->enter();
    }
    ~CacheLock()
    {
        if (m_section)
            m_section->leave();
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    CriticalSection* m_section;
};

// "[scheme://]host[:port][/...]": the host and port, port 0 when absent or
// not a number in range.
void parseProxy(const char* value, bool& enabled, std::string& host, int& port)
{
    enabled = false;
    host.clear();
    port = 0;
    if (!value || !*value)
        return;
    std::string text = value;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
        text = text.substr(scheme + 3);
    text = text.substr(0, text.find('/'));
    const size_t at = text.rfind('@');
    if (at != std::string::npos)
        text = text.substr(at + 1);
    const size_t colon = text.rfind(':');
    // A ']' after the last colon means that the colon belongs to a bracketed IPv6 address: "[::1]"
    // stays whole with port 0, while "[::1]:3128" gives port 3128.
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        text = text.substr(0, colon);
        long number = 0;
        bool valid = !digits.empty() && digits.size() <= 5;
        for (char c : digits) {
            valid = valid && c >= '0' && c <= '9';
            number = number * 10 + (c - '0');
        }
        // 65535 is kept and 65536 becomes 0. A kind with port 0 still counts as enabled here;
        // getProxyForHost is what turns it down.
        port = valid && number <= 65535 ? static_cast<int>(number) : 0;
    }
    host = text;
    enabled = !host.empty();
}

}  // namespace

ProxySettings proxySettingsFromEnvironment(const std::function<const char*(const char*)>& lookup)
{
    ProxySettings settings;
    parseProxy(lookup("http_proxy"), settings.httpEnabled, settings.httpHost, settings.httpPort);
    parseProxy(lookup("https_proxy"), settings.httpsEnabled, settings.httpsHost, settings.httpsPort);
    if (const char* bypass = lookup("no_proxy")) {
        settings.hasExceptions = true;
        std::string entry;
        // The terminating null ends an entry just as a comma does, so the last one is stored too.
        // Blank entries are dropped: "a.example, ,b.example" gives two.
        for (const char* c = bypass;; ++c) {
            if (*c == ',' || *c == '\0') {
                const size_t first = entry.find_first_not_of(" \t");
                const size_t last = entry.find_last_not_of(" \t");
                if (first != std::string::npos)
                    settings.exceptions.push_back(entry.substr(first, last - first + 1));
                entry.clear();
                if (*c == '\0')
                    break;
            } else {
                entry += *c;
            }
        }
    }
    return settings;
}

void setProxySettings(const ProxySettings& settings)
{
    CacheLock lock;
    cache().settings = settings;
}

void releaseProxyWatch()
{
    // No change notification source and no settings store are made on this
    // platform: only the critical section goes. Its destructor destroys the
    // mutex when it can be locked and leaves a busy one alone.
    ProxyCache& c = cache();
    delete c.section;
    c.section = nullptr;
}

OSXProxy::OSXProxy()
{
    ProxyCache& c = cache();
    if (!c.section)
        c.section = new CriticalSection();
    static std::once_flag filled;
    std::call_once(filled, [] { setProxySettings(proxySettingsFromEnvironment([](const char* name) { return std::getenv(name); })); });
}

OSXProxy::~OSXProxy()
{
    releaseProxyWatch();
    cache().settings = ProxySettings{};
}

void OSXProxy::settingsChanged(void*)
{
    setProxySettings(proxySettingsFromEnvironment([](const char* name) { return std::getenv(name); }));
}

bool OSXProxy::getProxyForHost(const char* host, int, bool secure, ZinthString& proxyHost, int& proxyPort)
{
    CacheLock lock;
    // This refers into the cache and is no copy, so it may be used only while the lock above is
    // held.
    const ProxySettings& s = cache().settings;
    if (!(secure ? s.httpsEnabled : s.httpEnabled))
        return false;
    if (s.hasExceptions) {
        for (const std::string& exception : s.exceptions) {
            if (strcasecmp(exception.c_str(), host ? host : "") == 0)
                return false;
        }
    }
    const std::string& kindHost = secure ? s.httpsHost : s.httpHost;
    const int kindPort = secure ? s.httpsPort : s.httpPort;
    if (kindHost.empty() || kindPort == 0)
        return false;
    proxyHost = kindHost.c_str();
    proxyPort = kindPort;
    return true;
}
