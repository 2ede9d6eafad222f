// The pointer's visibility, the text-input focus the platform asks about,
// and the player's queue of open URL streams.
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"

namespace {

// The classic text field's multiline flag.
constexpr uint32_t kEditTextMultiline = 0x20;

// Whether the node and each of its ancestors below the list's root (the
// stage, always shown) are shown.
bool isShownInTree(const SObject* node)
{
    for (const SObject* n = node; n && n->parent.value(); n = n->parent.value()) {
        if (!(n->flags & SObject::Visible))
            return false;
    }
    return true;
}

}  // namespace

bool CoreInputPart::setMouseVisible(bool visible)
{
    const bool wasVisible = !m_mouseHidden;
    m_mouseHidden = !visible;
    // A view that shows cursors chooses the one for what is under the
    // pointer (none while hidden); otherwise the platform is only told to
    // show or hide the pointer.
    DisplayList* list = mainDisplayList();
    if (list && self().viewClient()->isCursorSupported())
        self().updateMouseCursor(list->asView());
    else
        setCursor(visible ? 1 : 0);
    return wasVisible;
}

SObject* CoreInputPart::getFocusedTextObject()
{
    DisplayList* list = windowStageRecord();
    if (!list)
        return nullptr;
    // Only a list that has focus state can hold a text focus: nothing is
    // made for a list that never had any.
    PointerArray& records = inputState().focusRecords;
    for (uint32_t i = 0; i < records.count(); ++i) {
        auto* record = static_cast<FocusRecord*>(records.at(i));
        if (record->list != list)
            continue;
        Krgc::GCWeakRef* ref = record->textFocus.value();
        return ref ? static_cast<SObject*>(ref->get()) : nullptr;
    }
    return nullptr;
}

bool CoreInputPart::isFocusedTextMultiline()
{
    SObject* field = getFocusedTextObject();
    return field && (editTextFlags(field) & kEditTextMultiline) != 0;
}

void CoreInputPart::reportTextInputBounds()
{
    SRECT bounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    SObject* field = getFocusedTextObject();
    if (field && isShownInTree(field))
        nodeGlobalBounds(field, &bounds);
    setTextInputBounds(bounds);
}

void CoreInputPart::appendStreamToQueue(coreplayer::PlayerURLStream::Handle stream)
{
    if (!stream)
        return;
    if (!m_urlStreamQueue)
        m_urlStreamQueue = std::make_unique<coreplayer::URLStreamQueue>();
    m_urlStreamQueue->add(std::move(stream));
}

void CoreInputPart::flushStreamQueue(bool keep)
{
    if (keep || !m_urlStreamQueue)
        return;
    // Every stream is cancelled at the transport and its receiver told of a
    // failed load; the queue is left empty.
    m_urlStreamQueue->service(&self(), true);
}
