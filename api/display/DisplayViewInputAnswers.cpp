// The view's questions that only the display classes can answer: the
// stage's soft-keyboard rectangle, and handing a composition to the input-
// method client of an interactive object.
#include "api/display/InteractiveObject.h"
#include "api/display/StageObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/input/ViewInputAnswers.h"
#include "text/classic/RichEdit.h"

#include <string>

namespace tolvane {

namespace {

void setStageSoftKeyboardRect(ScriptObject* object, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* stage = dynamic_cast<StageObject*>(object);
    if (!stage || !stage->toplevel())
        return;
    auto* rect = static_cast<RectangleObject*>(PlayerToplevel::of(stage->toplevel())->newRectangle(x, y, width, height));
    stage->setSoftKeyboardRect(rect);
}

void confirmObjectComposition(ScriptObject* object, const TextBuffer& text, bool preserveSelection)
{
    auto* interactive = dynamic_cast<InteractiveObject*>(object);
    if (!interactive)
        return;
    std::u16string confirmed;
    if (text.chars && text.length > 0)
        confirmed.assign(reinterpret_cast<const char16_t*>(text.chars), static_cast<size_t>(text.length));
    interactive->confirmComposition(confirmed, preserveSelection);
}

const ViewInputAnswers kViewInputAnswers = {setStageSoftKeyboardRect, confirmObjectComposition};

}  // namespace

}  // namespace tolvane

void installViewInputAnswers()
{
    ViewInputAnswers::installed() = &tolvane::kViewInputAnswers;
}
