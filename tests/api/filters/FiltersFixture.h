// A player core started with the core class library and the API block, with
// the filter objects the tests make and read: construction by class id with
// arguments, property reads and writes by public name (through the natives,
// as content's code reaches them), and values as text.
#pragma once

#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "tests/api/events/EventsFixture.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::filters_test {

class FiltersFixture : public EventsFixture {
protected:
    void TearDown() override
    {
        m_kept.reset();
        EventsFixture::TearDown();
    }
    // new BitmapData(width, height, transparent, fill).
    BitmapDataObject* newBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        return makeAs<BitmapDataObject>(PlayerToplevel::kBitmapDataClassId,
                                        {core->intToAtom(width), core->intToAtom(height),
                                         transparent ? kTrueAtom : kFalseAtom, core->uintToAtom(fill)});
    }
    RectangleObject* rect(double x, double y, double w, double h)
    {
        return static_cast<RectangleObject*>(toplevel->constructWithSignature(
            toplevel->resolveClassById(PlayerToplevel::kRectangleClassId), "nnnn", x, y, w, h));
    }
    PointObject* point(double x, double y)
    {
        return static_cast<PointObject*>(toplevel->constructWithSignature(
            toplevel->resolveClassById(PlayerToplevel::kPointClassId), "nn", x, y));
    }
    // new <class>(args...), the arguments as Atoms.
    ScriptObject* make(int32_t classId, std::initializer_list<Atom> args = {})
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr) << classId;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return atomToObject(cls->construct(static_cast<int32_t>(args.size()), argv.data()));
    }
    template <class T>
    T* makeAs(int32_t classId, std::initializer_list<Atom> args = {})
    {
        return dynamic_cast<T*>(make(classId, args));
    }

    // The values below stay alive until the test ends: case tables keep some
    // of them in lists of their own on the C++ heap, which no collection
    // looks at, and a collection between making a value and using it would
    // free it.
    Atom kept(Atom value)
    {
        if (!m_kept)
            m_kept = std::make_unique<RootedAtoms>(gc, kKeptValues, kUndefinedAtom);
        EXPECT_LT(m_keptCount, kKeptValues) << "more values than the fixture keeps";
        if (m_keptCount < kKeptValues)
            m_kept->set(m_keptCount++, value);
        return value;
    }
    Atom number(double value) { return kept(core->doubleToAtom(value)); }
    Atom uintValue(uint32_t value) { return kept(core->uintToAtom(value)); }
    Atom string(const char* text) { return kept(core->newStringFromUtf8CString(text)->toAtom()); }
    Atom numbers(const std::vector<double>& values)
    {
        ArrayObject* array = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        kept(array->toAtom());
        for (uint32_t i = 0; i < values.size(); ++i)
            array->setUintProperty(i, core->doubleToAtom(values[i]));
        return array->toAtom();
    }

    Atom read(ScriptObject* object, const char* name) { return toplevel->getPublicProperty(object, name); }
    void write(ScriptObject* object, const char* name, Atom value) { toplevel->setPublicProperty(object, name, value); }
    double readNumber(ScriptObject* object, const char* name) { return core->atomToNumber(read(object, name)); }
    // A value as content's String() gives it (Arrays joined with commas).
    std::string textOf(Atom value) { return text(core->atomToString(value)); }
    std::string readText(ScriptObject* object, const char* name) { return textOf(read(object, name)); }

    // The Numbers of an Array value.
    std::vector<double> numbersIn(Atom value)
    {
        std::vector<double> out;
        if (!isNonNullObject(value))
            return out;
        auto* array = static_cast<ArrayObject*>(atomToObject(value));
        for (uint32_t i = 0; i < array->getLength(); ++i)
            out.push_back(core->atomToNumber(array->getUintProperty(i)));
        return out;
    }

private:
    static constexpr size_t kKeptValues = 4096;
    std::unique_ptr<RootedAtoms> m_kept;
    size_t m_keptCount = 0;
};

}  // namespace tolvane::filters_test
