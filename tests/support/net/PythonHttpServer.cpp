/*
 * Runs Python's http.server module as a child process that serves a folder, and learns its port
 * from the first line it prints. The constructor blocks until that line is complete, the output
 * ends or a wait times out; the destructor stops the child.
 */
#include "tests/support/net/PythonHttpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The first line the server prints may take a while on a loaded machine.
constexpr int kStartTimeoutMs = 20000;

}  // namespace

bool PythonHttpServer::available()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        // Without a further colon the end is the string's length, and the step past it ends the
        // loop: "/usr/bin:/bin" gives 0 to 8, then 9 to 13, then stops at 14. Empty entries are
        // skipped.
        const size_t end = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, end - from) + "/python3";
        if (end > from && access(candidate.c_str(), X_OK) == 0)
            return true;
        from = end + 1;
    }
    return false;
}

PythonHttpServer::PythonHttpServer(const std::string& folder)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Unbuffered, so that the first line arrives while the server runs.
    std::vector<std::string> environment = {"PYTHONUNBUFFERED=1", "PYTHONDONTWRITEBYTECODE=1"};
    for (char** entry = environ; entry && *entry; ++entry) {
        // The caller's own PYTHON variables are left out so that they cannot change how the child
        // behaves.
        if (std::strncmp(*entry, "PYTHON", 6) != 0)
            environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* argv[] = {"python3", "-m", "http.server", "--bind", "127.0.0.1", "0", nullptr};
    // A process id of 0 marks that nothing was started, so the read loop and the destructor both
    // skip their work.
    if (posix_spawnp(&m_process, "python3", &actions, nullptr, const_cast<char**>(argv), envp.data()) != 0)
        m_process = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or a child that exits early would not show up
    // as end of file below.
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    std::string line;
    while (m_process > 0 && line.find('\n') == std::string::npos) {
        pollfd ready{out[0], POLLIN, 0};
        char c = 0;
        if (poll(&ready, 1, kStartTimeoutMs) != 1 || read(out[0], &c, 1) != 1)
            break;
        line.push_back(c);
    }
    close(out[0]);
    const size_t at = line.find(" port ");
    // The number starts six characters after the match, the length of " port ", and atoi stops at
    // the next space: " port 8123 (" gives 8123.
    m_port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
}

PythonHttpServer::~PythonHttpServer()
{
    if (m_process > 0) {
        kill(m_process, SIGTERM);
        // Waiting after the signal reaps the child, so no zombie process stays behind.
        waitpid(m_process, nullptr, 0);
    }
}

std::string PythonHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
