// The key frames ffprobe lists for an FLV's video: each one's decode time
// (ms) and file position, in file order. Empty when ffprobe is missing or
// fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace streamtest {

inline std::vector<std::pair<uint32_t, uint64_t>> flvKeyFrames(const std::string& path)
{
    const std::string command = "/usr/bin/ffprobe -v error -select_streams v -show_entries packet=dts,pos,flags "
                                "-of default=nw=1 '" + path + "'";
    std::vector<std::pair<uint32_t, uint64_t>> keys;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return keys;
    char line[256];
    long dts = -1;
    long long pos = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        if (text.rfind("dts=", 0) == 0)
            dts = std::strtol(text.c_str() + 4, nullptr, 10);
        else if (text.rfind("pos=", 0) == 0)
            pos = std::strtoll(text.c_str() + 4, nullptr, 10);
        else if (text.rfind("flags=", 0) == 0 && text.size() > 6 && text[6] == 'K')
            keys.emplace_back(static_cast<uint32_t>(dts), static_cast<uint64_t>(pos));
    }
    ::pclose(pipe);
    return keys;
}

}  // namespace streamtest
