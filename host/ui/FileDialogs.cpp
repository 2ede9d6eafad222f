/*
 * Answers file dialog requests in one of two ways: from a queue of scripted answers, or by running
 * zenity as a child process and reading the paths it prints. Both ways pass their paths through
 * checkedAnswer, which turns an unfit answer into a cancelled one. In both, run blocks its caller
 * while another thread may call cancelRunning, so the shared fields are guarded by a mutex. An
 * environment variable chooses between them.
 */
#include "host/ui/FileDialogs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it hands the parent's environment to the child.
extern char** environ;

namespace host {

// All or nothing: one unfit path cancels the whole answer instead of being dropped from it, so
// callers never get part of a selection.
FileDialogAnswer FileDialogs::checkedAnswer(const FileDialogRequest& request, FileDialogAnswer answer)
{
    FileDialogAnswer cancelled;
    if (answer.cancelled || answer.paths.empty())
        return cancelled;
    // Other kinds need exactly one path; two paths for a save count as cancelled.
    if (request.kind != FileDialogRequest::kOpenSeveral && answer.paths.size() != 1)
        return cancelled;
    for (const std::string& path : answer.paths) {
        // Paths must be absolute. An embedded NUL is refused because C file calls would stop at it
        // and name a different file.
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
            return cancelled;
    }
    answer.cancelled = false;
    return answer;
}

// ---- Scripted answers

void ScriptedFileDialogs::answerPaths(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The fields are cancel, held and paths, in that order.
    m_answers.push_back({false, false, std::move(paths)});
}

void ScriptedFileDialogs::answerCancel()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers.push_back({true, false, {}});
}

void ScriptedFileDialogs::answerHeld(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers.push_back({false, true, std::move(paths)});
}

void ScriptedFileDialogs::release()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Acts on a dialog that is already holding, since run clears the flag when it starts to hold.
    // Call waitForHolding first, or the release is lost.
    m_released = true;
    m_changed.notify_all();
}

FileDialogAnswer ScriptedFileDialogs::run(const FileDialogRequest& request)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_requests.push_back(request);
    Scripted next;
    // With no answer queued the dialog is cancelled at once, so an unscripted request cannot
    // block.
    next.cancel = true;
    if (!m_answers.empty()) {
        next = std::move(m_answers.front());
        m_answers.pop_front();
    }
    if (next.held) {
        m_holding = true;
        // Both flags are cleared under the lock before waiting, so a leftover release or cancel
        // cannot end this hold.
        m_released = false;
        m_cancelled = false;
        m_changed.notify_all();
        // The wait gives up the mutex, which lets release and cancelRunning get in; the predicate
        // guards against spurious wakeups.
        m_changed.wait(hold, [this] { return m_released || m_cancelled; });
        m_holding = false;
        // When both a release and a cancel arrived, the cancel wins.
        if (m_cancelled)
            next.cancel = true;
    }
    m_changed.notify_all();
    FileDialogAnswer answer;
    answer.cancelled = next.cancel;
    answer.paths = std::move(next.paths);
    return checkedAnswer(request, std::move(answer));
}

void ScriptedFileDialogs::cancelRunning()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A cancel with nothing holding leaves no trace and does not affect the next dialog.
    if (!m_holding)
        return;
    m_cancelled = true;
    m_changed.notify_all();
}

std::vector<FileDialogRequest> ScriptedFileDialogs::requests() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

int32_t ScriptedFileDialogs::shownCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int32_t>(m_requests.size());
}

bool ScriptedFileDialogs::waitForDialogs(int32_t count, int32_t timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Counts requests from the start, not from this call, so it returns true at once when enough
    // were already made, and false on timeout.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int32_t>(m_requests.size()) >= count; });
}

bool ScriptedFileDialogs::waitForHolding(int32_t timeoutMs) const
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_holding; });
}

bool ScriptedFileDialogs::holding() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_holding;
}

// ---- zenity

std::vector<std::string> ZenityFileDialogs::arguments(const FileDialogRequest& request)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.kind == FileDialogRequest::kOpenSeveral) {
        args.push_back("--multiple");
        // Newline is the separator parseOutput splits on; zenity's own default is a vertical bar.
        args.push_back("--separator=\n");
    }
    if (request.kind == FileDialogRequest::kSave) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    // The start: the folder of the earlier selection, with the proposed name
    // of a save after it. Each value is one argument of its own (=value), so
    // no text can turn into an option.
    std::string start = request.initialPath;
    if (request.kind == FileDialogRequest::kSave && !request.defaultName.empty()) {
        // The proposed name replaces whatever follows the last slash: "/docs/a.txt" with the name
        // "b.txt" starts at "/docs/b.txt". Without a slash the name stands alone.
        size_t slash = start.rfind('/');
        start = (slash == std::string::npos ? std::string() : start.substr(0, slash + 1)) + request.defaultName;
    }
    if (!start.empty())
        args.push_back("--filename=" + start);
    for (const FileDialogFilter& filter : request.filters) {
        if (filter.patterns.empty())
            continue;
        // Builds zenity's form of name, bar and patterns, such as "Images | *.png *.jpg".
        std::string text = filter.description + " |";
        for (const std::string& pattern : filter.patterns)
            text += " " + pattern;
        args.push_back("--file-filter=" + text);
    }
    return args;
}

std::vector<std::string> ZenityFileDialogs::parseOutput(const std::string& output)
{
    std::vector<std::string> paths;
    size_t start = 0;
    // Empty lines are skipped and the last line needs no newline: "/a\n\n/b" gives "/a" and "/b".
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        if (end > start)
            paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

FileDialogAnswer ZenityFileDialogs::run(const FileDialogRequest& request)
{
    FileDialogAnswer answer;
    std::vector<std::string> args = arguments(request);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its
    // standard output stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return answer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t child = -1;
    {
        // Held across the spawn, so a concurrent cancel sees either no child or the real process
        // id, and the reset of m_cancelled cannot wipe out a cancel meant for this child.
        std::lock_guard<std::mutex> hold(m_lock);
        m_cancelled = false;
        if (::posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        m_child = child;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    if (child > 0) {
        char buffer[4096];
        // Reads to the end before waiting for the exit, because a child with more output than the
        // pipe holds would block and never finish. The end arrives since the parent's write end is
        // already closed.
        for (;;) {
            ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            output.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(pipeEnds[0]);
    if (child <= 0)
        return answer;
    // Wait for the end without reaping, forget the child, then reap: a
    // cancel can never signal a process id that was reaped and reused.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    bool cancelled;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_child = -1;
        // Taken under the same lock that forgets the child, so a cancel sent before this point
        // counts even if zenity had already exited with success.
        cancelled = m_cancelled;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal or a nonzero exit, which zenity uses when the user cancels, discards the
    // output.
    if (cancelled || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return answer;
    answer.cancelled = false;
    answer.paths = parseOutput(output);
    return checkedAnswer(request, std::move(answer));
}

void ZenityFileDialogs::cancelRunning()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // No child is running, so there is nothing to signal and no cancel is recorded.
    if (m_child <= 0)
        return;
    m_cancelled = true;
    ::kill(m_child, SIGTERM);
}

std::unique_ptr<FileDialogs> makeFileDialogs()
{
    const char* choice = std::getenv("ZINTH_FILE_DIALOGS");
    // Unset or any other value gives the scripted dialogs, which answer cancel until something is
    // queued.
    if (choice && std::strcmp(choice, "zenity") == 0)
        return std::make_unique<ZenityFileDialogs>();
    return std::make_unique<ScriptedFileDialogs>();
}

}  // namespace host
