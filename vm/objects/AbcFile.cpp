/*
 * Holds a block's source files in a list and each file's lines in a bit set; sourceNamed searches
 * linearly, and addSource appends without looking for duplicates.
 */
#include "vm/objects/AbcFile.h"

#include "vm/values/strings/String.h"

namespace tolvane {

SourceFile* SourceFile::create(Krgc::GC* gc, String* name)
{
    auto* source = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) SourceFile();
    source->m_name = name;
    return source;
}

void SourceFile::addLine(int32_t line)
{
    // Testing the bit first keeps the count at distinct lines: adding 7, 7 and 9 gives 2.
    if (line <= 0 || m_lines.get(line))
        return;
    m_lines.set(line);
    ++m_lineCount;
}

AbcFile* AbcFile::create(Krgc::GC* gc, uint32_t size)
{
    return new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) AbcFile(gc, size);
}

AbcFile::~AbcFile()
{
    m_sources.destroy();
}

SourceFile* AbcFile::sourceNamed(const String* name) const
{
    for (uint32_t i = 0; i < m_sources.length(); ++i) {
        // Compares addresses, which suffices only for interned names.
        if (m_sources.get(i)->name() == name)
            return m_sources.get(i);
    }
    return nullptr;
}

void AbcFile::addSource(SourceFile* source)
{
    m_sources.add(source);
}

}  // namespace tolvane
