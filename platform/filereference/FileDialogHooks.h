// The player's dialog hooks over the host's file dialogs: what the core
// player answers when a file reference prepares, runs and asks for the
// answer of a dialog. The dialog runs on the browse's dialog thread (run
// blocks there until the user answers); its answer is kept until the main
// thread asks for it.
//
// Content names the filters and a save's proposed name: the filters become
// plain name patterns (at most kMaxPatterns of them, none holding a
// separator of the dialog's filter syntax), and the proposed name is one
// file name (its last path component, never "." or ".."), so content cannot
// point the dialog anywhere but at what the user then picks.
#pragma once

#include "host/ui/FileDialogs.h"
#include "platform/filereference/FileReferencePlayerServices.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The target of a chosen path, as the dialogs answer it: a download writes
// under a temporary name in its folder and commits by renaming.
std::unique_ptr<SaveTarget> makeChosenSaveTarget(const std::string& path);

class FileDialogHooks {
public:
    static constexpr size_t kMaxPatterns = 256;
    static constexpr size_t kMaxPatternBytes = 256;
    static constexpr size_t kMaxDescriptionBytes = 256;

    explicit FileDialogHooks(host::FileDialogs& dialogs) : m_dialogs(dialogs) {}

    bool fileDialogsRunOnThread() const { return true; }
    int32_t prepareOpenDialog(bool multiple, const FileFilterList* filters, const char* initialPath);
    // Shows the dialog and waits for it: true (the dialog was up).
    bool runOpenDialog();
    std::optional<std::vector<std::string>> openDialogResult();
    int32_t prepareSaveDialog(const char* defaultName, const char* initialPath);
    // Shows the dialog and waits for it: false when it was cancelled.
    bool runSaveDialog();
    // The chosen file (owned by the caller), or null.
    SaveTarget* saveDialogResult();
    void cancelRunningDialog() { m_dialogs.cancelRunning(); }

    // The dialog's filters for a filter list.
    static std::vector<host::FileDialogFilter> dialogFilters(const FileFilterList& filters);
    // The proposed name as one file name (empty when nothing is left).
    static std::string safeDefaultName(const std::string& name);

private:
    host::FileDialogs& m_dialogs;
    std::mutex m_lock;
    host::FileDialogRequest m_request;
    host::FileDialogAnswer m_answer;
};
