#include "vm/values/arrays/ArraySorter.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/VerifyErrorRaise.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <cmath>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

// The type name an error message gives a builtin class of the toplevel.
String* className(Toplevel* toplevel, ClassClosure* cls, const char* fallback)
{
    AvmCore* core = toplevel->core();
    return cls ? core->typeNameForError(cls->ivtable()->traits) : core->newStringFromUtf8CString(fallback);
}

bool sorterIsNumberAtom(Atom a)
{
    return isIntegerAtom(a) || isDoubleAtom(a);
}

// Sign of the difference of two numbers, NaN ordered last.
int32_t compareNumbers(double x, double y)
{
    const double d = x - y;
    if (std::isnan(d)) {
        if (!std::isnan(y))
            return 1;
        return std::isnan(x) ? 0 : -1;
    }
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Below 0 when a's text orders first.
int32_t compareTexts(String* a, String* b)
{
    return -a->compareRange(b, 0, 0);
}

Atom readField(Toplevel* toplevel, Atom object, String* name)
{
    AvmCore* core = toplevel->core();
    const Multiname multiname(core->publicNamespaceForCurrentApi(), name);
    return toplevel->getProperty(object, &multiname, toplevel->vtableOfAtom(object));
}

bool hasField(Toplevel* toplevel, ScriptObject* object, String* name)
{
    AvmCore* core = toplevel->core();
    const Multiname multiname(core->publicNamespaceForCurrentApi(), name);
    return toplevel->getBinding(object->traits(), &multiname) != 0 || object->hasAtomProperty(name->toAtom());
}

}  // namespace

ArraySorter::ArraySorter(Atom& result, Toplevel* toplevel, ScriptObject* object, int32_t flags, Compare compare,
                         Compare innerCompare, Atom compareFunction, uint32_t fieldCount, const SortField* fields)
    : object(object), core(toplevel->core()), toplevel(toplevel), flags(flags), compare(compare),
      innerCompare(innerCompare), compareFunction(compareFunction), fieldCount(fieldCount), fields(fields)
{
    // A raise out of a constructor skips the destructor: free here first.
    try {
        run(result);
    } catch (...) {
        release();
        throw;
    }
}

ArraySorter::ArraySorter(Toplevel* toplevel, Compare compare, const Atom* source, uint32_t count)
    : core(toplevel->core()), toplevel(toplevel), compare(compare)
{
    allocate(count);
    for (uint32_t p = 0; p < count; ++p) {
        positions[p] = p;
        values->list.set(p, source[p]);
    }
}

ArraySorter::~ArraySorter()
{
    release();
}

void ArraySorter::release()
{
    if (positions)
        Krgc::systemFree(positions);
    positions = nullptr;
    // The lists release their Atoms now rather than at the next collection.
    if (values)
        values->list.destroy();
    values = nullptr;
    if (elements)
        elements->list.destroy();
    elements = nullptr;
}

void ArraySorter::allocate(uint32_t count)
{
    positions = static_cast<uint32_t*>(Krgc::systemAlloc(size_t{count} * sizeof(uint32_t)));
    auto makeList = [&] {
        auto* list = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) HeapList<AtomList>(core->gc, count);
        // Every entry starts empty (null) so that the loading can fill them
        // in any order.
        static const std::vector<Atom> nulls(256, kNullObjectAtom);
        for (uint32_t done = 0; done < count;) {
            const uint32_t chunk = std::min<uint32_t>(256, count - done);
            list->list.insertValues(done, nulls.data(), chunk);
            done += chunk;
        }
        return list;
    };
    values = makeList();
    if (compare == fieldCompare && fieldCount == 1)
        elements = makeList();
}

ArraySorter::Compare ArraySorter::comparatorForFlags(AvmCore* core, int32_t flags)
{
    if (flags & kNumeric)
        return core->hasCompatibilityFlag(kNumericSortCompatibilityFlag) ? numericCompare : numericCompareRaw;
    return (flags & kCaseInsensitive) ? caseInsensitiveStringCompare : stringCompare;
}

bool ArraySorter::usesNumericComparator() const
{
    for (Compare c : {compare, innerCompare}) {
        if (c == numericCompare || c == numericCompareRaw)
            return true;
    }
    return false;
}

void ArraySorter::run(Atom& result)
{
    result = object->toAtom();
    const uint32_t count = getLengthProperty(toplevel, object->toAtom());
    if (count == 0 || count >= kLongestSorted)
        return;
    const bool singleField = compare == fieldCompare && fieldCount == 1;
    allocate(count);
    if (singleField) {
        const int32_t options = fields[0].options;
        innerCompare = nullptr;
        compare = comparatorForFlags(core, options);
        if (options & kDescending) {
            innerCompare = compare;
            compare = reverseCompare;
        }
    }
    const bool numeric = !singleField && usesNumericComparator();

    uint32_t sortedEnd = count;  // K
    uint32_t presentEnd = count;  // U
    for (uint32_t p = count; p-- > 0;) {
        positions[p] = p;
        Atom element = object->getUintProperty(p);
        bool setAside;
        if (singleField) {
            elements->list.set(p, element);
            setAside = !isNonNullObject(element);
            if (!setAside) {
                values->list.set(p, readField(toplevel, element, fields[0].name));
            }
        } else {
            if (numeric && !sorterIsNumberAtom(element)) {
                const double number = core->atomToNumber(element);
                if (std::isnan(number))
                    toplevel->throwTypeErrorArgs2(kCheckTypeFailedError, core->formatAtom(element),
                                                  className(toplevel, toplevel->numberClass, "Number"));
                element = core->doubleToAtom(number);
            }
            values->list.set(p, element);
            setAside = element == kUndefinedAtom;
        }
        if (!setAside)
            continue;
        const uint32_t taken = positions[p];
        positions[p] = positions[sortedEnd - 1];
        if (object->hasUintProperty(p)) {
            positions[sortedEnd - 1] = taken;
        } else {
            positions[sortedEnd - 1] = positions[presentEnd - 1];
            positions[presentEnd - 1] = taken;
            --presentEnd;
        }
        --sortedEnd;
    }

    if (sortedEnd > 1)
        quickSort(this, 0, sortedEnd - 1);

    if (flags & kUniqueSort) {
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (compareCounted(i, i + 1) == 0) {
                result = integerToAtom(0);
                return;
            }
        }
    }
    if (flags & kReturnIndexedArray) {
        ArrayObject* indices = ArrayClass::of(toplevel)->newArray(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Atom index = core->uintToAtom(positions[i]);
            indices->appendDenseValues(&index, 1);
        }
        result = indices->toAtom();
        return;
    }
    AtomList& source = singleField ? elements->list : values->list;
    for (uint32_t i = 0; i < presentEnd; ++i)
        object->setUintProperty(i, source.get(positions[i]));
    for (uint32_t i = presentEnd; i < count; ++i)
        object->deleteUintProperty(i);
}

Atom ArraySorter::valueAt(uint32_t i) const
{
    return values->list.get(positions[i]);
}

void ArraySorter::swap(uint32_t i, uint32_t j)
{
    std::swap(positions[i], positions[j]);
}

void ArraySorter::quickSort(ArraySorter* s, uint32_t lo, uint32_t hi)
{
    struct Range {
        uint32_t lo, hi;
    };
    // The larger part waits, so at most log2 of a 32-bit length wait.
    Range pending[33];
    uint32_t waiting = 0;
    if (lo >= hi)
        return;
    for (;;) {
        const uint32_t size = hi - lo + 1;
        if (size == 2) {
            if (s->compareCounted(lo, lo + 1) > 0)
                s->swap(lo, lo + 1);
        } else if (size == 3) {
            if (s->compareCounted(lo, lo + 1) > 0)
                s->swap(lo, lo + 1);
            if (s->compareCounted(lo + 1, lo + 2) > 0) {
                s->swap(lo + 1, lo + 2);
                if (s->compareCounted(lo, lo + 1) > 0)
                    s->swap(lo, lo + 1);
            }
        } else {
            s->swap(lo + size / 2, lo);
            uint32_t i = lo;
            uint64_t j = uint64_t{hi} + 1;
            for (;;) {
                ++i;
                while (i <= hi && s->compareCounted(i, lo) <= 0)
                    ++i;
                --j;
                while (j > lo && s->compareCounted(static_cast<uint32_t>(j), lo) >= 0)
                    --j;
                if (j < i)
                    break;
                s->swap(i, static_cast<uint32_t>(j));
            }
            s->swap(lo, static_cast<uint32_t>(j));
            // Left: lo .. j - 1; right: i .. hi.
            const uint64_t leftSize = j - lo;
            const uint64_t rightSize = i <= hi ? uint64_t{hi} - i + 1 : 0;
            const Range left{lo, static_cast<uint32_t>(j) - 1};
            const Range right{i, hi};
            const bool leftLarger = leftSize >= rightSize;
            const Range larger = leftLarger ? left : right;
            const Range smaller = leftLarger ? right : left;
            const uint64_t largerSize = leftLarger ? leftSize : rightSize;
            const uint64_t smallerSize = leftLarger ? rightSize : leftSize;
            if (largerSize >= 2)
                pending[waiting++] = larger;
            if (smallerSize >= 2) {
                lo = smaller.lo;
                hi = smaller.hi;
                continue;
            }
        }
        if (waiting == 0)
            return;
        const Range next = pending[--waiting];
        lo = next.lo;
        hi = next.hi;
    }
}

int32_t ArraySorter::scriptCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    Atom argv[3] = {s->object ? s->object->toAtom() : kNullObjectAtom, s->valueAt(i), s->valueAt(j)};
    const Atom r = atomToObject(s->compareFunction)->call(2, argv);
    double d;
    if (isIntegerAtom(r)) {
        d = integerAtomValue(r);
    } else {
        d = s->core->atomToNumber(r);
        d = std::isnan(d) ? 0 : std::trunc(d);
    }
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int32_t ArraySorter::numericCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    const Atom a = s->valueAt(i);
    const Atom b = s->valueAt(j);
    if (isIntegerAtom(a) && isIntegerAtom(b))
        return integerAtomValue(a) - integerAtomValue(b);
    return compareNumbers(s->core->atomToNumber(a), s->core->atomToNumber(b));
}

int32_t ArraySorter::numericCompareRaw(ArraySorter* s, uint32_t i, uint32_t j)
{
    const Atom a = s->valueAt(i);
    const Atom b = s->valueAt(j);
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        // The difference of the 32-bit tagged words (value << 3 | 6): right
        // only while the values differ by less than 2^28.
        const uint32_t wa = (static_cast<uint32_t>(integerAtomValue(a)) << 3) | 6u;
        const uint32_t wb = (static_cast<uint32_t>(integerAtomValue(b)) << 3) | 6u;
        return static_cast<int32_t>(wa - wb);
    }
    return compareNumbers(s->core->atomToNumber(a), s->core->atomToNumber(b));
}

int32_t ArraySorter::stringCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    return compareTexts(s->core->atomToString(s->valueAt(i)), s->core->atomToString(s->valueAt(j)));
}

int32_t ArraySorter::caseInsensitiveStringCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    return compareTexts(s->core->atomToString(s->valueAt(i))->toLowerCase(),
                        s->core->atomToString(s->valueAt(j))->toLowerCase());
}

int32_t ArraySorter::reverseCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    return s->innerCompare(s, j, i);
}

int32_t ArraySorter::fieldCompare(ArraySorter* s, uint32_t i, uint32_t j)
{
    const Atom a = s->valueAt(i);
    const Atom b = s->valueAt(j);
    const int32_t sign = (s->flags & kDescending) ? -1 : 1;
    if (!isObjectAtom(b))
        return sign * (isNonNullObject(a) ? -1 : 0);
    if (!isNonNullObject(a))
        return sign * (isNonNullObject(b) ? 1 : 0);
    if (!isNonNullObject(b))
        return sign * -1;
    AvmCore* core = s->core;
    for (uint32_t f = 0; f < s->fieldCount; ++f) {
        const SortField& field = s->fields[f];
        const Atom va = readField(s->toplevel, a, field.name);
        const Atom vb = readField(s->toplevel, b, field.name);
        int32_t r = 0;
        if ((va == kUndefinedAtom) != (vb == kUndefinedAtom)) {
            r = vb == kUndefinedAtom ? -1 : 1;
        } else if (va == kUndefinedAtom) {
            const bool aHas = hasField(s->toplevel, atomToObject(a), field.name);
            const bool bHas = hasField(s->toplevel, atomToObject(b), field.name);
            r = aHas == bHas ? 0 : (bHas ? 1 : -1);
        } else if (field.options & kNumeric) {
            r = compareNumbers(core->atomToNumber(va), core->atomToNumber(vb));
        } else {
            String* ta = core->atomToString(va);
            String* tb = core->atomToString(vb);
            if (field.options & kCaseInsensitive) {
                ta = ta->toLowerCase();
                tb = tb->toLowerCase();
            }
            r = compareTexts(ta, tb);
        }
        if (r != 0)
            return (field.options & kDescending) ? -r : r;
    }
    return 0;
}

// ---- The natives

Atom ArrayClass::genericSort(Toplevel* toplevel, Atom o, ArrayObject* args)
{
    if (!isNonNullObject(o))
        return kUndefinedAtom;
    AvmCore* core = toplevel->core();
    const uint32_t argc = args->getLength();
    int32_t flags = 0;
    Atom compareFunction = kUndefinedAtom;
    if (argc > 0) {
        const Atom first = args->getUintProperty(0);
        if (sorterIsNumberAtom(first)) {
            flags = core->atomToInt32(first);
        } else if (isNonNullObject(first)) {
            ClassClosure* functionClass = toplevel->functionClass;
            compareFunction = toplevel->coerce(first, functionClass->ivtable()->traits);
            if (argc > 1) {
                const Atom second = args->getUintProperty(1);
                if (!sorterIsNumberAtom(second))
                    toplevel->throwTypeErrorArgs2(kCheckTypeFailedError, core->formatAtom(second),
                                                  className(toplevel, toplevel->numberClass, "Number"));
                flags = core->atomToInt32(second);
            }
        } else {
            toplevel->throwTypeErrorArgs2(kCheckTypeFailedError, core->formatAtom(first),
                                          className(toplevel, toplevel->functionClass, "Function"));
        }
    }
    ArraySorter::Compare chosen = compareFunction != kUndefinedAtom ? ArraySorter::scriptCompare
                                                                   : ArraySorter::comparatorForFlags(core, flags);
    ArraySorter::Compare inner = nullptr;
    if (flags & ArraySorter::kDescending) {
        inner = chosen;
        chosen = ArraySorter::reverseCompare;
    }
    Atom result = kUndefinedAtom;
    ArraySorter sorter(result, toplevel, atomToObject(o), flags, chosen, inner, compareFunction, 0, nullptr);
    return result;
}

Atom ArrayClass::genericSortOn(Toplevel* toplevel, Atom o, Atom names, Atom options)
{
    if (!isNonNullObject(o))
        return kUndefinedAtom;
    AvmCore* core = toplevel->core();
    std::vector<SortField> fields;
    // The interned names stay referenced from the collected heap while the
    // sort runs.
    auto* kept = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) HeapList<AtomList>(core->gc, 0);
    int32_t flags = 0;
    auto addField = [&](Atom name, int32_t fieldOptions) {
        String* interned = core->internStringAtom(name);
        kept->list.add(interned->toAtom());
        fields.push_back(SortField{interned, fieldOptions});
    };
    if (isStringAtom(names)) {
        flags = core->atomToInt32(options);
        addField(names, flags);
    } else if (isArray(toplevel, names)) {
        ArrayObject* list = static_cast<ArrayObject*>(atomToObject(names));
        const uint32_t count = list->getLength();
        // A script-chosen length of the names Array: refused like any list
        // that would reach the 2^27-item limit, before anything is read.
        if (count >= ArrayObject::denseItemLimit())
            toplevel->throwError(kOutOfMemoryError);
        for (uint32_t i = 0; i < count; ++i)
            addField(list->getUintProperty(i), 0);
        if (isArray(toplevel, options)) {
            ArrayObject* optionList = static_cast<ArrayObject*>(atomToObject(options));
            if (optionList->getLength() == count) {
                for (uint32_t i = 0; i < count; ++i)
                    fields[i].options = core->atomToInt32(optionList->getUintProperty(i));
                flags = count ? fields[0].options : 0;
            }
        } else {
            flags = core->atomToInt32(options);
            for (SortField& field : fields)
                field.options = flags;
        }
    }
    Atom result = kUndefinedAtom;
    {
        ArraySorter sorter(result, toplevel, atomToObject(o), flags, ArraySorter::fieldCompare, nullptr,
                           kUndefinedAtom, static_cast<uint32_t>(fields.size()), fields.data());
    }
    kept->list.destroy();
    return result;
}

}  // namespace tolvane
