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
    uint32_t get_defaultObjectEncoding() const { return _defaultObjectEncoding; }
    // Stored unchecked.
    void set_defaultObjectEncoding(uint32_t encoding) { _defaultObjectEncoding = encoding; }

    // ---- The class's declared variable, the slot that ends the object (the
    // block's slot layout places it here).
    alignas(8) uint32_t _defaultObjectEncoding = 3;
};

}  // namespace tolvane
