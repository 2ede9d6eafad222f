// The compiled bodies of the IME application block (ImeApplication.asd).
// The clients are content classes whose members answer what the test's
// record says (ime_client_record::Record) and log their calls there, so a
// test can name each answer, including a thrown error.
#include "imeapp.ids.h"
#include "tests/api/display/imeapp/ImeClientRecord.h"

#include "api.ids.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/events/EventPattern.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/vectors/VectorObject.h"

#include <iterator>

#include <string>

namespace ime_client_record {

// Gives scripted IME clients whose behaviour a test sets through one shared record. A client
// member turns its arguments into a log string and hands it, with its lookup key, to imeAnswer.
// That helper logs the call, runs the optional hook and only then looks up the answer, building a
// fresh script value from plain C++ data. Both client classes use the same record and keys, so a
// test must fill in the answers before the player calls a client, and reset the record to drop
// earlier state.
Record& record()
{
    static Record instance;
    return instance;
}

}  // namespace ime_client_record

namespace tolvane::aot::imeapp {

namespace {

using ime_client_record::Answer;

// A null value gives the word null, so the log shows it the same way as a string with that text.
// The result is a C++ copy that stays valid after the StringBuffer is gone.
std::string imeTextOf(AvmCore* core, Atom value)
{
    if (atomIsNull(value))
        return "null";
    StringBuffer buffer(core);
    buffer.writeString(core->atomToString(value));
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// A vector of CompositionAttributeRange printed as its ranges.
std::string imeRangesOf(MethodEnv* env, Atom value)
{
    if (atomIsNull(value))
        return "null";
    AvmCore* core = coreOf(env);
    // The cast is unchecked: a non-null value must already be a vector object.
    auto* vector = static_cast<VectorBaseObject*>(atomToObject(value));
    namespace range = api::CompositionAttributeRange;
    // The order here is the printed order. Slot ids count from 1 while getSlotAtom counts from 0,
    // hence the subtraction in the loop below.
    const uint32_t fields[] = {range::slot::relativeStart, range::slot::relativeEnd, range::slot::selected,
                               range::slot::converted};
    std::string out = "[";
    for (uint32_t i = 0; i < vector->get_length(); ++i) {
        const Atom element = vector->getUintProperty(i);
        if (i)
            out += " ";
        // A null element is printed in its place, so the positions of the others still show;
        // reading slots from it would dereference null.
        if (atomIsNull(element)) {
            out += "null";
            continue;
        }
        ScriptObject* item = atomToObject(element);
        // A dash precedes the second field and a colon the later ones: a range 0 to 3, selected
        // and not converted, prints as 0-3:true:false.
        for (size_t f = 0; f < std::size(fields); ++f)
            out += (f ? (f == 1 ? "-" : ":") : "") + imeTextOf(core, item->getSlotAtom(fields[f] - 1));
    }
    return out + "]";
}

// Logs the call, runs the test's hook, then answers as the record says.
Atom imeAnswer(MethodEnv* env, const std::string& member, const std::string& call)
{
    ime_client_record::Record& rec = ime_client_record::record();
    // Logged before the hook and the answer, so a call that throws is still recorded and calls
    // made by the hook come after the one that caused them.
    rec.calls.push_back(call);
    if (rec.during)
        rec.during(member);
    // Looked up after the hook has run, so the hook can set or change the answer of the very call
    // it interrupts.
    const auto found = rec.answers.find(member);
    if (found == rec.answers.end())
        return kUndefinedAtom;
    const Answer& answer = found->second;
    AvmCore* core = coreOf(env);
    auto* toplevel = static_cast<PlayerToplevel*>(env->toplevel());
    switch (answer.kind) {
    case Answer::kInteger:
        // The fraction is cut off, 2.9 giving 2; the number must fit in 32 bits.
        return core->intToAtom(static_cast<int32_t>(answer.number));
    case Answer::kNumber:
        return core->doubleToAtom(answer.number);
    case Answer::kBoolean:
        return answer.number != 0 ? kTrueAtom : kFalseAtom;
    case Answer::kString:
        return core->newStringFromUtf8CString(answer.text.c_str())->toAtom();
    case Answer::kRectangle: {
        // Constructed anew on each call, from x, y, width and height in that order.
        ScriptObject* rect = toplevel->constructWithSignature(
            toplevel->resolveClassById(static_cast<int32_t>(api::Rectangle::kClassIndex)), "nnnn", answer.rect[0],
            answer.rect[1], answer.rect[2], answer.rect[3]);
        return rect->toAtom();
    }
    case Answer::kNull:
        return kNullObjectAtom;
    case Answer::kThrow:
        // The throw leaves the function, so control does not reach the next case.
        toplevel->throwTypeError(1009);
    case Answer::kUndefined:
        break;
    }
    return kUndefinedAtom;
}

// A comma is added once there is text before it: the parts 1 and 4 give 1,4.
std::string imeArgs(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : ",") + part;
    return out;
}

}  // namespace

// ---- RecordingImeClient

Atom RecordingImeClient::iinit(ScriptObject* self, MethodEnv* env)
{
    return ::tolvane::aot::api::runOnlyObjectConstructor(self, env);
}

// The answer is discarded as the member returns nothing, but a throwing answer still reaches the
// caller.
void RecordingImeClient::updateComposition(ScriptObject*, String* text, Atom attributes, int32_t selectionStart,
                                           int32_t selectionEnd, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    imeAnswer(env, "updateComposition",
              "updateComposition(" +
                  imeArgs({imeTextOf(core, text ? text->toAtom() : kNullStringAtom), imeRangesOf(env, attributes),
                           std::to_string(selectionStart), std::to_string(selectionEnd)}) +
                  ")");
}

void RecordingImeClient::confirmComposition(ScriptObject*, String* text, bool preserveSelection, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    // A null text pointer has no atom of its own, so the null string atom stands in for it.
    imeAnswer(env, "confirmComposition",
              "confirmComposition(" +
                  imeArgs({imeTextOf(core, text ? text->toAtom() : kNullStringAtom), preserveSelection ? "true" : "false"}) +
                  ")");
}

// The answer is returned unchecked, so a test can also make this give null, undefined or a value
// that is no rectangle.
Atom RecordingImeClient::getTextBounds(ScriptObject*, int32_t startIndex, int32_t endIndex, MethodEnv* env)
{
    return imeAnswer(env, "getTextBounds",
                     "getTextBounds(" + imeArgs({std::to_string(startIndex), std::to_string(endIndex)}) + ")");
}

// The key is the property name without the get_ prefix, and the log entry has no parentheses.
Atom RecordingImeClient::get_compositionStartIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "compositionStartIndex", "compositionStartIndex");
}

Atom RecordingImeClient::get_compositionEndIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "compositionEndIndex", "compositionEndIndex");
}

Atom RecordingImeClient::get_verticalTextLayout(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "verticalTextLayout", "verticalTextLayout");
}

Atom RecordingImeClient::get_selectionAnchorIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "selectionAnchorIndex", "selectionAnchorIndex");
}

Atom RecordingImeClient::get_selectionActiveIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "selectionActiveIndex", "selectionActiveIndex");
}

void RecordingImeClient::selectRange(ScriptObject*, int32_t anchorIndex, int32_t activeIndex, MethodEnv* env)
{
    imeAnswer(env, "selectRange", "selectRange(" + imeArgs({std::to_string(anchorIndex), std::to_string(activeIndex)}) + ")");
}

Atom RecordingImeClient::getTextInRange(ScriptObject*, int32_t startIndex, int32_t endIndex, MethodEnv* env)
{
    return imeAnswer(env, "getTextInRange",
                     "getTextInRange(" + imeArgs({std::to_string(startIndex), std::to_string(endIndex)}) + ")");
}

// ---- PartialImeClient

Atom PartialImeClient::iinit(ScriptObject* self, MethodEnv* env)
{
    return ::tolvane::aot::api::runOnlyObjectConstructor(self, env);
}

// Uses the same answer key as RecordingImeClient; only the logged text differs, its partial prefix
// telling which client was asked.
Atom PartialImeClient::get_compositionStartIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "compositionStartIndex", "partial compositionStartIndex");
}

Atom PartialImeClient::get_selectionAnchorIndex(ScriptObject*, MethodEnv* env)
{
    return imeAnswer(env, "selectionAnchorIndex", "partial selectionAnchorIndex");
}

// The hook receives plain selectRange, while the log reads partial selectRange(1,4) for the
// arguments 1 and 4.
void PartialImeClient::selectRange(ScriptObject*, int32_t anchorIndex, int32_t activeIndex, MethodEnv* env)
{
    imeAnswer(env, "selectRange",
              "partial selectRange(" + imeArgs({std::to_string(anchorIndex), std::to_string(activeIndex)}) + ")");
}

}  // namespace tolvane::aot::imeapp
