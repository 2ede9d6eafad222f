// The compiled members of TextField: the constructor (InteractiveObject's,
// the native constructor made the field), the class initialiser's list of
// the format names the rich-text format carries, selectedText and appendText
// over the natives, and the rich-text exchange (RichTextClipboard.h) with the
// clipboard's copy and paste over the selection.
#include "library/api/events/EventPattern.h"
#include "library/api/text/RichTextClipboard.h"

#include "api/text/TextFieldObject.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>

namespace tolvane::aot::api {

namespace {

// The TextFormat properties a rich-text document carries, in the order its
// elements list them.
constexpr const char* kRichTextFields[] = {"font",        "size",        "color",   "bold",     "italic",
                                           "underline",   "url",         "target",  "align",    "leftMargin",
                                           "rightMargin", "indent",      "leading", "blockIndent", "kerning",
                                           "letterSpacing", "display"};

// The text getter's value, read late-bound as content reads it.
::tolvane::String* fieldText(::tolvane::TextFieldObject* self, MethodEnv* env)
{
    return stringOf(env, getProperty(env, self->toAtom(), nameOf(env, "text")));
}

int32_t intProperty(::tolvane::TextFieldObject* self, MethodEnv* env, const char* name)
{
    return coreOf(env)->atomToInt32(getProperty(env, self->toAtom(), nameOf(env, name)));
}

}  // namespace

Atom TextField::iinit(::tolvane::TextFieldObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveObject::iinit(self, apiDirectEnv(InteractiveObject::kIinit));
    return kUndefinedAtom;
}

Atom TextField::cinit(::tolvane::TextFieldClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ArrayObject* names = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray(
        static_cast<uint32_t>(std::size(kRichTextFields)));
    for (const char* name : kRichTextFields) {
        const Atom value = coreOf(env)->internConstantCString(name)->toAtom();
        names->push(&value, 1);
    }
    storeSlot(self, staticSlot::richTextFields, names->toAtom());
    return kUndefinedAtom;
}

// text.substring(selectionBeginIndex, selectionEndIndex), the three read in
// that order.
::tolvane::String* TextField::get_selectedText(::tolvane::TextFieldObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* text = fieldText(self, env);
    const int32_t begin = intProperty(self, env, "selectionBeginIndex");
    const int32_t end = intProperty(self, env, "selectionEndIndex");
    if (!text)
        throwNullReceiverError(env->toplevel());
    // substring clamps both ends to the text and swaps them when reversed.
    const int32_t length = text->length();
    const int32_t from = std::clamp(begin, 0, length);
    const int32_t to = std::clamp(end, 0, length);
    return text->substringByIndex(std::min(from, to), std::max(from, to));
}

// replaceText(text.length, text.length, newText), the text read once for
// each index.
void TextField::appendText(::tolvane::TextFieldObject* self, ::tolvane::String* newText, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::String* first = fieldText(self, env);
    if (!first)
        throwNullReceiverError(env->toplevel());
    const int32_t begin = first->length();
    ::tolvane::String* second = fieldText(self, env);
    if (!second)
        throwNullReceiverError(env->toplevel());
    self->replaceText(begin, second->length(), newText);
}

::tolvane::String* TextField::getXMLText(::tolvane::TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return writeRichTextXML(self, beginIndex, endIndex, env);
}

void TextField::insertXMLText(::tolvane::TextFieldObject* self, int32_t beginIndex, int32_t endIndex,
                              ::tolvane::String* richText, bool pasting, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    readRichTextXML(self, beginIndex, endIndex, richText, pasting, env);
}

// getXMLText of the selection, its begin read before its end.
::tolvane::String* TextField::copyRichText(::tolvane::TextFieldObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const int32_t begin = intProperty(self, env, "selectionBeginIndex");
    const int32_t end = intProperty(self, env, "selectionEndIndex");
    return writeRichTextXML(self, begin, end, env);
}

// insertXMLText over the selection, pasting; an Error of the insertion
// answers false (what went in before it stays), any other thrown value
// passes through.
bool TextField::pasteRichText(::tolvane::TextFieldObject* self, ::tolvane::String* richText, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const int32_t begin = intProperty(self, env, "selectionBeginIndex");
    const int32_t end = intProperty(self, env, "selectionEndIndex");
    AvmCore* core = coreOf(env);
    Toplevel* toplevel = env->toplevel();
    Exception* passed = nullptr;
    bool inserted = true;
    ExceptionFrame guard;
    guard.run(
        core, [&] { readRichTextXML(self, begin, end, richText, true, env); },
        [&](Exception* exception) {
            ClassClosure* errorClass = toplevel->errorClass();
            const bool isError = errorClass && exception &&
                                 atomIsOfType(exception->atom, errorClass->ivtable()->traits);
            if (isError)
                inserted = false;
            else
                passed = exception;
        });
    if (passed)
        core->throwException(passed);
    return inserted;
}

}  // namespace tolvane::aot::api
