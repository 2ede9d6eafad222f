// The hand-written bodies of the fixture block abcglue. Each records what it
// received; building with GLUE_OMIT_BODY leaves one body out, which must
// fail to link.
#include "abcglue.ids.h"
#include "vm/compiled/LazyValues.h"

#include <limits>

namespace tolvane::aot::abcglue {

namespace {
// Shared by bodies that have nothing to record but their name: it leaves the name in the record
// and returns undefined, as an initialiser does.
Atom undefinedResult(const char* what)
{
    GlueCalls::get().last = what;
    return kUndefinedAtom;
}
}  // namespace

// Defines both initialisers of a class. The receiver parameter has the class's unboxed type, for
// instance double for Number, and #Scope turns the name into text, so Array records "Array iinit"
// and "Array cinit".
#define GLUE_INITIALISERS(Scope, Receiver)                                                            \
    Atom Scope::iinit(Receiver, MethodEnv*) { return undefinedResult(#Scope " iinit"); }           \
    Atom Scope::cinit(ClassClosure*, MethodEnv*) { return undefinedResult(#Scope " cinit"); }

GLUE_INITIALISERS(Object, Atom)
GLUE_INITIALISERS(Class, ClassClosure*)
GLUE_INITIALISERS(Function, ScriptObject*)
GLUE_INITIALISERS(Namespace, ::tolvane::Namespace*)
GLUE_INITIALISERS(Boolean, bool)
GLUE_INITIALISERS(Number, double)
GLUE_INITIALISERS(int_, int32_t)
GLUE_INITIALISERS(uint, uint32_t)
GLUE_INITIALISERS(String, ::tolvane::String*)
GLUE_INITIALISERS(Array, ScriptObject*)
#undef GLUE_INITIALISERS
// Compiled::cinit is generated (@cinit(constants)).
Atom Compiled::iinit(ScriptObject*, MethodEnv*) { return undefinedResult("Compiled iinit"); }

Atom IShape::cinit(ClassClosure*, MethodEnv*) { return undefinedResult("IShape cinit"); }
Atom script0::init(ScriptObject*, MethodEnv*) { return undefinedResult("script0 init"); }
// script1::init is generated (@init(classes)).

Atom Thing::iinit(GlueThingObject* self, double a, uint32_t b, MethodEnv*)
{
    // Keeps the receiver and both parameters in fields of their own types, so a test sees whether
    // a double or an unsigned value was changed on the way.
    GlueCalls& calls = GlueCalls::get();
    calls.last = "Thing iinit";
    calls.pointer = self;
    calls.d = a;
    calls.u = b;
    return kUndefinedAtom;
}

Atom Thing::cinit(GlueThingClass*, MethodEnv*) { return undefinedResult("Thing cinit"); }
Atom Later::iinit(ScriptObject*, MethodEnv*) { return undefinedResult("Later iinit"); }
Atom Later::cinit(placeholder::GlueLaterClass*, MethodEnv*) { return undefinedResult("Later cinit"); }
Atom Base::iinit(ScriptObject* self, ::tolvane::String* name, int32_t weight, MethodEnv*)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "Base iinit";
    calls.pointer = self;
    // A null name has no object to ask for its Atom, so the typed null string is recorded instead.
    calls.atom = name ? name->toAtom() : kNullStringAtom;
    calls.i = weight;
    return kUndefinedAtom;
}
Atom Base::cinit(ClassClosure*, MethodEnv*) { return undefinedResult("Base cinit"); }
Atom Proto::iinit(ScriptObject*, MethodEnv*) { return undefinedResult("Proto iinit"); }

::tolvane::String* Proto::prototype::toString(Atom self, MethodEnv*)
{
    GlueCalls::get().last = "Proto toString";
    GlueCalls::get().atom = self;
    return nullptr;
}
Atom Point::cinit(ClassClosure*, MethodEnv*) { return undefinedResult("Point cinit"); }
Atom BigThing::iinit(GlueThingObject*, MethodEnv*) { return undefinedResult("BigThing iinit"); }
Atom BigThing::cinit(ClassClosure*, MethodEnv*) { return undefinedResult("BigThing cinit"); }

::tolvane::String* BigThing::get_name(GlueThingObject* self, MethodEnv*)
{
    GlueCalls::get().last = "BigThing get name";
    // Gives the receiver back as the result, so a test can compare the returned word with the
    // address it passed. The pointer is not a String and must not be read through.
    return reinterpret_cast<::tolvane::String*>(self);
}

double Compiled::pair(ScriptObject*, double a, uint32_t b, MethodEnv*)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "pair";
    calls.d = a;
    calls.u = b;
    // Doubling shows that the value went in and out as a double: -0.25 must come back as -0.5.
    return a * 2;
}

int32_t Compiled::optionals(ScriptObject*, int32_t i, uint32_t u, double n, double p, double m, bool f, Atom any,
                            MethodEnv*)
{
    // Assigns the whole structure in place, so a reference a test holds to it shows the values of
    // the latest call.
    GlueCalls::get().optionals = {i, u, n, p, m, f, any};
    GlueCalls::get().last = "optionals";
    // Widens the bool to a word: a true made by a proper conversion leaves 1 here, even when the
    // caller's slot held 7.
    GlueCalls::get().flagWord = f;
    return i;
}

// Records the three parts of the rest arguments and returns their count. The addresses are kept as
// received, so they are valid only while the caller's arrays live.
uint32_t Compiled::gather(ScriptObject*, int32_t first, const Atom* restAtoms, uint32_t restCount,
                          ArrayObject* restArray, MethodEnv*)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "gather";
    calls.i = first;
    calls.atoms = restAtoms;
    calls.count = restCount;
    calls.pointer = restArray;
    return restCount;
}

uint32_t Compiled::counted(ScriptObject*, int32_t first, const Atom* restAtoms, uint32_t restCount,
                           ArrayObject* restArray, MethodEnv*)
{
    // The added 100 tells this entry from gather, which records the same name: two extras give 102
    // here and 2 there. Null can stand for the receiver and the environment because gather uses
    // neither.
    return gather(nullptr, first, restAtoms, restCount, restArray, nullptr) + 100;
}

void Compiled::nothing(ScriptObject*, MethodEnv*)
{
    GlueCalls::get().last = "nothing";
}

Atom Proto::prototype::valueOf(Atom self, MethodEnv*)
{
    GlueCalls::get().last = "prototype valueOf";
    // The untouched receiver is the result, so a call on 6 must give 6.
    return self;
}

// Records the class object and the prototype it is called with; it marks nothing itself.
void Object::_dontEnumPrototype(ClassClosure* self, Atom proto, MethodEnv*)
{
    GlueCalls& calls = GlueCalls::get();
    calls.last = "_dontEnumPrototype";
    calls.pointer = self;
    calls.atom = proto;
}

::tolvane::String* Compiled::prototype::toString(Atom self, MethodEnv*)
{
    GlueCalls::get().last = "prototype toString";
    GlueCalls::get().atom = self;
    return nullptr;
}

#ifndef GLUE_OMIT_BODY
int32_t Compiled::negative(ScriptObject*, MethodEnv*)
{
    GlueCalls::get().last = "negative";
    // A negative result shows whether the entry sign-extends an int into the wider word.
    return -5;
}
#endif

::tolvane::String* Compiled::label(ScriptObject*, ::tolvane::String* s, MethodEnv*)
{
    // Records and returns the string as it came, be it the caller's or the default fetched before
    // the call.
    GlueCalls::get().last = "label";
    GlueCalls::get().pointer = s;
    return s;
}

::tolvane::String* Compiled::lazies(ScriptObject*, MethodEnv* env)
{
    // Uses the block's three lazy records. Records 0 and 2 are two uses of one text: the first is
    // returned and the second kept as a raw word, so a test can check that both are the same
    // string. Record 1 resolves a name and is kept as a pointer.
    auto* text = reinterpret_cast<::tolvane::String*>(aotLoadLazy(env, &kAbcInfo, lazy::lazies_0));
    GlueCalls& calls = GlueCalls::get();
    calls.last = "lazies";
    calls.pointer = reinterpret_cast<void*>(aotLoadLazy(env, &kAbcInfo, lazy::lazies_1));
    calls.atom = aotLoadLazy(env, &kAbcInfo, lazy::lazies_2);
    return text;
}

// The infinite result can only be checked through an entry that returns a double.
double Compiled::deep(ScriptObject*, MethodEnv*)
{
    GlueCalls::get().last = "deep";
    return -std::numeric_limits<double>::infinity();
}

}  // namespace tolvane::aot::abcglue

namespace tolvane::aot::abcglue {

// Runs while the class object is being created. Recording the address lets a test match it with
// the object the creator returns.
void Thing::classHook(GlueThingClass* self)
{
    GlueCalls::get().last = "Thing classHook";
    GlueCalls::get().pointer = self;
}

}  // namespace tolvane::aot::abcglue
