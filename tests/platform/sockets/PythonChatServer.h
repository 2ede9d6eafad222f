// A chat server in python3 (socketserver) as a peer that is not ours: every
// zero-terminated message a client sends comes back as "<echo>" + message +
// "</echo>" and a zero byte. The test makes the listener on 127.0.0.1 (a
// port the system picks) and hands it to the process, so the port is known
// at once. A process of its own, ended (by its id) when the object goes.
#pragma once

#include "tests/support/net/SocketPolicyResponder.h"

#include <sys/types.h>

#include <string>

class PythonChatServer {
public:
    PythonChatServer();
    ~PythonChatServer();
    PythonChatServer(const PythonChatServer&) = delete;
    PythonChatServer& operator=(const PythonChatServer&) = delete;

    bool started() const { return m_process > 0; }
    int port() const { return m_port; }

private:
    pid_t m_process = 0;
    int m_port = 0;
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
