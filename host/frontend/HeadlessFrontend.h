// The headless front end: no window, the virtual clock unless told
// otherwise, input from the script, frames to PNG files. What the tests and
// CI run; two runs of the same options give the same frames.
#pragma once

#include "host/frontend/Frontend.h"

namespace host {

class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(FrontendOptions options) : Frontend(std::move(options)) {}

protected:
    bool startPlatform(std::string*) override { return true; }
};

}  // namespace host
