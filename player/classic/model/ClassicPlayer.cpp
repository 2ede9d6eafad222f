/*
 * Builds and tears down the player object and maps each garbage collector to its player through a
 * linked list of registry slots. Writers to that list hold a lock, while lookups walk it with
 * atomic loads, so the order of stores matters. The constructor sets up the name tables and rooted
 * objects before it registers the player, and the destructor unregisters before it frees them. The
 * remaining methods pick the version in force, record text-field bindings, create script objects
 * and arrays in the current security context, and screen arguments before they reach the stack.
 */
#include "player/classic/model/ClassicPlayer.h"

#include "player/classic/model/ClassicNames.h"
#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/foundation/numeric/WrappingArithmetic.h"
#include "player/foundation/tables/RCObjectScriptNameHashTable.h"
#include "player/foundation/tables/VarHashTable.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace {

// The capacity hint of the pending text-field table.
constexpr int kPendingFieldTableHint = 16;

// Serialises registration and removal; ofCollector does not take it.
std::mutex g_registrationLock;

}  // namespace

// Head of the slot list, part of static storage. Removal empties a slot but leaves it linked, so a
// concurrent lookup can go on following the next pointers and a later registration can reuse the
// slot.
ClassicPlayer::RegistrySlot ClassicPlayer::s_registry;

void ClassicPlayer::registerPlayer(const Krgc::GC* gc, ClassicPlayer* player) {
    std::lock_guard<std::mutex> hold(g_registrationLock);
    RegistrySlot* last = &s_registry;
    for (RegistrySlot* slot = &s_registry; slot; slot = slot->next.load(std::memory_order_relaxed)) {
        if (!slot->collector.load(std::memory_order_relaxed)) {
            // The player goes in before the collector is released, so a lookup that matches the
            // collector also sees its player.
            slot->player.store(player, std::memory_order_relaxed);
            slot->collector.store(gc, std::memory_order_release);
            return;
        }
        last = slot;
    }
    auto* slot = new RegistrySlot;
    slot->player.store(player, std::memory_order_relaxed);
    slot->collector.store(gc, std::memory_order_relaxed);
    // Linking the slot with release publishes both fields at once, which is why the stores above
    // can be relaxed.
    last->next.store(slot, std::memory_order_release);
}

void ClassicPlayer::unregisterPlayer(const ClassicPlayer* player) {
    std::lock_guard<std::mutex> hold(g_registrationLock);
    for (RegistrySlot* slot = &s_registry; slot; slot = slot->next.load(std::memory_order_relaxed)) {
        if (slot->player.load(std::memory_order_relaxed) == player) {
            slot->collector.store(nullptr, std::memory_order_release);
            slot->player.store(nullptr, std::memory_order_relaxed);
        }
    }
}

ClassicPlayer::ClassicPlayer(Krgc::GC* gc)
    : m_gc(gc),
      m_stack(gc),
      m_editTextTable(std::make_unique<EditTextTable>()),
      m_root(gc, &m_rooted, sizeof(m_rooted)),
      m_gcInterface(gc, this) {
    m_internTable =
        static_cast<uintptr_t*>(Krgc::systemAlloc(m_internCapacity * sizeof(uintptr_t), Krgc::kSystemAllocZero));
    m_indexNames = static_cast<uintptr_t*>(
        Krgc::systemAlloc(static_cast<size_t>(m_indexNameCount) * sizeof(uintptr_t), Krgc::kSystemAllocZero));
    m_rooted.emptyString = StringRep16::createPlayerEmptyString(gc);
    m_rooted.sharedInfo = ScriptObjectInfo::create(gc);
    m_rooted.pendingTextFields = new (gc) RCObjectScriptNameHashTable(kPendingFieldTableHint, foldedNameLink);
    internConstantNames();
    // Comes last, so ofCollector cannot hand out a player whose tables are still being built.
    registerPlayer(gc, this);
}

ClassicPlayer::~ClassicPlayer() {
    // The host callbacks are roots of their own and count their functions.
    if (m_rooted.externalInterface) {
        m_rooted.externalInterface->clearCallbacks();
    }
    unregisterPlayer(this);
    Krgc::systemFree(m_internTable);
    Krgc::systemFree(m_indexNames);
    delete m_charsetTable;
}

// Takes no lock; the acquire loads pair with the release stores in registerPlayer. Null means that
// no player is registered for this collector.
ClassicPlayer* ClassicPlayer::ofCollector(const Krgc::GC* gc) {
    for (const RegistrySlot* slot = &s_registry; slot; slot = slot->next.load(std::memory_order_acquire)) {
        if (slot->collector.load(std::memory_order_acquire) == gc) {
            return slot->player.load(std::memory_order_relaxed);
        }
    }
    return nullptr;
}

bool ClassicPlayer::callFunctionFromTimeline(ScriptThread*, ScriptObject* thisObject, ScriptAtom methodName,
                                             ScriptObject* function, int argc, bool construct) {
    return callFunction(thisObject, methodName, function, argc, construct);
}

int ClassicPlayer::currentVersion() const {
    if (hasRunningActionContext()) {
        // A version of zero counts as not given and falls back to the root movie's.
        if (const int version = runningActionContextVersion()) {
            return version;
        }
    }
    return rootMovieVersion();
}

bool ClassicPlayer::isVersion8OrLater() const {
    // A running context of version 7 or lower does not decide the answer; the main movie can still
    // make it true.
    if (hasRunningActionContext() && runningActionContextVersion() > 7) {
        return true;
    }
    return mainMovieIsVersion8OrLater();
}

void ClassicPlayer::adoptCharsetTable(VarHashTable* table) {
    // Takes ownership of the table. Passing the table already held must do nothing, or it would be
    // deleted while still in use.
    if (table != m_charsetTable) {
        delete m_charsetTable;
        m_charsetTable = table;
    }
}

void ClassicPlayer::notePendingTextField(ScriptAtom name, ScriptAtom binding) {
    RCObjectScriptNameHashTable* table = m_rooted.pendingTextFields;
    const bool exact = rootMovieMatchesNamesExactly();
    const auto key = static_cast<uintptr_t>(name.word());
    // Drops any earlier binding of this name together with its count, so the newest one replaces
    // it.
    table->removeCounted(key, exact);
    // The table holds bare pointers, so the kind bits are masked off. The count added next belongs
    // to the table and is what removeCounted gives back.
    const auto value = static_cast<uintptr_t>(binding.word()) & ~uintptr_t{ScriptAtom::kKindMask};
    Krgc::incrementCounted(value);
    table->insert(key, value, exact);
}

void ClassicPlayer::setArgumentsAccessors(ScriptAtom getter, ScriptAtom setter) {
    m_rooted.argumentsGetter = getter;
    m_rooted.argumentsSetter = setter;
}

// Passes at once for the same context or the same security domain; everything else, including a
// missing context or object, is left to canAccessObject.
bool ClassicPlayer::passesOtherContextTest(ScriptObject* obj, int mode) {
    SecurityContext* current = currentSecurityContext();
    if (current && obj) {
        SecurityContext* own = obj->securityContext();
        if (own == current || (own && isSameSecurityDomain(current, own))) {
            return true;
        }
    }
    return canAccessObject(obj, mode);
}

void ClassicPlayer::pushArgument(ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeHandle:
        // A handle whose object is gone is pushed as null.
        if (!value.handleValue()->getObject(true)) {
            value = ScriptAtom::null();
        }
        break;
    case ScriptAtom::kTypeObject: {
        // The player's own pushes (no running content) and objects that
        // belong to no context are no cross-domain hand-over.
        if (!currentSecurityContext() || !value.objectValue()->securityContext()) {
            break;
        }
        // The callback is a captureless function with one untyped argument, so its inputs and
        // result travel in this struct. The result starts as false, which means refused until the
        // test says otherwise.
        struct Check {
            ClassicPlayer* player;
            ScriptObject* obj;
            bool allowed;
        } check{this, value.objectValue(), false};
        runWithQuietAccessChecks(
            [](void* arg) {
                auto* c = static_cast<Check*>(arg);
                c->allowed = c->player->passesSameDomainTest(c->obj, ScriptObject::kAccessStoredReference);
            },
            &check);
        // A refused object becomes null instead of being left out, so the number and positions of
        // the arguments stay the same.
        if (!check.allowed) {
            value = ScriptAtom::null();
        }
        break;
    }
    default:
        break;
    }
    m_stack.push(value);
}

void ClassicPlayer::reportStuckScript(bool notice) {
    // Set whether or not a notice is wanted.
    m_scriptStuck = true;
    if (notice) {
        scriptStuckNotice(kStuckPrototypeWalk);
    }
}

ScriptObject* ClassicPlayer::newScriptObject(int capacityHint) {
    auto* obj = new (m_gc) ScriptObject(this, capacityHint);
    obj->setSecurityContext(currentSecurityContext());
    return obj;
}

ScriptObject* ClassicPlayer::newArrayObject(int capacityHint) {
    // Room for the hint plus "length" and the usual prototype links.
    constexpr int kArrayExtraRecords = 3;
    // Compares before adding, so the sum cannot overflow: a hint of 10 becomes 13, and one within
    // 2 of the int maximum is used as it is.
    const int hint = capacityHint > std::numeric_limits<int>::max() - kArrayExtraRecords
                         ? capacityHint
                         : capacityHint + kArrayExtraRecords;
    ScriptObject* obj = newScriptObject(hint);
    obj->setKind(ScriptObject::kKindArray);
    obj->setLength(0, true);
    setObjectClassByCString(obj, "Array", false);
    return obj;
}

int32_t ClassicPlayer::doubleToInt32(double x) {
    return classicDoubleToInt32(x);
}
