// The class object of ActionScript's ByteArray: it makes the class's
// prototype, creates ByteArrayObject instances with the object encoding new
// instances take, and holds the static defaultObjectEncoding.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;

class ByteArrayClass : public ClassClosure {
public:
    explicit ByteArrayClass(VTable* cvtable);
    ~ByteArrayClass() override = default;

    // A ByteArray class object of the class VTable (its Traits' extra size
    // included).
    static ByteArrayClass* create(VTable* cvtable);

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
    // A new instance through construct, without arguments.
    ByteArrayObject* newByteArray();

    // ---- Natives
    uint32_t get_defaultObjectEncoding() const { return m_defaultObjectEncoding; }
    // Stored unchecked.
    void set_defaultObjectEncoding(uint32_t encoding) { m_defaultObjectEncoding = encoding; }

private:
    uint32_t m_defaultObjectEncoding = 3;
};

}  // namespace tolvane
