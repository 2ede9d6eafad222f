// FileDialogs: the host's file pickers as the player asks for them: open one
// file, open several, or choose where to save. A dialog runs to its answer
// on the calling thread (the player runs it on a dialog thread of its own);
// cancelRunning answers a dialog that is up as cancelled, from any thread,
// so that a player that shuts down never waits on a user.
//
// Two implementations: ScriptedFileDialogs, whose answers a test (or a
// headless run) queues, and ZenityFileDialogs, which shows zenity's file
// selection for the window front end. makeFileDialogs picks zenity only when
// ZINTH_FILE_DIALOGS is "zenity"; otherwise the scripted one answers (with
// nothing queued, every dialog is cancelled).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct FileDialogFilter {
    std::string description;
    // Name patterns such as "*.jpg".
    std::vector<std::string> patterns;
};

struct FileDialogRequest {
    enum Kind : int { kOpenOne = 0, kOpenSeveral = 1, kSave = 2 };
    Kind kind = kOpenOne;
    // The folder or file the dialog starts from (empty: the dialog's own).
    std::string initialPath;
    // The proposed name of a save dialog: one file name, never a path.
    std::string defaultName;
    std::vector<FileDialogFilter> filters;
};

struct FileDialogAnswer {
    bool cancelled = true;
    // Absolute paths, one for the open-one and save dialogs.
    std::vector<std::string> paths;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Shows the dialog and waits for its answer. An answer that is not a
    // list of absolute paths (or that has several paths where one was asked
    // for) is a cancel.
    virtual FileDialogAnswer run(const FileDialogRequest& request) = 0;
    // Answers the dialog that is up at this moment as cancelled (nothing
    // when none is); later dialogs are not affected.
    virtual void cancelRunning() = 0;

    // An answer checked against its request: absolute paths without NUL
    // bytes, exactly one unless several were asked for.
    static FileDialogAnswer checkedAnswer(const FileDialogRequest& request, FileDialogAnswer answer);
};

// Answers queued by a test. A dialog takes the oldest queued answer; with an
// empty queue it is cancelled. A held answer keeps the dialog up until
// cancelRunning or release. Every request is recorded, and waitForDialogs
// lets a test wait (through a condition, not a sleep) until a number of
// dialogs have been shown.
class ScriptedFileDialogs final : public FileDialogs {
public:
    void answerPaths(std::vector<std::string> paths);
    void answerCancel();
    // The next dialog stays up until cancelRunning (cancelled) or release
    // (answered with the paths).
    void answerHeld(std::vector<std::string> paths);
    void release();

    FileDialogAnswer run(const FileDialogRequest& request) override;
    void cancelRunning() override;

    std::vector<FileDialogRequest> requests() const;
    int32_t shownCount() const;
    // True when that many dialogs have been shown (waiting at most the
    // milliseconds).
    bool waitForDialogs(int32_t count, int32_t timeoutMs) const;
    // True while a held dialog is up.
    bool holding() const;
    // True when a held dialog is up (waiting at most the milliseconds).
    bool waitForHolding(int32_t timeoutMs) const;

private:
    struct Scripted {
        bool cancel = false;
        bool held = false;
        std::vector<std::string> paths;
    };
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<Scripted> m_answers;
    std::vector<FileDialogRequest> m_requests;
    bool m_holding = false;
    bool m_released = false;
    bool m_cancelled = false;
};

// zenity's file selection in a child process (no shell: the arguments go
// straight to the program). cancelRunning ends the child.
class ZenityFileDialogs final : public FileDialogs {
public:
    FileDialogAnswer run(const FileDialogRequest& request) override;
    void cancelRunning() override;

    // The program's arguments for a request (the program name first).
    static std::vector<std::string> arguments(const FileDialogRequest& request);
    // The paths in zenity's output (one per line; the last line break is
    // optional).
    static std::vector<std::string> parseOutput(const std::string& output);

private:
    std::mutex m_lock;
    int m_child = -1;
    bool m_cancelled = false;
};

// ZINTH_FILE_DIALOGS=zenity: zenity; anything else: scripted (nothing
// queued, so every dialog is cancelled).
std::unique_ptr<FileDialogs> makeFileDialogs();

}  // namespace host
