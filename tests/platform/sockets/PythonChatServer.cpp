#include "tests/platform/sockets/PythonChatServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 20000;

constexpr const char* kScript = R"(
import socketserver
class Chat(socketserver.BaseRequestHandler):
    def handle(self):
        pending = b''
        while True:
            data = self.request.recv(65536)
            if not data:
                return
            pending += data
            while b'\0' in pending:
                message, pending = pending.split(b'\0', 1)
                self.request.sendall(b'<echo>' + message + b'</echo>\0')
socketserver.ThreadingTCPServer.daemon_threads = True
server = socketserver.ThreadingTCPServer(('127.0.0.1', 0), Chat)
print('port', server.server_address[1], flush=True)
server.serve_forever()
)";

}  // namespace

PythonChatServer::PythonChatServer()
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {"python3", "-c", kScript, nullptr};
    if (posix_spawnp(&m_process, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_process = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    while (m_process > 0 && line.find('\n') == std::string::npos) {
        pollfd ready{out[0], POLLIN, 0};
        char c = 0;
        if (poll(&ready, 1, kStartTimeoutMs) != 1 || read(out[0], &c, 1) != 1)
            break;
        line.push_back(c);
    }
    close(out[0]);
    // "port N"
    m_port = line.rfind("port ", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
}

PythonChatServer::~PythonChatServer()
{
    if (m_process > 0) {
        kill(m_process, SIGTERM);
        waitpid(m_process, nullptr, 0);
    }
}
