/*
 * Writes and reads the one-word tagged values, picking the kind on a store and following it to the
 * payload on a read. Stores funnel downwards: integers that do not fit go to the double path, text
 * goes through setString, and new objects and arrays pass through setObject, which hands timelines
 * to setObjectHandle. Readers look through a bound word to the value in its record, so they give
 * the same answer for bound and unbound atoms. Stores here overwrite the word without releasing
 * what it held.
 */
#include "player/classic/model/ScriptAtom.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/TextField.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/GC.h"

// Valid on a kind-7 word only, since binding() is null for the rest and is not tested here;
// effective() makes that check first.
ScriptAtom ScriptAtom::boundValue() const {
    return binding()->m_value.atom();
}

double ScriptAtom::numberValue() const {
    const ScriptAtom e = effective();
    if (e.kind() == kNumber && e.pointerValue()) {
        return *reinterpret_cast<const double*>(e.pointerValue());
    }
    // The shift keeps the sign: -5 is stored as -40 and comes back as -5. A kind-1 word with no
    // box gives 0.
    return static_cast<double>(e.m_data >> kKindBits);
}

void ScriptAtom::setInt(int32_t n, ClassicPlayer* player) {
    if (fitsInteger(n)) {
        *this = integer(n);
    } else {
        setDouble(n, player);
    }
}

void ScriptAtom::setDouble(double x, ClassicPlayer* player) {
    // The 29-bit integer test made explicit: truncate (saturating, NaN to
    // 0), sign-extend the low 29 bits, and compare with x. -0.0 compares
    // equal to 0 and becomes the integer 0.
    const int32_t t = saturatingTruncateToInt32(x);
    // 2^28 wraps to -2^28 here, differs from x and is boxed; 2.5 truncates to 2 and is boxed too,
    // as is NaN, which equals nothing.
    const int32_t low29 = static_cast<int32_t>(static_cast<uint32_t>(t) << kKindBits) >> kKindBits;
    if (static_cast<double>(low29) == x) {
        *this = integer(low29);
        return;
    }
    // Copies of an atom share its box, so a new number takes a new box; writing into the old one
    // would change those copies as well.
    auto* box = static_cast<double*>(player->gc()->alloc(sizeof(double), 0));
    *box = x;
    *this = ofPointer(box, kNumber);
}

void ScriptAtom::setCString(ClassicPlayer* player, const char* text, int version) {
    if (version < StringRep16::kFirstUnicodeVersion && !text) {
        return;
    }
    setString(StringRep16::createFromCString(player, text, version));
}

void ScriptAtom::setZinthString(ClassicPlayer* player, const ZinthString& zs, int version) {
    setString(StringRep16::createFromCString(player, zs.buffer(), version));
}

void ScriptAtom::setObject(ScriptObject* obj) {
    if (!obj) {
        setUndefined();
        return;
    }
    if (ClassicPlayer* player = ClassicPlayer::ofHeapObject(obj)) {
        // Tested before the timeline branch, so a refused timeline object gives undefined and not
        // a handle.
        if (!player->passesSameDomainTest(obj, ScriptObject::kAccessStoredReference)) {
            setUndefined();
            return;
        }
    }
    if (ScriptThread* timeline = obj->getTimeline()) {
        setObjectHandle(timeline);
        return;
    }
    *this = ofPointer(obj, kObject);
}

void ScriptAtom::setObjectHandle(ScriptThread* thread) {
    ClassicPlayer* player = ClassicPlayer::ofHeapObject(thread);
    // A timeline without a script object gets one here.
    ScriptObject* obj = player ? player->ensureTimelineScriptObject(thread) : nullptr;
    // getWeakHandle() needs an object to work on; it makes the handle on first use.
    if (!obj) {
        setUndefined();
        return;
    }
    *this = ofPointer(obj->getWeakHandle(), kHandle);
}

void ScriptAtom::setNewObject(ClassicPlayer* player) {
    setObject(player->newScriptObject(0));
}

void ScriptAtom::setNewArray(ClassicPlayer* player) {
    setObject(player->newArrayObject(0));
}

ScriptThread* ScriptAtom::toDisplayObject() const {
    ScriptObject* obj = nullptr;
    switch (typeCode()) {
    case kTypeHandle:
        obj = handleValue()->getObject(false);
        break;
    case kTypeObject:
        obj = objectValue();
        break;
    default:
        break;
    }
    return obj ? obj->getTimeline() : nullptr;
}

ScriptObject* ScriptAtom::toScriptObject() const {
    switch (typeCode()) {
    case kTypeObject:
        return objectValue();
    case kTypeHandle:
        return handleValue()->getObject(false);
    default:
        return nullptr;
    }
}

char* ScriptAtom::toNewCString() const {
    // Catches a string or name with a null pointer (words 4 and 5) before stringValue() is
    // dereferenced.
    if (effective().m_data < kKindMask + 1) {
        return newEmptyCString();
    }
    char* text = stringValue()->toNewCString();
    return text ? text : newEmptyCString();
}

char* ScriptAtom::toNewUtf8CString() const {
    if (effective().m_data < kKindMask + 1) {
        return newEmptyCString();
    }
    char* text = stringValue()->toNewUtf8();
    return text ? text : newEmptyCString();
}

bool ScriptAtom::isNonEmptyName() const {
    return typeCode() == kTypeName && stringValue() && stringValue()->length() != 0;
}

void ScriptAtom::getBindingName(ScriptAtom* out) const {
    *out = isBound() ? binding()->m_bindingName.atom() : undefined();
}

void ScriptAtom::bindToName(ClassicPlayer* player, ScriptAtom name) {
    if (name.typeCode() != kTypeName) {
        if (isBound()) {
            *this = boundValue();
        }
        return;
    }
    auto* record = new (player->gc()) TextField();
    // Taking the effective value keeps records from nesting: rebinding a bound atom moves its
    // plain value into the new record, and effective() looks through one level only.
    record->setValue(effective());
    record->setBindingName(name.effective());
    *this = ofPointer(record, kBound);
}
