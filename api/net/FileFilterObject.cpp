/*
 * Turns a script Array of FileFilter objects into the plain UTF-8 list that a browse dialog takes,
 * checking each element on the way. Checks and conversion share one loop, so the first bad element
 * throws and no partial list reaches the caller. The result holds its own copies of the text and
 * does not depend on the script objects afterwards.
 */
#include "api/net/FileFilterObject.h"

#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

namespace tolvane {

FileFilterObject::FileFilterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

FileFilterObject::~FileFilterObject()
{
    m_description = nullptr;
    m_extension = nullptr;
    m_macType = nullptr;
}

ScriptObject* FileFilterClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<FileFilterObject>(ivtable, prototype);
}

namespace {

bool isEmpty(const String* text) { return !text || text->length() == 0; }

std::string utf8(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

std::unique_ptr<FileFilterList> buildFileFilterList(Toplevel* toplevel, ArrayObject* filters)
{
    if (!filters || filters->getLength() == 0)
        return nullptr;
    const uint32_t count = filters->getLength();
    auto list = std::make_unique<FileFilterList>();
    list->reserve(count);
    bool macTypes = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Atom element = filters->getUintProperty(i);
        // Null, numbers and other atoms that are not objects become a null object here, so they
        // fail the same test as an object of another class.
        ScriptObject* object = isObjectAtom(element) ? atomToObject(element) : nullptr;
        FileFilterObject* filter = dynamic_cast<FileFilterObject*>(object);
        if (!filter || isEmpty(filter->get_description()) || isEmpty(filter->get_extension()))
            toplevel->throwArgumentErrorArgs1(FileFilterObject::kFilterFormatError, nullptr);
        const bool hasMacType = !isEmpty(filter->get_macType());
        // Element 0 sets the rule: the macTypes "TEXT" then "" throw at element 1, and so do ""
        // then "TEXT".
        if (i == 0)
            macTypes = hasMacType;
        else if (hasMacType != macTypes)
            toplevel->throwArgumentErrorArgs1(FileFilterObject::kFilterFormatError, nullptr);
        list->push_back({utf8(filter->get_description()), utf8(filter->get_extension()),
                         utf8(filter->get_macType())});
    }
    return list;
}

}  // namespace tolvane
