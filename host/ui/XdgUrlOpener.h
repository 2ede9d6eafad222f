// The product's URL opener: hands a URL to the desktop's opener program,
// "xdg-open", as one argument of an argument vector.
//
// Only URLs whose scheme is http, https or mailto are opened: content asks
// for navigations, and anything it names would otherwise reach the system
// (a "file:" URL, a "javascript:" URL, a scheme some desktop handler acts
// on). Every other URL is refused without starting anything, as is a URL
// holding control characters or spaces (which no escaped URL holds) or
// nothing after its scheme.
#pragma once

#include "host/ui/ProcessStarter.h"
#include "host/ui/UrlOpener.h"

#include <memory>
#include <string>
#include <string_view>

namespace host {

class XdgUrlOpener final : public UrlOpener {
public:
    // The program that opens URLs on the desktop.
    static constexpr const char* kOpenerProgram = "xdg-open";

    // null: a SpawnProcessStarter.
    explicit XdgUrlOpener(std::shared_ptr<ProcessStarter> starter = nullptr);

    // The window name is not used: the desktop chooses.
    bool openUrl(const std::string& url, const std::string& window) override;

    // Whether openUrl would hand the URL on.
    static bool isAllowed(std::string_view url);

private:
    std::shared_ptr<ProcessStarter> m_starter;
};

}  // namespace host
