// The device's file references: the manager the player makes (its download
// answers every network URL with an alert, as this device has no downloads
// into a chosen file, and refuses every other URL) and the class of the
// references it creates (the file type comes from the name).
//
// OSXFileReference carries the platform's upload transfer. The transfer is
// the application shell's (its HTTP client sits above this layer): the shell
// installs the maker of its transfers, and each upload gets a new one.
// Without a maker an upload fails at once as an I/O error.
#pragma once

#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"

#include <memory>
#include <string>

class OSXFileReference;

// One upload of a reference: started, polled by the manager's service while
// the reference is active, cancelled.
class FileReferenceUploadTransfer {
public:
    virtual ~FileReferenceUploadTransfer() = default;
    virtual bool upload(OSXFileReference& ref) = 0;
    virtual void poll(OSXFileReference& ref) = 0;
    virtual void cancel(OSXFileReference& ref) = 0;
};

using FileReferenceUploadTransferMaker = std::unique_ptr<FileReferenceUploadTransfer> (*)();
// The platform's maker (null: none installed).
void setUploadTransferMaker(FileReferenceUploadTransferMaker maker);

class OSXFileReference : public FileReference {
public:
    using FileReference::FileReference;
    // The platform transfer is cancelled before the reference goes.
    ~OSXFileReference() override;

    void startUpload() override;
    void serviceTransfer() override;
    void cancelTransfer() override;
    void selectionChanged(FileReferencePlayerServices*) override {}

    // The four bytes of a type code, most significant first.
    static std::string fourCharCodeToString(uint32_t code);

    // What the upload reads beyond the base's request: a user agent that
    // replaces the client's (empty: the client's own), whether cookies go
    // with it, and quiet: a failure then reports nothing.
    std::string userAgent;
    bool cookies = true;
    bool quiet = false;
    // The transfer under way (null when idle).
    FileReferenceUploadTransfer* uploadTransfer() const { return m_upload.get(); }

private:
    std::unique_ptr<FileReferenceUploadTransfer> m_upload;
};

class PlatformFileReference final : public OSXFileReference {
public:
    using OSXFileReference::OSXFileReference;

    // From the last "." of the name to its end (cached); none without a dot.
    const std::string* typeText() override;
    int32_t platformValue() override { return 0; }
};

class PlatformFileReferenceManager : public FileReferenceManager {
public:
    static constexpr const char* kAlertTitle = "Download Error";
    static constexpr const char* kAlertMessage = "File downloads not supported.";

    explicit PlatformFileReferenceManager(FileReferencePlayerServices* player) : FileReferenceManager(player) {}

    // -2 for a URL that is not HTTP or HTTPS; otherwise the alert and 0.
    int32_t download(FileReference* ref, const char* urlText, FileReferencePlayerServices* player,
                     const std::string& defaultName) override;
    // Each worker's own device file manager (tests put their own files in
    // the workers' hands here).
    CoreFileManager* createWorkerFileManager() override;

protected:
    FileReference* newReference() override { return new PlatformFileReference(this); }
};
