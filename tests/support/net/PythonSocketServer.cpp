/*
 * Opens the listening socket in the test's own process, then spawns python3 with that socket as
 * descriptor 3 and a script joined from an import line, the caller's handler class and fixed
 * serving code. Clients can connect before Python has finished starting, since the kernel queues
 * them on the open listener. The destructor ends the child and reaps it.
 */
#include "tests/support/net/PythonSocketServer.h"

#include "tests/support/net/LoopbackListener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The listener the process inherits.
constexpr int kListenerDescriptor = 3;

// The constructor skips bind and listen, and the unused socket it made is closed and replaced by
// the inherited one, which already listens.
constexpr const char* kServe = R"(
class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
server = Server(('127.0.0.1', 0), Handler, bind_and_activate=False)
server.socket.close()
server.socket = socket.socket(fileno=3)
server.serve_forever()
)";

}  // namespace

const char* const PythonSocketServer::kEchoHandler = R"(
class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        while True:
            data = self.request.recv(65536)
            if not data:
                return
            self.request.sendall(data)
)";

std::string PythonSocketServer::policyHandler(const std::string& policy)
{
    std::string quoted;
    // Backslashes and single quotes get a backslash so they stay inside the Python literal: it's
    // becomes it\'s.
    for (const char c : policy)
        quoted += c == '\\' || c == '\'' ? std::string("\\") + c : std::string(1, c);
    return "POLICY = b'" + quoted + R"(\0'
class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b''
        while not data.endswith(b'\0'):
            more = self.request.recv(1024)
            if not more:
                return
            data += more
        if data == b'<policy-file-request/>\0':
            self.request.sendall(POLICY)
)";
}

PythonSocketServer::PythonSocketServer(const std::string& handler)
{
    const int listener = listenOnLoopback(false, 16, &m_port);
    if (listener == -1)
        return;
    const std::string script = "import socket, socketserver\n" + handler + kServe;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, listener, kListenerDescriptor);
    const char* argv[] = {"python3", "-c", script.c_str(), nullptr};
    if (posix_spawnp(&m_process, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_process = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copy, so the port stops listening once the child is gone.
    close(listener);
}

PythonSocketServer::~PythonSocketServer()
{
    if (m_process > 0) {
        kill(m_process, SIGTERM);
        // Reaps the child, which would otherwise stay a zombie.
        waitpid(m_process, nullptr, 0);
    }
}
