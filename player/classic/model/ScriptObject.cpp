// The classic object's life: construction of the record store, the info
// record with its shared default, native data, handles and scope chains,
// clearing and destruction.
#include "player/classic/model/ScriptObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/Finalization.h"
#include "player/classic/model/ScopeChain.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/ScriptVarIndexNameHashTable.h"
#include "player/classic/model/ScriptWatchHashTable.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <algorithm>
#include <limits>

using Krgc::GC;

namespace {

// Content of this version and older keeps its new objects out of the
// zero-count table: they are freed by marking alone.
constexpr int kLastUncountedContextVersion = 8;

// Takes an object out of its collector's zero-count table without counting
// it (its count stays zero).
void leaveZeroCountTable(Krgc::RCObject* obj) {
    uint32_t* word = Krgc::RCObject::compositeOf(obj);
    if (*word & Krgc::RCObject::kInZeroCountTable) {
        GC::GetGC(obj)->zct().clearSlot(obj->zctIndex());
        *word &= Krgc::RCObject::kKeepWithPin;
    }
}

}  // namespace

bool ScriptObject::capacityTooLarge(uint64_t capacity) {
    return capacity * sizeof(ScriptVariable) > std::numeric_limits<uint32_t>::max();
}

ScriptObject::ScriptObject(ClassicPlayer* player, int capacityHint) {
    GC* gc = player->gc();
    // The object is its own container: its fields are stored with the one
    // barrier test of its block, not a page lookup apiece.
    m_info.set(gc, this, player->sharedDefaultInfo());
    const uint32_t capacity = static_cast<uint32_t>(std::max<int64_t>(capacityHint, kMinCapacity));
    if (capacityTooLarge(capacity)) {
        gc->heap()->abortObjectTooLarge();
    }
    m_records.set(gc, this,
                  static_cast<ScriptVariable*>(
                      gc->alloc(size_t{capacity} * sizeof(ScriptVariable), GC::kZero | GC::kContainsPointers)));
    m_capacity = capacity;
    m_lastFound = m_records;
    // The index of a roomy object is made at its first lookup.
    m_indexDue = capacity >= kIndexedCapacity && !player->quitRequested();
    m_debugId = reinterpret_cast<uintptr_t>(this);
    if (SecurityContext* context = player->currentSecurityContext()) {
        if (player->securityContextVersion(context) <= kLastUncountedContextVersion) {
            leaveZeroCountTable(this);
        }
    }
}

ScriptObject::~ScriptObject() {
    ClassicPlayer* player = this->player();
    ScriptObjectInfo* info = m_info;
    if (info && info->nativeDestructor) {
        const NativeDestructor destructor = info->nativeDestructor;
        const uintptr_t data = info->nativeData;
        if (player) {
            player->inSecurityContextScope(m_securityContext, [&] { destructor(this, data); });
        } else {
            destructor(this, data);
        }
        info->nativeDestructor = nullptr;
    }
    if (info) {
        // The shared default never holds handles or text: only an object's
        // own record is written here. A handle that dies in the same sweep
        // needs no detaching (and may be gone already).
        if (ScriptObjectStrongHandle* handle = info->handle) {
            if (!mayHaveBeenFinalized(handle)) {
                handle->detachStrong();
            }
            info->handle = nullptr;
        }
        if (ScriptObjectHandle* handle = info->weakHandle) {
            if (!mayHaveBeenFinalized(handle)) {
                handle->detach();
            }
            info->weakHandle = nullptr;
        }
        if (m_kind == kKindVirtualMachineBridge) {
            tolvane::writeBarrierAtom(GC::GetGC(info), info, &info->nativeData, tolvane::kUndefinedAtom);
        }
        if (info->ownedText) {
            Krgc::systemFree(info->ownedText);
            info->ownedText = nullptr;
        }
        if (void* link = info->sharedObjectLink) {
            info->sharedObjectLink = nullptr;
            if (player) {
                player->releaseSharedObjectLink(this, link);
            }
        }
    }
    m_debugId = 0;
    m_aux1.setUndefined();
    m_aux2.setUndefined();
    m_markVariables = 0;
    // The object is its own container (see the constructor).
    GC* gc = GC::GetGC(this);
    m_securityContext.set(gc, this, nullptr);
    m_securityContextOverride.set(gc, this, nullptr);
    m_word = 0;
    if (ScriptVariable* records = m_records) {
        releaseRecords(m_count);
        m_records.set(gc, this, nullptr);
        GC::freeObject(records);
    }
    m_lastFound = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_objFlags = 0;
    m_kind = kKindPlain;
    m_eventMask = 0;
    m_trailing = 0;
    m_info.set(gc, this, nullptr);
    m_index.set(gc, this, nullptr);
    m_indexDue = false;
    m_proto.set(gc, this, nullptr);
    m_value.setUndefined();
}

bool ScriptObject::isCallable() const {
    return m_info && m_info->nativeFunction;
}

void ScriptObject::releaseRecords(uint32_t upTo) {
    ScriptVariable* records = m_records;
    for (uint32_t i = 0; i < upTo; ++i) {
        records[i].m_value.setUndefined();
    }
}

// ---- Info record

bool ScriptObject::hasOwnInfo() const {
    ClassicPlayer* player = this->player();
    return m_info && (!player || m_info != player->sharedDefaultInfo());
}

ScriptObjectInfo* ScriptObject::ownInfo() {
    if (!hasOwnInfo()) {
        m_info = ScriptObjectInfo::create(GC::GetGC(this));
    }
    return m_info;
}

void ScriptObject::setNativeFunction(ClassicNativeHandler fn) {
    if (m_info->nativeFunction != fn) {
        ownInfo()->nativeFunction = fn;
    }
}

void ScriptObject::setNativeDataDestructor(NativeDestructor fn) {
    if (m_info->nativeDestructor != fn) {
        ownInfo()->nativeDestructor = fn;
    }
}

void ScriptObject::setNativeData(uintptr_t data) {
    if (m_info->nativeData != data) {
        ownInfo()->nativeData = data;
    }
}

void ScriptObject::setNativeGCObject(const void* object) {
    const auto word = reinterpret_cast<uintptr_t>(object);
    if (m_info->nativeData != word) {
        ScriptObjectInfo* info = ownInfo();
        GC::writeBarrierInObject(GC::GetGC(info), info, &info->nativeData, object);
    }
}

void ScriptObject::attachNativeObject(uintptr_t atom) {
    m_kind = kKindVirtualMachineBridge;
    if (m_info->nativeData != atom) {
        ScriptObjectInfo* info = ownInfo();
        tolvane::writeBarrierAtom(GC::GetGC(info), info, &info->nativeData, atom);
    }
}

void ScriptObject::setTypeTag(int32_t tag) {
    if (m_info->typeTag != tag) {
        ownInfo()->typeTag = tag;
    }
}

void ScriptObject::setKindWord(int32_t word) {
    if (m_kind == kKindSound && m_info->kindWord != word) {
        ownInfo()->kindWord = word;
    }
}

void ScriptObject::setNameAtom(ScriptAtom name) {
    m_aux1 = name;
    GC::writeBarrierNoStore(GC::GetGC(this), this);
}

void ScriptObject::setBoundName(ScriptAtom name) {
    if (m_info->boundName.word() != name.word()) {
        ScriptObjectInfo* info = ownInfo();
        info->boundName = name;
        GC::writeBarrierNoStore(GC::GetGC(info), info);
    }
}

void ScriptObject::setWatchTable(ScriptWatchHashTable* table) {
    if (m_info->watchTable != table) {
        ownInfo()->watchTable = table;
    }
}

// ---- Security contexts

SecurityContext* ScriptObject::getPlayerSecurityContext() const {
    return m_securityContextOverride ? m_securityContextOverride.value() : m_securityContext.value();
}

void ScriptObject::setSecurityContext(SecurityContext* context) {
    m_securityContext = context;
}

void ScriptObject::setSecurityContextOverride(SecurityContext* context) {
    m_securityContextOverride = context;
}

// ---- Handles and scope chains

namespace {

// The handle kept in one of the info record's two slots, made on first use.
template <class Handle>
Handle* handleIn(ScriptObject* obj, WriteBarrier<Handle*> ScriptObjectInfo::*slot) {
    if (Handle* handle = obj->info()->*slot) {
        return handle;
    }
    auto* handle = new (GC::GetGC(obj), GC::kZero | GC::kContainsPointers) Handle(obj);
    obj->ownInfo()->*slot = handle;
    return handle;
}

}  // namespace

ScriptObjectStrongHandle* ScriptObject::getWeakHandle() {
    return handleIn(this, &ScriptObjectInfo::handle);
}

ScriptObjectHandle* ScriptObject::getHandle() {
    return handleIn(this, &ScriptObjectInfo::weakHandle);
}

ScopeChain* ScriptObject::newScopeChain(ScopeChain* next, uintptr_t wordA, uintptr_t wordB) {
    if (ScopeChain::length(next) >= ScopeChain::kMaxLinks) {
        return next;
    }
    // A link whose second word is 0 owns one count of its scope object, which
    // its destruction gives back.
    if (wordB == 0) {
        incrementRef();
    }
    ScriptObjectStrongHandle* handle = getWeakHandle();
    return new (GC::GetGC(this)) ScopeChain(handle, next, wordA, wordB);
}

// ---- Clearing

void ScriptObject::clearAll() {
    if (ScriptVarIndexNameHashTable* index = m_index) {
        index->clear();
    }
    for (uint32_t i = 0; i < m_capacity; ++i) {
        m_records[i].clear();
    }
    m_value.setUndefined();
    m_proto = nullptr;
    if (hasOwnInfo()) {
        ScriptObjectInfo* info = m_info;
        if (void* extra = info->extraAtom) {
            // A header word, then the atom.
            auto* atom = reinterpret_cast<RCScriptAtom*>(static_cast<uintptr_t*>(extra) + 1);
            atom->setUndefined();
            info->extraAtom = nullptr;
            GC::freeObject(extra);
        }
        if (void* link = info->sharedObjectLink) {
            info->sharedObjectLink = nullptr;
            if (ClassicPlayer* player = this->player()) {
                player->releaseSharedObjectLink(this, link);
            }
        }
        if (ScriptWatchHashTable* table = info->watchTable) {
            info->watchTable = nullptr;
            delete table;
        }
    }
    m_eventMask = 0;
}
