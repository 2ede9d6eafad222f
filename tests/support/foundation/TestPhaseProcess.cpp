#include "tests/support/foundation/TestPhaseProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testsupport {

int runTestPhaseInChild(const std::string& fullTestName,
                        const std::vector<std::pair<std::string, std::string>>& environment)
{
    // Everything the child needs is made before the fork: between fork and
    // exec a process with threads may only make async-signal-safe calls.
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + fullTestName,
                                          "--gtest_also_run_disabled_tests"};
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || (std::strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=');
        if (!replaced)
            variables.emplace_back(*entry);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
