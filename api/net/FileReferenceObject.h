// The native side of FileReference. Each object owns one reference of the
// player's file reference manager: the file it stands for (its native path
// in UTF-8, its name, the selection flags) lives on that reference, which a
// browse, an upload, a download or a File's path fills. This object holds
// the value the File class stores with the path, the read and write guards
// the File and FileStream natives share, and the natives that check their
// arguments, content settings, user interaction and permissions before they
// hand the work to the reference and its manager.
//
// The manager reaches the object through its owner link: a collector root
// that holds the object only while a transfer holds it, and otherwise
// points at it through a word the collector does not scan.
//
// Selection flags: 0x01 chosen by the user or a File, 0x02 chosen by a
// browse, 0x08 a File, 0x10 in the application storage directory, 0x20
// temporary, 0x40 in the application directory.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>
#include <string>

class CTFileManager;
class FileReference;
class FileReferenceBytes;
class FileReferenceManager;

namespace tolvane {
class ArrayObject;
class ByteArrayObject;
class DateObject;
class URLRequestObject;
class FileReferenceOwnerLink;
}  // namespace tolvane

namespace tolvane {

class FileReferenceObject : public EventDispatcherObject {
public:
    static constexpr uint8_t kFlagSelected = 0x01;
    static constexpr uint8_t kFlagBrowsed = 0x02;
    static constexpr uint8_t kFlagFileObject = 0x08;
    static constexpr uint8_t kFlagLocalStore = 0x10;
    static constexpr uint8_t kFlagTemporary = 0x20;
    static constexpr uint8_t kFlagAppResource = 0x40;
    // The low four bits every path set through setFileInfo carries.
    static constexpr uint8_t kFileInfoFlags = 0x0F;
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kInvalidCallError = 2037;
    static constexpr int32_t kInvalidParamError = 2004;
    static constexpr int32_t kSettingsForbid = 2086;
    static constexpr int32_t kBadDownloadName = 2087;
    static constexpr int32_t kBadFilterArray = 2097;
    static constexpr int32_t kByteArrayPostData = 2127;
    static constexpr int32_t kOneBrowseAtATime = 2041;
    static constexpr int32_t kBadProtocol = 2039;
    static constexpr int32_t kOneOperationAtATime = 2174;
    static constexpr int32_t kNeedsUserInteraction = 2176;
    static constexpr int32_t kEmptyString = 2085;
    // Operation kinds of FileReference::beginOperation.
    static constexpr int32_t kOperationDownload = 1;
    static constexpr int32_t kOperationTransfer = 2;
    static constexpr int32_t kOperationLoad = 3;
    static constexpr int32_t kOperationSave = 4;
    static constexpr int32_t kNotAvailable = 2014;

    FileReferenceObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceObject() override;

    // ---- Natives
    // The browse of one file: the networking, content-setting and user
    // interaction checks, one dialog at a time (2041), one operation at a
    // time for content of version 10 or later (2174), then the manager's
    // browse with the filter list.
    bool browse(ArrayObject* typeFilter);
    // Cancels every transfer of the reference and ends its operation.
    void cancel();
    // Downloads on this device answer an HTTP or HTTPS URL with the
    // manager's alert and start nothing; other URLs raise 2039.
    void download(URLRequestObject* request, String* defaultFileName);
    // A multipart upload with the field name, or the raw bytes of the file.
    void upload(URLRequestObject* request, String* uploadDataFieldName, bool testUpload);
    void uploadUnencoded(URLRequestObject* request);
    // Content of version 10 or later only (2014): the local load of the
    // file a browse chose into the array, and the save of the array into
    // a file the user chooses (the name checked as a download's).
    void _load(ByteArrayObject* dest);
    void _save(ByteArrayObject* data, String* defaultFileName);
    // The loaded ByteArray once the local load has completed, else null.
    ByteArrayObject* get_data();
    // checkFileSelected, then the creator and type texts (null without one).
    String* get_creator();
    String* get_type();
    // checkFileSelected, then the size of the file (0 for a directory) as
    // the API file manager measures it by opening it; IOError with the
    // manager's error otherwise.
    double get_size();
    // The name of the file; 2037 without one (no permission check).
    String* get_name();
    // checkFileSelected, then the file's time as the API file manager
    // reads it (IOError with the manager's error otherwise) as a Date: a
    // time that is not finite or beyond 8.64e15 ms gives an invalid date,
    // any other is truncated toward zero.
    DateObject* get_creationDate();
    DateObject* get_modificationDate();
    // The time value of such a Date (ECMAScript TimeClip).
    static double clipTime(double ms);

    // 2086 when the content settings forbid reading local files, or forbid
    // the transfer (uploads or downloads) and the caller's host is not on
    // the matching domain list (caller: the object whose native runs).
    static void checkSettings(ScriptObject* caller, bool upload, bool download);

    // ---- Guards of the File and FileStream natives
    // No path: IllegalOperationError 2037. Bit 0x01: allowed. Otherwise the
    // caller must hold "fileTemp" (0x20), else "fileAppstore" (0x10), else,
    // for 0x40 in the application sandbox nothing, else "fileRead".
    void checkFileSelected();
    // The write guard of the operations that change the file system. No
    // path: 2037; neither 0x01 nor 0x08: allowed; otherwise "fileWriteResource"
    // for 0x40, then "fileTemp" for 0x20, else "fileAppstore" for 0x10, else
    // "fileWrite".
    void checkPathSet();
    // No path: 2037; then the caller must hold "filePathAccess".
    void checkPathAccess();
    // The caller must hold "file" (no path test).
    void checkFilePermission();

    // The path, its name (its last component), the flags OR 0x0F and the
    // value.
    void setFileInfo(String* path, uint32_t flags, uint32_t value);
    uint8_t getSelectionFlags() const;
    uint32_t getFileInfoValue() const { return m_fileInfoValue; }
    bool hasPath() const;
    // The native path in UTF-8 (empty without one).
    const std::string& nativePath() const;
    const std::string& fileName() const;

    // The core reference (made with the object).
    FileReference* fileReference() const { return m_fileReference; }
    // The player's manager; null once the manager went first.
    FileReferenceManager* manager() const { return m_manager; }
    // The manager went away and left the reference to this object.
    void forgetManager() { m_manager = nullptr; }

    // Raises IllegalOperationError with the id.
    [[noreturn]] void throwIllegalOperation(int32_t id);
    // The caller must hold the privilege: the security callout's answer.
    void requirePrivilege(const char* privilege);
    // The API file manager of this object's player.
    CTFileManager* fileManager();

private:
    DateObject* fileTime(bool creation);
    // The manager, made if missing (null when the player has none).
    FileReferenceManager* ensureManager();
    void checkUserInteraction();
    // Content of version 10 or later takes the operation flag (2174 when
    // another operation holds it).
    void beginOperation(int32_t kind);
    // Ends the operation (when this content took it) and raises the error.
    [[noreturn]] void failOperation(int32_t id);
    bool versionTenOrLater();
    // The request's URL (with the query of a GET); the operation ends when
    // the request has none.
    std::string operationUrl(URLRequestObject* request);
    // The player's check of the URL for the operation: a refusal ends the
    // operation and raises the violation of its kind.
    void checkRequestUrl(const std::string& url, const char* operation);
    // Starts the reference's load or save with the array (2037 when it
    // will not start).
    void startLocalTransfer(ByteArrayObject* array, bool (FileReference::*start)(FileReferenceBytes*));
    // 2014 before version 10.
    void requireVersionTen();
    void transfer(URLRequestObject* request, String* fieldName, bool testUpload, bool unencoded);

    FileReference* m_fileReference = nullptr;
    FileReferenceOwnerLink* m_ownerLink = nullptr;
    FileReferenceManager* m_manager = nullptr;
    uint32_t m_fileInfoValue = 0;
};

class FileReferenceClass final : public ClassClosure {
public:
    explicit FileReferenceClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    aot::api::FileReferenceClassSlots slots;
};

}  // namespace tolvane
