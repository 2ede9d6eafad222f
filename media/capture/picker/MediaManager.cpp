/*
 * Runs picture browsing and saving as asynchronous operations that answer through posted messages.
 * A browse puts a controller in charge of the host's picker, and the outcome is posted as a
 * selection or as a stream over the picked image. A save copies the canvas, encodes it on the
 * calling thread and hands the JPEG to a detached thread, whose result is posted as a completion.
 * The controller and the save request each keep the operation from being deleted while they hold
 * it. Message handlers close the operation before they call back, so the first message delivered
 * settles it.
 */
#include "media/capture/picker/MediaManager.h"

#include "host/cg/Image.h"
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/MediaPicker.h"
#include "host/ui/MemoryPressure.h"
#include "media/capture/picker/CTMediaStream.h"
#include "media/capture/picker/JpegEncoder.h"
#include "media/capture/picker/PhotoLibrary.h"
#include "player/core/CorePlayer.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Gives a message its own malloc copy of the text, with null taken as an empty string, so the
// caller's text need not outlive the post. The message destructors release these copies with free;
// the result is null when malloc fails.
char* ownedCopy(const char* text)
{
    const char* from = text ? text : "";
    const size_t length = std::strlen(from);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, from, length + 1);
    return copy;
}

// Touched on the main thread only.
bool g_browseInProgress = false;

std::atomic<MediaSaveHooks::FreeMemoryReader> g_freeMemoryReader{nullptr};
std::atomic<MediaSaveHooks::Fault> g_fault{MediaSaveHooks::Fault::kNone};
std::atomic<MediaSaveHooks::AlbumGate> g_albumGate{nullptr};
std::atomic<void*> g_albumGateContext{nullptr};

// An installed reader replaces the host's reading; storing null brings the host's reading back.
bool readFreeMemory(uint64_t* bytes)
{
    const MediaSaveHooks::FreeMemoryReader reader = g_freeMemoryReader.load(std::memory_order_acquire);
    return reader ? reader(bytes) : MediaSaveHooks::readMemAvailable(bytes);
}

}  // namespace

// ---- The browse controller: the picker of one browse, holding the operation
// from the picker coming up until it reports.
class browseImageViewController {
public:
    explicit browseImageViewController(MediaManagerOperation* operation) : m_operation(operation)
    {
        m_operation->setCanDelete(false);
    }
    ~browseImageViewController()
    {
        dismissViewControllers();
        letGo();
    }
    browseImageViewController(const browseImageViewController&) = delete;
    browseImageViewController& operator=(const browseImageViewController&) = delete;

    // Shows the photo library's picker (pictures only); false when the host
    // has none to show.
    bool loadImagePicker()
    {
        m_imagePicker = host::MediaPicker::installed();
        if (!m_imagePicker)
            return false;
        host::MediaPickerRequest request;
        request.source = host::MediaPickerRequest::kPhotoLibrary;
        request.mediaTypes = {host::kMediaTypeImage};
        request.folder = PhotoLibrary::folder();
        // The completion captures a raw this, so it also carries a weak reference to the token.
        // Once the controller is destroyed the token has expired and the completion returns before
        // touching any member.
        std::weak_ptr<int> alive = m_token;
        const bool shown = m_imagePicker->present(request, [this, alive](const host::MediaPickerOutcome& outcome) {
            if (alive.expired())
                return;
            // The picker has reported by itself, so it is dropped first; dismissViewControllers
            // then finds none and does not dismiss it again.
            m_imagePicker.reset();
            if (outcome.cancelled)
                imagePickerControllerDidCancel();
            else
                didFinishPickingMedia(outcome);
        });
        if (!shown)
            m_imagePicker.reset();
        return shown;
    }

    const std::shared_ptr<host::MediaPicker>& imagePicker() const { return m_imagePicker; }

    void dismissViewControllers()
    {
        if (m_imagePicker)
            m_imagePicker->dismiss();
        m_imagePicker.reset();
    }

    // A picture becomes a media stream over its image; a file that is no
    // readable picture ends the browse as a file error.
    void didFinishPickingMedia(const host::MediaPickerOutcome& outcome)
    {
        dismissViewControllers();
        if (!m_operation)
            return;
        std::shared_ptr<const host::Image> image;
        // Any other media type leaves image null and so ends in the same file error as an
        // unreadable picture.
        if (outcome.mediaType == host::kMediaTypeImage)
            image = PhotoLibrary::readImage(outcome.path);
        if (!image) {
            m_operation->postSelection(false, MediaManagerOperation::kFileIOError);
        } else if (CTMediaStream* stream = CTMediaStream::create()) {
            stream->setImage(std::move(image));
            // The stream now belongs to the message, which deletes it unless the handler takes it
            // out.
            m_operation->postMessage(new MediaManagerOperation::StreamCreationMessage(stream, "image"));
        } else {
            m_operation->postSelection(false, 0);
        }
        // The flag is cleared before letGo because the operation owns this controller: once it may
        // be deleted, this object can go with it.
        g_browseInProgress = false;
        letGo();
    }

    void imagePickerControllerDidCancel()
    {
        dismissViewControllers();
        sendCancelEventBack();
    }

    void sendCancelEventBack()
    {
        // A cancelled browse reports nothing selected with error 0, which sets it apart from a
        // failed one.
        if (m_operation)
            m_operation->postSelection(false, 0);
        g_browseInProgress = false;
        letGo();
    }

private:
    // Allows deletion of the operation at most once. The member is cleared first, so a later call,
    // such as the one from the destructor after a finished browse, does nothing.
    void letGo()
    {
        MediaManagerOperation* operation = m_operation;
        m_operation = nullptr;
        if (operation)
            operation->setCanDelete(true);
    }

    MediaManagerOperation* m_operation;
    std::shared_ptr<host::MediaPicker> m_imagePicker;
    // Outlived by the picker's completion, which checks it.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

// ---- The save request: holds the operation from the save's preparation
// until the album has called back and let go of it; a memory warning while
// it lives ends the save as 3004.
class ImageSaveRequest {
public:
    explicit ImageSaveRequest(MediaManagerOperation* operation) : m_operation(operation)
    {
        observeMemoryWarnings();
        // The operation is held before the request enters the registry, because from then on a
        // memory warning on another thread can reach it and post to it.
        m_operation->setCanDelete(false);
        std::lock_guard<std::mutex> locked(registryLock());
        registry().push_back(this);
    }
    ~ImageSaveRequest()
    {
        MediaManagerOperation* operation;
        {
            // Leaving the registry and clearing m_operation under the lock means no broadcast can
            // still be using the operation. The lock is released before setCanDelete, so whatever
            // follows from that call does not run under it.
            std::lock_guard<std::mutex> locked(registryLock());
            auto& all = registry();
            all.erase(std::remove(all.begin(), all.end(), this), all.end());
            operation = m_operation;
            m_operation = nullptr;
        }
        // The last touch: the operation may be deleted from here on.
        if (operation)
            operation->setCanDelete(true);
    }
    ImageSaveRequest(const ImageSaveRequest&) = delete;
    ImageSaveRequest& operator=(const ImageSaveRequest&) = delete;

    bool didReceiveMemoryWarning() const { return m_didReceiveMemoryWarning.load(std::memory_order_acquire); }

    // image:didFinishSavingWithError:contextInfo:
    void didFinishSaving(bool failed)
    {
        // Shares the lock with the broadcast, so the two post one after the other. If both post,
        // the completion delivered first closes the operation and decides the result.
        std::lock_guard<std::mutex> locked(registryLock());
        if (m_operation)
            m_operation->postCompletion(failed ? MediaManagerOperation::kFileIOError : 0);
    }

    static void broadcastMemoryWarning()
    {
        std::lock_guard<std::mutex> locked(registryLock());
        for (ImageSaveRequest* request : registry()) {
            // The flag is raised as well as the completion posted, so that a save still preparing
            // its picture on another thread can stop early without posting an error of its own.
            request->m_didReceiveMemoryWarning.store(true, std::memory_order_release);
            if (request->m_operation)
                request->m_operation->postCompletion(MediaManagerOperation::kInsufficientSpace);
        }
    }

private:
    // The application's memory warning reaches every request alive (one
    // observer for all of them, made with the first request and kept: the
    // registry is what changes).
    static void observeMemoryWarnings()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            host::NotificationCenter::defaultCenter().addObserver(
                host::kApplicationDidReceiveMemoryWarningNotification, nullptr,
                [](const host::Notification&) { broadcastMemoryWarning(); });
        });
    }
    static std::mutex& registryLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<ImageSaveRequest*>& registry()
    {
        static std::vector<ImageSaveRequest*> all;
        return all;
    }

    std::atomic<bool> m_didReceiveMemoryWarning{false};
    MediaManagerOperation* m_operation;
};

void mediaSaveMemoryWarning()
{
    ImageSaveRequest::broadcastMemoryWarning();
}

// ---- Hooks

namespace MediaSaveHooks {

void setFreeMemoryReader(FreeMemoryReader reader)
{
    g_freeMemoryReader.store(reader, std::memory_order_release);
}

void setFault(Fault fault)
{
    g_fault.store(fault, std::memory_order_release);
}

void setAlbumGate(AlbumGate gate, void* context)
{
    // The context is stored before the gate: a save thread that loads the new gate with acquire is
    // then sure to see the context that was stored ahead of it.
    g_albumGateContext.store(context, std::memory_order_release);
    g_albumGate.store(gate, std::memory_order_release);
}

bool readMemAvailable(uint64_t* bytes)
{
    return host::readMemAvailable(bytes);
}

}  // namespace MediaSaveHooks

// ---- The managers

std::unique_ptr<MediaManager> MediaManager::create(CorePlayer* player)
{
    return std::make_unique<PlatformMediaManager>(player);
}

// Without a player there is nothing to post messages to, so the result is null and callers have to
// check it. The operation made here answers both browse and save with kInvalidSequence; the
// platform's manager overrides this to make one that does the work.
MediaManagerOperation* MediaManager::createOperation()
{
    return m_player ? new MediaManagerOperation(m_player) : nullptr;
}

MediaManagerOperation* PlatformMediaManager::createOperation()
{
    return m_player ? new PlatformMediaManagerOperation(m_player) : nullptr;
}

bool PlatformMediaManager::supportsAddBitmapData()
{
    return PhotoLibrary::available();
}

bool PlatformMediaManager::supportsBrowseForImage()
{
    return PhotoLibrary::available();
}

// ---- Messages

MediaManagerOperation::SelectionMessage::SelectionMessage(bool selected, int32_t errorId, const char* uri,
                                                          const char* mediaType, const char* relativePath)
    : selected(selected),
      errorId(errorId),
      uri(ownedCopy(uri)),
      mediaType(ownedCopy(mediaType)),
      relativePath(ownedCopy(relativePath))
{
}

MediaManagerOperation::SelectionMessage::~SelectionMessage()
{
    std::free(uri);
    std::free(mediaType);
    std::free(relativePath);
}

MediaManagerOperation::StreamCreationMessage::StreamCreationMessage(CTMediaStream* stream, const char* mediaType)
    : stream(stream), mediaType(ownedCopy(mediaType))
{
}

MediaManagerOperation::StreamCreationMessage::~StreamCreationMessage()
{
    // Covers a message that is destroyed undelivered. A delivered one has had its stream set to
    // null by the handler, and deleting null does nothing.
    delete stream;
    std::free(mediaType);
}

// ---- The operation

std::atomic<int32_t> MediaManagerOperation::s_live{0};

MediaManagerOperation::MediaManagerOperation(CorePlayer* player)
    : Krgc::GCRoot(player->backgroundMessagePlayer()->gc()), NetworkASync(player->backgroundMessagePlayer())
{
    // s_live counts the operations in existence; the destructor takes this one off again.
    s_live.fetch_add(1, std::memory_order_acq_rel);
}

MediaManagerOperation::~MediaManagerOperation() noexcept
{
    target = nullptr;
    s_live.fetch_sub(1, std::memory_order_acq_rel);
}

void MediaManagerOperation::addBitmapData(SBitmapCore*)
{
    postCompletion(kInvalidSequence);
}

void MediaManagerOperation::browseForImage()
{
    postSelection(false, kInvalidSequence);
}

void MediaManagerOperation::postSelection(bool selected, int32_t errorId)
{
    postMessage(new SelectionMessage(selected, errorId, "", "", ""));
}

// Error 0 means the save succeeded. This only queues a message, so it can be called from the
// album's thread as well, and the callback runs when the message is handled.
void MediaManagerOperation::postCompletion(int32_t errorId)
{
    postMessage(new CompletionMessage(errorId));
}

void MediaManagerOperation::finish()
{
    setClosed(true);
    shutdown();
}

void MediaManagerOperation::handleMessage(SelectionMessage* message)
{
    // Closed first: a raise from the result function still ends the
    // operation, and nothing after it is delivered.
    finish();
    if (selectionCallback)
        selectionCallback(target.value(), message->errorId, message->selected, message->uri, message->mediaType,
                          message->relativePath);
}

void MediaManagerOperation::handleMessage(CompletionMessage* message)
{
    finish();
    if (saveCallback)
        saveCallback(target.value(), message->errorId, nullptr);
}

void MediaManagerOperation::handleMessage(StreamCreationMessage* message)
{
    finish();
    CTMediaStream* stream = message->stream;
    // Ownership moves out of the message before the callback runs, so the message's destructor
    // leaves the stream alone. The callback becomes the owner; with no callback the stream is
    // deleted here.
    message->stream = nullptr;
    if (streamCallback)
        streamCallback(target.value(), stream, message->mediaType);
    else
        delete stream;
}

// ---- The platform's operation

PlatformMediaManagerOperation::~PlatformMediaManagerOperation() noexcept = default;

bool PlatformMediaManagerOperation::browseInProgress()
{
    return g_browseInProgress;
}

void PlatformMediaManagerOperation::browseForImage()
{
    // One browse runs at a time across all operations. A second one is turned away with its own
    // error, and the first keeps its picker and the flag.
    if (g_browseInProgress) {
        postSelection(false, kBrowseInProgress);
        return;
    }
    g_browseInProgress = true;
    m_controller = std::make_unique<browseImageViewController>(this);
    if (!m_controller->loadImagePicker()) {
        // No picker to show: the browse ends as a file error at once.
        postSelection(false, kFileIOError);
        g_browseInProgress = false;
        // Destroying the controller lets go of the operation, which its constructor had marked as
        // not deletable.
        m_controller.reset();
    }
}

// Takes down a picker still showing and reports the browse as cancelled. Without a controller, as
// for a save, there is nothing to do.
void PlatformMediaManagerOperation::cancelPendingWork()
{
    if (m_controller)
        m_controller->imagePickerControllerDidCancel();
}

void PlatformMediaManagerOperation::addBitmapData(SBitmapCore* canvas)
{
    using MediaSaveHooks::Fault;
    const Fault fault = g_fault.load(std::memory_order_acquire);
    if (!canvas) {
        postCompletion(kInvalidBitmapData);
        return;
    }
    // From here on each way out has to unlock the canvas, since the pixels are read straight from
    // the locked rows.
    canvas->lockBits(false);
    // A canvas that cannot be locked, or whose pixels are not the 32-bit
    // layout, ends the save as an error instead of silently.
    if (!canvas->lockedPixels || fault == Fault::kLock) {
        canvas->unlockBits();
        postCompletion(kFileIOError);
        return;
    }
    const int32_t width = canvas->m_width;
    const int32_t height = canvas->m_height;
    const size_t rowBytes = static_cast<size_t>(canvas->rowBytes < 0 ? -int64_t{canvas->rowBytes} : canvas->rowBytes);
    // Row size is taken without its sign and the product is computed in 64 bits. A canvas 50 rows
    // high with rowBytes of -400 gives 400 bytes a row and 20000 bytes needed. A negative height
    // counts as 0 here and is refused by the size test further down.
    const uint64_t needed = uint64_t(height < 0 ? 0 : height) * rowBytes;
    uint64_t freeBytes = 0;
    // Tested before the pixel copy is allocated; a failed reading counts as too little memory.
    if (!readFreeMemory(&freeBytes) || freeBytes < needed) {
        postCompletion(kInsufficientSpace);
        canvas->unlockBits();
        return;
    }
    // Each row must hold at least 4 bytes per pixel, so a width of 100 needs 400 or more. Longer
    // rows are accepted, as the image is created with the same row size.
    if (fault == Fault::kColorSpace || canvas->kind != kArgb32 || width <= 0 || height <= 0 ||
        rowBytes < size_t(width) * 4) {
        postCompletion(kInvalidBitmapData);
        canvas->unlockBits();
        return;
    }
    // Shared because the album's thread may keep the request after this function returns. From
    // here on a memory warning can post the completion for this save.
    auto request = std::make_shared<ImageSaveRequest>(this);
    std::vector<uint8_t> pixels(needed);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * rowBytes, canvas->lockedRow(y), rowBytes);
    if (!request->didReceiveMemoryWarning()) {
        // The pixels are premultiplied B, G, R, A in memory.
        std::shared_ptr<const host::Image> image;
        if (fault != Fault::kImage)
            image = host::Image::create(uint32_t(width), uint32_t(height),
                                        host::PixelLayout::Argb32LittlePremultiplied, rowBytes, std::move(pixels));
        std::vector<uint8_t> jpeg;
        // A warning may have arrived while the image was being built. The broadcast has then
        // already posted kInsufficientSpace, so this branch is empty on purpose: no second error
        // is posted and no thread is started.
        if (request->didReceiveMemoryWarning()) {
        } else if (!image || fault == Fault::kEncode || !JpegEncoder::encode(*image, 1.0f, &jpeg)) {
            postCompletion(kInvalidBitmapData);
        } else {
            // The album writes on a thread of its own and keeps the request
            // until it has called back.
            std::thread([request, bytes = std::move(jpeg)] {
                if (const MediaSaveHooks::AlbumGate gate = g_albumGate.load(std::memory_order_acquire))
                    gate(g_albumGateContext.load(std::memory_order_acquire));
                std::string path;
                std::string error;
                // saveJpeg's success is inverted into the failed flag, which becomes kFileIOError
                // or 0. The captured request goes away with the thread's function object, and that
                // is what finally lets go of the operation.
                request->didFinishSaving(!PhotoLibrary::saveJpeg(bytes, &path, &error));
            }).detach();
        }
    }
    // If no thread took a copy, this destroys the request and lets go of the operation, which may
    // be deleted from then on. Only the canvas is used afterwards, and no member of this object
    // may be touched below this line.
    request.reset();
    canvas->unlockBits();
}
