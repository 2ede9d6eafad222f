// What a file reference asks of the player, for benchmarks that drive
// references directly (no dialogs: paths are set by the bench), and an
// ActionScript owner that records how the transfer ended.
#pragma once

#include "platform/filereference/FileReferenceManager.h"
#include "platform/filereference/FileReferencePlayerServices.h"
#include "platform/files/CTFileManager.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace benchsupport {

// One object plays both roles: the cell that is asked for an owner, and the owner it hands back.
// The outcome stays in the flags, which nothing here resets, so an owner used for a second
// transfer needs them cleared first.
class FileReferenceBenchOwner final : public FileReferenceScriptOwner, public FileReferenceOwnerCell {
public:
    FileReferenceScriptOwner* owner() const override
    {
        // The cast is needed because a const method has to return a mutable owner.
        return alive ? const_cast<FileReferenceBenchOwner*>(this) : nullptr;
    }
    // No count is kept, so the bench itself must keep this object alive while a reference can
    // still call it.
    void retainOwner() override {}
    void releaseOwner() override {}
    // Once "complete" has come, a later event of another type leaves done true.
    void dispatchEvent(const char* type) override { done = done || std::strcmp(type, "complete") == 0; }
    void dispatchProgress(double, double) override {}
    // An error sets failed and leaves done alone, so a wait for the end has to test both flags.
    void dispatchIOError(int32_t, const char*) override { failed = true; }
    void dispatchSecurityError(int32_t, const char*, const char*) override { failed = true; }
    void forgetManager() override {}
    bool done = false;
    bool failed = false;
    // Cleared as the owner is collected: the manager's shut-down then
    // destroys its reference.
    bool alive = true;
};

class FileReferenceBenchPlayer final : public FileReferencePlayerServices {
public:
    bool fileDialogsRunOnThread() override { return false; }
    int32_t prepareOpenDialog(int32_t, bool, SecurityContext*, const FileFilterList*, const char*,
                              const std::string*) override
    {
        return 0;
    }
    bool runOpenDialog() override { return false; }
    std::optional<std::vector<std::string>> openDialogResult(int32_t, SecurityContext*, bool) override
    {
        return std::nullopt;
    }
    int32_t prepareSaveDialog(SecurityContext*, const char*, const char*, const std::string*) override { return 0; }
    bool runSaveDialog() override { return false; }
    SaveTarget* saveDialogResult() override { return nullptr; }
    void cancelRunningDialog() override {}
    void enterModal() override {}
    void leaveModal() override {}
    SecurityContext* activeSecurityContext() override { return context; }
    void* activeCodeContext() override { return nullptr; }
    void* classicCodeContext(SecurityContext*) override { return nullptr; }
    bool transfersEnabled(SecurityContext*) override { return true; }
    FileReferenceManager* fileReferenceManager() override { return manager; }
    CoreFileManager* playerFileManager() override { return &files; }
    // Makes a new manager on each call, while playerFileManager lends the member files. No pointer
    // is kept here, so deleting it falls to the caller.
    CoreFileManager* createThreadFileManager() override { return new CTFileManager(); }
    // The id is the same each time, so it cannot tell two requests apart.
    uint32_t nextSecurityRequestId() override { return 1; }
    void checkUploadSecurity(uint32_t, SecurityContext*, const char*, const char*, const char*) override {}
    void reportUncaughtError(SecurityContext*, const std::string&) override {}
    void showErrorAlert(const char*, const char*, bool) override {}

    // The bench sets context and manager and keeps ownership; until then their getters answer
    // null.
    SecurityContext* context = nullptr;
    FileReferenceManager* manager = nullptr;
    // Held by value, so the pointer from playerFileManager is valid only as long as this player.
    CTFileManager files;
};

}  // namespace benchsupport
