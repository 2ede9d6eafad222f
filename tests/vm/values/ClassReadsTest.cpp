// The classes with dynamic reads of their own (Array, Vector, ByteArray, XML,
// XMLList) answer a read of a name only they know through every entry point:
// the object's getAtomProperty, its getMultinameProperty and the toplevel's
// late-bound getProperty that compiled code calls. The plain read of a
// dynamic object keeps its table's offset in the VTable; the cases read a
// plain name first (on the object itself and on a plain object sharing its
// VTable), so that a class whose reads were not reached would fall into the
// plain table and answer something else.
#include "tests/vm/values/vectors/VectorTestBase.h"

#include "vm/compiled/NativeClassEntry.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <functional>
#include <string>

namespace tolvane {
namespace {

uintptr_t classReadsEmptyConstructor(MethodEnv*, int32_t, uintptr_t*)
{
    return kUndefinedAtom;
}

class ClassReadsTest : public VectorTestBase {
protected:
    void SetUp() override
    {
        VectorTestBase::SetUp();
        Traits* bytesTraits = builtinPool->classAt(Toplevel::kByteArrayClassIndex);
        auto creator = reinterpret_cast<NativeClassCreator>(bytesTraits->nativeCreator());
        byteArrayClass = static_cast<ByteArrayClass*>(runtime->newClass(bytesTraits, nullptr, creator));
        runtime->giveConstructor(byteArrayClass, classReadsEmptyConstructor);
        xmlClass = static_cast<XMLClass*>(
            runtime->newClass(builtinPool->classAt(Toplevel::kXMLClassIndex), nullptr, &XMLClass::create));
        toplevel->setBuiltinClass(Toplevel::kXMLClassIndex, xmlClass);
        ClassClosure* lists = runtime->newClass(builtinPool->classAt(Toplevel::kXMLListClassIndex), nullptr,
                                                &XMLListClass::create);
        toplevel->setBuiltinClass(Toplevel::kXMLListClassIndex, lists);
    }

    // Reads a plain dynamic name on object and on a plain object of the
    // same VTable (allocated to the Traits' full instance size), so that the
    // VTable holds the inline table's offset before the class's own read.
    void readPlainNamesFirst(ScriptObject* object)
    {
        if (!object->isDynamic())
            return;
        const Atom plainName = key("plainName");
        object->setAtomProperty(plainName, integerToAtom(31));
        EXPECT_EQ(object->getAtomProperty(plainName), integerToAtom(31));
        const Traits* t = object->vtable->traits;
        auto* twin = new (core->gc, t->instanceSize() - sizeof(ScriptObject), Krgc::GC::kZero)
            ScriptObject(object->vtable, object->getDelegate());
        twin->setAtomProperty(plainName, integerToAtom(32));
        EXPECT_EQ(twin->getAtomProperty(plainName), integerToAtom(32));
    }

    ByteArrayClass* byteArrayClass = nullptr;
    XMLClass* xmlClass = nullptr;
};

TEST_F(ClassReadsTest, EveryClassWithItsOwnReadsAnswersThroughEveryEntryPoint)
{
    struct Case {
        const char* what;
        // The object, the name only its class answers and the answer.
        std::function<ScriptObject*(Atom& expected)> make;
        const char* name;
    };
    const Case cases[] = {
        {"Array element",
         [&](Atom& expected) -> ScriptObject* {
             const Atom values[] = {integerToAtom(10), integerToAtom(20), integerToAtom(30)};
             expected = values[1];
             return ArrayClass::of(toplevel)->newArrayFromValues(values, 3);
         },
         "1"},
        {"Vector.<int> element",
         [&](Atom& expected) -> ScriptObject* {
             expected = num(8);
             return filled(ints->newVector(0), {num(7), expected});
         },
         "1"},
        {"ByteArray byte",
         [&](Atom& expected) -> ScriptObject* {
             ByteArrayObject* bytes = byteArrayClass->newByteArray();
             const uint8_t data[] = {5, 6, 7};
             for (uint8_t byte : data)
                 bytes->writeByte(byte);
             expected = integerToAtom(data[2]);
             return bytes;
         },
         "2"},
        {"XML index 0",
         [&](Atom& expected) -> ScriptObject* {
             XMLObject* x = asXMLObject(xmlClass->toXML(latin1("<a><b/></a>")->toAtom()));
             expected = x->toAtom();
             return x;
         },
         "0"},
        {"XMLList item",
         [&](Atom& expected) -> ScriptObject* {
             XMLObject* x = asXMLObject(xmlClass->toXML(latin1("<a><b/><c/></a>")->toAtom()));
             XMLListObject* list = x->children();
             expected = list->getUintProperty(1);
             return list;
         },
         "1"},
    };
    for (const Case& c : cases) {
        Atom expected = kUndefinedAtom;
        ScriptObject* object = c.make(expected);
        ASSERT_NE(expected, kUndefinedAtom) << c.what;
        readPlainNamesFirst(object);
        const Multiname name = publicName(c.name);
        EXPECT_EQ(object->getAtomProperty(key(c.name)), expected) << c.what << ": getAtomProperty";
        EXPECT_EQ(object->getMultinameProperty(&name), expected) << c.what << ": getMultinameProperty";
        EXPECT_EQ(toplevel->getProperty(object->toAtom(), &name, object->vtable), expected)
            << c.what << ": Toplevel::getProperty";
    }
}

}  // namespace
}  // namespace tolvane
