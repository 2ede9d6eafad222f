// What the core player answers file references: the dialog hooks over the
// host's file dialogs (run on the browse's dialog thread), the modal section
// of a dialog run on the main thread, the running code, the player's file
// managers, the upload check and the error reports. The player holds one
// of these beside its file reference manager (loading/CorePlayerFileReferences.cpp).
#pragma once

#include "host/ui/FileDialogs.h"
#include "platform/filereference/FileDialogHooks.h"
#include "platform/filereference/FileReferencePlayerServices.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CorePlatformAnswers;

class CoreFileReferenceAnswers final : public FileReferencePlayerServices {
public:
    CoreFileReferenceAnswers(CorePlatformAnswers& player, host::FileDialogs& dialogs);

    bool fileDialogsRunOnThread() override { return m_hooks.fileDialogsRunOnThread(); }
    int32_t prepareOpenDialog(int32_t mode, bool multiple, SecurityContext* context, const FileFilterList* filters,
                              const char* initialPath, const std::string* extraText) override;
    bool runOpenDialog() override { return m_hooks.runOpenDialog(); }
    std::optional<std::vector<std::string>> openDialogResult(int32_t mode, SecurityContext* context,
                                                             bool multiple) override;
    int32_t prepareSaveDialog(SecurityContext* context, const char* defaultName, const char* initialPath,
                              const std::string* extraText) override;
    bool runSaveDialog() override { return m_hooks.runSaveDialog(); }
    SaveTarget* saveDialogResult() override { return m_hooks.saveDialogResult(); }
    void cancelRunningDialog() override { m_hooks.cancelRunningDialog(); }
    // Holds the player's frames while a dialog runs on the main thread
    // (nested: the outermost leave lets the frames run again).
    void enterModal() override;
    void leaveModal() override;
    int32_t modalDepth() const { return m_modalDepth; }

    SecurityContext* activeSecurityContext() override;
    void* activeCodeContext() override;
    // Classic owners bring their toplevel with the classic natives; the
    // player has none of its own to offer for a context.
    void* classicCodeContext(SecurityContext* context) override;
    bool transfersEnabled(SecurityContext* context) override;

    FileReferenceManager* fileReferenceManager() override;
    // The player itself: the URL streams of downloads into a chosen file.
    URLStreamPlayerServices* urlStreamPlayer() override;
    CoreFileManager* playerFileManager() override;
    CoreFileManager* createThreadFileManager() override;
    uint32_t nextSecurityRequestId() override { return ++m_lastRequestId; }
    // The upload's URL goes through the player's URL security decision
    // (which may wait for a policy file); the decision reaches the reference
    // on the next service after it is made. The transfer itself is the
    // platform's (the shell installs it); without one an allowed upload
    // ends as an I/O failure.
    void checkUploadSecurity(uint32_t requestId, SecurityContext* context, const char* requesterUrl,
                             const char* targetUrl, const char* rootUrl) override;
    // The error's text on the content's console.
    void reportUncaughtError(SecurityContext* context, const std::string& error) override;
    // Kept (title, message, fatal) and written on the console: a headless
    // player has no message box.
    void showErrorAlert(const char* title, const char* message, bool fatal) override;

    // Hands the upload decisions made since the last tick to the manager
    // (the tick, before its service).
    void deliverUploadDecisions(FileReferenceManager& manager);
    const std::vector<std::string>& alerts() const { return m_alerts; }
    // The completion of an upload's security decision.
    void noteUploadDecision(uint32_t requestId, bool allowed) { m_uploadDecisions.emplace_back(requestId, allowed); }

private:
    CorePlatformAnswers& m_player;
    FileDialogHooks m_hooks;
    int32_t m_modalDepth = 0;
    uint32_t m_lastRequestId = 0;
    // Decisions made and not yet handed over: request id, allowed.
    std::vector<std::pair<uint32_t, bool>> m_uploadDecisions;
    std::vector<std::string> m_alerts;
};
