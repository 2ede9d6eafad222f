// Classic target paths ("_root", "_parent", "_global", "_level0", "..", the
// slash and dot forms), the scope list of an assignment, assignment by path,
// and display properties set by index.
#include "player/classic/model/ClassicPlayer.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScopeChain.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/WatchEntry.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <cstring>
#include <memory>

using Krgc::RCPtr;

namespace {

// "_global" is a path name from this version on.
constexpr int kFirstGlobalPathVersion = 6;
// A locked root stops "_root" for movies of this version and later.
constexpr int kFirstLockRootVersion = 7;
// The focus rectangle takes a boolean from this version on.
constexpr int kFirstBooleanFocusRectVersion = 6;

// Folds A to Z and returns every other character unchanged, whatever the locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The state of a path walk: node mode (a display node) or object mode.
struct ClassicPlayer::PathWalk {
    int flags = 0;
    bool legacy = false;
    bool exact = false;
    // Cleared after the first resolved segment. Level targets are tried while it is set, so a
    // level name later in a path is looked up like any other name.
    bool first = true;
    bool failed = false;
    // Set in node mode and null in object mode. The flush step in resolvePath tests this pointer
    // to pick stepNode or stepMember, so a step that changes mode must clear the other side.
    SObject* node = nullptr;
    // Counted, so the object reached so far stays alive while the next member is looked up.
    RCPtr<ScriptObject*> object;
    // Stays null when the walk starts in object mode; the root steps then fall back to
    // climbToRoot.
    SObject* currentRoot = nullptr;
    SObject* levelRoot = nullptr;
    ScriptObject* global = nullptr;
};

// Compares raw segment text with a constant name without interning the segment. Case counts when
// the root movie matches names exactly; otherwise "_ROOT" and "_root" are equal.
bool ClassicPlayer::isConstantName(const char* text, int length, ConstantName which) const {
    StringRep16* name = constantName(which).stringValue();
    const uint16_t* units = name->chars();
    if (!units || static_cast<int>(name->length()) != length) {
        return false;
    }
    const bool exact = rootMovieMatchesNamesExactly();
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Must come before the narrowing below: a unit such as 0x15F would be cut to 0x5F and pass
        // for an underscore.
        if (units[i] >= 0x80 || c >= 0x80) {
            return false;
        }
        const char u = static_cast<char>(units[i]);
        if (exact ? u != static_cast<char>(c) : asciiLower(u) != asciiLower(static_cast<char>(c))) {
            return false;
        }
    }
    return true;
}

// Follows parents up to the first locked root that counts, or to the node that has no parent. A
// non-null node therefore gives a non-null result.
SObject* ClassicPlayer::climbToRoot(SObject* node) {
    for (;;) {
        if (nodeIsLockedRoot(node) && !m_lockRootOverride) {
            ScriptThread* timeline = nodeTimeline(node);
            // The version is that of the locked node's own movie, not of the running code. A
            // locked root of version 6 is climbed past, one of version 7 ends the climb.
            if (timeline && timelineMovieVersion(timeline) >= kFirstLockRootVersion) {
                return node;
            }
        }
        SObject* parent = nodeParent(node);
        if (!parent) {
            return node;
        }
        node = parent;
    }
}

// Object-mode step: reads the segment as a member and moves to its value. A value that is not an
// object fails the walk, even for the last segment. An object that owns a timeline with a display
// node switches the walk back to node mode, so clips below it can be found by name.
bool ClassicPlayer::stepMember(PathWalk& walk, const char* segment, int length) {
    if (walk.flags & kPathNodesOnly) {
        return false;
    }
    // The segment buffer has no terminator, so the text is copied before it is used as a C string.
    const std::string text(segment, static_cast<size_t>(length));
    ScriptAtom value;
    if (!walk.object.value() || !getMember(walk.object, internName(text.c_str()), &value, walk.exact)) {
        return false;
    }
    ScriptObject* next = atomToObject(value);
    if (!next) {
        return false;
    }
    walk.object = next;
    ScriptThread* timeline = next->getTimeline();
    // The global object stays in object mode even if it has a timeline, so later segments are read
    // as its members.
    SObject* node = timeline && next != walk.global ? timelineNode(timeline) : nullptr;
    if (node) {
        walk.node = node;
        walk.object = nullptr;
    }
    return true;
}

// Node-mode step. The order of tests is the precedence of names: level, root, parent, global,
// child clip, then member of the node's object. A child clip whose name equals a recognised path
// word is therefore not reached by that name.
bool ClassicPlayer::stepNode(PathWalk& walk, const char* segment, int length) {
    const std::string text(segment, static_cast<size_t>(length));
    if (walk.first) {
        const int32_t level = parseLevelTarget(text.c_str());
        if (level >= 0) {
            // A refused internal level fails the whole path; it does not fall through to the
            // search for a child of that name.
            if (level >= kFirstInternalLevel && !securityContextDomainFlag(currentSecurityContext())) {
                return false;
            }
            walk.node = levelRootNode(level);
            return walk.node != nullptr;
        }
    }
    if (!walk.legacy && isConstantName(segment, length, kNameRoot)) {
        walk.node = walk.currentRoot ? walk.currentRoot : climbToRoot(walk.node);
        return true;
    }
    // The two-dot form works in legacy contexts too, while the spelled-out root and parent names
    // do not.
    if (text == ".." || (!walk.legacy && isConstantName(segment, length, kNameParent))) {
        // The current root is a ceiling: a parent step from it fails even when the node has a
        // parent in the display tree.
        if (walk.node == walk.currentRoot) {
            return false;
        }
        SObject* parent = nodeParent(walk.node);
        if (!parent || !nodeTimeline(parent)) {
            return false;
        }
        walk.node = parent;
        return true;
    }
    if (currentVersion() >= kFirstGlobalPathVersion && isConstantName(segment, length, kNameGlobal)) {
        // Stored in the walk as well, because stepMember compares its results with this pointer to
        // recognise the global object.
        walk.global = getGlobalObject(true);
        walk.object = walk.global;
        walk.node = nullptr;
        return walk.global != nullptr;
    }
    const ScriptAtom name = internName(text.c_str());
    for (SObject* child = nodeFirstChild(walk.node); child; child = nodeNextSibling(child)) {
        const int type = nodeCharacterType(child);
        if (type != kCharacterSprite && type != kCharacterPlayerClip && type != kCharacterButton &&
            type != kCharacterEditText) {
            continue;
        }
        const ScriptAtom childName = nodeName(child);
        // Needed before the comparison: sameFoldedName reads the pointer as a string, which holds
        // for name atoms.
        if (childName.kind() != ScriptAtom::kName) {
            continue;
        }
        if (childName == name || (!walk.exact && sameFoldedName(childName.pointerValue(), name.pointerValue()))) {
            // With duplicate names the first sibling in list order wins.
            walk.node = child;
            return true;
        }
    }
    // No clip of that name: the segment is a member of the node's object.
    ScriptThread* timeline = nodeTimeline(walk.node);
    walk.object = timeline ? timelineScriptObject(timeline) : nullptr;
    walk.node = nullptr;
    // Under kPathNodesOnly this call fails at once, so a missing clip ends such a path.
    return stepMember(walk, segment, length);
}

// Cuts the path into segments in one pass and resolves each as soon as it is complete. For
// "/a/b:c" the leading slash moves to the root, then a, b and c are stepped in turn. Null comes
// back for a null start, an empty path, a failed segment or a result that fails the domain test.
ScriptObject* ClassicPlayer::resolvePath(ScriptObject* start, const char* path, int flags, ScriptThread* hint) {
    if (!start || !path || !*path) {
        return nullptr;
    }
    PathWalk walk;
    walk.flags = flags;
    walk.legacy = hasRunningActionContext() && runningActionContextIsLegacy();
    walk.exact = rootMovieMatchesNamesExactly();
    walk.global = getGlobalObject(false);
    ScriptThread* timeline = start->getTimeline();
    SObject* node = timeline ? timelineNode(timeline) : nullptr;
    if (node) {
        // The hint decides whose root applies. setVariableByPath passes its own timeline here, so
        // the root does not change with the scope being tried.
        getCurrentRoot(hint ? hint : timeline, &walk.currentRoot, &walk.levelRoot);
        walk.node = node;
    } else {
        walk.object = start;
    }

    // While true, a dot separates segments. Any slash turns it off for the rest of the path, and
    // in a legacy context "a.b" is one segment from the start.
    bool dots = !walk.legacy;
    size_t i = 0;
    if (path[0] == '/') {
        dots = false;
        if (walk.node) {
            walk.node = walk.currentRoot ? walk.currentRoot : climbToRoot(walk.node);
        }
        i = 1;
    }
    char segment[kMaxPathSegment];
    int length = 0;
    const auto flush = [&] {
        // Empty segments are skipped, so "a//b" resolves like "a/b" and a trailing separator does
        // no harm.
        if (length == 0 || walk.failed) {
            length = 0;
            return;
        }
        walk.failed = walk.node ? !stepNode(walk, segment, length) : !stepMember(walk, segment, length);
        walk.first = false;
        length = 0;
    };
    const auto append = [&](char c) {
        segment[length++] = c;
        // Flushing at the full size keeps the next write inside the buffer; characters after that
        // begin a new segment.
        if (length == kMaxPathSegment) {
            flush();
        }
    };
    for (; path[i] && !walk.failed; ++i) {
        const char c = path[i];
        if (c == '/') {
            flush();
            dots = false;
        } else if (c == ':' && !(flags & kPathNoColon)) {
            // A colon right before a slash belongs to the name: "a:/b" gives the segments "a:" and
            // "b".
            if (path[i + 1] == '/') {
                append(c);
            } else {
                flush();
            }
        } else if (c == '.' && dots) {
            if (path[i + 1] == '.') {
                // Two dots: the rest of the path is slash syntax, and both
                // dots belong to the segment.
                dots = false;
                append('.');
                append('.');
                // Skips the second dot, which is already in the segment. In "../box" the slash
                // then flushes ".." before "box" is collected.
                ++i;
            } else {
                flush();
            }
        } else {
            append(c);
        }
    }
    // The last segment has no separator after it to trigger its step.
    flush();
    if (walk.failed) {
        return nullptr;
    }
    // This is a plain pointer, and the walk's own reference ends with the function. A caller that
    // keeps using the object takes a reference, as setVariableByPath does.
    ScriptObject* result = walk.object;
    if (walk.node) {
        ScriptThread* nodeOwner = nodeTimeline(walk.node);
        result = nodeOwner ? timelineScriptObject(nodeOwner) : nullptr;
    }
    return result && passesSameDomainTest(result, ScriptObject::kAccessStoredReference) ? result : nullptr;
}

// Writes the scopes in chain order, ends them with null and returns the count without that null.
// The list needs room for kMaxScopes + 1 entries, and an entry itself may be null when the
// timeline has no object.
int ClassicPlayer::buildScopeList(ScriptThread* timeline, ScriptObject** list) {
    if (!timeline) {
        timeline = rootTimeline();
    }
    ScriptObject* own = timeline ? timelineScriptObject(timeline) : nullptr;
    int n = 0;
    if (hasRunningActionContext() && !runningActionContextIsLegacy()) {
        for (ScopeChain* link = runningActionContextScopeChain(); link && n < kMaxScopes; link = link->next()) {
            ScriptObject* obj = link->handle() ? link->handle()->getObject(true) : nullptr;
            list[n++] = obj ? obj : defaultScopeObject();
        }
        if (n >= 3 && timeline && timelineDepth(timeline) != kGlobalsHolderDepth) {
            // The second entry from the end is the timeline's place: with four scopes, entry 2 is
            // replaced when it belongs to another timeline. New variables land there, so they go
            // to the timeline asked for.
            ScriptObject*& entry = list[n - 2];
            if (!entry || entry->getTimeline() != timeline) {
                entry = own;
            }
        }
    } else if (hasRunningActionContext()) {
        list[n++] = own;
    } else {
        list[n++] = own;
        list[n++] = getGlobalObject(true);
    }
    list[n] = nullptr;
    return n;
}

// Starts at the prototype, not at the object itself, and looks for a variable with a getter. It
// lets an assignment reach an inherited accessor although the object has no such variable of its
// own.
bool ClassicPlayer::prototypeHasAccessor(ScriptObject* obj, ScriptAtom name) {
    ScriptObject* proto = obj->getProto();
    for (int walked = 0; proto; ++walked, proto = proto->getProto()) {
        // Bounds the walk, since a prototype chain can be made circular; reaching the limit marks
        // the script as stuck.
        if (walked == ScriptObject::kMaxPrototypeWalk) {
            setScriptStuck(true);
            return false;
        }
        if (!(proto->objFlags() & ScriptObject::kHasAccessors) || !proto->findVariable(name)) {
            continue;
        }
        WatchEntry* entry = proto->findWatchEntry(name);
        if (entry && !entry->getter.atom().isUndefined()) {
            return true;
        }
    }
    return false;
}

// Tries the scopes in order and stops at the first that takes the value. A separator at index 5 of
// "_root.x" gives the target "_root" and the variable "x"; the target is resolved afresh from each
// scope.
void ClassicPlayer::setVariableByPath(ScriptThread* timeline, const char* name, ScriptAtom value) {
    if (!name) {
        return;
    }
    Krgc::SystemText target;
    ScriptAtom variable;
    const int32_t separator = findPathSeparator(name);
    if (separator >= 0) {
        target.reset(copyCStringN(name, separator));
        variable = internName(name + separator + 1);
    } else {
        variable = internName(name);
    }
    // Keeps the value counted through the path walks and field updates that come before it is
    // stored.
    RCScriptAtom held;
    held = value;
    const bool legacy = hasRunningActionContext() && runningActionContextIsLegacy();
    const bool exact = rootMovieMatchesNamesExactly();
    ScriptObject* scopes[kMaxScopes + 1];
    const int n = buildScopeList(timeline, scopes);
    ScriptObject* defaultScope = defaultScopeObject();
    for (int i = 0; i < n; ++i) {
        ScriptObject* scope = scopes[i];
        if (!scope || scope == defaultScope) {
            continue;
        }
        ScriptObject* obj = scope;
        if (target) {
            obj = resolvePath(scope, target.get(), 0, timeline);
            if (!obj || !passesSameDomainTest(obj, ScriptObject::kAccessVariable)) {
                continue;
            }
        }
        const RCPtr<ScriptObject*> holdObject(obj);
        // "scroll" of an object bound to a text field scrolls the field.
        const ScriptAtom bound = obj->info()->boundName;
        const ScriptAtom scroll = constantName(kNameScroll);
        if (bound.kind() == ScriptAtom::kName &&
            (variable == scroll || (!exact && sameFoldedName(variable.pointerValue(), scroll.pointerValue())))) {
            const Krgc::SystemText fieldName(bound.toNewCString());
            m_editTextTable->setCaseSensitive(exact);
            if (m_editTextTable->firstRecord(fieldName.get())) {
                updateBoundTextFieldsByName(fieldName.get());
                const int32_t line = doubleToInt32(atomToNumber(held.atom(), false));
                // Looked up again, so that no record pointer is kept across the update above.
                if (RichEdit* field = m_editTextTable->firstRecord(fieldName.get())) {
                    // Script counts lines from 1 and the field from 0, so 1 becomes 0. The
                    // unsigned subtraction lets the lowest int32 wrap to the highest instead of
                    // overflowing.
                    setEditTextScrollV(field, static_cast<int32_t>(static_cast<uint32_t>(line) - 1));
                    markEditTextDirty(field);
                }
                return;
            }
        }
        ScriptThread* owner = obj->getTimeline();
        // In a legacy context a property name is not special here and is stored as a plain
        // variable.
        if (!legacy && owner) {
            const int index = propertyIndexByName(variable);
            if (index >= 0) {
                setPropertyByIndex(owner, index, held.atom());
                return;
            }
        }
        // All but the last two scopes take the value only if they already know the name. With four
        // scopes, 0 and 1 need the variable or an inherited accessor, while 2 accepts a new one.
        if (n - i - 1 >= 2 && !obj->findVariable(variable) && !prototypeHasAccessor(obj, variable)) {
            continue;
        }
        obj->setVariable(variable, held.atom(), 0);
        return;
    }
}

void ClassicPlayer::setPropertyByIndex(ScriptThread* timeline, int index, ScriptAtom value) {
    if (!timeline || index < 0 || index >= kPropertyCount) {
        return;
    }
    ScriptObject* obj = timelineScriptObject(timeline);
    SecurityContext* context = obj ? obj->securityContext() : nullptr;
    // An object whose context carries the domain flag accepts changes from that very context
    // alone; other callers are ignored without an error.
    if (context && securityContextDomainFlag(context) && currentSecurityContext() != context) {
        return;
    }
    if (!timelineNode(timeline)) {
        return;
    }
    switch (index) {
    // These properties are read-only, so an assignment does nothing.
    case kPropertyTarget:
    case kPropertyDropTarget:
    case kPropertyUrl:
        return;
    case kPropertyName: {
        const ScriptAtom name = value.typeCode() == ScriptAtom::kTypeName ? value.effective() : atomToNameAtom(value);
        // Also runs for a null value, which leaves the name itself unchanged.
        clearTimelineFromActionContexts(timeline);
        if (!value.isNull()) {
            setNameProperty(timeline, name);
        }
        return;
    }
    case kPropertyFocusRect:
        if (timelineMovieVersion(timeline) >= kFirstBooleanFocusRectVersion &&
            timelineCharacterType(timeline) != kCharacterPlayerRoot) {
            // Three states: undefined and null give -1, other values give 0 or 1.
            const int state = value.isUndefined() || value.isNull() ? -1 : (atomToBoolean(value) ? 1 : 0);
            setFocusRectProperty(timeline, state);
            return;
        }
        // Older movies and the player root take the numeric route below.
        break;
    case kPropertyQuality: {
        const Krgc::SystemText text(atomToNewCString(value));
        setQualityProperty(text.get());
        return;
    }
    default:
        break;
    }
    const double number = atomToNumber(value, true);
    // A value that converts to NaN leaves the property as it was.
    if (!std::isnan(number)) {
        setNumericProperty(timeline, index, number);
    }
}
