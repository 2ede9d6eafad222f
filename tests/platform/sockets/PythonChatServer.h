// A chat server in python3 (socketserver) as a peer that is not ours: every
// zero-terminated message a client sends comes back as "<echo>" + message +
// "</echo>" and a zero byte.
#pragma once

#include "tests/support/net/PythonSocketServer.h"
#include "tests/support/net/SocketPolicyResponder.h"

#include <string>

class PythonChatServer : public PythonSocketServer {
public:
    PythonChatServer();
};

// The chat server and the host's master socket policy (on a port of the
// test's own, for 843) that lets content of the domain reach its port.
class ChatServerWithPolicy {
public:
    explicit ChatServerWithPolicy(const std::string& domain);

    bool ready() const { return chat.started() && master.isListening(); }

    PythonChatServer chat;
    SocketPolicyResponder master;
};
