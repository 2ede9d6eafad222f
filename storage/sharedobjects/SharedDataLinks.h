// The parent links of watched classic data: every object reachable from a
// shared object's "data" keeps, in its info record, a block listing the
// watched objects that refer to it (its parents) and those it refers to (its
// children), one node per parent and child pair. A change anywhere below
// "data" travels up these links to the data object, whose properties that
// lead to the change are marked and whose shared object becomes dirty.
//
// The blocks and nodes live outside the collected heap and hold no counts:
// the property values keep the objects alive. A block exists while its object
// is linked; it goes when the object's last node goes, or with the object
// (freeParentLinks, the object model's release of the link). Releasing
// touches only blocks and nodes, never another object, so it is safe while
// the collector finalises objects in any order.
//
// Walks over the links keep their own work lists: no walk recurses on the
// depth of the data.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstddef>
#include <vector>

class ScriptObject;
class ScriptVariable;

namespace shareddatalinks {

// Whether a value is an object the links watch: a plain Object or an Array
// (an untagged object). Shared objects, their data and objects with native
// records of their own are not.
ScriptObject* watchedChild(ScriptAtom value);

// Unties child from parent when no property of parent still refers to it;
// a child left without a parent unties its own children in turn.
void unlinkChild(ScriptObject* parent, ScriptObject* child);
// Ties every watched property of object under it (a loaded data object).
void linkChildren(ScriptObject* object);
// Unties every child of object (data being replaced or let go).
void unlinkChildren(ScriptObject* object);

// Whether object is linked under a parent.
bool hasParents(const ScriptObject* object);
// The number of parents and children object is linked with.
size_t parentCount(const ScriptObject* object);
size_t childCount(const ScriptObject* object);

// A change of object (of its property variable, or of the object as a whole
// when variable is null): every data object (kind 20) above it through the
// parent links, each link followed once, is handed to reached with the
// properties that lead to the change (the variable itself when object is
// data). A link whose data parent no longer refers to its child is dropped.
using DataReached = void (*)(void* context, ScriptObject* data, const std::vector<ScriptVariable*>& changed);
void walkToData(ScriptObject* object, ScriptVariable* variable, DataReached reached, void* context);

}  // namespace shareddatalinks

// Ties child under parent (once per pair); when child had no parent before,
// its own watched properties are tied under it in turn, and so on down.
void linkSharedDataChild(ScriptObject* parent, ScriptObject* child);

// The object model destroys object, whose info record held link: its nodes go
// from both sides, and children left without a parent untie theirs.
void freeParentLinks(ScriptObject* object, void* link);
