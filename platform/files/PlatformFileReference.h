// The device's file references: the manager the player makes (its download
// answers every network URL with an alert, as this device has no downloads
// into a chosen file, and refuses every other URL) and the class of the
// references it creates (the file type comes from the name).
//
// OSXFileReference carries the platform's upload transfer; the transfer is
// the application shell's, so until the shell's uploads exist it has none
// to serve or cancel.
#pragma once

#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"

class OSXFileReference : public FileReference {
public:
    using FileReference::FileReference;
    // The platform transfer is cancelled before the reference goes.
    ~OSXFileReference() override;

    void startUpload() override;
    void serviceTransfer() override;
    void cancelTransfer() override;
    void selectionChanged(FileReferencePlayerServices*) override {}
};

class PlatformFileReference final : public OSXFileReference {
public:
    using OSXFileReference::OSXFileReference;

    // From the last "." of the name to its end (cached); none without a dot.
    const std::string* typeText() override;
    int32_t platformValue() override { return 0; }
};

class PlatformFileReferenceManager final : public FileReferenceManager {
public:
    static constexpr const char* kAlertTitle = "Download Error";
    static constexpr const char* kAlertMessage = "File downloads not supported.";

    explicit PlatformFileReferenceManager(FileReferencePlayerServices* player) : FileReferenceManager(player) {}

    // -2 for a URL that is not HTTP or HTTPS; otherwise the alert and 0.
    int32_t download(FileReference* ref, const char* urlText, FileReferencePlayerServices* player,
                     const std::string& defaultName) override;
    // Each worker's own device file manager.
    CoreFileManager* createWorkerFileManager() override;

protected:
    FileReference* newReference() override { return new PlatformFileReference(this); }
};
