// The native side of FileReferenceList: the browse of several files and the
// Array of FileReference objects it chose. The file reference core reaches
// the object through its owner link (see FileReferenceOwnerLink.h): a list
// dialog makes one FileReference object per chosen file in the code that
// called browse, and appends it to fileList.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class FileReference;
class SecurityContext;

namespace tolvane {

class ArrayObject;
class CodeContext;
class FileReferenceListLink;

class FileReferenceListObject : public EventDispatcherObject {
public:
    FileReferenceListObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceListObject() override;

    // ---- Natives
    // The checks of FileReference's browse (with "FileReferenceList.browse"
    // in the networking refusal), then a new empty fileList and the
    // manager's browse of several files. No operation flag is taken.
    bool browse(ArrayObject* typeFilter);
    // Null until the first browse.
    ArrayObject* get_fileList() { return m_fileList.value(); }

    // The running code's security and code contexts (the manager's list
    // browse records them before its dialog starts).
    void rememberCallerContext();
    SecurityContext* securityContext() const { return m_securityContext.value(); }
    CodeContext* codeContext() const;
    // A new FileReference object in the recorded code context, appended to
    // fileList; its native reference, or null when it could not be made.
    FileReference* appendNewFileReference();
    uint32_t fileListLength();
    FileReference* fileListAt(uint32_t index);
    // The list holds no manager of its own.
    void forgetManager() { }

private:
    Krgc::WriteBarrierRC<ArrayObject*> m_fileList;
    FileReferenceListLink* m_ownerLink = nullptr;
    Krgc::WriteBarrier<SecurityContext*> m_securityContext;
    // The code context with its top bit inverted (the top bit alone: none).
    uintptr_t m_codeContext;
};

class FileReferenceListClass final : public ClassClosure {
public:
    explicit FileReferenceListClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
