// The native side of FileReference, as far as a File object needs it: the
// file the object stands for (its native path in UTF-8, its name, the
// selection flags and the value the File class stores with the path), the
// read and write guards the File and FileStream natives share, the
// file-info setter, and the size of the file. The dialogs, transfers and
// name and dates of FileReference are read here; the dialogs and transfers
// are not built yet: their natives raise Error 1001.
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

namespace tolvane {
class DateObject;
}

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

    FileReferenceObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceObject() override;

    // ---- Natives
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
    uint8_t getSelectionFlags() const { return m_flags; }
    uint32_t getFileInfoValue() const { return m_fileInfoValue; }
    bool hasPath() const { return m_hasPath; }
    // The native path in UTF-8 (empty without one).
    const std::string& nativePath() const { return m_path; }
    const std::string& fileName() const { return m_name; }

    // Raises IllegalOperationError with the id.
    [[noreturn]] void throwIllegalOperation(int32_t id);
    // The caller must hold the privilege: the security callout's answer.
    void requirePrivilege(const char* privilege);
    // The API file manager of this object's player.
    CTFileManager* fileManager();

private:
    DateObject* fileTime(bool creation);

    std::string m_path;
    std::string m_name;
    bool m_hasPath = false;
    uint8_t m_flags = 0;
    uint32_t m_fileInfoValue = 0;
};

class FileReferenceClass final : public ClassClosure {
public:
    explicit FileReferenceClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    aot::api::FileReferenceClassSlots slots;
};

}  // namespace tolvane
