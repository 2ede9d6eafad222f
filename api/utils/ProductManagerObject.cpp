/*
 * Keeps its own copy of the requested path, which outlives the call, then answers false.
 */
#include "api/utils/ProductManagerObject.h"

#include "vm/values/strings/StringUtf8Buffer.h"

namespace tolvane {

bool ProductManagerObject::doDownload(String*, String* path)
{
    if (path) {
        StringUtf8Buffer text(path);
        // Passing the length keeps text after an embedded NUL.
        m_lastPath.assign(text.c_str(), static_cast<size_t>(text.length()));
    } else {
        m_lastPath = "null";
    }
    return false;
}

}  // namespace tolvane
