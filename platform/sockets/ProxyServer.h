// Which HTTP or HTTPS proxy a connection to a host should use, from a
// process-wide cache of the system's proxy settings under a recursive
// critical section: whether each kind is enabled, its host and port, and
// the hosts that bypass the proxy.
//
// The cache is filled once, when the first OSXProxy is made, from the
// environment: http_proxy and https_proxy ("[scheme://]host:port", a
// missing or zero port meaning no proxy) and no_proxy (entries separated
// by commas, each a whole host name compared with ASCII case ignored, so a
// suffix entry such as ".example.com" matches only that text). An empty
// environment leaves it empty, and then no proxy applies to any host.
#pragma once

#include <functional>
#include <string>
#include <vector>

class ZinthString;

// What a change source calls when the system's proxy settings change.
using ProxyChangeCallback = void (*)(void* context);

class ProxyServer {
public:
    virtual ~ProxyServer() = default;
    // Deletes the object (nothing for null).
    static void destroy(ProxyServer* proxy)
    {
        if (proxy)
            proxy->release();
    }
    // The platform class deletes itself.
    virtual void release() = 0;
    // True when a proxy applies: its host and port go to the outputs, which
    // are left untouched otherwise. The port of the connection is not
    // consulted.
    virtual bool getProxyForHost(const char* host, int port, bool secure, ZinthString& proxyHost, int& proxyPort) = 0;
    // Lets go of the change source.
    virtual void releaseChangeSource() = 0;
    // Makes the source that reports changes of the settings to the callback
    // (the source and its context go to the outputs): 0 when made, else the
    // platform's error code.
    virtual int createChangeSource(ProxyChangeCallback callback, void** source, void** context) = 0;
    // The name the RTMP client asks under.
    bool getProxyFor(const char* host, int port, bool secure, ZinthString& proxyHost, int& proxyPort)
    {
        return getProxyForHost(host, port, secure, proxyHost, proxyPort);
    }
};

class OSXProxy : public ProxyServer {
public:
    // Makes the process-wide cache's critical section (when there is none)
    // and fills the cache from the environment once per process.
    OSXProxy();
    // releaseProxyWatch, then the cached settings are cleared.
    ~OSXProxy() override;

    bool getProxyForHost(const char* host, int port, bool secure, ZinthString& proxyHost, int& proxyPort) override;

    // The change callback: the cache is filled again from the environment.
    static void settingsChanged(void* context);
};

// The settings of one kind and the bypass list, as the cache holds them.
struct ProxySettings {
    bool httpEnabled = false;
    std::string httpHost;
    int httpPort = 0;
    bool httpsEnabled = false;
    std::string httpsHost;
    int httpsPort = 0;
    bool hasExceptions = false;
    std::vector<std::string> exceptions;
};

// The settings the environment gives (the lookup answers a variable's value
// or null).
ProxySettings proxySettingsFromEnvironment(const std::function<const char*(const char*)>& lookup);
// Replaces the process-wide cache (under its critical section).
void setProxySettings(const ProxySettings& settings);
// Releases what watching holds: the change source and the settings store
// (none on this platform) and the cache's critical section, destroyed when
// it can be locked, else only left behind.
void releaseProxyWatch();
