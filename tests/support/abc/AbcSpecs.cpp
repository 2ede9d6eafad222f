/*
 * Builds Trait entries for the kinds in TraitKind, each factory filling the fields its kind uses
 * and leaving the rest at their defaults. Indices are stored as given, with no check against a
 * pool; attributes and metadata are added afterwards through withAttrs and withMetadata.
 */
#include "tests/support/abc/AbcSpecs.h"

namespace abctest {

namespace {

// id takes a slot id or a disp id and index a method or class index, depending on kind.
Trait make(uint32_t name, TraitKind kind, uint32_t id, uint32_t index)
{
    Trait t;
    t.name = name;
    t.kind = kind;
    t.id = id;
    t.index = index;
    return t;
}

}  // namespace

Trait Trait::slot(uint32_t name, uint32_t slotId, uint32_t type, uint32_t valueIndex, uint8_t valueKind)
{
    // A slot refers to no method or class, so index stays 0. valueKind is a raw byte: a ConstKind
    // or NsKind has to be cast to it.
    Trait t = make(name, TraitKind::Slot, slotId, 0);
    t.typeName = type;
    t.valueIndex = valueIndex;
    t.valueKind = valueKind;
    return t;
}

Trait Trait::constant(uint32_t name, uint32_t slotId, uint32_t type, uint32_t valueIndex, uint8_t valueKind)
{
    // Same fields as a slot; the kind alone differs.
    Trait t = slot(name, slotId, type, valueIndex, valueKind);
    t.kind = TraitKind::Const;
    return t;
}

Trait Trait::method(uint32_t name, uint32_t dispId, uint32_t methodIndex)
{
    return make(name, TraitKind::Method, dispId, methodIndex);
}

Trait Trait::getter(uint32_t name, uint32_t dispId, uint32_t methodIndex)
{
    return make(name, TraitKind::Getter, dispId, methodIndex);
}

Trait Trait::setter(uint32_t name, uint32_t dispId, uint32_t methodIndex)
{
    return make(name, TraitKind::Setter, dispId, methodIndex);
}

Trait Trait::function(uint32_t name, uint32_t slotId, uint32_t methodIndex)
{
    return make(name, TraitKind::Function, slotId, methodIndex);
}

Trait Trait::classTrait(uint32_t name, uint32_t slotId, uint32_t classIndex)
{
    return make(name, TraitKind::Class, slotId, classIndex);
}

}  // namespace abctest
