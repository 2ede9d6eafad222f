/*
 * Holds the one installed picker, the helpers that list a folder and name a media type, and a
 * scripted picker that answers from a queue. In the scripted one, present stores the completion
 * and returns, and a later call of answer takes the oldest queued entry, works out the outcome and
 * calls the completion. One lock guards the queue, the requests and the picker's state.
 */
#include "host/ui/MediaPicker.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace host {

namespace {

std::mutex g_pickerLock;
std::shared_ptr<MediaPicker> g_picker;

// Only the name is lowered, so the suffixes must be given in lower case: "A.JPG" matches ".jpg".
bool endsWithAny(const std::string& name, std::initializer_list<const char*> suffixes)
{
    std::string lower(name);
    // The unsigned char parameter matters, since tolower is undefined for the negative values a
    // plain char can have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* suffix : suffixes) {
        const std::string s(suffix);
        if (lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0)
            return true;
    }
    return false;
}

}  // namespace

void MediaPicker::install(std::shared_ptr<MediaPicker> picker)
{
    std::lock_guard<std::mutex> locked(g_pickerLock);
    g_picker = std::move(picker);
}

// Returns a shared reference, so a picker that install replaces lives on while a caller still uses
// it.
std::shared_ptr<MediaPicker> MediaPicker::installed()
{
    std::lock_guard<std::mutex> locked(g_pickerLock);
    return g_picker;
}

// A folder that cannot be opened gives an empty list, and an error on the way ends the list with
// what was found so far.
std::vector<std::string> MediaPicker::folderFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Kept apart from the loop's error, so that an entry whose type cannot be read is skipped
        // without ending the listing.
        std::error_code kind;
        if (it->is_regular_file(kind))
            files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting gives a file index the same meaning on each run. The
    // order is by character, so "b10" comes before "b2".
    std::sort(files.begin(), files.end());
    return files;
}

std::string MediaPicker::mediaTypeForName(const std::string& name)
{
    if (endsWithAny(name, {".png", ".jpg", ".jpeg"}))
        return kMediaTypeImage;
    if (endsWithAny(name, {".mov", ".mp4", ".m4v"}))
        return kMediaTypeMovie;
    return "public.data";
}

void ScriptedMediaPicker::pickFile(size_t index)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_answers.push_back({Scripted::kFile, index, {}, {}});
}

void ScriptedMediaPicker::pickPath(std::string path, std::string mediaType)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_answers.push_back({Scripted::kPath, 0, std::move(path), std::move(mediaType)});
}

void ScriptedMediaPicker::cancel()
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_answers.push_back({});
}

void ScriptedMediaPicker::refuseNext()
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_refuseNext = true;
}

bool ScriptedMediaPicker::present(const MediaPickerRequest& request, Completion completion)
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_requests.push_back(request);
    // A refusal uses up the mark of refuseNext and drops the new completion uncalled; a picker
    // already up keeps its own.
    if (m_refuseNext || m_up) {
        m_refuseNext = false;
        return false;
    }
    m_completion = std::move(completion);
    m_up = true;
    return true;
}

// The completion is dropped without being called, and queued answers stay for the next picker.
void ScriptedMediaPicker::dismiss()
{
    std::lock_guard<std::mutex> locked(m_lock);
    m_up = false;
    m_completion = nullptr;
}

bool ScriptedMediaPicker::isUp() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_up;
}

bool ScriptedMediaPicker::answer()
{
    Completion completion;
    MediaPickerOutcome outcome;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        if (!m_up)
            return false;
        // Stays a default entry when nothing is queued, the same as the one cancel queues.
        Scripted next;
        if (!m_answers.empty()) {
            next = std::move(m_answers.front());
            m_answers.pop_front();
        }
        if (next.kind == Scripted::kFile) {
            const std::vector<std::string> files = folderFiles(m_requests.back().folder);
            // The index is checked against the folder as it is now, not when pickFile was called;
            // with three files, index 3 leaves the outcome at its defaults.
            if (next.index < files.size()) {
                outcome.cancelled = false;
                outcome.path = files[next.index];
                outcome.mediaType = mediaTypeForName(outcome.path);
            }
        } else if (next.kind == Scripted::kPath) {
            outcome.cancelled = false;
            outcome.path = std::move(next.path);
            outcome.mediaType = std::move(next.mediaType);
        }
        // The picker is down before its outcome is handed over, so that the
        // completion may present the next one.
        completion = std::move(m_completion);
        m_completion = nullptr;
        m_up = false;
    }
    // Called with the lock released, because a completion that calls present would otherwise block
    // on it forever.
    if (completion)
        completion(outcome);
    return true;
}

std::vector<MediaPickerRequest> ScriptedMediaPicker::requests() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return m_requests;
}

}  // namespace host
