// The encoders and decoders walk nested values with a work list of their own
// instead of the native stack. These cases pin the bytes of mixed nested
// values of every marker kind (kept from the coders as they stood before the
// walk changed), read those bytes back and write them again unchanged, keep
// the error ids and their order at the nesting limit, and prove that input
// nested a hundred thousand deep is refused on a 256 KiB thread stack.
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/utils/DictionaryObject.h"
#include "tests/api/toplevel/AmfNestingRows.h"
#include "tests/api/toplevel/PlayerToplevelFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace object_coding_work_list_test {

using amf_nesting_rows::kNestings;
using amf_nesting_rows::Nesting;

using toplevel_fixture::Atom;
using toplevel_fixture::Bytes;
using toplevel_fixture::ClassClosure;
using toplevel_fixture::ScriptObject;

using toplevel_fixture::hex;

// Bytes from "0A 0B 01 ..." (the form hex() prints).
Bytes fromHex(const std::string& text)
{
    Bytes out;
    // Three characters go to each byte, two digits and a space, so i steps by 3. The bound i + 1 <
    // size lets the trailing space of the tables pass: "0A 0B " has six characters, is read at 0
    // and 3, and the loop ends at 6. Empty text gives no bytes, and a doubled space would put the
    // later pairs out of step.
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// A byte of the stack that still holds this value counts as untouched when the stack is scanned
// after the run.
constexpr uint8_t kStackPaint = 0xA5;
constexpr size_t kSmallStack = size_t{256} << 10;

// Fills the thread's unused stack below the caller with a pattern, leaving
// a gap under the stack pointer; answers the lowest address painted.
__attribute__((noinline, no_sanitize_address)) uint8_t* paintStack(uint8_t* low)
{
    volatile uint8_t here = 0;
    // The address of a local stands in for the stack pointer. The 4096 bytes left under it keep
    // the loop from painting over this function's own frame, which is also why the function must
    // not be inlined. That gap stays unpainted, so it is part of whatever the later scan counts.
    uint8_t* top = const_cast<uint8_t*>(&here) - 4096;
    // The volatile pointer keeps the stores, which this function never reads back. They land
    // outside any named object, hence the attribute that turns the address sanitizer off here.
    for (volatile uint8_t* p = low; p < top; ++p)
        *p = kStackPaint;
    return low;
}

__attribute__((no_sanitize_address)) size_t unpaintedBelow(const uint8_t* low, const uint8_t* top)
{
    // The stack grows down, so the scan starts at its low end: the first byte that has lost the
    // paint is the deepest one reached. If even low was overwritten, the answer is top - low, the
    // most this can report.
    const uint8_t* p = low;
    while (p < top && *p == kStackPaint)
        ++p;
    return static_cast<size_t>(top - p);
}

// Runs body on a thread whose stack is 256 KiB, with the core's stack bound
// taken from that thread while it runs; answers how many bytes of that
// stack body reached below the point it was called from.
size_t runOnSmallStack(tolvane::PlayerAvmCore* core, const std::function<void()>& body)
{
    // Carries arguments in and the result out, because a thread entry takes a single pointer. It
    // lives in this function's frame, which is sound because the join below waits for the thread
    // before the frame goes away.
    struct Run {
        tolvane::PlayerAvmCore* core;
        const std::function<void()>* body;
        size_t used = 0;
    } run{core, &body};
    pthread_attr_t attributes;
    // EXPECT is used here rather than ASSERT because the function returns a value, and a fatal
    // assertion can only return from a void function.
    EXPECT_EQ(pthread_attr_init(&attributes), 0);
    EXPECT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    // The lambda captures nothing, so that it converts to the plain function pointer
    // pthread_create wants; its state comes through the argument instead.
    auto entry = [](void* argument) -> void* {
        auto* started = static_cast<Run*>(argument);
        pthread_attr_t own;
        void* base = nullptr;
        size_t size = 0;
        // Asks for the stack the running thread really has, since the base address is not known
        // from the attributes given at creation. pthread_attr_getstack answers the lowest address,
        // which is where the paint has to begin.
        pthread_getattr_np(pthread_self(), &own);
        pthread_attr_getstack(&own, &base, &size);
        pthread_attr_destroy(&own);
        // Skip the guard and the margin the core keeps for its own checks.
        uint8_t* low = static_cast<uint8_t*>(base) + (size_t{40} << 10);
        // This local marks the depth from which the body is called; what the body uses lies below
        // it. It must stay in this frame, not in a helper's, or the measure would start elsewhere.
        volatile uint8_t mark = 0;
        uint8_t* top = const_cast<uint8_t*>(&mark);
        // Painting comes after the attribute calls, so that what those calls left below the gap is
        // covered again and not charged to the body, and before the body, whose traces it is to
        // show.
        paintStack(low);
        // The core's bound still refers to the calling thread's stack at this point. It has to be
        // taken again on this thread before the body enters the core, or the core's depth checks
        // would compare against addresses of another stack.
        started->core->setStackLimit();
        (*started->body)();
        started->used = unpaintedBelow(low, top);
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, entry, &run), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    // After the join the small stack is gone, so the bound is taken once more from the calling
    // thread. Without this, later work on the core would be checked against memory that is no
    // longer a stack.
    core->setStackLimit();
    return run.used;
}

class ObjectCodingWorkListTest : public toplevel_fixture::PlayerToplevelFixture {
protected:
    // Values of every kind the coders nest, each a small graph with shared
    // and cyclic members.
    struct Sample {
        // Names the sample in the failure trace.
        const char* what;
        // Builds the graph anew at each call. The test calls it once per encoding, so no value is
        // carried over from one encoding to the other.
        std::function<Atom()> make;
        // AMF0 writes its time-zone offset beside a date: AMF3 only then.
        bool amf3Only;
        // Expected bytes in the form hex() prints, trailing space included, since they are
        // compared as text. This stays empty for a sample marked amf3Only.
        const char* amf0;
        const char* amf3;
    };
    std::vector<Sample> samples();
};

std::vector<ObjectCodingWorkListTest::Sample> ObjectCodingWorkListTest::samples()
{
    using tolvane::kFalseAtom;
    using tolvane::kNullObjectAtom;
    using tolvane::kTrueAtom;
    using tolvane::kUndefinedAtom;
    // The lambdas capture by reference but use nothing except the fixture's members, so they stay
    // valid after this function returns. A local variable declared here and used in one of them
    // would dangle by the time the test calls make.
    return {
            {"scalars",
             [&] {
                 // The numbers sit on both sides of the AMF3 integer range. -268435456 is -2^28
                 // and still fits (04 C0 80 80 00), while 268435456 is 2^28 and becomes a double
                 // (05 41 B0 ...). The second "abc" shows the string table: AMF3 writes 06 00,
                 // string 0, because the empty string before it takes no number. AMF0 spells it
                 // out again.
                 return newArray({kUndefinedAtom, kNullObjectAtom, kTrueAtom, kFalseAtom, number(7),
                                  number(-268435456), number(268435456), number(1.5), strAtom(""), strAtom("abc"),
                                  strAtom("abc")})
                         ->toAtom();
             },
             false,
             "08 00 00 00 0B 00 01 30 06 00 01 31 05 00 01 32 01 01 00 01 33 01 00 00 01 34 00 40 1C 00 00 00 "
             "00 00 00 00 01 35 00 C1 B0 00 00 00 00 00 00 00 01 36 00 41 B0 00 00 00 00 00 00 00 01 37 00 3F "
             "F8 00 00 00 00 00 00 00 01 38 02 00 00 00 01 39 02 00 03 61 62 63 00 02 31 30 02 00 03 61 62 63 "
             "00 00 09 ",
             "09 17 01 00 01 03 02 04 07 04 C0 80 80 00 05 41 B0 00 00 00 00 00 00 05 3F F8 00 00 00 00 00 00 "
             "06 01 06 07 61 62 63 06 00 "},
            {"object graph",
             [&] {
                 ScriptObject* root = newObject();
                 // The leaf is met three times and the root contains itself. Objects are numbered
                 // as they are first written: root 0, list 1, leaf 2. The repeats are therefore 07
                 // 00 02 in AMF0 and 0A 04 in AMF3, where the index is shifted left by one, and
                 // the cycle ends in a reference to 0.
                 ScriptObject* leaf = newObject();
                 set(leaf, "name", strAtom("leaf"));
                 set(root, "list",
                     newArray({leaf->toAtom(), leaf->toAtom(), root->toAtom(),
                               newArray({leaf->toAtom(), strAtom("name")})->toAtom()})
                             ->toAtom());
                 return root->toAtom();
             },
             false,
             "03 00 04 6C 69 73 74 08 00 00 00 04 00 01 30 03 00 04 6E 61 6D 65 02 00 04 6C 65 61 66 00 00 09 "
             "00 01 31 07 00 02 00 01 32 07 00 00 00 01 33 08 00 00 00 02 00 01 30 07 00 02 00 01 31 02 00 04 "
             "6E 61 6D 65 00 00 09 00 00 09 00 00 09 ",
             "0A 0B 01 09 6C 69 73 74 09 09 01 0A 01 09 6E 61 6D 65 06 09 6C 65 61 66 01 0A 04 0A 00 09 05 01 "
             "0A 04 06 02 01 "},
            {"aliased sealed class",
             [&] {
                 // The alias is registered before the points are written, so that both encodings
                 // put its name in the bytes. In AMF3 the name and the members x and y are spelled
                 // out once, in the header 0x23 (two sealed members, not dynamic); the second
                 // point begins 0A 01, a reference to traits 0.
                 toplevel->registerClassAlias(str("geom.Point"), point);
                 ScriptObject* a = toplevel->newPoint({1.5, -2});
                 ScriptObject* b = toplevel->newPoint({3, 4});
                 return newArray({a->toAtom(), b->toAtom(), a->toAtom()})->toAtom();
             },
             false,
             // The sealed members in the order the class declares them.
             "08 00 00 00 03 00 01 30 10 00 0A 67 65 6F 6D 2E 50 6F 69 6E 74 00 01 78 00 3F F8 00 00 00 00 00 00 "
             "00 01 79 00 C0 00 00 00 00 00 00 00 00 00 09 00 01 31 10 00 0A 67 65 6F 6D 2E 50 6F 69 6E 74 "
             "00 01 78 00 40 08 00 00 00 00 00 00 00 01 79 00 40 10 00 00 00 00 00 00 00 00 09 00 01 32 07 00 "
             "01 00 00 09 ",
             "09 07 01 0A 23 15 67 65 6F 6D 2E 50 6F 69 6E 74 03 78 03 79 05 3F F8 00 00 00 00 00 00 04 FF FF "
             "FF FE 0A 01 04 03 04 04 0A 02 "},
            {"array with named members",
             [&] {
                 // Combines dense elements with a named member that shares an object with them.
                 // AMF3 writes the named part first, so the shared object appears in full under
                 // "k" and as 0A 04 at index 3. AMF0 writes it in full at index 3 and as 07 00 02
                 // under "k". It is object 2 both ways, because one array comes before it in
                 // either order.
                 tolvane::ArrayObject* array = newArray({number(1), newArray({number(2)})->toAtom(), strAtom("x")});
                 ScriptObject* member = newObject();
                 set(member, "a", number(1));
                 set(array, "k", newArray({member->toAtom()})->toAtom());
                 // Index 3 is the current length, so this appends and the written count becomes 4.
                 array->setUintProperty(3, member->toAtom());
                 return array->toAtom();
             },
             false,
             "08 00 00 00 04 00 01 30 00 3F F0 00 00 00 00 00 00 00 01 31 08 00 00 00 01 00 01 30 00 40 00 00 "
             "00 00 00 00 00 00 00 09 00 01 32 02 00 01 78 00 01 33 03 00 01 61 00 3F F0 00 00 00 00 00 00 00 "
             "00 09 00 01 6B 08 00 00 00 01 00 01 30 07 00 02 00 00 09 00 00 09 ",
             "09 09 03 6B 09 03 01 0A 0B 01 03 61 04 01 01 01 04 01 09 03 01 04 02 06 03 78 0A 04 "},
            {"vectors",
             [&] {
                 // Covers the four vector markers 0D, 0E, 0F and 10. AMF0 has no vectors: each is
                 // written there as a plain object with length, fixed and its indexes as member
                 // names.
                 auto* ints = static_cast<tolvane::IntVectorClass*>(toplevel->vectorIntClass.value())->newVector(2);
                 ints->setElement(0, 1);
                 ints->setElement(1, -2);
                 auto* uints =
                         static_cast<tolvane::UIntVectorClass*>(toplevel->vectorUIntClass.value())->newVector(1);
                 uints->setElement(0, 3);
                 // Fixing one of the vectors makes the flag byte differ: 0E 03 01 here against 0D
                 // 05 00 for the open vector of ints.
                 uints->set_fixed(true);
                 auto* doubles =
                         static_cast<tolvane::DoubleVectorClass*>(toplevel->vectorDoubleClass.value())->newVector(1);
                 doubles->setElement(0, 0.5);
                 auto* objects =
                         static_cast<tolvane::VectorClass*>(toplevel->vectorClass.value())->newVector(nullptr, 3);
                 ScriptObject* inner = newObject();
                 set(inner, "v", ints->toAtom());
                 objects->setUintProperty(0, inner->toAtom());
                 objects->setUintProperty(1, inner->toAtom());
                 // The vector holds itself, so its number must be given before its elements are
                 // written. The order is array 0, ints 1, uints 2, doubles 3, this vector 4 and
                 // inner 5, which makes the cycle 10 08 in AMF3 and 07 00 04 in AMF0.
                 objects->setUintProperty(2, objects->toAtom());
                 return newArray({ints->toAtom(), uints->toAtom(), doubles->toAtom(), objects->toAtom()})
                         ->toAtom();
             },
             false,
             "08 00 00 00 04 00 01 30 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 "
             "64 01 00 00 01 30 00 3F F0 00 00 00 00 00 00 00 01 31 00 C0 00 00 00 00 00 00 00 00 00 09 00 01 "
             "31 03 00 06 6C 65 6E 67 74 68 00 3F F0 00 00 00 00 00 00 00 05 66 69 78 65 64 01 01 00 01 30 00 "
             "40 08 00 00 00 00 00 00 00 00 09 00 01 32 03 00 06 6C 65 6E 67 74 68 00 3F F0 00 00 00 00 00 00 "
             "00 05 66 69 78 65 64 01 00 00 01 30 00 3F E0 00 00 00 00 00 00 00 00 09 00 01 33 03 00 06 6C 65 "
             "6E 67 74 68 00 40 08 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 03 00 01 76 07 00 01 "
             "00 00 09 00 01 31 07 00 05 00 01 32 07 00 04 00 00 09 00 00 09 ",
             "09 09 01 0D 05 00 00 00 00 01 FF FF FF FE 0E 03 01 00 00 00 03 0F 03 00 3F E0 00 00 00 00 00 00 "
             "10 07 00 03 2A 0A 0B 01 03 76 0D 02 01 0A 0A 10 08 "},
            {"byte arrays and xml",
             [&] {
                 // The byte array and the XML appear twice, to show that both take reference
                 // numbers: 0C 02 is object 1 and 0B 04 is object 2. AMF3 stores the XML as its
                 // printed text, with double quotes, line breaks and two-space indents, 25 bytes
                 // in all. AMF0 writes it as an object without members and a byte array as an
                 // object of its properties.
                 tolvane::ByteArrayObject* bytes = bytesOf({1, 2, 3});
                 const Atom xml = newXml("<a b='c'><d>e</d></a>");
                 return newArray({bytes->toAtom(), xml, bytes->toAtom(), xml, bytesOf({})->toAtom()})->toAtom();
             },
             false,
             "08 00 00 00 05 00 01 30 03 00 06 6C 65 6E 67 74 68 00 40 08 00 00 00 00 00 00 00 08 70 6F 73 69 "
             "74 69 6F 6E 00 40 08 00 00 00 00 00 00 00 0E 6F 62 6A 65 63 74 45 6E 63 6F 64 69 6E 67 00 40 08 "
             "00 00 00 00 00 00 00 06 65 6E 64 69 61 6E 02 00 09 62 69 67 45 6E 64 69 61 6E 00 00 09 00 01 31 "
             "03 00 00 09 00 01 32 07 00 01 00 01 33 07 00 02 00 01 34 03 00 06 6C 65 6E 67 74 68 00 00 00 00 "
             "00 00 00 00 00 00 08 70 6F 73 69 74 69 6F 6E 00 00 00 00 00 00 00 00 00 00 0E 6F 62 6A 65 63 74 "
             "45 6E 63 6F 64 69 6E 67 00 40 08 00 00 00 00 00 00 00 06 65 6E 64 69 61 6E 02 00 09 62 69 67 45 "
             "6E 64 69 61 6E 00 00 09 00 00 09 ",
             "09 0B 01 0C 07 01 02 03 0B 33 3C 61 20 62 3D 22 63 22 3E 0A 20 20 3C 64 3E 65 3C 2F 64 3E 0A 3C "
             "2F 61 3E 0C 02 0B 04 0C 01 "},
            {"dates",
             [&] {
                 // The half millisecond is dropped when the date is written: 41 94 99 70 00 00 00
                 // 00 is exactly 86400000. The repeated date is 08 02, a reference to object 1.
                 ScriptObject* date = newDate(86400000.5);
                 return newArray({date->toAtom(), newDate(-1)->toAtom(), date->toAtom()})->toAtom();
             },
             true,
             "",
             "09 07 01 08 01 41 94 99 70 00 00 00 00 08 01 BF F0 00 00 00 00 00 00 08 02 "},
            {"dictionary",
             [&] {
                 // Weak and strong dictionaries differ in one flag byte, 11 03 01 against 11 03
                 // 00.
                 tolvane::DictionaryObject* weak = newDictionary(true);
                 ScriptObject* key = newObject();
                 set(key, "k", number(1));
                 // The key is also inside its own value. AMF3 writes the key as an object, so it
                 // has number 3 before the array is reached and the array holds 0A 06. AMF0 turns
                 // the key into the name "[object Object]", which takes no number; the object is
                 // numbered when the array writes it as a value.
                 weak->setAtomProperty(key->toAtom(), newArray({key->toAtom()})->toAtom());
                 tolvane::DictionaryObject* named = newDictionary(false);
                 named->setAtomProperty(core->internString(str("s"))->toAtom(), weak->toAtom());
                 tolvane::DictionaryObject* cyclic = newDictionary(false);
                 // The dictionary is its own value, so it too has to be numbered before its
                 // entries are written: it is object 5, giving 11 0A in AMF3 and 07 00 05 in AMF0.
                 cyclic->setAtomProperty(key->toAtom(), cyclic->toAtom());
                 return newArray({named->toAtom(), weak->toAtom(), key->toAtom(), cyclic->toAtom()})->toAtom();
             },
             false,
             "08 00 00 00 04 00 01 30 03 00 01 73 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 08 00 "
             "00 00 01 00 01 30 03 00 01 6B 00 3F F0 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 "
             "01 31 07 00 02 00 01 32 07 00 04 00 01 33 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D "
             "07 00 05 00 00 09 00 00 09 ",
             "09 09 01 11 03 00 06 03 73 11 03 01 0A 0B 01 03 6B 04 01 01 09 03 01 0A 06 11 04 0A 06 11 03 00 "
             "0A 06 11 0A "},
            {"mixed nesting",
             [&] {
                 // Forty levels alternating object, array, vector and
                 // dictionary, the arrays and vectors also holding a number.
                 Atom inner = strAtom("bottom");
                 // Built from the inside out: level 0 is the innermost object and level 39, a
                 // dictionary, the outermost, so the bytes begin with a dictionary and the first
                 // number in them is 37, from the outermost array.
                 for (int level = 0; level < 40; ++level) {
                     switch (level % 4) {
                     case 0: {
                         ScriptObject* object = newObject();
                         set(object, "c", inner);
                         inner = object->toAtom();
                         break;
                     }
                     case 1:
                         // The number goes before the nested value here and after it in the
                         // vectors. The vectors' numbers therefore come out on the way back up,
                         // which needs the walk to resume a container it left half done: the AMF3
                         // bytes end with 2, 6, 10 and so on to 38 (04 26).
                         inner = newArray({number(level), inner})->toAtom();
                         break;
                     case 2: {
                         auto* vector = static_cast<tolvane::VectorClass*>(toplevel->vectorClass.value())
                                                ->newVector(nullptr, 2);
                         vector->setUintProperty(0, inner);
                         vector->setUintProperty(1, number(level));
                         inner = vector->toAtom();
                         break;
                     }
                     default: {
                         tolvane::DictionaryObject* dictionary = newDictionary(false);
                         ScriptObject* key = newObject();
                         dictionary->setAtomProperty(key->toAtom(), inner);
                         inner = dictionary->toAtom();
                         break;
                     }
                     }
                 }
                 return inner;
             },
             false,
             "03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 "
             "00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 00 40 42 80 00 00 00 00 "
             "00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E "
             "67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 "
             "00 40 40 80 00 00 00 00 00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 "
             "74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 "
             "08 00 00 00 02 00 01 30 00 40 3D 00 00 00 00 00 00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 "
             "63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 "
             "78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 00 40 39 00 00 00 00 00 00 00 01 31 03 00 01 63 "
             "03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 "
             "00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 00 40 35 00 00 00 00 00 "
             "00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E "
             "67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 "
             "00 40 31 00 00 00 00 00 00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 "
             "74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 "
             "08 00 00 00 02 00 01 30 00 40 2A 00 00 00 00 00 00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 "
             "63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 "
             "78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 00 40 22 00 00 00 00 00 00 00 01 31 03 00 01 63 "
             "03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E 67 74 68 00 40 00 00 00 "
             "00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 00 40 14 00 00 00 00 00 "
             "00 00 01 31 03 00 01 63 03 00 0F 5B 6F 62 6A 65 63 74 20 4F 62 6A 65 63 74 5D 03 00 06 6C 65 6E "
             "67 74 68 00 40 00 00 00 00 00 00 00 00 05 66 69 78 65 64 01 00 00 01 30 08 00 00 00 02 00 01 30 "
             "00 3F F0 00 00 00 00 00 00 00 01 31 03 00 01 63 02 00 06 62 6F 74 74 6F 6D 00 00 09 00 00 09 00 "
             "01 31 00 40 00 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 01 31 00 40 18 00 00 00 "
             "00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 01 31 00 40 24 00 00 00 00 00 00 00 00 09 00 00 "
             "09 00 00 09 00 00 09 00 01 31 00 40 2C 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 "
             "01 31 00 40 32 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 01 31 00 40 36 00 00 00 "
             "00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 01 31 00 40 3A 00 00 00 00 00 00 00 00 09 00 00 "
             "09 00 00 09 00 00 09 00 01 31 00 40 3E 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 "
             "01 31 00 40 41 00 00 00 00 00 00 00 00 09 00 00 09 00 00 09 00 00 09 00 01 31 00 40 43 00 00 00 "
             "00 00 00 00 00 09 00 00 09 ",
             "11 03 00 0A 0B 01 01 10 05 00 03 2A 09 05 01 04 25 0A 01 03 63 11 03 00 0A 01 01 10 05 00 00 09 "
             "05 01 04 21 0A 01 02 11 03 00 0A 01 01 10 05 00 00 09 05 01 04 1D 0A 01 02 11 03 00 0A 01 01 10 "
             "05 00 00 09 05 01 04 19 0A 01 02 11 03 00 0A 01 01 10 05 00 00 09 05 01 04 15 0A 01 02 11 03 00 "
             "0A 01 01 10 05 00 00 09 05 01 04 11 0A 01 02 11 03 00 0A 01 01 10 05 00 00 09 05 01 04 0D 0A 01 "
             "02 11 03 00 0A 01 01 10 05 00 00 09 05 01 04 09 0A 01 02 11 03 00 0A 01 01 10 05 00 00 09 05 01 "
             "04 05 0A 01 02 11 03 00 0A 01 01 10 05 00 00 09 05 01 04 01 0A 01 02 06 0D 62 6F 74 74 6F 6D 01 "
             "04 02 01 04 06 01 04 0A 01 04 0E 01 04 12 01 04 16 01 04 1A 01 04 1E 01 04 22 01 04 26 "},
    };
}

TEST_F(ObjectCodingWorkListTest, NestedValuesOfEveryKindKeepTheirBytesAndReadBackToTheSameBytes)
{
    for (const Sample& sample : samples()) {
        for (uint32_t encoding : {kAmf0, kAmf3}) {
            if (encoding == kAmf0 && sample.amf3Only)
                continue;
            SCOPED_TRACE(std::string(sample.what) + (encoding == kAmf0 ? " AMF0" : " AMF3"));
            const std::string expected = encoding == kAmf0 ? sample.amf0 : sample.amf3;
            // The value is made again for each encoding, and a write that raises an error fails
            // the test here.
            const Bytes written = encodeOrFail(sample.make(), encoding);
            EXPECT_EQ(hex(written), expected);
            // What the bytes read back as is written again as the same
            // bytes. AMF0 reads the vectors, byte arrays and dictionaries
            // back as plain objects whose members enumerate in the order of
            // their names' hashes: the same members, so the same size.
            uint32_t left = 1;
            Atom back = tolvane::kUndefinedAtom;
            // Reads the pinned bytes rather than the ones just written, so that the reader is held
            // to the table even when the writer has gone astray. raisedId answers 0 when nothing
            // was raised.
            ASSERT_EQ(raisedId([&] { back = decode(fromHex(expected), encoding, &left); }), 0);
            // The count began at 1, so 0 here means the reader reported its leftover and used up
            // the input.
            EXPECT_EQ(left, 0u);
            const Bytes again = encodeOrFail(back, encoding);
            if (encoding == kAmf3)
                EXPECT_EQ(hex(again), expected);
            else
                EXPECT_EQ(again.size(), written.size());
        }
    }
}

TEST_F(ObjectCodingWorkListTest, EachContainerKindReadsToTheNestingLimitAndNoFurther)
{
    // levels containers and the innermost value take levels + 1 levels.
    const size_t deepest = tolvane::amf::kMaxNesting - 1;
    for (const Nesting& row : kNestings) {
        SCOPED_TRACE(row.what);
        Atom value = tolvane::kUndefinedAtom;
        uint32_t left = 1;
        // The deepest input that must still be accepted: its containers plus the value inside them
        // come to exactly kMaxNesting levels.
        ASSERT_EQ(raisedId([&] { value = decode(row.build(deepest), row.encoding, &left); }), 0);
        EXPECT_EQ(left, 0u);
        // Walk down through the one member of each level.
        size_t depth = 0;
        // The bound on depth ends the walk one step past the expected count, so a value that came
        // back too deep or cyclic fails the comparison below instead of looping on.
        while (tolvane::isNonNullObject(value) && depth <= deepest) {
            ScriptObject* object = tolvane::atomToObject(value);
            // Enumeration starts from index 0, and an answer of 0 or less means the object has no
            // member to go down into.
            const int32_t index = object->nextNameIndex(0);
            if (index <= 0)
                break;
            ++depth;
            value = object->nextValue(index);
        }
        EXPECT_EQ(depth, deepest);
        // One container more puts the innermost value past the limit, which raises 2006.
        EXPECT_EQ(raisedId([&] { decode(row.build(deepest + 1), row.encoding); }), 2006);
    }
}

TEST_F(ObjectCodingWorkListTest, AHundredThousandLevelsAreRefusedOnASmallStackInTime)
{
    for (const Nesting& row : kNestings) {
        SCOPED_TRACE(row.what);
        // The input is built on the ordinary stack, so that nothing but the decoding runs on the
        // small one.
        const Bytes data = row.build(100000);
        int32_t id = 0;
        double spent = 0;
        runOnSmallStack(core, [&] {
            // Both clock readings are taken inside the body, because the clock counts the CPU time
            // of the thread that asks; read outside, it would miss the work.
            const double start = testsupport::threadCpuSeconds();
            id = raisedId([&] { decode(data, row.encoding); });
            spent = testsupport::threadCpuSeconds() - start;
        });
        // The id began at 0, which stands for no error, so the check also fails when the body did
        // not run.
        EXPECT_EQ(id, 2006);
        EXPECT_LT(spent, 5.0 * testsupport::kSanitizerSlowdown);
    }
}

TEST_F(ObjectCodingWorkListTest, ReadingAndWritingDeepValuesTakesNoMoreStackThanShallowOnes)
{
    // The native stack a read or a write reaches is the same at a thousand
    // levels as at eight: one level of a walk on the native stack would
    // take a hundred bytes at the least, a hundred kilobytes in all.
    constexpr size_t kTolerance = size_t{16} << 10;
    for (const Nesting& row : kNestings) {
        SCOPED_TRACE(row.what);
        size_t used[2] = {};
        int32_t ids[2] = {-1, -1};
        // Both depths have to stay below the nesting limit, or the read would raise 2006 and the
        // stack used would say nothing about the walk.
        const size_t levels[2] = {8, 1000};
        for (int k = 0; k < 2; ++k) {
            const Bytes data = row.build(levels[k]);
            Bytes again;
            used[k] = runOnSmallStack(core, [&] {
                // Reading and writing run in one body, so the figure is the deeper of the two. The
                // result is kept outside the thread to be looked at after the join.
                ids[k] = raisedId([&] { again = encode(decode(data, row.encoding), row.encoding); });
            });
            EXPECT_EQ(ids[k], 0) << levels[k];
            EXPECT_FALSE(again.empty());
        }
        EXPECT_GT(used[0], 0u);
        // The runs differ by 992 levels, so the allowance of 16,384 bytes comes to about 16 bytes
        // a level, less than a native call frame per level would need. What both runs use alike,
        // such as the unpainted gap, cancels out in the comparison.
        EXPECT_LT(used[1], used[0] + kTolerance) << used[0] << " " << used[1];
    }
}

TEST_F(ObjectCodingWorkListTest, ErrorsAtTheLimitComeInTheirOrder)
{
    // d arrays around a tail: the limit is checked as each value begins,
    // the bytes left before anything is sized, a dictionary's key after it
    // is read.
    struct Row {
        const char* what;
        size_t arrays;
        Bytes tail;
        int32_t id;
    };
    const size_t limit = tolvane::amf::kMaxNesting;
    // The length BF FF FF FF decodes to 2^28 - 1; without its inline bit that is 134,217,727
    // elements, or over 500 million bytes, with none of them present. The reader must compare this
    // with the bytes left before it allocates.
    const Bytes hugeIntVector = {0x0D, 0xBF, 0xFF, 0xFF, 0xFF, 0x00};
    // A dictionary of one entry whose key is the integer 1. The key is a value one level below the
    // dictionary, so this tail needs two levels where the vector needs one.
    const Bytes integerKey = {0x11, 0x03, 0x00, 0x04, 0x01, 0x01};
    // Each pair moves one tail across the limit. With limit - 1 arrays the vector is the last
    // level allowed and its length is judged, giving 2030; with one array more the depth error
    // comes first, 2006. For the dictionary the turn is one array earlier, since its key is the
    // level that no longer fits. The last three rows are ordinary faults at the deepest level,
    // which must keep their own ids.
    const Row rows[] = {
            {"huge vector inside the limit", limit - 1, hugeIntVector, 2030},
            {"huge vector past the limit", limit, hugeIntVector, 2006},
            {"integer key inside the limit", limit - 2, integerKey, 2004},
            {"integer key past the limit", limit - 1, integerKey, 2006},
            {"unknown marker inside the limit", limit - 1, {0x12}, 2006},
            {"truncated string inside the limit", limit - 1, {0x06, 0x07, 0x61}, 2030},
            {"string reference out of range", limit - 1, {0x06, 0x02}, 2006},
    };
    for (const Row& row : rows) {
        Bytes data;
        // Three bytes make an array with one dense element and no named members, so whatever
        // follows is that element and the arrays nest without closing bytes.
        for (size_t i = 0; i < row.arrays; ++i)
            data.insert(data.end(), {0x09, 0x03, 0x01});
        data.insert(data.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(raisedId([&] { decode(data, kAmf3); }), row.id) << row.what;
    }
}

TEST_F(ObjectCodingWorkListTest, WritingStopsAtTheNestingLimitForEachContainerKind)
{
    struct Row {
        const char* what;
        // Puts a value inside one new container of the row's kind.
        std::function<Atom(Atom)> wrap;
    };
    const Row rows[] = {
            {"arrays", [&](Atom inner) { return newArray({inner})->toAtom(); }},
            {"objects",
             [&](Atom inner) {
                 ScriptObject* object = newObject();
                 set(object, "a", inner);
                 return object->toAtom();
             }},
            {"object vectors",
             [&](Atom inner) {
                 auto* vector =
                         static_cast<tolvane::VectorClass*>(toplevel->vectorClass.value())->newVector(nullptr, 1);
                 vector->setUintProperty(0, inner);
                 return vector->toAtom();
             }},
            {"dictionaries",
             [&](Atom inner) {
                 tolvane::DictionaryObject* dictionary = newDictionary(false);
                 dictionary->setAtomProperty(core->internString(str("a"))->toAtom(), inner);
                 return dictionary->toAtom();
             }},
    };
    const size_t deepest = tolvane::amf::kMaxNesting - 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Atom value = number(1);
        // Adds deepest containers around the number, which is itself a level, so the value reaches
        // the limit exactly. The extra wrap after the loop goes one level over it.
        for (size_t i = 0; i < deepest; ++i)
            value = row.wrap(value);
        const Atom past = row.wrap(value);
        for (uint32_t encoding : {kAmf0, kAmf3}) {
            SCOPED_TRACE(encoding);
            Bytes written;
            ASSERT_EQ(raisedId([&] { written = encode(value, encoding); }), 0);
            // What was written reads back to the same depth.
            Atom back = decodeOrFail(written, encoding);
            size_t depth = 0;
            while (tolvane::isNonNullObject(back) && depth <= deepest) {
                ScriptObject* object = tolvane::atomToObject(back);
                int32_t index = object->nextNameIndex(0);
                // AMF0 writes a vector's fixed and length members too.
                while (index > 0 && !tolvane::isObjectAtom(object->nextValue(index)) &&
                       object->nextNameIndex(index) > 0)
                    index = object->nextNameIndex(index);
                if (index <= 0)
                    break;
                // The innermost container is counted as well: the member chosen there is no
                // object, which ends the outer loop after this step.
                ++depth;
                back = object->nextValue(index);
            }
            EXPECT_EQ(depth, deepest);
            EXPECT_EQ(raisedId([&] { encode(past, encoding); }), 2006);
        }
    }

    // A hundred thousand levels on a small stack.
    Atom deep = number(1);
    // Wrapping in a loop needs no native stack however deep the value gets, so a failure below
    // comes from the writer and not from the setup.
    for (size_t i = 0; i < 100000; ++i)
        deep = newArray({deep})->toAtom();
    for (uint32_t encoding : {kAmf0, kAmf3}) {
        int32_t id = 0;
        double spent = 0;
        // Same measure as for reading: the writer must give up at the limit on a 256 KiB stack,
        // and its CPU time is taken on the thread that does the work.
        runOnSmallStack(core, [&] {
            const double start = testsupport::threadCpuSeconds();
            id = raisedId([&] { encode(deep, encoding); });
            spent = testsupport::threadCpuSeconds() - start;
        });
        EXPECT_EQ(id, 2006) << encoding;
        EXPECT_LT(spent, 5.0 * testsupport::kSanitizerSlowdown);
    }
}

TEST_F(ObjectCodingWorkListTest, AMegabyteOfObjectsReadsAndWritesBackInTime)
{
    // An AMF3 array of 150,000 objects {a:i} sharing one traits record: the
    // first inline, the others traits 0 and the name as string 0.
    constexpr uint32_t kCount = 150000;
    // The header is a three-byte U29 of the count with the inline bit: 150000 * 2 + 1 = 300001
    // gives 92 A7 61. The closing 01 is the empty name that says there are no named members.
    Bytes data = {0x09, 0x80 | static_cast<uint8_t>((kCount << 1 | 1) >> 14),
                  0x80 | static_cast<uint8_t>(((kCount << 1 | 1) >> 7) & 0x7F),
                  static_cast<uint8_t>((kCount << 1 | 1) & 0x7F), 0x01};
    // The first object spells out its traits and the name "a". The later ones need just 0A 01 for
    // traits 0 and 00 for string 0; the empty class name takes no place in the string table, so
    // "a" is the first entry.
    for (uint32_t i = 0; i < kCount; ++i) {
        if (i == 0)
            data.insert(data.end(), {0x0A, 0x0B, 0x01, 0x03, 0x61});
        else
            data.insert(data.end(), {0x0A, 0x01, 0x00});
        // The integer i in two or three U29 bytes.
        if (i < 0x4000)
            data.insert(data.end(), {0x04, static_cast<uint8_t>(0x80 | (i >> 7)), static_cast<uint8_t>(i & 0x7F)});
        else
            data.insert(data.end(), {0x04, static_cast<uint8_t>(0x80 | (i >> 14)),
                                     static_cast<uint8_t>(0x80 | ((i >> 7) & 0x7F)), static_cast<uint8_t>(i & 0x7F)});
        // The empty name ends the object's dynamic members. Without it the next object's marker
        // would be read as a name.
        data.push_back(0x01);
    }
    // The input comes to 1,183,623 bytes: 5 for the header, 9 for the first object, 7 for each of
    // the next 16,383 and 8 for each of the other 133,616.
    ASSERT_GT(data.size(), size_t{1} << 20);
    const double start = testsupport::threadCpuSeconds();
    Atom value = decodeOrFail(data, kAmf3);
    auto* array = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(value));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getLength(), kCount);
    // Picks the places where the U29 form changes length: 127 and 128 between one and two bytes,
    // 0x3FFF and 0x4000 between two and three, besides both ends of the array.
    for (uint32_t i : {0u, 1u, 127u, 128u, 0x3FFFu, 0x4000u, kCount - 1}) {
        EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(array->getUintProperty(i)), "a")), i) << i;
    }
    // Integers below 128 are written in one U29 byte: the input above took
    // two, so the bytes written back are shorter by one for each of them.
    const Bytes again = encodeOrFail(value, kAmf3);
    // The values 0 to 127 are the 128 that lose a byte; from 128 on the input already used the
    // shortest form.
    EXPECT_EQ(again.size(), data.size() - 128);
    // The input was not in shortest form, so the round trip is compared from the first written
    // bytes onward, where a further read and write must change nothing.
    EXPECT_EQ(hex(encodeOrFail(decodeOrFail(again, kAmf3), kAmf3)), hex(again));
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace object_coding_work_list_test

namespace object_coding_work_list_test {

// AMF0 has 16 bits for a reference and for a member name's byte count.
// Past them nothing is written that would read back as something else: the
// writer raises RangeError 2006; up to them the bytes round-trip.
TEST_F(ObjectCodingWorkListTest, AmfZeroReferencesAndNamesPastSixteenBitsAreRefused)
{
    constexpr uint32_t kAmf0 = 0;
    // Indexes 0 .. count - 1 go to the array's objects (the array itself is
    // reference 0, so object k is reference k + 1).
    const auto arrayOfObjects = [&](uint32_t count, int32_t repeated) {
        // Builds count distinct objects, each holding its own index as "i", and then, unless
        // repeated is negative, appends one of them a second time at index count. That second
        // mention is what makes the writer emit a reference.
        tolvane::ArrayObject* array = newArray({});
        for (uint32_t i = 0; i < count; ++i) {
            ScriptObject* o = newObject();
            set(o, "i", number(i));
            array->setUintProperty(i, o->toAtom());
        }
        if (repeated >= 0)
            array->setUintProperty(count, array->getUintProperty(static_cast<uint32_t>(repeated)));
        return array;
    };
    // Object 65,534 is reference 65,535: the last that fits.
    tolvane::ArrayObject* fits = arrayOfObjects(65535, 65534);
    const Bytes written = encodeOrFail(fits->toAtom(), kAmf0);
    Atom back = decodeOrFail(written, kAmf0);
    auto* read = dynamic_cast<tolvane::ArrayObject*>(tolvane::atomToObject(back));
    ASSERT_NE(read, nullptr);
    // One more than the 65,535 objects, for the repeated one at the end.
    ASSERT_EQ(read->getLength(), 65536u);
    // Comparing the atoms checks identity: the reference must lead back to the object already
    // read, not to a copy with the same members.
    EXPECT_EQ(read->getUintProperty(65535), read->getUintProperty(65534)) << "the repeat is the same object";
    EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(read->getUintProperty(65535)), "i")), 65534);

    // Object 65,540 would be reference 65,541. Cut to 16 bits that is 5, which would read back as
    // object 4, so an error has to take its place.
    tolvane::ArrayObject* past = arrayOfObjects(70000, 65540);
    EXPECT_EQ(raisedId([&] { encode(past->toAtom(), kAmf0); }), 2006);
    // Without a repeat no reference is written, so the number of objects alone must not raise the
    // error, even though it goes past 65,535.
    tolvane::ArrayObject* noRepeat = arrayOfObjects(70000, -1);
    EXPECT_EQ(raisedId([&] { encode(noRepeat->toAtom(), kAmf0); }), 0) << "many objects are fine";

    // A member name of 65,535 bytes is written; one byte more is refused.
    for (const uint32_t length : {65535u, 65536u}) {
        // 65,535 is FF FF in the two length bytes. 65,536 would wrap to 0 there and the name's
        // text would then be read as members.
        ScriptObject* o = newObject();
        set(o, std::string(length, 'n').c_str(), number(1));
        if (length <= 65535) {
            Atom again = decodeOrFail(encodeOrFail(o->toAtom(), kAmf0), kAmf0);
            ASSERT_TRUE(tolvane::isNonNullObject(again));
            EXPECT_EQ(core->atomToNumber(get(tolvane::atomToObject(again), std::string(length, 'n').c_str())), 1);
        } else {
            EXPECT_EQ(raisedId([&] { encode(o->toAtom(), kAmf0); }), 2006) << length;
        }
    }
}

// A stream that is no byte array: the decoder reads every value of it with a
// turn of its work list, where from a byte array it reads leaf members (and
// arrays without named members) in place.
class PlainStream final : public tolvane::DataInput {
public:
    // Keeps a reference to the data and makes no copy, so the bytes must outlive the stream; a
    // temporary passed here would dangle.
    PlainStream(tolvane::Toplevel* toplevel, const Bytes& data) : m_toplevel(toplevel), m_data(data) {}
    // Cannot go below zero, because read refuses a count larger than this before it moves m_at.
    uint32_t available() override { return static_cast<uint32_t>(m_data.size() - m_at); }
    void read(void* destination, uint32_t count) override
    {
        // The check precedes the copy, so a read that is too long neither touches the destination
        // nor moves the position.
        if (count > available())
            throwEOFError();
        // An empty vector may answer a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count)
            std::memcpy(destination, m_data.data() + m_at, count);
        m_at += count;
    }
    tolvane::Toplevel* toplevel() const override { return m_toplevel; }

private:
    tolvane::Toplevel* m_toplevel;
    const Bytes& m_data;
    size_t m_at = 0;
};

TEST_F(ObjectCodingWorkListTest, MembersReadInPlaceAreTheMembersTheWorkListReads)
{
    using tolvane::atomToObject;
    // Works for arrays and vectors alike, since it goes through the object's own indexed read.
    const auto at = [](Atom array, uint32_t index) { return atomToObject(array)->getUintProperty(index); };
    const auto length = [&](Atom text) { return core->atomToString(text)->length(); };
    struct Row {
        const char* what;
        std::string bytes;
        // Runs on the value from each of the two readers, so whatever it states has to hold for
        // both.
        std::function<void(Atom)> check;
    };
    // The header 83 11 is (3 << 7) + 17 = 401, which is 200 shifted left by one with the inline
    // bit set.
    std::string longText = "06 83 11 ";
    for (int i = 0; i < 200; ++i)
        longText += "7A ";
    const Row rows[] = {
            // [3 dense; a: 1, b: []] then "abc", {a: 1.5}, and the empty
            // array again by reference (object 1).
            {"an array's named and dense members, leaves between containers",
             "09 07 03 61 04 01 03 62 09 01 01 01 06 07 61 62 63 0A 0B 01 00 05 3F F8 00 00 00 00 00 00 01 09 02 ",
             [&](Atom v) {
                 EXPECT_EQ(core->atomToNumber(get(atomToObject(v), "a")), 1);
                 const Atom empty = get(atomToObject(v), "b");
                 ASSERT_TRUE(tolvane::isNonNullObject(empty));
                 EXPECT_EQ(static_cast<tolvane::ArrayObject*>(atomToObject(empty))->getLength(), 0u);
                 // The outer array is object 0 and the empty one object 1. If the empty array,
                 // read in place, took no number, the closing 09 02 would name the object {a: 1.5}
                 // instead.
                 EXPECT_EQ(at(v, 2), empty) << "the empty array took its reference number";
                 EXPECT_EQ(length(at(v, 0)), 3);
                 EXPECT_EQ(core->atomToNumber(get(atomToObject(at(v, 1)), "a")), 1.5);
             }},
            // Two objects of one sealed record (x, y; not dynamic): the
            // first holds 7 and [2], the second (by traits reference) null
            // and "".
            {"sealed members, a container among leaves, then a traits reference",
             "09 05 01 0A 23 01 03 78 03 79 04 07 09 03 01 04 02 0A 01 01 06 01 ",
             [&](Atom v) {
                 // A record that is not dynamic has no closing empty name: the values follow in
                 // the order of the declared names. The array in y must therefore be finished
                 // before the next bytes are taken as the second object.
                 ScriptObject* first = atomToObject(at(v, 0));
                 EXPECT_EQ(core->atomToNumber(get(first, "x")), 7);
                 EXPECT_EQ(core->atomToNumber(at(get(first, "y"), 0)), 2);
                 ScriptObject* second = atomToObject(at(v, 1));
                 EXPECT_EQ(get(second, "x"), tolvane::kNullObjectAtom);
                 EXPECT_EQ(length(get(second, "y")), 0);
             }},
            // Vector.<*> [5, {}, true] and a fixed [false, null].
            {"object vectors of leaves and containers, one fixed",
             "09 05 01 10 07 00 03 2A 04 05 0A 0B 01 01 03 10 05 01 00 02 01 ",
             [&](Atom v) {
                 auto* open = static_cast<tolvane::ObjectVectorObject*>(atomToObject(at(v, 0)));
                 EXPECT_EQ(open->get_length(), 3u);
                 EXPECT_EQ(core->atomToNumber(at(open->toAtom(), 0)), 5);
                 EXPECT_TRUE(tolvane::isNonNullObject(at(open->toAtom(), 1)));
                 EXPECT_EQ(at(open->toAtom(), 2), tolvane::kTrueAtom);
                 EXPECT_FALSE(open->get_fixed());
                 // The fixed flag stands before the elements in the bytes, so the elements have to
                 // be stored correctly in a vector that ends up fixed. Its type name is 00, a
                 // reference to the "*" of the first vector.
                 auto* fixed = static_cast<tolvane::ObjectVectorObject*>(atomToObject(at(v, 1)));
                 EXPECT_TRUE(fixed->get_fixed());
                 EXPECT_EQ(at(fixed->toAtom(), 0), tolvane::kFalseAtom);
                 EXPECT_EQ(at(fixed->toAtom(), 1), tolvane::kNullObjectAtom);
             }},
            // {n: -1, m: 2^28 - 1, k: -2^28, t: 200 z's, u: undefined, n: 2}:
            // the long U29s, a two-byte string header, and a name again (the
            // later value stands).
            {"integers at both ends of their range, a long string, a name twice",
             "0A 0B 01 03 6E 04 FF FF FF FF 03 6D 04 BF FF FF FF 03 6B 04 C0 80 80 00 03 74 " + longText +
                     "03 75 00 00 04 02 01 ",
             [&](Atom v) {
                 ScriptObject* o = atomToObject(v);
                 // The name "n" comes back at the end as string reference 0 with the value 2,
                 // which must replace the -1 read first.
                 EXPECT_EQ(core->atomToNumber(get(o, "n")), 2);
                 EXPECT_EQ(core->atomToNumber(get(o, "m")), 268435455);
                 // C0 80 80 00 decodes to 2^28, the sign bit of a 29-bit integer, so 2^29 is taken
                 // off and -2^28 remains.
                 EXPECT_EQ(core->atomToNumber(get(o, "k")), -268435456);
                 EXPECT_EQ(length(get(o, "t")), 200);
                 // A plain read would give undefined for a missing member too, so the presence of
                 // the name is asked for directly.
                 EXPECT_TRUE(o->hasAtomProperty(core->internConstantCString("u")->toAtom()));
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Bytes data = fromHex(row.bytes);
        uint32_t left = 1;
        Atom fromBytes = tolvane::kUndefinedAtom;
        ASSERT_EQ(raisedId([&] { fromBytes = decode(data, kAmf3, &left); }), 0);
        EXPECT_EQ(left, 0u);
        row.check(fromBytes);
        Atom fromStream = tolvane::kUndefinedAtom;
        PlainStream stream(toplevel, data);
        // The same bytes go through the stream, where the reader cannot take members in place.
        // This read runs after the first value has passed its checks, and it must also consume the
        // input to the end.
        ASSERT_EQ(raisedId([&] { fromStream = tolvane::DataInputWrapper(&stream).readObject(kAmf3); }), 0);
        EXPECT_EQ(stream.available(), 0u);
        row.check(fromStream);
        // Both reads made the same members in the same order.
        EXPECT_EQ(hex(encodeOrFail(fromBytes, kAmf3)), hex(encodeOrFail(fromStream, kAmf3)));
        // Cut short anywhere, both raise the same error.
        for (size_t cut = 0; cut < data.size(); ++cut) {
            // The prefix runs from empty to one byte short of the whole, so each is incomplete and
            // must raise an error. A new stream is made for each cut because its position moves as
            // it is read.
            const Bytes prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
            PlainStream shortStream(toplevel, prefix);
            const int32_t streamId =
                    raisedId([&] { tolvane::DataInputWrapper(&shortStream).readObject(kAmf3); });
            EXPECT_NE(streamId, 0) << cut;
            // The error ids must agree too: reading in place may not notice the missing bytes in a
            // different order from the work list.
            EXPECT_EQ(raisedId([&] { decode(prefix, kAmf3); }), streamId) << cut;
        }
    }
}

}  // namespace object_coding_work_list_test
