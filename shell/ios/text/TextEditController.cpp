/*
 * Lays a native text input over the focused classic field and keeps text, selection, caret and
 * keyboard state in step between the two. A focus change queues a check, which prepares a hidden
 * input and makes it first responder; the input's delegate calls then open the session, write
 * edits back and close it. The field is held by a weak reference, and work on it is done inside
 * runInVM. Edits go back as a single changed range where possible, otherwise as the whole text.
 * Since each side reports its selection to the other, suppression flags and equality tests stop
 * the echoes.
 */
#include "shell/ios/text/TextEditController.h"

#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "player/core/CorePlayer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/ZinthKey.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/text/FieldWriteBack.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTStageViewController.h"
#include "shell/ios/view/CTViewClient.h"
#include "shell/ios/view/CTResponderChaining.h"
#include "text/classic/CTEDevice.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "text/services/fonts/tykRegistry.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The soft-keyboard notices of the player's view.
constexpr int32_t kKeyboardGone = 0;
constexpr int32_t kKeyboardShown = 1;
constexpr int32_t kKeyboardComing = 2;

// Fields for which this is true get no native input: onFocusEditText drops them.
bool isHtmlOrStyled(const RichEdit* field)
{
    return (field->flags & kEditHtml) != 0 || field->hasStyleSheet();
}

// The field's text as the htmlText getter gives it (a copy; empty for none).
std::string htmlTextOf(RichEdit* field)
{
    // The getter's buffer is released here with systemFree, after the string has taken its copy.
    char* text = field->getHtmlText();
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

std::u16string fieldText(RichEdit* field)
{
    uint16_t* units = field->copyText(0, field->textLength, "\n");
    std::u16string out;
    if (units) {
        // The copy ends at its first zero unit; the bound, a little past the field's length, stops
        // the scan if none turns up.
        for (int i = 0; i < field->textLength + 8 && units[i]; ++i)
            out += static_cast<char16_t>(units[i]);
        delete[] units;
    }
    return out;
}

}  // namespace

// The native inputs are not created here but on first use. The observers carry this object as
// their owner, which is how the destructor removes them together.
TextEditController::TextEditController(CTStageView* stageView)
    : _stageView(stageView), _editFieldObject(std::make_unique<FieldCell>()), m_alive(std::make_shared<bool>(true))
{
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    m_didShow = center.addObserver(host::TextInput::kKeyboardDidShowNotification, nullptr,
                                   [this](const host::Notification& n) { keyboardDidShow(n); }, this);
    m_didHide = center.addObserver(host::TextInput::kKeyboardDidHideNotification, nullptr,
                                   [this](const host::Notification& n) { keyboardDidHide(n); }, this);
    if (CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
        descriptor && descriptor->softKeyboardBehavior() == "none")
        _softKeyboardPanningEnabled = false;
}

// Clears the alive flag first, so a focus check still queued on the main loop returns without
// touching the object.
TextEditController::~TextEditController()
{
    *m_alive = false;
    host::NotificationCenter::defaultCenter().removeObserversOf(this);
    for (const std::shared_ptr<host::TextInput>& input : {_textInputField, _textInputView}) {
        if (!input)
            continue;
        // The view hierarchy may hold an input longer than this object does, so the input must
        // lose its delegate pointer as well as its place in the view.
        input->setDelegate(nullptr);
        input->removeFromSuperview();
    }
    // The root covers the memory of the field cell, so it has to go before the cell is freed.
    _editFieldRoot.reset();
}

CTPlayer* TextEditController::player() const
{
    return _stageView ? _stageView->player() : nullptr;
}

coreplayer::View* TextEditController::playerView() const
{
    CTPlayer* owner = player();
    CTViewClient* client = owner ? owner->ctViewClient() : nullptr;
    return client ? client->view() : nullptr;
}

DisplayList* TextEditController::displayList() const
{
    coreplayer::View* view = playerView();
    return view ? DisplayList::fromView(view) : nullptr;
}

// Reads the display list's focus node and gives null unless it is an edit-text node with its
// extension present. The calls in this code are made inside runInVM, and new ones should be too.
RichEdit* TextEditController::focusedEditText() const
{
    DisplayList* list = displayList();
    SObject* node = list ? list->focusNode.value() : nullptr;
    if (!node || node->kind != SCharacter::kEditText || !node->extension.value())
        return nullptr;
    return node->ext().editText.value();
}

RichEdit* TextEditController::editField() const
{
    return _editFieldObject->ref ? static_cast<RichEdit*>(_editFieldObject->ref->get()) : nullptr;
}

// A null field, or a missing player, forgets the current one. The reference is weak, so an open
// session does not keep a deleted field alive.
void TextEditController::setEditField(RichEdit* field)
{
    CTPlayer* owner = player();
    if (!field || !owner) {
        _editFieldObject->ref = nullptr;
        return;
    }
    // Made once, with the first field, because the collector is reached through the player. The
    // cell lies outside the collected heap, and the root lets the collector see the reference
    // stored in it.
    if (!_editFieldRoot)
        _editFieldRoot = std::make_unique<Krgc::GCRoot>(owner->playerGC(), _editFieldObject.get(), sizeof(FieldCell));
    _editFieldObject->ref = owner->playerGC()->weakRefFor(field);
}

std::shared_ptr<host::TextInput> TextEditController::makeInput(bool multiline)
{
    auto input = std::make_shared<host::TextInput>(multiline, host::Rect());
    // Hidden is also a state marker: activeInput() takes the visible input for the active one, so
    // a new input must not count before its session starts.
    input->setHidden(true);
    input->setDelegate(this);
    input->setFont(std::string(), 17);
    input->setTextColor(0xFF000000);
    input->setShowsClearButton(!multiline);
    input->setClipsToBounds(true);
    if (_stageView)
        _stageView->addSubview(input);
    return input;
}

host::TextInput* TextEditController::textInputField()
{
    if (!_textInputField)
        _textInputField = makeInput(false);
    return _textInputField.get();
}

host::TextInput* TextEditController::textInputView()
{
    if (!_textInputView)
        _textInputView = makeInput(true);
    return _textInputView.get();
}

// Visibility decides which input is active, so showing and hiding belong to the start and end of a
// session. Null means both are hidden or not yet made.
host::TextInput* TextEditController::activeInput() const
{
    for (const std::shared_ptr<host::TextInput>& input : {_textInputView, _textInputField}) {
        if (input && !input->isHidden())
            return input.get();
    }
    return nullptr;
}

// True in a full screen that is not interactive and while the application is resigning. Typing is
// then refused and neither write-back path changes the field.
bool TextEditController::isEnvironmentPreventingChange() const
{
    CTPlayer* owner = player();
    CTViewClient* client = owner ? owner->ctViewClient() : nullptr;
    if (client && client->isFullScreen() && !client->isInteractiveFullScreen())
        return true;
    const std::shared_ptr<host::Application> application = host::Application::shared();
    auto* delegate = application ? dynamic_cast<CTAppController*>(application->delegate()) : nullptr;
    return delegate && delegate->inResignation();
}

// ---- Sessions

void TextEditController::focusEditTextChanged(bool gained)
{
    (void)gained;
    // Several focus changes before the next turn of the loop share one check, which reads the
    // focus as it stands then. Moving from one field to another, reported as a loss and a gain, is
    // thus handled once.
    if (m_focusCheckQueued)
        return;
    m_focusCheckQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    host::RunLoop::main().performLater([this, alive] {
        const std::shared_ptr<bool> still = alive.lock();
        if (!still || !*still)
            return;
        // Reset before the work below, so that a focus change caused by it can queue a new check.
        m_focusCheckQueued = false;
        RichEdit* focused = nullptr;
        if (CTPlayer* owner = player())
            runInVM(owner, [&] { focused = focusedEditText(); });
        // A session already open on the focused field stays open.
        if (focused && focused == editField())
            return;
        onFocusEditText(focused != nullptr);
    });
}

void TextEditController::onFocusEditText(bool gained)
{
    // While this is set, a keyboard that hides is taken as part of the switch between fields, and
    // keyboardDidHide does not clear the new focus.
    _inOnFocus = true;
    // Resigning ends a running session, which writes its text back first.
    for (const std::shared_ptr<host::TextInput>& input : {_textInputView, _textInputField}) {
        if (input && !input->isHidden())
            input->resignFirstResponder();
    }
    setEditField(nullptr);
    CTPlayer* owner = player();
    RichEdit* field = nullptr;
    bool multiline = false;
    if (gained && owner) {
        runInVM(owner, [&] {
            field = focusedEditText();
            // A rejected field is set back to null, which also skips the first-responder step
            // after the entry.
            if (!field || isHtmlOrStyled(field)) {
                field = nullptr;
                return;
            }
            // Holds back the scroll that normally follows a hiding keyboard, so that the stage
            // does not jump while one input gives way to another. It is switched on again once the
            // new input is first responder.
            _softKeyboardHidingPanningEnabled = false;
            _suppressSelectionChange = false;
            _selectionRange = {kNoSelection, 0};
            setEditField(field);
            const std::u16string text = fieldText(field);
            const bool password = (field->flags & kEditPassword) != 0;
            multiline = (field->flags & kEditMultiline) != 0;
            _editFieldMaxChars = field->maxChars;
            const InputFont font = editFieldFont(field);
            const uint32_t colour = editFieldTextColor(field);
            // Also caches the bounds that the scroll into view uses when the keyboard appears.
            setNativeEditorFrame(editFieldBounds(field), field);
            // The field asks for the keyboard: it hears when it goes.
            if (field->node)
                owner->setSoftKeyboardRequester(playerView(), field->node->getScriptObject());
            host::TextInput* input = multiline ? textInputView() : textInputField();
            input->setText(text);
            input->setSecureTextEntry(password);
            input->setFont(font.faceName, font.points);
            input->setTextColor(colour);
            // Read from the field and set after the text, since a range can only refer to text the
            // input already holds.
            const host::TextRange selection = editFieldSelection(field);
            input->setSelectedRange(selection);
            if (multiline)
                input->scrollRangeToVisible(selection);
        });
    }
    // Outside the entry the pointer is only tested, not followed.
    if (field) {
        // Outside the player's entry: the keyboard's notices enter it again.
        host::TextInput* input = multiline ? textInputView() : textInputField();
        input->becomeFirstResponder();
        _softKeyboardHidingPanningEnabled = true;
    }
    _inOnFocus = false;
}

// ---- The field's look

ECharFormat TextEditController::editFieldCharFormat(RichEdit* field)
{
    // The input has one format, so the first character's stands for the whole field. An empty
    // field, or a format index beyond the table, falls back to the current format.
    EChar cell{};
    if (field->charAt(0, &cell) && cell.charFormat < field->charFormatCount)
        return field->charFormats[cell.charFormat];
    return field->currentFormat;
}

uint32_t TextEditController::editFieldTextColor(RichEdit* field)
{
    return editFieldCharFormat(field).color;
}

float TextEditController::editFieldFontAscent(RichEdit* field)
{
    return static_cast<float>(editFieldCharFormat(field).ascent);
}

// Device pixels over the screen scale give points: 48 pixels at scale 2 are 24 points.
float TextEditController::editFieldFontSize(RichEdit* field)
{
    return CTEDevice::getPixelSize(editFieldCharFormat(field), field) / CTUtilities::scale();
}

TextEditController::InputFont TextEditController::editFieldFont(RichEdit* field) const
{
    const ECharFormat format = editFieldCharFormat(field);
    const int version = field->swfVersion();
    // Version 5 and earlier read the legacy face list.
    const ZinthString& names = version <= 5 ? format.legacyFace : format.face;
    const std::string device = CTEDevice::mapGenericFace(names.buffer() ? names.buffer() : "");
    const char* face = tyk::tykFontNameAliasOrSelf(device.c_str(), format.flags & kCharFormatBold,
                                                   format.flags & kCharFormatItalic);
    // The vertical scale applies, so the text follows the field's height when the stage is
    // stretched unevenly. The result is rounded to whole points: 24 at 0.9 is 21.6, and adding 0.5
    // and truncating gives 22.
    const double size = static_cast<double>(editFieldFontSize(field)) * static_cast<double>(scaleFactor().y);
    InputFont font;
    font.points = static_cast<float>(std::trunc(size + 0.5));
    // An unknown face shows in the system font at the same size.
    if (face && face[0] && CTEDevice::fontExists(face))
        font.faceName = face;
    return font;
}

// The field's start may lie after its end when the selection was made backwards, whereas a native
// range has no direction: start 7 and end 3 give location 3 and length 4.
host::TextRange TextEditController::editFieldSelection(RichEdit* field)
{
    return {static_cast<size_t>(std::min(field->selStart, field->selEnd)),
            static_cast<size_t>(std::abs(field->selEnd - field->selStart))};
}

// An open session is not enough: the input must also be visible and editing, so the answer is
// still false while a session is being prepared.
bool TextEditController::isTextInputActive() const
{
    const host::TextInput* input = activeInput();
    return sessionOpen() && input && input->isEditing();
}

void TextEditController::setTextCaretRect(const SRECT& twips, bool quiet)
{
    (void)quiet;
    ++m_caretReports;
    // Remembered even when no input is visible; handing it on needs one.
    m_caretRect = convertTwipsToPixels(twips);
    if (host::TextInput* input = activeInput())
        input->setCaretRect(m_caretRect);
}

// Sets or clears the native-session flag on the focused field, or on the session's own field when
// none is focused. It must run before setEditField(nullptr), which would take away that fallback.
void TextEditController::markNativeEditing(bool on)
{
    CTPlayer* owner = player();
    if (!owner || !sessionOpen())
        return;
    runInVM(owner, [&] {
        RichEdit* field = focusedEditText();
        if (!field)
            field = editField();
        if (!field)
            return;
        field->flags = on ? field->flags | kEditNativeSession : field->flags & ~kEditNativeSession;
        // The flag affects how the field is drawn, so the node is marked for redrawing in both
        // directions.
        if (field->node)
            field->node->setDirty(SObject::Changed);
        // The caret where the session starts (the focus reported it before
        // the input was active).
        if (on)
            field->reportCaretRect(false);
    });
}

void TextEditController::startEditingSession(bool multiline)
{
    host::TextInput* input = multiline ? textInputView() : textInputField();
    // Shown before the flag is set, because the caret report made there passes its rectangle to
    // the visible input.
    input->setHidden(false);
    if (multiline)
        input->setScrollEnabled(true);
    markNativeEditing(true);
}

void TextEditController::endEditingSession(bool multiline)
{
    host::TextInput* input = multiline ? textInputView() : textInputField();
    // The write-back comes first, as it needs the recorded field, which is forgotten on the last
    // line. Clearing the flag has to come between the two for the same reason.
    setTextAndDispatchEvents(*input);
    input->setHidden(true);
    if (multiline)
        input->setScrollEnabled(false);
    markNativeEditing(false);
    setEditField(nullptr);
}

// ---- Writing the text back

bool TextEditController::setTextAndDispatchEvents(host::TextInput& input)
{
    // Writes the input's whole text into the field: it is emptied, filled again as typed input and
    // given back its selection. False means the field was left alone.
    if (isEnvironmentPreventingChange())
        return false;
    CTPlayer* owner = player();
    if (!owner)
        return false;
    std::u16string kept;
    bool wrote = false;
    const bool ran = runInVM(owner, [&] {
        DisplayList* list = displayList();
        SObject* node = list ? list->focusNode.value() : nullptr;
        RichEdit* field = editField();
        // The focus must still be on the session's own field; otherwise this text would land in
        // whichever field took the focus.
        if (!node || !field || focusedEditText() != field)
            return;
        const host::TextRange saved = input.selectedRange();
        // The HTML text is taken before the field is emptied, as the measure of change. Emptying
        // and refilling with the same text then runs no change handlers, unless the markup came
        // out different.
        const std::string before = htmlTextOf(field);
        // Replacing the text moves the field's selection, and that move must not be copied into
        // the input while its text is still being read.
        _suppressSelectionChange = true;
        field->replaceAllText("");
        _suppressSelectionChange = false;
        // Typed input: the field's restrict set and maxChars apply.
        const std::u16string& text = input.text();
        field->setSelection(0, 0, true, false, false, true);
        field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), true, true);
        if (!(field->flags & kEditNativeSession) && field->node)
            field->node->setDirty(SObject::Changed);
        const std::string after = htmlTextOf(field);
        if (before != after)
            fieldChanged(field);
        // Read after the change handlers, which may run scripts that alter the field, so the input
        // is brought to the final text.
        kept = fieldText(field);
        const int length = field->textLength;
        // The field may have kept less than was typed, so both ends are clamped: a selection of 4
        // units at 8 in a field cut to 10 becomes 8 to 10.
        const int start = std::min(static_cast<int>(saved.location), length);
        const int end = std::min(static_cast<int>(saved.location + saved.length), length);
        _suppressSelectionChange = true;
        field->setSelection(start, end, true, false, false, true);
        _suppressSelectionChange = false;
        wrote = true;
    });
    // The control shows what the field kept (a paste past maxChars, or
    // characters the restrict set refused, are gone there too).
    if (wrote && kept != input.text()) {
        // Taken before setText, which may move the caret. A caret at 12 goes to 10 when ten units
        // were kept, and a selection collapses to its start.
        const host::TextRange selection = input.selectedRange();
        input.setText(kept);
        input.setSelectedRange({std::min(selection.location, kept.size()), 0});
    }
    return ran && wrote;
}

void TextEditController::fieldChanged(RichEdit* field)
{
    CTPlayer* owner = player();
    if (field->variableName && field->variableName[0]) {
        // The variable is stored before any handler is called, so that scripts reading it see the
        // new text.
        field->storeToVariable();
        // The timeline's "<name>_changed" method hears of it.
        ScriptThread* scope = field->node ? field->node->getVariableScope() : nullptr;
        ScriptObject* timeline = scope && owner ? owner->ensureTimelineScriptObject(scope) : nullptr;
        if (timeline && field->recordVariableName) {
            // A frame labelled "<name>_changed" runs its actions at once;
            // without one (or when they cannot run) the timeline's method
            // of that name is called.
            const std::string handler = std::string(field->recordVariableName) + "_changed";
            // For a recorded name "total" the label sought is "total_changed"; a negative frame
            // means there is no such label.
            const int32_t frame = scope->findFrameLabel(handler.c_str(), 0, false);
            if (frame < 0 || !owner->runFrameActions(scope, frame)) {
                if (owner->callMethodByName(timeline, handler.c_str(), 0))
                    owner->doActions(1);
            }
        }
    }
    // The field's own change event goes out last and does not depend on the field having a
    // variable.
    if (field->services)
        field->services->dispatchChange(*field);
}

bool TextEditController::writePendingEdit(host::TextInput& input)
{
    // The edit is taken out and cleared whatever happens next, so it can be applied once at most.
    // A false result makes the caller write the whole text instead.
    const PendingEdit edit = std::move(m_pending);
    m_pending = PendingEdit{};
    CTPlayer* owner = player();
    if (!edit.set || !owner || isEnvironmentPreventingChange())
        return false;
    bool written = false;
    bool resync = false;
    std::u16string kept;
    runInVM(owner, [&] {
        // With 10 units in the field and 3 replaced by 5, the input must now hold 12. Any other
        // length shows that the two had drifted apart, and writing just the range would corrupt
        // the text.
        RichEdit* field = editField();
        // The field must still hold what the input held before the edit.
        if (!field || focusedEditText() != field ||
            static_cast<size_t>(field->textLength) + edit.replacement.size() - edit.range.length != input.text().size())
            return;
        _suppressSelectionChange = true;
        const FieldEdit result = applyTextInputEdit(*field, edit.range.location, edit.range.length, edit.replacement);
        _suppressSelectionChange = false;
        if (!(field->flags & kEditNativeSession) && field->node)
            field->node->setDirty(SObject::Changed);
        // Judged from the lengths, without the two HTML copies of the full write, which keeps
        // typing cheap in a long text.
        if (result.changed)
            fieldChanged(field);
        // The full text is copied back just when the field refused something.
        if (!result.keptAll) {
            resync = true;
            kept = fieldText(field);
        }
        written = true;
    });
    if (resync && kept != input.text()) {
        const host::TextRange selection = input.selectedRange();
        input.setText(kept);
        input.setSelectedRange({std::min(selection.location, kept.size()), 0});
    }
    return written;
}

// ---- Placement

host::Point TextEditController::scaleFactor() const
{
    // View points per unit of stage content, for each axis: bounds 320 wide over content 640 wide
    // give 0.5. Without a stage view, or with empty content, the factor is 1, which also avoids a
    // division by zero.
    if (!_stageView)
        return {1, 1};
    const host::Size content = _stageView->contentSize();
    const host::Rect bounds = _stageView->bounds();
    return {content.width > 0 ? bounds.width() / content.width : 1,
            content.height > 0 ? bounds.height() / content.height : 1};
}

host::Rect TextEditController::convertTwipsToPixels(const SRECT& twips) const
{
    const host::Point s = scaleFactor();
    // Twenty twips make a pixel, and the integer division drops the fraction before scaling. Edges
    // 110 and 450 become 5 and 22; at a scale of 0.5 that is x 2.5 and width 8.5.
    const float x = s.x * static_cast<float>(twips.xmin / 20);
    const float y = s.y * static_cast<float>(twips.ymin / 20);
    return host::Rect(x, y, s.x * static_cast<float>(twips.xmax / 20) - x, s.y * static_cast<float>(twips.ymax / 20) - y);
}

// Applications below the threshold level get the rectangle's numbers unchanged, without the twip
// division and the stage scale, so the native frame depends on the declared level.
host::Rect TextEditController::frameForApiLevel(const SRECT& r) const
{
    CTPlayer* owner = player();
    if (owner && owner->apiLevel() >= kScaledBoundsApiLevel)
        return convertTwipsToPixels(r);
    return host::Rect(static_cast<float>(r.xmin), static_cast<float>(r.ymin), static_cast<float>(r.xmax - r.xmin),
                      static_cast<float>(r.ymax - r.ymin));
}

host::Rect TextEditController::editFieldBounds(RichEdit* field) const
{
    CTPlayer* owner = player();
    // The field's own bounds stand in when there is no player or node to work out the stage
    // bounds.
    SRECT r = field->bounds;
    if (owner && field->node)
        owner->calcStageBounds(field->node, &r, true);
    // Over the screen scale, truncated toward zero.
    const float scale = CTUtilities::scale();
    // At scale 2, 301 becomes 150 and -301 becomes -150.
    auto points = [scale](int32_t v) { return static_cast<int32_t>(static_cast<float>(v) / scale); };
    return frameForApiLevel(SRECT{points(r.xmin), points(r.xmax), points(r.ymin), points(r.ymax)});
}

void TextEditController::setNativeEditorFrame(const host::Rect& frame, RichEdit* field)
{
    // Kept for the scroll into view, which also runs from keyboard notices, where no frame is at
    // hand.
    _cachedEditFieldBounds = frame;
    // The field's left margin in stage-view points.
    float margin = 0;
    // The margin goes through the field's matrix, so it follows a scaled field, and is then
    // brought to view points.
    if (field && player())
        runInVM(player(), [&] {
            margin = static_cast<float>(field->scaleByMatrix(field->currentParaFormat.leftMargin, false)) *
                     scaleFactor().x;
        });
    // Without a field the visible input tells which kind is meant; with neither, the single-line
    // input is used.
    const bool multiline = field ? (field->flags & kEditMultiline) != 0 : activeInput() && activeInput()->isMultiline();
    if (multiline) {
        host::TextInput* input = textInputView();
        input->setFrame(frame);
        // The same offset is stored here and set, negated, as the left content inset, so the text
        // lines up with the field's margin. textInputDidScroll puts the view back to this value.
        _textInputViewLeftMargin = kMultiLineInset - margin;
        input->setContentInset({kMultiLineTopInset, -(kMultiLineInset - margin), 0, 0});
    } else {
        host::TextInput* input = textInputField();
        const float inset = margin + kSingleLineInset;
        input->setFrame(
                host::Rect(frame.origin.x + inset, frame.origin.y + 1, frame.width() - inset, frame.height() - 1));
        // A narrow field would lose too much of its width to the clear button.
        input->setShowsClearButton(frame.width() - inset >= kClearButtonMinimumWidth);
    }
    if (_softKeyboardPanningEnabled)
        _scrollEditTextIntoView();
}

void TextEditController::onEditTextGlobalBoundsChanged(RichEdit* field, const SRECT& globalBounds)
{
    if (!sessionOpen() || !field)
        return;
    RichEdit* focused = nullptr;
    if (CTPlayer* owner = player())
        runInVM(owner, [&] { focused = focusedEditText(); });
    // Another field's move must not displace the input.
    if (!focused || focused != field)
        return;
    // Over the screen scale, not truncated.
    const host::Rect r = frameForApiLevel(globalBounds);
    const float scale = CTUtilities::scale();
    setNativeEditorFrame(host::Rect(r.origin.x / scale, r.origin.y / scale, r.width() / scale, r.height() / scale),
                         field);
}

void TextEditController::textInputDidScroll(host::TextInput& input)
{
    if (!input.isMultiline())
        return;
    // The bounds' x origin is the horizontal scroll position. It is put back to the stored offset,
    // so the input scrolls vertically only; the equality test leaves a view already in place
    // untouched.
    host::Rect b = input.bounds();
    if (b.origin.x == _textInputViewLeftMargin)
        return;
    b.origin.x = _textInputViewLeftMargin;
    input.setBounds(b);
}

void TextEditController::_scrollEditTextIntoView()
{
    if (!_stageView)
        return;
    auto* controller = dynamic_cast<CTStageViewController*>(_stageView->controller());
    if (!controller)
        return;
    const host::Rect b = _stageView->bounds();
    if (isKeyboardActive() && sessionOpen()) {
        // A stage 480 high under a keyboard of 216 leaves 264. A field taller than that is cut to
        // it, so its top edge is what gets shown.
        const float visible = b.height() - _cachedKeyboardHeight;
        host::Rect rect = _cachedEditFieldBounds;
        rect.size.height = std::min(rect.size.height, visible);
        controller->scrollRectIntoView(rect, host::Rect(b.origin.x, b.origin.y, b.width(), visible));
    } else {
        // Asking for the whole view inside itself brings the stage back to its unpanned position.
        controller->scrollRectIntoView(b, b);
    }
}

// ---- The keyboard

void TextEditController::keyboardDidShow(const host::Notification& notification)
{
    // Keyboards raised by other inputs of the application are ignored.
    if (notification.object != _textInputField.get() && notification.object != _textInputView.get())
        return;
    // The keyboard's frame (screen points) in the stage view's points; a
    // notice without one keeps the size last seen.
    if (const auto* info = std::any_cast<host::TextInput::KeyboardInfo>(&notification.userInfo)) {
        const host::Rect frame = _stageView ? _stageView->convertRectFromView(info->frame, nullptr) : info->frame;
        _cachedKeyboardHeight = frame.height();
        _cachedKeyboardWidth = frame.width();
    }
    _isKeyboardActive = true;
    CTPlayer* owner = player();
    if (owner) {
        runInVM(owner, [&] {
            coreplayer::View* view = playerView();
            // The first notice can be prevented by its receiver, and the second, with the
            // keyboard's rectangle, is then not sent.
            const bool prevented = owner->notifySoftKeyboard(view, kKeyboardComing);
            if (!prevented) {
                const float height = _stageView ? _stageView->bounds().height() : 0;
                // The rectangle sits at the bottom of the view: a height of 480 and a keyboard of
                // 216 give y 264.
                owner->notifySoftKeyboard(view, kKeyboardShown, 0,
                                          static_cast<int32_t>(height - _cachedKeyboardHeight),
                                          static_cast<int32_t>(_cachedKeyboardWidth),
                                          static_cast<int32_t>(_cachedKeyboardHeight));
            }
        });
    }
    if (_softKeyboardPanningEnabled)
        _scrollEditTextIntoView();
}

void TextEditController::clearFocus()
{
    CTPlayer* owner = player();
    DisplayList* list = displayList();
    if (!owner || !list)
        return;
    DisplayListFocus(owner, list).setFocus(nullptr, DisplayListFocus::kReasonScript, true, 0);
}

void TextEditController::keyboardDidHide(const host::Notification& notification)
{
    if (notification.object != _textInputField.get() && notification.object != _textInputView.get())
        return;
    // State is reset before the scroll at the end, which therefore takes the branch that returns
    // the stage to its place.
    _isKeyboardActive = false;
    _cachedKeyboardHeight = 0;
    CTPlayer* owner = player();
    if (owner) {
        runInVM(owner, [&] {
            // A rotation takes the keyboard away and brings it back: the
            // field keeps its focus.
            const bool reorienting = _stageView && CTOrientationChaining::isReorienting(*_stageView);
            // Outside a focus switch and a rotation, a vanished keyboard means the user is done,
            // so the field loses its focus. The notice below goes out in either case.
            if (!_inOnFocus && !reorienting && focusedEditText())
                clearFocus();
            owner->notifySoftKeyboard(playerView(), kKeyboardGone);
        });
    }
    if (_softKeyboardPanningEnabled && _softKeyboardHidingPanningEnabled)
        _scrollEditTextIntoView();
}

// ---- The inputs' delegate

void TextEditController::textInputDidBeginEditing(host::TextInput& input)
{
    // The session opens when the input has really begun editing, not when it is asked to, so a
    // refused first responder leaves the field drawing itself.
    startEditingSession(input.isMultiline());
}

void TextEditController::textInputDidEndEditing(host::TextInput& input)
{
    endEditingSession(input.isMultiline());
}

// Called before the input applies the edit. An allowed edit is only remembered here;
// textInputDidChange writes it once the input holds the new text.
bool TextEditController::textInputShouldChange(host::TextInput& input, host::TextRange range,
                                               std::u16string_view replacement)
{
    if (isEnvironmentPreventingChange())
        return false;
    // At a limit of 10 with 10 units present, typing one more gives 11 and is refused, while
    // pasting four passes and is cut by the field. A limit of zero or less means none.
    const size_t length = input.text().size() + replacement.size() - range.length;
    // A typed character past the limit is refused; a longer insertion (a
    // paste) is taken and cut to the limit when it is written back.
    const bool allowed = _editFieldMaxChars <= 0 || length <= static_cast<size_t>(_editFieldMaxChars) ||
                         replacement.size() > 1;
    if (allowed)
        m_pending = PendingEdit{true, range, std::u16string(replacement)};
    return allowed;
}

void TextEditController::textInputDidChange(host::TextInput& input)
{
    if (input.isMultiline()) {
        textInputDidScroll(input);
        // Recorded now, so that a selection notice with this same range is not mirrored a second
        // time.
        _selectionRange = input.selectedRange();
    }
    // The single range is tried first; the whole text is the fallback when no edit was recorded or
    // the two sides disagree.
    if (!writePendingEdit(input))
        setTextAndDispatchEvents(input);
}

void TextEditController::textInputDidChangeSelection(host::TextInput& input)
{
    // Selection moves outside of editing, or caused by a write-back, are not the user's and stay
    // out of the field.
    if (_suppressSelectionChange || !sessionOpen() || !input.isEditing())
        return;
    const host::TextRange r = input.selectedRange();
    // The multi-line input's last range is kept: the same range again is
    // not mirrored (the single-line input keeps none and always mirrors).
    if (input.isMultiline()) {
        if (r == _selectionRange)
            return;
        _selectionRange = r;
    }
    CTPlayer* owner = player();
    if (!owner)
        return;
    runInVM(owner, [&] {
        RichEdit* field = focusedEditText();
        // This equality test ends the loop between the two sides: a range that came from the field
        // finds it already there and goes no further.
        if (!field || field != editField() || editFieldSelection(field) == r)
            return;
        field->setSelection(static_cast<int>(r.location), static_cast<int>(r.location + r.length), true, false, false,
                            true);
    });
}

void TextEditController::onEditTextSelectionChanged(bool changed)
{
    host::TextInput* input = activeInput();
    // The opposite direction to textInputDidChangeSelection: a selection set in the field goes to
    // the input. Moves caused by this controller's own writes are held off by the suppression
    // flag.
    if (!sessionOpen() || !input || changed || _suppressSelectionChange)
        return;
    CTPlayer* owner = player();
    if (!owner)
        return;
    // Copied out of the entry, so that the input is changed after the player has been left.
    host::TextRange range;
    bool found = false;
    runInVM(owner, [&] {
        if (RichEdit* field = focusedEditText()) {
            range = editFieldSelection(field);
            found = true;
        }
    });
    if (!found)
        return;
    // The input's selection notice that follows records the range (and
    // finds the field already holding it).
    range.location = std::min(range.location, input->text().size());
    if (!input->isMultiline() || !(range == _selectionRange))
        input->setSelectedRange(range);
    if (input->isMultiline())
        input->scrollRangeToVisible(range);
}

bool TextEditController::textInputShouldReturn(host::TextInput& input)
{
    // Written first, so that scripts handling the Enter key find the final text in the field.
    setTextAndDispatchEvents(input);
    CTPlayer* owner = player();
    bool ran = true;
    // The change handlers just run may have closed the session, so it is tested again here.
    if (owner && sessionOpen()) {
        ran = runInVM(owner, [&] {
            // They may also have taken the focus away, and Enter then has no field to go to.
            if (!focusedEditText())
                return;
            const ZinthKey down(kKeyEnter, true, false, false, false, false, false, false, true, 0);
            const ZinthKey up(kKeyEnter, true, false, false, false, false, false, false, false, 0);
            bool prevented = false;
            owner->handleKeyDown(down, &prevented);
            owner->handleKeyUp(up);
            if (!_inOnFocus)
                clearFocus();
        });
        // The session ends here: the field draws its own text again.
        markNativeEditing(false);
        // Forgotten before the input resigns, so the write-back at the end of editing finds no
        // field and the text is not written twice.
        setEditField(nullptr);
    }
    // Without a player or session nothing had to run, and the input still gives up the keyboard.
    if (ran)
        input.resignFirstResponder();
    return true;
}
