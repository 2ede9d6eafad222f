// What the runtime core asks of a type: its builtin type code, the subtype
// test, its name and namespace, and for the Traits of a class object its
// base and the Traits of its instances. The object model's Traits derives
// from this class; until it exists, tests supply their own types.
#pragma once

#include "vm/core/BuiltinType.h"

namespace tolvane {

class Namespace;
class String;

class TraitsBase {
public:
    // Whether this is the object model's Traits (the only subclass outside
    // tests): the type tests then reach it with a static cast and test
    // subtypes inline, without a virtual call or run-time type information.
    bool isObjectModelTraits() const { return m_objectModelTraits; }

    virtual BuiltinType builtinType() const = 0;
    // The subtype test: whether a value whose type is this one is also of
    // type t (t is this type, one of its bases or one of its interfaces).
    virtual bool isSubtypeOf(const TraitsBase* t) const = 0;
    // The name and its namespace; either may be null.
    virtual String* name() const = 0;
    virtual Namespace* ns() const = 0;
    // The base type, or null.
    virtual const TraitsBase* base() const = 0;
    // For the Traits of a class object: the Traits of its instances.
    virtual const TraitsBase* instanceTraits() const = 0;

protected:
    explicit TraitsBase(bool objectModelTraits = false) : m_objectModelTraits(objectModelTraits) {}
    ~TraitsBase() = default;

private:
    bool m_objectModelTraits;
};

}  // namespace tolvane
