// python3's own HTTP server (`python3 -m http.server --bind 127.0.0.1 0`)
// serving a folder, as a peer that is not ours: a process of its own started
// in the folder, its port read from the first line it prints. The process
// is ended (by its id) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class PythonHttpServer {
public:
    // Starts the server in the folder; started() tells whether it runs.
    explicit PythonHttpServer(const std::string& folder);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    // Whether a python3 is on the path at all (a test without one skips).
    static bool available();

    bool started() const { return m_port != 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:port" followed by the path.
    std::string url(const std::string& path) const;

private:
    pid_t m_process = 0;
    int m_port = 0;
};
