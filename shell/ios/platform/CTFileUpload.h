// The upload of a file reference over the shell's HTTP client: the platform
// transfer OSXFileReference runs. The request goes on the main thread's run
// loop; the manager's service polls it and reports open, progress, the HTTP
// status and the end to the reference's owner (the classic callbacks or the
// ActionScript events).
//
// The file is never held in memory: the body (the form bytes before the
// file, the file through the upload body's chunk of at most 32768 bytes, the
// form bytes after it) is read as the request is sent, and progress follows
// the bytes the connection has written.
#pragma once

#include "host/net/HttpStream.h"
#include "platform/files/PlatformFileReference.h"

#include <cstdint>
#include <memory>
#include <string>

class CTHTTPConnection;

class CTFileUpload final : public FileReferenceUploadTransfer {
public:
    CTFileUpload();
    ~CTFileUpload() override;

    // Builds and sends the request; true (a failure is reported by the next
    // poll).
    bool upload(OSXFileReference& ref) override;
    void poll(OSXFileReference& ref) override;
    // Ends a transfer under way as failed.
    void cancel(OSXFileReference& ref) override;

    CTHTTPConnection* connection() const { return m_connection.get(); }
    bool finished() const { return m_finished; }
    bool failed() const { return m_failed; }

    // Makes the shell's transfers for every upload from now on.
    static void install();
    // Where the uploads' connections get their streams (null: the host's);
    // tests hand in scripted ones.
    static void setStreamFactory(host::HttpStreamFactory factory);

private:
    // Steps 1-6 of the upload; false on a failure.
    bool start(OSXFileReference& ref);
    void report(OSXFileReference& ref, int32_t status);
    void destroyConnection();

    std::unique_ptr<CTHTTPConnection> m_connection;
    bool m_openPending = false;
    bool m_finished = false;
    bool m_failed = false;
};
