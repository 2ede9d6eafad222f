// The input-method client of interactive objects: the platform's input
// method talks to the focused object, and these versions pass its questions
// and compositions on to the script object the application named as the
// view's IME client. The client is untrusted script: every call into it runs
// in its own try block, and an error it throws only empties the answer.
#include "api/display/InteractiveObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/input/ViewInputAnswers.h"
#include "player/core/render/StageViewClient.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include "api.ids.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace tolvane {

namespace {

// The view hands compositions and the soft keyboard's rectangle to the
// display classes: installed whenever they are linked in.
const bool kViewInputAnswersInstalled = (installViewInputAnswers(), true);

// Process-wide: only the main thread touches them. Each stops re-entry
// while the "textInput" dispatch of its own kind runs.
bool g_imeInsertTextRunning = false;
bool g_imeConfirmationRunning = false;

// Sets a guard flag for the life of the scope (also when a dispatch unwinds).
class ImeGuard {
public:
    explicit ImeGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ImeGuard() { m_flag = false; }
    ImeGuard(const ImeGuard&) = delete;
    ImeGuard& operator=(const ImeGuard&) = delete;

private:
    bool& m_flag;
};

// Runs body in a try block of its own; an error it raises is dropped (the
// client's errors never reach the platform). Answers whether body completed.
template <class Body>
bool imeRunDropping(AvmCore* core, Body&& body)
{
    ExceptionFrame frame;
    return frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            body();
        },
        [](Exception*) {});
}

// Whether a client's answer is an integer (an integer atom, or a Number
// with an integral value in the 32-bit range), and its value.
bool imeIntegerAnswer(AvmCore* core, Atom value, int32_t* out)
{
    if (isIntegerAtom(value)) {
        *out = integerAtomValue(value);
        return true;
    }
    if (!isDoubleAtom(value))
        return false;
    const double number = core->atomToNumber(value);
    if (!(number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) ||
        std::trunc(number) != number)
        return false;
    *out = saturatingTruncateToInt32(number);
    return true;
}

String* imeString(AvmCore* core, const std::u16string& text)
{
    return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(text.data()),
                                    static_cast<int32_t>(text.size()));
}

// Calls the client's public method or getter of the name with the
// arguments (a getter takes none) and stores what it answers. False when the
// client has no such member or the call threw; the error is dropped.
bool callImeClient(PlayerAvmCore* core, ScriptObject* client, const char* member, std::initializer_list<Atom> args,
                   Atom* result)
{
    *result = kUndefinedAtom;
    MethodClosure* method = core->findMethodClosureByName(client, member);
    if (!method)
        return false;
    Atom argv[5] = {client->toAtom()};
    int32_t argc = 0;
    for (Atom arg : args) {
        if (argc + 1 >= static_cast<int32_t>(std::size(argv)))
            break;
        argv[++argc] = arg;
    }
    Atom answer = kUndefinedAtom;
    const bool completed = imeRunDropping(core, [&] { answer = method->call(argc, argv); });
    if (completed)
        *result = answer;
    return completed;
}

}  // namespace

// The player, the display list the object is on and the view's current IME
// client; a missing one of them leaves the operation with its empty answer.
struct InteractiveObject::ImeView {
    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    ScriptObject* client = nullptr;
    coreplayer::StageViewClient* viewClient() const { return player ? player->stageViewClient() : nullptr; }
};

bool InteractiveObject::imeView(ImeView* view)
{
    view->player = corePlayer();
    view->list = view->player ? getBroadcastPlayer() : nullptr;
    view->client = view->list ? view->player->getImeClient() : nullptr;
    return view->list != nullptr;
}

ScriptObject* InteractiveObject::askForImeClient(ImeView* view)
{
    if (!view->client) {
        dispatchIMEEvent();
        view->client = view->player->getImeClient();
    }
    return view->client;
}

bool InteractiveObject::insertText(const std::u16string& text)
{
    ImeView view;
    if (g_imeInsertTextRunning || !imeView(&view))
        return false;
    ImeGuard running(g_imeInsertTextRunning);
    PlayerAvmCore* core = playerCore();
    return dispatchTextEvent(core->internConstantCString("textInput"), true, true, imeString(core, text), nullptr);
}

void InteractiveObject::updateComposition(const std::u16string& text,
                                          const std::vector<coreplayer::ImeCompositionClause>& clauses,
                                          int32_t selectionStart, int32_t selectionEnd)
{
    ImeView view;
    if (!imeView(&view))
        return;
    coreplayer::StageViewClient* viewClient = view.viewClient();
    if (!viewClient || viewClient->handlesComposition())
        return;
    if (!askForImeClient(&view)) {
        viewClient->noImeClientAvailable();
        return;
    }
    PlayerAvmCore* core = playerCore();
    if (!core->findMethodClosureByName(view.client, "updateComposition"))
        return;
    Atom ranges = kNullObjectAtom;
    if (!clauses.empty()) {
        PlayerToplevel* toplevel = playerToplevel();
        ClassClosure* rangeClass =
            toplevel->resolveClassById(static_cast<int32_t>(aot::api::CompositionAttributeRange::kClassIndex));
        ObjectVectorObject* vector = VectorClass::of(toplevel)->newVector(rangeClass, 0);
        for (const coreplayer::ImeCompositionClause& clause : clauses) {
            // A range whose construction throws stays null.
            Atom element = kNullObjectAtom;
            imeRunDropping(core, [&] {
                ScriptObject* range = toplevel->constructWithSignature(rangeClass, "iibb", clause.start, clause.end,
                                                                       clause.selected, clause.converted);
                element = range ? range->toAtom() : kNullObjectAtom;
            });
            vector->push(&element, 1);
        }
        ranges = vector->toAtom();
    }
    const bool wasActive = viewClient->compositionActive();
    viewClient->setCompositionActive(true);
    Atom ignored;
    callImeClient(core, view.client, "updateComposition",
                  {imeString(core, text)->toAtom(), ranges, core->intToAtom(selectionStart), core->intToAtom(selectionEnd)},
                  &ignored);
    viewClient->setCompositionActive(wasActive);
}

void InteractiveObject::confirmComposition(const std::u16string& text, bool preserveSelection)
{
    ImeView view;
    if (!imeView(&view) || !view.client)
        return;
    if (!g_imeConfirmationRunning) {
        PlayerAvmCore* core = playerCore();
        String* confirmed = imeString(core, text);
        Atom ignored;
        callImeClient(core, view.client, "confirmComposition",
                      {confirmed->toAtom(), preserveSelection ? kTrueAtom : kFalseAtom}, &ignored);
        ImeGuard running(g_imeConfirmationRunning);
        dispatchTextEvent(core->internConstantCString("textInput"), true, true, confirmed, nullptr);
    }
    view.player->setImeClient(nullptr);
}

bool InteractiveObject::getTextBounds(int32_t start, int32_t end, SRECT* bounds)
{
    ImeView view;
    if (!imeView(&view) || !view.client)
        return false;
    PlayerAvmCore* core = playerCore();
    PlayerToplevel* toplevel = playerToplevel();
    Atom answer;
    if (!callImeClient(core, view.client, "getTextBounds", {core->intToAtom(start), core->intToAtom(end)}, &answer) ||
        !toplevel->isRectangle(answer))
        return false;
    ScriptObject* rect = atomToObject(answer);
    double x = 0, y = 0, width = 0, height = 0;
    // A subclass of Rectangle may override the reads; its errors are the
    // client's too.
    if (!imeRunDropping(core, [&] {
            x = core->atomToNumber(toplevel->getPublicProperty(rect, "x"));
            y = core->atomToNumber(toplevel->getPublicProperty(rect, "y"));
            width = core->atomToNumber(toplevel->getPublicProperty(rect, "width"));
            height = core->atomToNumber(toplevel->getPublicProperty(rect, "height"));
        }))
        return false;
    bounds->xmin = saturatingRoundToInt32(x);
    bounds->ymin = saturatingRoundToInt32(y);
    bounds->xmax = saturatingRoundToInt32(x + width);
    bounds->ymax = saturatingRoundToInt32(y + height);
    return true;
}

bool InteractiveObject::getCompositionRange(int32_t* start, int32_t* end)
{
    *start = *end = -1;
    ImeView view;
    if (!imeView(&view) || !view.client)
        return false;
    PlayerAvmCore* core = playerCore();
    Atom first;
    Atom last;
    if (!callImeClient(core, view.client, "compositionStartIndex", {}, &first) ||
        !callImeClient(core, view.client, "compositionEndIndex", {}, &last))
        return false;
    int32_t from = 0;
    int32_t to = 0;
    if (!imeIntegerAnswer(core, first, &from) || !imeIntegerAnswer(core, last, &to))
        return false;
    *start = from;
    *end = to;
    return from >= 0 && from < to;
}

bool InteractiveObject::isVerticalTextLayout()
{
    ImeView view;
    if (!imeView(&view) || !view.client)
        return false;
    Atom answer;
    return callImeClient(playerCore(), view.client, "verticalTextLayout", {}, &answer) && answer == kTrueAtom;
}

bool InteractiveObject::getSelectionRange(int32_t* start, int32_t* end, bool* clientPresent)
{
    *start = *end = -1;
    *clientPresent = false;
    ImeView view;
    if (!imeView(&view))
        return false;
    coreplayer::StageViewClient* viewClient = view.viewClient();
    if (!viewClient || viewClient->handlesComposition() || !askForImeClient(&view))
        return false;
    *clientPresent = true;
    PlayerAvmCore* core = playerCore();
    Atom anchorAnswer;
    Atom activeAnswer;
    int32_t anchor = 0;
    int32_t active = 0;
    if (!callImeClient(core, view.client, "selectionAnchorIndex", {}, &anchorAnswer) ||
        !callImeClient(core, view.client, "selectionActiveIndex", {}, &activeAnswer) ||
        !imeIntegerAnswer(core, anchorAnswer, &anchor) || !imeIntegerAnswer(core, activeAnswer, &active))
        return false;
    *start = std::min(anchor, active);
    *end = std::max(anchor, active);
    return *start >= 0 && *end >= *start;
}

void InteractiveObject::selectRange(int32_t start, int32_t end)
{
    ImeView view;
    if (!imeView(&view) || !view.client)
        return;
    PlayerAvmCore* core = playerCore();
    Atom ignored;
    callImeClient(core, view.client, "selectRange", {core->intToAtom(start), core->intToAtom(end)}, &ignored);
}

bool InteractiveObject::getTextInRange(int32_t start, int32_t end, std::u16string* text)
{
    ImeView view;
    if (!imeView(&view) || !view.client)
        return false;
    PlayerAvmCore* core = playerCore();
    Atom answer;
    if (!core->findMethodClosureByName(view.client, "getTextInRange"))
        return false;
    const bool answered =
        callImeClient(core, view.client, "getTextInRange", {core->intToAtom(start), core->intToAtom(end)}, &answer);
    String* range = answered && isStringAtom(answer) && !atomIsNull(answer) ? core->atomToString(answer) : nullptr;
    if (!range || range->length() == 0) {
        view.player->setImeClient(nullptr);
        return false;
    }
    text->clear();
    text->reserve(static_cast<size_t>(range->length()));
    for (int32_t i = 0; i < range->length(); ++i)
        text->push_back(static_cast<char16_t>(range->charCodeAt(i)));
    return true;
}

bool InteractiveObject::willTriggerImeStartComposition()
{
    ImeView view;
    if (!imeView(&view))
        return false;
    return willTriggerInternal(playerCore()->internConstantCString("imeStartComposition")->toAtom(), false, nullptr);
}

}  // namespace tolvane
