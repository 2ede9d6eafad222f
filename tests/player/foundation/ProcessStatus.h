// Readings of the process's own state from /proc: its threads (tasks) and
// its mapped address space.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// The tasks (threads) of the process.
inline int processTaskCount()
{
    DIR* directory = opendir("/proc/self/task");
    if (!directory)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(directory);
    return count;
}

// VmSize of /proc/self/status, in kB.
inline int64_t processMappedKilobytes()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "VmSize: %lld kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return kilobytes;
}
