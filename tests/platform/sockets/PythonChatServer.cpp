/*
 * Supplies the Python handler that echoes zero-terminated messages, and pairs that server with a
 * policy responder whose answer names the chat server's port.
 */
#include "tests/platform/sockets/PythonChatServer.h"

namespace {

constexpr const char* kChatHandler = R"(
class Handler(socketserver.BaseRequestHandler):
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
)";

}  // namespace

PythonChatServer::PythonChatServer() : PythonSocketServer(kChatHandler) {}

// chat is declared before master, so it is built and has its port when the policy text is put
// together; the member order must stay.
ChatServerWithPolicy::ChatServerWithPolicy(const std::string& domain)
    : master(SocketPolicyResponder::Mode::kAnswer,
             SocketPolicyResponder::policyAnswer("<cross-domain-policy><allow-access-from domain='" + domain
                                                 + "' to-ports='" + std::to_string(chat.port())
                                                 + "'/></cross-domain-policy>"))
{
}
