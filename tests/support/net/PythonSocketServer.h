// A TCP server in python3 (socketserver, one thread per client) as a peer
// that is not ours: the test makes the listener on 127.0.0.1 (a port the
// system picks) and hands it to the process, so the port is known at once.
// The caller gives the request handler: Python source defining
// `class Handler(socketserver.BaseRequestHandler)`. A process of its own,
// ended (by its id) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class PythonSocketServer {
public:
    explicit PythonSocketServer(const std::string& handler);
    ~PythonSocketServer();
    PythonSocketServer(const PythonSocketServer&) = delete;
    PythonSocketServer& operator=(const PythonSocketServer&) = delete;

    bool started() const { return m_process > 0; }
    int port() const { return m_port; }

    // The handler of an echo server: every byte a client sends comes back.
    static const char* const kEchoHandler;
    // The handler of a socket policy server: a client that sends
    // "<policy-file-request/>" and a zero byte gets the policy and a zero
    // byte; anything else gets nothing.
    static std::string policyHandler(const std::string& policy);

private:
    pid_t m_process = 0;
    int m_port = 0;
};
