// One edit of the native text input written into the classic field it lies
// over: the replaced range is selected and the replacement inserted as
// typed input, so that the field's restrict set and maxChars apply. Only
// the edited range is touched, so typing costs the same however long the
// text is.
#pragma once

#include <cstddef>
#include <string_view>

class RichEdit;

struct FieldEdit {
    // The field's text changed.
    bool changed = false;
    // Every unit of the replacement went in (false: restrict or maxChars
    // refused some, and the input must show what the field kept).
    bool keptAll = true;
};

FieldEdit applyTextInputEdit(RichEdit& field, size_t location, size_t length, std::u16string_view replacement);
