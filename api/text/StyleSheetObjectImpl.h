// The engine's style-sheet interface over a script StyleSheet: one counted
// reference to the sheet, which a field's engine asks for the format of a
// style name while it imports HTML and while it highlights a link. The
// TextField's styleSheet setter makes it and attaches it to the engine.
#pragma once

#include "api/text/StyleSheetObject.h"
#include "text/classic/StyleSheetImpl.h"
#include "vm/gc/WriteBarrierRC.h"

class TextFormatRecord;

namespace tolvane {

// A field engine's binding to a script StyleSheet.
class StyleSheetObjectImpl final : public StyleSheetImpl {
public:
    explicit StyleSheetObjectImpl(StyleSheetObject* object) { sheet = object; }
    ~StyleSheetObjectImpl() override { sheet = nullptr; }

    // Null while the reference is empty, else the sheet's getStyleFormat.
    const TextFormatRecord* getStyle(const char* name) override
    {
        StyleSheetObject* object = sheet;
        return object ? object->getStyleFormat(name) : nullptr;
    }

    Krgc::WriteBarrierRC<StyleSheetObject*> sheet;
};

}  // namespace tolvane
