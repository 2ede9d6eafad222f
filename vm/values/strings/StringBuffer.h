// A PrintWriter with a StringOutputStream of its own: text is printed into it
// and then read back, usually as a new String. It lives on the stack for the
// length of one operation and frees its buffer when it goes:
//
//     StringBuffer buffer(core);
//     buffer.writeWithArguments(message, name, nullptr, nullptr);
//     String* text = buffer.toString();
#pragma once

#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/StringOutputStream.h"

#include <cstdint>

namespace tolvane {

class StringBuffer final : public PrintWriter {
public:
    // Collects into a buffer of the core's collector.
    explicit StringBuffer(StringCoreBase* core);
    ~StringBuffer() override = default;

    // Appends to the buffer.
    int32_t write(const void* bytes, int32_t count) override;

    // The text written so far, NUL-terminated, and its byte count.
    const char* c_str() const { return m_buffer.c_str(); }
    int32_t length() const { return m_buffer.length(); }
    // The text decoded as UTF-8 (invalid bytes stand for themselves) into a
    // new string of the narrowest width.
    String* toString() const;

private:
    StringOutputStream m_buffer;
};

}  // namespace tolvane
