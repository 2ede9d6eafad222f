#include "vm/core/StackTrace.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/MethodInfoBase.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/UtfConversion.h"

#include <algorithm>
#include <cassert>

namespace tolvane {

using Krgc::GC;

namespace {

// A file name as traces show it: ';' separates the parts of a path, so it
// becomes the path's separator (a backslash when the name holds one, else
// '/'), except directly after a separator, where it is dropped.
void writeFileName(StringBuffer& out, const String* file)
{
    const bool backslashes = file->indexOfCharCode('\\', 0, file->length()) >= 0;
    const char separator = backslashes ? '\\' : '/';
    bool afterSeparator = false;
    for (int32_t i = 0; i < file->length(); ++i) {
        const uint16_t unit = file->charCodeAt(i);
        if (unit == '/' || unit == '\\') {
            out.writeChar(static_cast<char>(unit));
            afterSeparator = true;
        } else if (unit == ';') {
            if (!afterSeparator)
                out.writeChar(separator);
            afterSeparator = true;
        } else {
            afterSeparator = false;
            if (unit == 0)
                continue;
            if (unit < 0x80) {
                out.writeChar(static_cast<char>(unit));
            } else {
                uint8_t bytes[kMaxEncodedCodePointBytes];
                out.write(bytes, utf8EncodeCodePoint(unit, bytes));
            }
        }
    }
}

}  // namespace

StackTrace* StackTrace::capture(AvmCore* core)
{
    const int32_t count = core->callStack ? core->callStack->depth : 0;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(std::max(count, 1))} * sizeof(Element);
    if (count < 0 || sizeof(StackTrace) + bytes > UINT32_MAX)
        core->gc->heap()->abortObjectTooLarge();
    auto* trace = new (core->gc, bytes, GC::kZero | GC::kContainsPointers) StackTrace(count);
    int32_t index = 0;
    for (const CallStackEntry* entry = core->callStack; entry && index < count; entry = entry->previous) {
        Element& element = trace->elements()[index++];
        element.line = entry->line;
        if (entry->identity) {
            element.method = kIdentityEntry;
            element.name = static_cast<uint32_t>(entry->identity);
            element.file = static_cast<uint32_t>(entry->identity >> 32);
            continue;
        }
        element.method = reinterpret_cast<uintptr_t>(entry->method);
        // Counted: the label and the file name may have no other counted
        // holder once the entry is popped, and the zero-count reap would
        // free them under the trace.
        trace->setCountedWord(core->gc, &element.name, reinterpret_cast<uintptr_t>(entry->fakeName));
        trace->setCountedWord(core->gc, &element.file, reinterpret_cast<uintptr_t>(entry->file));
    }
    return trace;
}

String* StackTrace::format(AvmCore* core)
{
    if (m_text)
        return m_text;
    StringBuffer out(core);
    const int32_t printed = std::min(m_count, kMaxPrintedEntries);
    for (int32_t i = 0; i < printed; ++i) {
        const Element& entry = elements()[i];
        // Pseudo-frames and identities do not appear.
        if (entry.method == 0 || entry.method == kIdentityEntry)
            continue;
        // A line feed before every entry but the first, printed or not.
        if (i > 0)
            out.writeChar('\n');
        out.writeCString("\tat ");
        reinterpret_cast<const MethodInfoBase*>(entry.method)->print(out);
        const auto* file = reinterpret_cast<const String*>(entry.file);
        if (!file)
            continue;
        out.writeChar('[');
        writeFileName(out, file);
        out.writeChar(':').writeInt(entry.line).writeChar(']');
    }
    // A counted store: the text has no other owner, and the zero-count reap
    // would free it under a plain pointer.
    setCountedWord(core->gc, reinterpret_cast<uintptr_t*>(&m_text), reinterpret_cast<uintptr_t>(out.toString()));
    return m_text;
}

void StackTrace::setCountedWord(GC* gc, uintptr_t* field, uintptr_t value)
{
    // A trace may span several pages: the barrier is given the trace itself.
    GC::writeBarrierCountedInObject(gc, this, field, value);
}

}  // namespace tolvane
