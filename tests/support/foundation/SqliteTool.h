// The sqlite3 command-line tool (Debian's sqlite3, installed by
// scripts/setup.sh for the tests) run on a database file, for tests that
// check what the runtime wrote with an engine of its own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

inline constexpr const char* kNoSqliteTool =
    "the sqlite3 command-line tool is not installed (scripts/setup.sh installs it)";

inline bool sqliteToolInstalled()
{
    return std::system("command -v sqlite3 >/dev/null 2>&1") == 0;
}

// The tool's output (its errors included) for the SQL on the file, without
// the final line ends.
inline std::string sqliteTool(const std::string& file, const std::string& sql)
{
    const std::string command = "sqlite3 '" + file + "' '" + sql + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace testsupport
