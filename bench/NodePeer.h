// The JavaScript peer of the benchmarks that compare with node: the peer
// script and any input texts go to temporary files, node runs the script
// with the given options and arguments (the input files' paths first), and
// the numbers it prints come back in order. Nothing comes back when node is
// not installed or the script fails.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchpeer {

// A new temporary file holding content; its path, or empty on failure.
inline std::string writeTempFile(const std::string& content)
{
    char path[] = "/tmp/zinth-bench-peer-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    if (!written) {
        unlink(path);
        return {};
    }
    return path;
}

inline std::vector<double> runNodeScript(const std::string& script, const std::string& options,
                                         const std::vector<std::string>& arguments = {},
                                         const std::vector<std::string>& inputTexts = {})
{
    std::vector<double> numbers;
    std::vector<std::string> files;
    files.push_back(writeTempFile(script));
    bool written = !files.back().empty();
    for (const std::string& text : inputTexts) {
        files.push_back(writeTempFile(text));
        written = written && !files.back().empty();
    }
    if (written) {
        std::string command = "node " + options;
        for (const std::string& file : files)
            command += " " + file;
        for (const std::string& argument : arguments)
            command += " " + argument;
        command += " 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            double value = 0;
            while (std::fscanf(pipe, "%lf", &value) == 1)
                numbers.push_back(value);
            pclose(pipe);
        }
    }
    for (const std::string& file : files) {
        if (!file.empty())
            unlink(file.c_str());
    }
    return numbers;
}

// Copies the first count numbers; false when there are fewer.
inline bool takeNumbers(const std::vector<double>& numbers, double* out, size_t count)
{
    if (numbers.size() < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = numbers[i];
    return true;
}

inline void reportNodeMissing()
{
    std::fprintf(stderr, "node is not installed: the comparison with node is left out\n");
}

}  // namespace benchpeer
