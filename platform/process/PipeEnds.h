// One pipe(2) pair shared by the process core and its task: the reading and
// the writing descriptor, each closed once, either on request or when the
// last holder lets the pair go.
//
// Holding the pair keeps both descriptors valid: a task thread that still
// runs after the core closed its own end never writes into a descriptor
// the system has handed to someone else, and a reading end stays open while
// the task can still write (a write to a pipe with no reader would end the
// whole application with the broken-pipe signal).
//
// The writing end serves writers on other threads (the standard input's
// background writes): a close requested while a write is under way waits
// for it to leave, and the write sees the request and gives up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PipeEnds {
public:
    // A new pair (close-on-exec), or null with errno set.
    static std::shared_ptr<PipeEnds> create();
    ~PipeEnds();
    PipeEnds(const PipeEnds&) = delete;
    PipeEnds& operator=(const PipeEnds&) = delete;

    // -1 once closed.
    int readDescriptor() const { return m_read.load(std::memory_order_acquire); }
    int writeDescriptor() const { return m_write.load(std::memory_order_acquire); }

    void closeReadEnd();
    // Closes the writing end now, or when the write under way leaves.
    void closeWriteEnd();
    bool isWriteEndClosed() const { return m_writeClosing.load(std::memory_order_acquire); }

    // Writes all the bytes through the writing end, which is made
    // non-blocking: while the pipe is full it waits for room in steps of
    // kWriteWaitMs and asks keepGoing between the steps. False when the end
    // is closed or closing, when keepGoing answers false or the write fails.
    static constexpr int kWriteWaitMs = 50;
    bool writeAll(const void* bytes, uint32_t length, const std::function<bool()>& keepGoing);

private:
    PipeEnds(int readEnd, int writeEnd) : m_read(readEnd), m_write(writeEnd) {}

    std::atomic<int> m_read;
    std::atomic<int> m_write;
    std::mutex m_writers;
    int m_activeWriters = 0;
    std::atomic<bool> m_writeClosing{false};
    std::atomic<bool> m_writeNonBlocking{false};
};
