// FileFilter: the description, extension patterns (separated by ";") and
// macType of one entry of a browse dialog's filter list, each a counted
// string or none. buildFileFilterList turns the array a browse receives
// into the list the file reference manager takes.
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <memory>

namespace tolvane {

class ArrayObject;
class Toplevel;

class FileFilterObject final : public ScriptObject {
public:
    static constexpr int32_t kFilterFormatError = 2097;

    FileFilterObject(VTable* vtable, ScriptObject* delegate);
    ~FileFilterObject() override;

    // ---- Natives
    String* get_description() { return m_description.value(); }
    void set_description(String* value) { m_description = value; }
    String* get_extension() { return m_extension.value(); }
    void set_extension(String* value) { m_extension = value; }
    String* get_macType() { return m_macType.value(); }
    void set_macType(String* value) { m_macType = value; }

private:
    Krgc::WriteBarrierRC<String*> m_description;
    Krgc::WriteBarrierRC<String*> m_extension;
    Krgc::WriteBarrierRC<String*> m_macType;
};

class FileFilterClass final : public ClassClosure {
public:
    explicit FileFilterClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

// The filter list of a browse: none for a missing or empty array; otherwise
// one entry per element, in order. Every element must be a FileFilter with
// a non-empty description and extension, and the macType is all or nothing
// as element 0 decides. Any other array raises ArgumentError 2097.
std::unique_ptr<FileFilterList> buildFileFilterList(Toplevel* toplevel, ArrayObject* filters);

}  // namespace tolvane
