/*
 * Runs the host's file dialogs for the player and supplies the save target that carries a download
 * from temporary file to chosen name. Control goes prepare, run, result: prepare rebuilds the
 * request and clears the old answer, run passes a copy to the dialog and stores what comes back,
 * and the result calls read that answer without consuming it. Request and answer share one mutex,
 * which is released while the dialog is up. A save target goes through openWriter and then
 * commitDownload or discard, with its temporary name as the only state between them.
 */
#include "platform/filereference/FileDialogHooks.h"

#include "player/foundation/platform/CoreFileManager.h"
#include "player/foundation/text/ZinthFileString.h"

#include <atomic>
#include <unistd.h>

namespace {

// The chosen file of a save or download dialog. A download writes under a
// hidden temporary name in the chosen folder and is renamed to the chosen
// name only once complete; a discard removes the temporary file, so a
// transfer that fails never leaves a truncated file under the user's name.
class ChosenSaveTarget final : public SaveTarget {
public:
    explicit ChosenSaveTarget(const std::string& path) : m_path(path.c_str()), m_chosen(path) {}
    const ZinthFileString& path() const override { return m_path; }
    int32_t token() const override { return 0; }

    IZinthFileAppendOnly* openWriter(CoreFileManager* files) override
    {
        // A non-empty temporary name means a file is already being written, so a second writer is
        // refused until that one is committed or discarded.
        if (!files || m_chosen.empty() || !m_temporary.empty())
            return nullptr;
        // Shared by all targets of the process, so two downloads to the same chosen path never try
        // the same candidate.
        static std::atomic<uint32_t> counter{0};
        const size_t slash = m_chosen.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : m_chosen.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? m_chosen : m_chosen.substr(slash + 1);
        std::string candidate;
        do {
            // For "/home/u/a.txt" in process 42 with the counter at 0 this gives
            // "/home/u/.a.txt.42-0.part"; if that exists, the next try ends in "42-1.part".
            candidate = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1)) + ".part";
        } while (files->exists(ZinthFileString(candidate.c_str())));
        IZinthFileAppendOnly* writer = files->openForWriting(ZinthFileString(candidate.c_str()), kReplace);
        if (writer)
            m_temporary = candidate;
        return writer;
    }
    bool commitDownload(CoreFileManager* files, const char* sourceUrl, const char*) override
    {
        if (!files || m_temporary.empty())
            return false;
        // A failed move keeps the temporary name, so a later discard can still delete the file.
        if (!files->movePath(ZinthFileString(m_temporary.c_str()), m_path, true))
            return false;
        // From here a discard has nothing to delete, and a second commit returns false.
        m_temporary.clear();
        files->setDownloadedStatus(m_path, "", sourceUrl ? sourceUrl : "", true);
        files->finishSavedFile(m_path);
        return true;
    }
    void discard(CoreFileManager* files) override
    {
        if (files && !m_temporary.empty())
            files->deleteFile(ZinthFileString(m_temporary.c_str()));
        m_temporary.clear();
    }

private:
    // openForWriting's mode that replaces the file.
    static constexpr int32_t kReplace = 1;
    ZinthFileString m_path;
    std::string m_chosen;
    // The file being written, until it is committed or discarded.
    std::string m_temporary;
};

bool isPatternSeparator(char c)
{
    return c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|';
}

}  // namespace

std::vector<host::FileDialogFilter> FileDialogHooks::dialogFilters(const FileFilterList& filters)
{
    std::vector<host::FileDialogFilter> result;
    size_t patterns = 0;
    for (const FileFilterEntry& entry : filters) {
        // The limit counts patterns over the whole list, not per filter, so later filters are left
        // out once it is reached.
        if (patterns >= kMaxPatterns)
            break;
        host::FileDialogFilter filter;
        for (char c : entry.description) {
            if (filter.description.size() >= kMaxDescriptionBytes)
                break;
            // The cast keeps UTF-8 bytes above 127, which a signed char would make negative and so
            // drop as control characters.
            if (c != '|' && static_cast<unsigned char>(c) >= 32)
                filter.description.push_back(c);
        }
        const std::string& text = entry.extension;
        size_t at = 0;
        while (at < text.size() && patterns < kMaxPatterns) {
            // Skipping whole runs of separators means "*.png; *.jpg" yields two patterns and no
            // empty one between them.
            while (at < text.size() && isPatternSeparator(text[at]))
                ++at;
            size_t end = at;
            while (end < text.size() && !isPatternSeparator(text[end]))
                ++end;
            // An overlong pattern is dropped whole, since a shortened one would match other names;
            // it does not count towards the limit.
            if (end > at && end - at <= kMaxPatternBytes) {
                filter.patterns.push_back(text.substr(at, end - at));
                ++patterns;
            }
            at = end;
        }
        if (!filter.patterns.empty())
            result.push_back(std::move(filter));
    }
    return result;
}

std::string FileDialogHooks::safeDefaultName(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string clean;
    for (char c : last) {
        if (static_cast<unsigned char>(c) >= 32)
            clean.push_back(c);
    }
    // Tested after control characters are gone, so a name that only becomes ".." by their removal
    // is caught too.
    if (clean == "." || clean == "..")
        return std::string();
    return clean;
}

int32_t FileDialogHooks::prepareOpenDialog(bool multiple, const FileFilterList* filters, const char* initialPath)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_request = {};
    m_request.kind = multiple ? host::FileDialogRequest::kOpenSeveral : host::FileDialogRequest::kOpenOne;
    m_request.initialPath = initialPath ? initialPath : "";
    if (filters)
        m_request.filters = dialogFilters(*filters);
    m_answer = {};
    return 0;
}

bool FileDialogHooks::runOpenDialog()
{
    host::FileDialogRequest request;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        request = m_request;
    }
    // The lock is not held here: the call lasts until the user answers, and the main thread would
    // block on any other hook that takes it.
    host::FileDialogAnswer answer = m_dialogs.run(request);
    std::lock_guard<std::mutex> hold(m_lock);
    m_answer = std::move(answer);
    return true;
}

std::optional<std::vector<std::string>> FileDialogHooks::openDialogResult()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_answer.cancelled || m_answer.paths.empty())
        return std::nullopt;
    return m_answer.paths;
}

int32_t FileDialogHooks::prepareSaveDialog(const char* defaultName, const char* initialPath)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_request = {};
    m_request.kind = host::FileDialogRequest::kSave;
    m_request.initialPath = initialPath ? initialPath : "";
    m_request.defaultName = safeDefaultName(defaultName ? defaultName : "");
    m_answer = {};
    return 0;
}

bool FileDialogHooks::runSaveDialog()
{
    // The request's kind selects the save dialog, so the open path serves both. It must return
    // before the lock below is taken, because std::mutex is not recursive.
    runOpenDialog();
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_answer.cancelled && m_answer.paths.size() == 1;
}

SaveTarget* FileDialogHooks::saveDialogResult()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_answer.cancelled || m_answer.paths.size() != 1)
        return nullptr;
    // Each call builds a new target with no file open, even for the same answer.
    return new ChosenSaveTarget(m_answer.paths.front());
}

std::unique_ptr<SaveTarget> makeChosenSaveTarget(const std::string& path)
{
    return std::make_unique<ChosenSaveTarget>(path);
}
