// The API version configuration the player installs in its core: versions
// 660 to 673, the 35 versioned URIs in byte order, and the compatibility set
// of each version.
#pragma once

#include <cstdint>

namespace tolvane::player_api {

inline constexpr int32_t kFirstVersion = 660;
inline constexpr int32_t kVersionCount = 14;

inline constexpr const char* kUris[] = {
    "",
    "__AS3__.vec",
    "telvo.utils",
    "tolvane",
    "zinth.accessibility",
    "zinth.automation",
    "zinth.data",
    "zinth.debugger",
    "zinth.desktop",
    "zinth.display",
    "zinth.errors",
    "zinth.events",
    "zinth.external",
    "zinth.filesystem",
    "zinth.filters",
    "zinth.geom",
    "zinth.globalization",
    "zinth.html",
    "zinth.html.script",
    "zinth.media",
    "zinth.net",
    "zinth.net.dns",
    "zinth.net.drm",
    "zinth.printing",
    "zinth.profiler",
    "zinth.sampler",
    "zinth.security",
    "zinth.sensors",
    "zinth.system",
    "zinth.text",
    "zinth.text.engine",
    "zinth.text.ime",
    "zinth.ui",
    "zinth.utils",
    "zinth.xml",
};
inline constexpr int32_t kUriCount = static_cast<int32_t>(sizeof kUris / sizeof kUris[0]);

inline constexpr uint32_t kCompatibility[kVersionCount] = {
    16383, 11098, 16380, 11096, 11088, 16352, 11072, 16256, 11008, 10752, 15360, 10240, 12288, 8192,
};

}  // namespace tolvane::player_api
