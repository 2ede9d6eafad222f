// MediaPicker: the host's image and movie picker as the camera UI and the
// camera roll show it: the photo library's pictures, or the camera's new
// picture or movie. One picker is up at a time; its outcome (a picked file
// with its media type, or a cancel) is handed to the completion once, on the
// main thread, after present has returned.
//
// ScriptedMediaPicker answers from a script that a test (or a headless run)
// queues: pick the N-th file of the request's folder, pick a given file with
// a given media type, or cancel; answer() delivers the oldest queued answer
// to the picker that is up (a cancel when none is queued). The window front
// end installs a picker of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// The media types a picker reports.
inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

struct MediaPickerRequest {
    enum Source : int { kPhotoLibrary = 0, kCamera = 1 };
    Source source = kPhotoLibrary;
    // The media types offered ("public.image", "public.movie").
    std::vector<std::string> mediaTypes;
    // Movie capture quality (0 high, 1 medium, 2 low).
    int videoQuality = 0;
    // The folder of the photo library.
    std::string folder;
};

struct MediaPickerOutcome {
    bool cancelled = true;
    std::string mediaType;
    // The picked file, absolute.
    std::string path;
};

class MediaPicker {
public:
    using Completion = std::function<void(const MediaPickerOutcome&)>;

    virtual ~MediaPicker() = default;
    // Shows the picker; false when it cannot be shown (then the completion
    // never runs).
    virtual bool present(const MediaPickerRequest& request, Completion completion) = 0;
    // Takes the picker down without an outcome.
    virtual void dismiss() = 0;

    // The process's picker (none until installed).
    static void install(std::shared_ptr<MediaPicker> picker);
    static std::shared_ptr<MediaPicker> installed();

    // The regular files of a folder by name, as a library lists them.
    static std::vector<std::string> folderFiles(const std::string& folder);
    // "public.image" for picture names, "public.movie" for movie names,
    // "public.data" otherwise.
    static std::string mediaTypeForName(const std::string& name);
};

class ScriptedMediaPicker final : public MediaPicker {
public:
    // The index-th file of the request's folder (by name); an index past the
    // end answers a cancel.
    void pickFile(size_t index);
    void pickPath(std::string path, std::string mediaType);
    void cancel();
    // The next present answers false.
    void refuseNext();

    bool present(const MediaPickerRequest& request, Completion completion) override;
    void dismiss() override;

    bool isUp() const;
    // Delivers the oldest queued answer to the picker that is up; false when
    // none is up.
    bool answer();
    std::vector<MediaPickerRequest> requests() const;

private:
    struct Scripted {
        enum Kind { kFile, kPath, kCancel } kind = kCancel;
        size_t index = 0;
        std::string path;
        std::string mediaType;
    };
    mutable std::mutex m_lock;
    std::deque<Scripted> m_answers;
    std::vector<MediaPickerRequest> m_requests;
    Completion m_completion;
    bool m_up = false;
    bool m_refuseNext = false;
};

}  // namespace host
