// What the loopback servers share: a listening socket on a loopback address
// at a port the system picks, and a pipe that wakes a server thread from its
// poll with a one-byte command.
#pragma once

// A listener on 127.0.0.1 (or ::1) with the backlog; -1 when it cannot be
// made. The port goes to *port.
int listenOnLoopback(bool ipv6, int backlog, int* port);

class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool isOpen() const { return m_read != -1; }
    // The end a server thread polls.
    int readEnd() const { return m_read; }
    void send(char command);
    // The next command, or 0 when none could be read.
    char receive();

private:
    int m_read = -1;
    int m_write = -1;
};
