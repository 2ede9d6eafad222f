/*
 * Replaces one range of a field's text and works out from the lengths before and after how much of
 * the replacement went in.
 */
#include "shell/ios/text/FieldWriteBack.h"

#include "text/classic/RichEdit.h"

#include <algorithm>
#include <cstdint>

FieldEdit applyTextInputEdit(RichEdit& field, size_t location, size_t length, std::u16string_view replacement)
{
    const auto total = static_cast<size_t>(std::max(field.textLength, 0));
    location = std::min(location, total);
    // Clamped after the location, so the range ends inside the text: with 10 units, location 8 and
    // length 5 become 8 and 2.
    length = std::min(length, total - location);
    const size_t before = total;
    field.setSelection(static_cast<int>(location), static_cast<int>(location + length), true, false, false, true);
    if (replacement.empty()) {
        if (length > 0)
            field.deleteSelection(false);
    } else {
        field.insertText(reinterpret_cast<const uint16_t*>(replacement.data()), static_cast<int>(replacement.size()),
                         true, true);
    }
    const auto after = static_cast<size_t>(std::max(field.textLength, 0));
    // Ten units with 3 replaced by 5 should end at 12, and 12 + 3 - 10 gives 5; ending at 9 gives
    // 2, so keptAll is false. The comparison keeps the unsigned subtraction from wrapping.
    const size_t inserted = after + length >= before ? after + length - before : 0;
    FieldEdit result;
    result.changed = length > 0 || inserted > 0;
    result.keptAll = inserted == replacement.size();
    return result;
}
