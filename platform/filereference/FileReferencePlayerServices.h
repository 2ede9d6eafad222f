// What file references need of the layers above them: the owners that hear
// about a reference (the ActionScript FileReference object and the classic
// one), the byte arrays a load fills and a save drains, the save target a
// save dialog answers, and the core player's hooks (dialogs, modal section,
// the running code's context, the security check of uploads, the alert and
// the uncaught-error report). The core player and the natives implement
// them; tests implement them with fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CoreFileManager;
class IZinthFileAppendOnly;
class SecurityContext;
class URLStreamPlayerServices;
class FileReference;
class FileReferenceManager;
class ZinthFileString;

// One (description, extension, macType) triple of a FileFilter; the
// extension text holds patterns separated by ";".
struct FileFilterEntry {
    std::string description;
    std::string extension;
    std::string macType;
};
using FileFilterList = std::vector<FileFilterEntry>;

// A counted reference to a ByteArray, used on the main thread only.
class FileReferenceBytes {
public:
    virtual ~FileReferenceBytes() = default;
    virtual void retainBytes() = 0;
    virtual void releaseBytes() = 0;
    virtual uint32_t length() const = 0;
    virtual uint32_t position() const = 0;
    virtual void setPosition(uint32_t position) = 0;
    // Makes room for the bytes (the length grows to at least that). False,
    // with the error's text, when the array cannot grow.
    virtual bool reserve(uint32_t bytes, std::string* error) = 0;
    // Writes at the position (the length grows as needed).
    virtual void writeAt(uint32_t position, const uint8_t* data, uint32_t count) = 0;
    // Copies up to count bytes from the position; answers the count copied.
    virtual uint32_t readAt(uint32_t position, uint8_t* data, uint32_t count) const = 0;

    // A load's worker may read straight into the array's own storage. After
    // reserve, lendStorage answers room for at least the given bytes that
    // neither moves nor is freed, and that nothing but the worker writes,
    // until endLend (the array stays out of the content's reach meanwhile);
    // null when the array cannot promise that (the load then copies each
    // chunk in with writeAt). While lent, setLentLength makes the first
    // bytes written there the array's contents. endLend is called on the
    // main thread once the worker can no longer write, and before the last
    // releaseBytes.
    virtual uint8_t* lendStorage(uint32_t) { return nullptr; }
    virtual void setLentLength(uint32_t) {}
    virtual void endLend() {}
};

// The ActionScript owner of a reference (a FileReference or, for list
// browses, a FileReferenceList object). Events are plain, not bubbling and
// not cancelable.
class FileReferenceScriptOwner {
public:
    virtual ~FileReferenceScriptOwner() = default;
    virtual void retainOwner() = 0;
    virtual void releaseOwner() = 0;
    virtual void dispatchEvent(const char* type) = 0;
    virtual void dispatchProgress(double loaded, double total) = 0;
    // "ioError" with the error id and the URL text (null: none).
    virtual void dispatchIOError(int32_t errorId, const char* url) = 0;
    // "securityError" with the error id and the two texts of its message.
    virtual void dispatchSecurityError(int32_t errorId, const char* first, const char* second) = 0;
    // An HTTPStatusEvent of the type ("httpResponseStatus", "httpStatus")
    // with the status, the response URL and the response header text. An
    // owner without the event class hears the plain event.
    virtual void dispatchHttpStatus(const char* type, int32_t, const char*, const char*) { dispatchEvent(type); }
    // A DataEvent of the type with the text (the plain event without one).
    virtual void dispatchData(const char* type, const char*) { dispatchEvent(type); }
    // Whether anything listens for the type.
    virtual bool hasEventListener(const char*) { return false; }
    // The manager went away first: the owner destroys its reference itself.
    virtual void forgetManager() = 0;
};

// The weak-reference cell through which a reference reaches its ActionScript
// owner: null once the owner was collected.
class FileReferenceOwnerCell {
public:
    virtual ~FileReferenceOwnerCell() = default;
    virtual FileReferenceScriptOwner* owner() const = 0;
};

// The classic owner object.
class FileReferenceClassicOwner {
public:
    virtual ~FileReferenceClassicOwner() = default;
    virtual void retainOwner() = 0;
    virtual void releaseOwner() = 0;
    // Calls the method with the owner as first argument and, when extra is
    // set, that text as the second.
    virtual void callback(const char* method, const char* extra) = 0;
    // "onProgress" with (owner, done, total) as numbers.
    virtual void callbackProgress(double done, double total) = 0;
    // Calls the method with the owner and a number (its decimal text for an
    // owner that passes texts only).
    virtual void callbackNumber(const char* method, double value);
    virtual SecurityContext* securityContext() const = 0;
};

// The handle that resolves the classic owner (null once it is gone).
class FileReferenceClassicHandle {
public:
    virtual ~FileReferenceClassicHandle() = default;
    virtual FileReferenceClassicOwner* object() const = 0;
};

// A newer-generation FileReferenceList: the owner of a list browse. Its
// entries are the FileReference objects of its "fileList" array.
class FileReferenceListOwner : public FileReferenceScriptOwner {
public:
    // Makes a new FileReference object (in the list's code context), appends
    // it to "fileList" and answers its native reference.
    virtual FileReference* appendNewFileReference() = 0;
    virtual uint32_t fileListLength() const = 0;
    // The native reference of an entry (null beyond the end).
    virtual FileReference* fileListAt(uint32_t index) const = 0;
    virtual SecurityContext* listSecurityContext() const = 0;
    virtual void* listCodeContext() const = 0;
};

class FileReferenceListCell {
public:
    virtual ~FileReferenceListCell() = default;
    virtual FileReferenceListOwner* owner() const = 0;
};

// A classic FileReferenceList.
class FileReferenceClassicList : public FileReferenceClassicOwner {
public:
    // Makes a classic FileReference object with its classic properties,
    // appends it to "fileList" and answers its native reference (made with
    // createClassicReference); null when "fileList" is not an object.
    virtual FileReference* appendNewClassicFileReference() = 0;
};

// The save dialog's answer: where to write and the value the save worker
// hands to the download-target opener. A download writes through it: the
// writer of the body (the caller owns it; none when it cannot be made), the
// commit that puts the finished file under the chosen name, and the discard
// of an unfinished one (nothing may stay under the chosen name).
class SaveTarget {
public:
    virtual ~SaveTarget() = default;
    virtual const ZinthFileString& path() const = 0;
    virtual int32_t token() const = 0;
    virtual IZinthFileAppendOnly* openWriter(CoreFileManager*) { return nullptr; }
    virtual bool commitDownload(CoreFileManager*, const char* /*sourceUrl*/, const char* /*referrerUrl*/)
    {
        return false;
    }
    virtual void discard(CoreFileManager*) {}
};

// The core player's part.
class FileReferencePlayerServices {
public:
    virtual ~FileReferencePlayerServices() = default;

    // ---- Dialogs (see FileDialogHooks for the host's answers)
    virtual bool fileDialogsRunOnThread() = 0;
    virtual int32_t prepareOpenDialog(int32_t mode, bool multiple, SecurityContext* context,
                                      const FileFilterList* filters, const char* initialPath,
                                      const std::string* extraText) = 0;
    virtual bool runOpenDialog() = 0;
    // The chosen paths; nothing on cancel (the classic value left undefined).
    virtual std::optional<std::vector<std::string>> openDialogResult(int32_t mode, SecurityContext* context,
                                                                     bool multiple) = 0;
    virtual int32_t prepareSaveDialog(SecurityContext* context, const char* defaultName, const char* initialPath,
                                      const std::string* extraText) = 0;
    virtual bool runSaveDialog() = 0;
    // The target, owned by the caller; null on cancel.
    virtual SaveTarget* saveDialogResult() = 0;
    // Answers a dialog that is up as cancelled (the player shuts down).
    virtual void cancelRunningDialog() = 0;
    virtual void enterModal() = 0;
    virtual void leaveModal() = 0;

    // ---- The running code
    virtual SecurityContext* activeSecurityContext() = 0;
    virtual void* activeCodeContext() = 0;
    // The script toplevel of a classic owner's security context.
    virtual void* classicCodeContext(SecurityContext* context) = 0;
    // Whether the load and save pump serves content of this context: SWF
    // version above 9 and ActionScript 3 content.
    virtual bool transfersEnabled(SecurityContext* context) = 0;

    // The player's file reference manager, made on first use.
    virtual FileReferenceManager* fileReferenceManager() = 0;
    // The player of the URL streams a download opens (none: downloads into
    // a chosen file end at the dialog).
    virtual URLStreamPlayerServices* urlStreamPlayer() { return nullptr; }

    // ---- Files and security
    // The player's file manager.
    virtual CoreFileManager* playerFileManager() = 0;
    // A new file manager for a worker thread (owned by the caller).
    virtual CoreFileManager* createThreadFileManager() = 0;
    virtual uint32_t nextSecurityRequestId() = 0;
    // Submits the upload's URL check; the decision comes back through
    // FileReferenceManager::uploadDecision with the request id.
    virtual void checkUploadSecurity(uint32_t requestId, SecurityContext* context, const char* requesterUrl,
                                     const char* targetUrl, const char* rootUrl) = 0;
    // The error as an uncaught error of the content.
    virtual void reportUncaughtError(SecurityContext* context, const std::string& error) = 0;
    // The host's error alert (the window's message box; recorded headless).
    virtual void showErrorAlert(const char* title, const char* message, bool fatal) = 0;
};
