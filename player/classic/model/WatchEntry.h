// WatchEntry: what one name of a classic object has in its watch table: a
// watch callback with its user data, and an accessor pair (a pure watch has
// no getter). depth counts the callbacks and setters of the entry running
// nested (content of SWF 7 and later); busy keeps older content from
// re-entering them at all.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class WatchEntry final : public Krgc::GCFinalizedObject {
public:
    // Nested runs stop once depth reaches this (so at most 65 nested calls).
    static constexpr uint8_t kMaxWatchDepth = 65;
    // A setter runs while depth is at most this.
    static constexpr uint8_t kMaxSetterDepth = 64;

    // The four atoms are written through writeBarrierScriptAtom.
    void assign(RCScriptAtom WatchEntry::*field, ScriptAtom value);

    // Marks the entry while its callback or setter runs: content below SWF 7
    // sets busy, later content raises depth. The mark is taken back on every
    // way out, an abort that unwinds included.
    class RunningMark {
    public:
        RunningMark(WatchEntry* entry, int version) : m_entry(entry), m_nested(version >= kFirstNestingVersion) {
            if (m_nested) {
                ++m_entry->depth;
            } else {
                m_entry->busy = 1;
            }
        }
        ~RunningMark() {
            if (m_nested) {
                --m_entry->depth;
            } else {
                m_entry->busy = 0;
            }
        }
        RunningMark(const RunningMark&) = delete;
        RunningMark& operator=(const RunningMark&) = delete;

    private:
        WatchEntry* m_entry;
        bool m_nested;
    };
    static constexpr int kFirstNestingVersion = 7;

    RCScriptAtom callback;
    RCScriptAtom userData;
    RCScriptAtom getter;
    RCScriptAtom setter;
    uint8_t depth = 0;
    uint8_t busy = 0;
};
