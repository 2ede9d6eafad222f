// A stream that collects what is written into a std::string, for tests of
// the core's console and other writers.
#pragma once

#include "vm/values/strings/OutputStream.h"

#include <cstring>
#include <string>

namespace tolvane {

class CapturedStream final : public OutputStream {
public:
    int32_t writeText(const char* text) override { return write(text, static_cast<int32_t>(std::strlen(text))); }
    int32_t write(const void* bytes, int32_t count) override
    {
        text.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
        return static_cast<int32_t>(text.size());
    }

    std::string text;
};

}  // namespace tolvane
