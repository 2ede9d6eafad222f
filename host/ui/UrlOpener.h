// UrlOpener: the host's opening of a URL outside the player (the shared
// application's "open URL" of the device), in a named window. The player
// hands it the navigations content asks for; without an installed opener
// nothing is opened. The application shell installs the device's opener;
// tests install one that records.
#pragma once

#include <string>

namespace host {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the host opened the URL.
    virtual bool openUrl(const std::string& url, const std::string& window) = 0;
};

}  // namespace host
