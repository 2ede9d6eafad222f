// The debugger's records of a compiled block that carries debugging
// information: one AbcFile per block, holding the source files its methods
// were compiled from, each with the lines that have code. Made only while a
// debugger is attached (AvmCore::attachCompiledDebugInfo).
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/values/tables/BitSet.h"
#include "vm/values/tables/List.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class String;

class SourceFile final : public Krgc::GCFinalizedObject {
public:
    static SourceFile* create(Krgc::GC* gc, String* name);

    String* name() const { return m_name; }
    // Records a line that has code (lines from 1; others are ignored).
    void addLine(int32_t line);
    bool hasLine(int32_t line) const { return line > 0 && m_lines.get(line); }
    // The lines recorded, each once.
    uint32_t lineCount() const { return m_lineCount; }

private:
    SourceFile() = default;

    Krgc::WriteBarrierRC<String*> m_name;
    BitSet m_lines;
    uint32_t m_lineCount = 0;
};

class AbcFile final : public Krgc::GCFinalizedObject {
public:
    // The record of a block of size bytes.
    static AbcFile* create(Krgc::GC* gc, uint32_t size);
    ~AbcFile() override;

    uint32_t size() const { return m_size; }
    // The source file of an interned name, or null.
    SourceFile* sourceNamed(const String* name) const;
    void addSource(SourceFile* source);
    uint32_t sourceCount() const { return m_sources.length(); }
    SourceFile* sourceAt(uint32_t index) const { return m_sources.get(index); }

private:
    explicit AbcFile(Krgc::GC* gc, uint32_t size) : m_sources(gc), m_size(size) {}

    List<SourceFile*, LIST_GCObjects> m_sources;
    uint32_t m_size;
};

}  // namespace tolvane
