#include "tests/platform/sockets/PythonChatServer.h"

#include "tests/support/net/LoopbackListener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The listener the process inherits.
constexpr int kListenerDescriptor = 3;

constexpr const char* kScript = R"(
import socket, socketserver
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
class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
server = Server(('127.0.0.1', 0), Chat, bind_and_activate=False)
server.socket.close()
server.socket = socket.socket(fileno=3)
server.serve_forever()
)";

}  // namespace

PythonChatServer::PythonChatServer()
{
    const int listener = listenOnLoopback(false, 16, &m_port);
    if (listener == -1)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, listener, kListenerDescriptor);
    const char* argv[] = {"python3", "-c", kScript, nullptr};
    if (posix_spawnp(&m_process, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        m_process = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(listener);
}

PythonChatServer::~PythonChatServer()
{
    if (m_process > 0) {
        kill(m_process, SIGTERM);
        waitpid(m_process, nullptr, 0);
    }
}

ChatServerWithPolicy::ChatServerWithPolicy(const std::string& domain)
    : master(SocketPolicyResponder::Mode::kAnswer,
             SocketPolicyResponder::policyAnswer("<cross-domain-policy><allow-access-from domain='" + domain
                                                 + "' to-ports='" + std::to_string(chat.port())
                                                 + "'/></cross-domain-policy>"))
{
}
