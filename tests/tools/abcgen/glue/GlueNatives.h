// The native classes of the fixture block abcglue: a script object and a
// class object of the machine with the shape the generated glue expects
// (virtual members named after the native methods, the generated slot
// structure as the last member). They record every call so the tests can see
// what reached them.
#pragma once

#include "abcglue.slots.h"
#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <string>

namespace tolvane {

class String;

// What the last handler or compiled body received.
struct GlueCalls {
    std::string last;
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    bool flag = false;
    uint32_t flagWord = 0;
    const Atom* atoms = nullptr;
    uint32_t count = 0;
    const void* pointer = nullptr;
    Atom atom = 0;
    // Every parameter of the method with optionals, as received.
    struct Optionals {
        int32_t i;
        uint32_t u;
        double n, p, m;
        bool f;
        Atom any;
    } optionals{};

    static GlueCalls& get();
};

class GlueThingObject : public ScriptObject {
public:
    GlueThingObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    virtual double area();
    virtual String* get_name();
    virtual void set_name(String* v);
    virtual int32_t scale(int32_t by, bool flag);
    virtual int32_t shift(int32_t by, bool flag);
    int32_t nudge(int32_t by, bool flag);
    uint32_t collect(int32_t first, const Atom* restAtoms, uint32_t restCount);
    void touch();
    void keep(Atom x);
    Atom pick(Atom x, GlueThingObject* other);

    double width = 2;
    aot::abcglue::GlueThingObjectSlots slots;
};

// A C++ subclass that overrides a virtual handler.
class GlueBigThingObject : public GlueThingObject {
public:
    using GlueThingObject::GlueThingObject;
    int32_t scale(int32_t by, bool flag) override;
};

class GlueThingClass : public ClassClosure {
public:
    explicit GlueThingClass(VTable* cvtable) : ClassClosure(cvtable) {}

    GlueThingObject* make(double size);

    aot::abcglue::GlueThingClassSlots slots;
};

namespace glue {
bool checkFlag(GlueThingClass* self, bool flag);
}

}  // namespace tolvane
