// The debugger's record of one method: its local count, code size and scope
// count, and one register name per local, each "undefined" until the
// debugger learns the real name. Records are made only while a debugger is
// attached: by the loader for a method whose body it records, and for the
// methods of a compiled block that carries debugging information.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

namespace tolvane {

class AbcFile;
class AvmCore;
class String;

class DebuggerMethodInfo final : public Krgc::GCFinalizedObject {
public:
    // A record with localCount register names set to "undefined"; a code
    // size of -1 stands for a compiled method without ABC code.
    static DebuggerMethodInfo* create(AvmCore* core, int32_t localCount, int32_t codeSize, int32_t scopeCount);
    ~DebuggerMethodInfo() override;

    int32_t localCount() const { return m_localCount; }
    int32_t codeSize() const { return m_codeSize; }
    int32_t scopeCount() const { return m_scopeCount; }
    // The name of register index; null outside [0, localCount).
    String* registerName(int32_t index) const;
    // Names register index; false (and nothing stored) outside the range.
    bool setRegisterName(int32_t index, String* name);
    // The debugging record of the block of a compiled method, or null.
    AbcFile* file() const { return m_file; }
    void setFile(AbcFile* file) { m_file = file; }

private:
    DebuggerMethodInfo(int32_t localCount, int32_t codeSize, int32_t scopeCount)
        : m_localCount(localCount), m_codeSize(codeSize), m_scopeCount(scopeCount)
    {
    }
    Krgc::WriteBarrierRC<String*>* names() { return reinterpret_cast<Krgc::WriteBarrierRC<String*>*>(this + 1); }
    const Krgc::WriteBarrierRC<String*>* names() const
    {
        return reinterpret_cast<const Krgc::WriteBarrierRC<String*>*>(this + 1);
    }

    Krgc::WriteBarrier<AbcFile*> m_file;
    int32_t m_localCount;
    int32_t m_codeSize;
    int32_t m_scopeCount;
    // The register names follow the record.
};

}  // namespace tolvane
