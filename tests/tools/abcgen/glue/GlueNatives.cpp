/*
 * Implements the fixture's native members as recorders: a call notes its name, often its arguments
 * too, in the one GlueCalls object and returns a value that is easy to foresee. Later calls
 * overwrite only the fields they use, so a test must read the record before the next call.
 */
#include "tests/tools/abcgen/glue/GlueNatives.h"

namespace tolvane {

GlueCalls& GlueCalls::get()
{
    // One object serves the whole process, so values survive from one test to the next unless a
    // test clears them.
    static GlueCalls calls;
    return calls;
}

double GlueThingObject::area()
{
    GlueCalls::get().last = "area";
    return width * width;
}

String* GlueThingObject::get_name()
{
    GlueCalls::get().last = "get name";
    return nullptr;
}

void GlueThingObject::set_name(String* v)
{
    GlueCalls::get().last = "set name";
    GlueCalls::get().pointer = v;
}

int32_t GlueThingObject::scale(int32_t by, bool flag)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "scale";
    calls.i = by;
    calls.flag = flag;
    return by * 10;
}

int32_t GlueThingObject::shift(int32_t by, bool flag)
{
    GlueCalls::get().last = "shift";
    GlueCalls::get().flag = flag;
    // Unlike scale, this leaves the number out of the record; the result shows it, since -4 gives
    // -5.
    return by - 1;
}

int32_t GlueThingObject::nudge(int32_t by, bool flag)
{
    GlueCalls::get().last = "nudge";
    GlueCalls::get().flag = flag;
    return by + 1;
}

uint32_t GlueThingObject::collect(int32_t first, const Atom* restAtoms, uint32_t restCount)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "collect";
    calls.i = first;
    // Only the address is kept, so the caller's array must outlive the checks.
    calls.atoms = restAtoms;
    calls.count = restCount;
    return restCount;
}

void GlueThingObject::touch()
{
    GlueCalls::get().last = "touch";
}

void GlueThingObject::keep(Atom x)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "keep";
    calls.atom = x;
}

Atom GlueThingObject::pick(Atom x, GlueThingObject* other)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "pick";
    calls.atom = x;
    calls.pointer = other;
    return x;
}

int32_t GlueBigThingObject::scale(int32_t by, bool flag)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "big scale";
    calls.i = by;
    calls.flag = flag;
    // The sign tells the override from the base: 3 gives -3 here and 30 there.
    return -by;
}

GlueThingObject* GlueThingClass::make(double size)
{
    GlueCalls::get().last = "make";
    GlueCalls::get().d = size;
    return nullptr;
}

namespace glue {
bool checkFlag(GlueThingClass* self, bool flag)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "check";
    calls.pointer = self;
    calls.flag = flag;
    // The inverted result shows that the value arrived and came back.
    return !flag;
}
}  // namespace glue

}  // namespace tolvane
