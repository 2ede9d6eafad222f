// The file reference core's way to an ActionScript owner (a FileReference or
// a FileReferenceList object). The link is a collector root over itself:
// while a transfer holds the owner, m_held keeps the object alive; otherwise
// the object is reached through m_word, which lies outside the collected
// heap and outside the root, so the link never keeps it. The object detaches
// the link when it goes, and the link then answers no owner.
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

namespace tolvane {

template <class Object, class Owner, class Cell>
class FileReferenceOwnerLinkOf : public Krgc::GCRoot, public Owner, public Cell {
public:
    FileReferenceOwnerLinkOf(Krgc::GC* gc, Object* object) : Krgc::GCRoot(gc), m_word(new Word{object}) { }
    ~FileReferenceOwnerLinkOf() noexcept override { delete m_word; }
    FileReferenceOwnerLinkOf(const FileReferenceOwnerLinkOf&) = delete;
    FileReferenceOwnerLinkOf& operator=(const FileReferenceOwnerLinkOf&) = delete;
    using Krgc::GCRoot::operator new;
    using Krgc::GCRoot::operator delete;

    // The object is going: no hold is given back to it.
    void detach()
    {
        m_word->object = nullptr;
        m_held = nullptr;
        m_holds = 0;
    }

    Owner* owner() const override { return m_word->object ? const_cast<FileReferenceOwnerLinkOf*>(this) : nullptr; }
    void retainOwner() override
    {
        Object* object = m_word->object;
        if (!object)
            return;
        if (m_holds++ == 0) {
            object->incrementRef();
            m_held = object;
        }
    }
    void releaseOwner() override
    {
        if (m_holds == 0 || --m_holds > 0)
            return;
        Object* object = m_held;
        m_held = nullptr;
        if (object)
            object->decrementRef();
    }
    void dispatchEvent(const char* type) override
    {
        if (Object* object = m_word->object)
            object->dispatchBasicEvent(intern(object, type), false, false);
    }
    void dispatchProgress(double loaded, double total) override
    {
        if (Object* object = m_word->object)
            object->dispatchProgressEvent(intern(object, "progress"), false, false, static_cast<int64_t>(loaded),
                    static_cast<int64_t>(total));
    }
    void dispatchIOError(int32_t errorId, const char* url) override
    {
        if (Object* object = m_word->object)
            object->dispatchIOErrorEvent(intern(object, "ioError"), false, false, errorId,
                    url ? object->core()->newStringFromUtf8CString(url) : nullptr);
    }
    void dispatchSecurityError(int32_t errorId, const char* first, const char* second) override
    {
        Object* object = m_word->object;
        if (!object)
            return;
        AvmCore* core = object->core();
        object->dispatchSecurityErrorEvent(errorId, first ? core->newStringFromUtf8CString(first) : nullptr,
                second ? core->newStringFromUtf8CString(second) : nullptr, nullptr);
    }
    // The status alone: the event natives take no response URL or headers.
    void dispatchHttpStatus(const char* type, int32_t status, const char*, const char*) override
    {
        if (Object* object = m_word->object)
            object->dispatchHTTPStatusEvent(intern(object, type), false, false, status);
    }
    void dispatchData(const char* type, const char* text) override
    {
        if (Object* object = m_word->object)
            object->dispatchDataEvent(intern(object, type), false, false, text ? text : "");
    }
    bool hasEventListener(const char* type) override
    {
        Object* object = m_word->object;
        return object && object->hasEventListener(intern(object, type));
    }
    void forgetManager() override
    {
        if (Object* object = m_word->object)
            object->forgetManager();
    }

protected:
    Object* object() const { return m_word->object; }

private:
    struct Word {
        Object* object;
    };
    static String* intern(Object* object, const char* type) { return object->core()->internConstantCString(type); }

    Word* m_word;
    Object* m_held = nullptr;
    int m_holds = 0;
};

}  // namespace tolvane
