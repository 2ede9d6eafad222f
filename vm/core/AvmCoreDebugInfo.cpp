// The debugger's records of a compiled block that carries debugging
// information.
#include "vm/core/AvmCore.h"

#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/core/Debugger.h"
#include "vm/objects/AbcFile.h"
#include "vm/objects/DebuggerMethodInfo.h"
#include "vm/objects/PoolObject.h"

#include <algorithm>

namespace tolvane {

// Builds one AbcFile for the pool and one DebuggerMethodInfo per method entry, and does nothing
// unless a debugger is attached and the pool's compiled info has debug entries.
void AvmCore::attachCompiledDebugInfo(PoolObject* pool)
{
    const AotAbcInfo* info = pool->aotInfo();
    if (!debugger || !info || !info->debugInfo)
        return;
    // String indices of the records are checked against the pool: a bad
    // index names nothing.
    auto stringAt = [pool](uint32_t index) { return index && index < pool->stringCount() ? pool->getString(index) : nullptr; };
    AbcFile* file = AbcFile::create(gc, pool->code() ? pool->code()->length() : 0);
    // The same index reads debugInfo and writes the pool's records, so the smaller count bounds
    // both: 5 methods and 3 records give 3 passes.
    const uint32_t count = std::min(info->methodCount, pool->debuggerRecordCount());
    for (uint32_t i = 0; i < count; ++i) {
        const AotMethodDebugInfo& entry = info->debugInfo[i];
        DebuggerMethodInfo* record = DebuggerMethodInfo::create(this, static_cast<int32_t>(entry.localCount), -1,
                                                                static_cast<int32_t>(entry.scopeCount));
        pool->setDebuggerRecord(i, record);
        record->setFile(file);
        SourceFile* source = nullptr;
        if (String* name = stringAt(entry.sourceFile)) {
            // Methods that name the same file share one SourceFile, so their lines gather in one
            // place.
            source = file->sourceNamed(name);
            if (!source) {
                source = SourceFile::create(gc, name);
                file->addSource(source);
            }
        }
        for (uint32_t r = 0; entry.registerNames && r < entry.localCount; ++r) {
            if (String* name = stringAt(entry.registerNames[r]))
                record->setRegisterName(static_cast<int32_t>(r), name);
        }
        // Lines need a source to belong to: a method whose file name is missing or invalid keeps
        // its register names but adds no lines.
        for (uint32_t l = 0; source && l < entry.lineCount; ++l)
            source->addLine(static_cast<int32_t>(entry.lines[l]));
    }
    // Comes last, so the debugger gets the file with its sources and lines filled in.
    debugger->addAbcFile(pool, file);
}

}  // namespace tolvane
