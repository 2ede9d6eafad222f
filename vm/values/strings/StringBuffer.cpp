#include "vm/values/strings/StringBuffer.h"

#include "vm/core/StringCoreBase.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

namespace tolvane {

// The writer is given the stream before the stream is built; it only keeps
// the address.
StringBuffer::StringBuffer(StringCoreBase* core)
    : PrintWriter(&m_buffer, core)
    , m_buffer(core->gc)
{
}

int32_t StringBuffer::write(const void* bytes, int32_t count)
{
    return m_buffer.write(bytes, count);
}

String* StringBuffer::toString() const
{
    return decodeUtf8ToString(core(), reinterpret_cast<const uint8_t*>(c_str()), length(), String::kAutoWidth, false,
                              false);
}

}  // namespace tolvane
