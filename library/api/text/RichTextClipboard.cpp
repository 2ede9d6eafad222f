// The rich-text exchange format's writer and reader (RichTextClipboard.h).
#include "library/api/text/RichTextClipboard.h"

#include "library/api/events/EventPattern.h"

#include "api/text/TextFieldObject.h"
#include "api/text/TextFormatObject.h"
#include "vm/core/AtomConversions.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/xml/XMLListObject.h"
#include "vm/core/E4XNodeBase.h"
#include "vm/xml/XMLObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane::aot::api {

namespace {

constexpr int32_t kRichTextRunClassId = static_cast<int32_t>(TextRun::kClassIndex);
constexpr int32_t kRichTextFormatClassId = static_cast<int32_t>(TextFormat::kClassIndex);
constexpr int32_t kRichTextFieldClassId = static_cast<int32_t>(TextField::kClassIndex);

// A name in the public namespace, as an attribute name when attribute is set.
Multiname richTextName(MethodEnv* env, const char* text, bool attribute)
{
    Multiname name(coreOf(env)->publicNamespaceForCurrentApi(), nameOf(env, text));
    name.setFlag(Multiname::kAttribute, attribute);
    return name;
}

XMLObject* richTextNewXML(MethodEnv* env, ::tolvane::String* markup)
{
    ClassClosure* xmlClass = env->toplevel()->xmlClass();
    if (!xmlClass)
        throwNullReceiverError(env->toplevel());
    XMLObject* made = asXMLObject(construct(env, xmlClass->toAtom(), markup));
    if (!made)
        throwNullReceiverError(env->toplevel());
    return made;
}

::tolvane::String* richTextConcat(MethodEnv* env, std::initializer_list<::tolvane::String*> parts)
{
    ::tolvane::String* all = coreOf(env)->kEmptyString;
    for (::tolvane::String* part : parts)
        all = coreOf(env)->concatStringsOrNull(all, part);
    return all;
}

// The class initialiser's list of the format names the format carries.
ArrayObject* richTextFieldNames(MethodEnv* env)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ClassClosure* fieldClass = toplevel->resolveClassById(kRichTextFieldClassId);
    if (!fieldClass)
        throwNullReceiverError(env->toplevel());
    const Atom names = slotValue(fieldClass, TextField::staticSlot::richTextFields);
    if (atomIsNullOrUndefined(names))
        throwNullReceiverError(env->toplevel());
    return static_cast<ArrayObject*>(atomToObject(names));
}

// Whether a node is an element named "textformat" with no namespace (the
// name a plain descendant query of the document matches).
bool isRunElement(const E4XNode* node)
{
    if (node->kind() != E4XNodeBase::kElement)
        return false;
    const ::tolvane::String* local = node->localName();
    if (!local || !local->equalsLatin1("textformat"))
        return false;
    const E4XNodeExtra* extra = node->extra();
    const Namespace* ns = extra ? extra->ns.value() : nullptr;
    return !ns || !ns->getURI() || ns->getURI()->length() == 0;
}

// The "textformat" elements below the root, in document order, found with a
// stack of our own (a document may nest very deep).
std::vector<E4XNode*> runElements(E4XNode* root)
{
    std::vector<E4XNode*> found;
    struct Visit {
        E4XNode* node;
        uint32_t next;
    };
    std::vector<Visit> stack{{root, 0}};
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.next >= top.node->numChildren()) {
            stack.pop_back();
            continue;
        }
        E4XNode* child = top.node->childAt(top.next++);
        if (!child)
            continue;
        if (isRunElement(child))
            found.push_back(child);
        if (child->numChildren() > 0)
            stack.push_back({child, 0});
    }
    return found;
}

// The format of one element's attributes: the Boolean ones ("bold",
// "italic", "underline" and "kerning") are true exactly for "true"; every
// other attribute is given as its text to the TextFormat setter of its local
// name, which converts it (a name TextFormat lacks raises ReferenceError
// 1056). kerning is read like the other flags: its setter would take any
// non-empty text, "false" too, as true, and a copied run that had no
// kerning would paste with it.
Atom formatOfElement(MethodEnv* env, E4XNode* element)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ClassClosure* formatClass = toplevel->resolveClassById(kRichTextFormatClassId);
    if (!formatClass)
        throwNullReceiverError(env->toplevel());
    const Atom format = construct(env, formatClass->toAtom());
    for (uint32_t i = 0; i < element->numAttributes(); ++i) {
        const E4XNode* attribute = element->attributeAt(i);
        ::tolvane::String* local = attribute ? attribute->localName() : nullptr;
        if (!local)
            continue;
        ::tolvane::String* value = attribute->getValue();
        if (!value)
            value = coreOf(env)->kEmptyString;
        const bool flag = local->equalsLatin1("bold") || local->equalsLatin1("italic") ||
                          local->equalsLatin1("underline") || local->equalsLatin1("kerning");
        const Atom given = flag ? atomOf(env, value->equalsLatin1("true")) : value->toAtom();
        setProperty(env, format, local, given);
    }
    return format;
}

// Whether the root's "version" attribute is loosely equal to "1". A list of
// one attribute compares as that attribute's value; a list of none or of
// several is equal to no string.
bool hasVersionOne(MethodEnv* env, XMLObject* root)
{
    const Multiname version = richTextName(env, "version", true);
    XMLListObject* found = asXMLListObject(root->getMultinameProperty(&version));
    if (!found || found->length() != 1)
        return false;
    ::tolvane::String* value = stringOf(env, found->getUintProperty(0));
    return coreOf(env)->looseEquals(value->toAtom(), nameOf(env, "1")->toAtom()) == kTrueAtom;
}

// The string form of an element's children when their content is simple:
// its text and CDATA in order (comments and processing instructions count
// for nothing). A run whose text holds elements is no document this format
// writes, and its string form would be the children's pretty-printed markup,
// which grows with the square of their depth: Error 2138.
::tolvane::String* runTextOf(MethodEnv* env, const E4XNode* element)
{
    ::tolvane::String* text = coreOf(env)->kEmptyString;
    for (uint32_t i = 0; i < element->numChildren(); ++i) {
        const E4XNode* child = element->childAt(i);
        if (!child)
            continue;
        if (child->kind() == E4XNodeBase::kElement)
            ErrorClass::throwError(env->toplevel()->errorClass(), kRichTextXMLParseError);
        if (child->kind() & (E4XNodeBase::kText | E4XNodeBase::kCDATA))
            text = coreOf(env)->concatStringsOrNull(text, child->getValue());
    }
    return text;
}

}  // namespace

::tolvane::String* writeRichTextXML(::tolvane::TextFieldObject* field, int32_t begin, int32_t end, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ArrayObject* runs = field->getTextRuns(begin, end);
    ::tolvane::String* raw = field->getRawText();
    if (!runs || !raw)
        throwNullReceiverError(env->toplevel());
    ClassClosure* runClass = toplevel->resolveClassById(kRichTextRunClassId);
    if (!runClass)
        throwNullReceiverError(env->toplevel());
    XMLObject* result = richTextNewXML(env, nameOf(env, "<zinthrichtext version=\"1\"/>"));
    ArrayObject* names = richTextFieldNames(env);
    ::tolvane::String* open = nameOf(env, "(");
    ::tolvane::String* close = nameOf(env, ")");
    for (uint32_t i = 0; i < runs->getLength(); ++i) {
        const Atom run = toplevel->coerce(runs->getUintProperty(i), runClass->ivtable()->traits);
        if (atomIsNullOrUndefined(run))
            throwNullReceiverError(env->toplevel());
        const int32_t runBegin = intOf(env, getProperty(env, run, nameOf(env, "beginIndex")));
        const int32_t runEnd = intOf(env, getProperty(env, run, nameOf(env, "endIndex")));
        const Atom format = getProperty(env, run, nameOf(env, "textFormat"));
        // substring: both ends clamped into the text, swapped when reversed.
        const int32_t from = std::clamp(runBegin, 0, raw->length());
        const int32_t to = std::clamp(runEnd, 0, raw->length());
        ::tolvane::String* part = raw->substringByIndex(std::min(from, to), std::max(from, to));
        ::tolvane::String* escaped = core->atomToXMLString(richTextConcat(env, {open, part, close})->toAtom());
        XMLObject* element = richTextNewXML(
            env, richTextConcat(env, {nameOf(env, "<textformat>"), escaped, nameOf(env, "</textformat>")}));
        for (uint32_t j = 0; j < names->getLength(); ++j) {
            ::tolvane::String* name = stringOf(env, names->getUintProperty(j));
            const Atom value = getProperty(env, format, name);
            if (atomIsNullOrUndefined(value))
                continue;
            Multiname attribute(core->publicNamespaceForCurrentApi(), name);
            attribute.setFlag(Multiname::kAttribute, true);
            element->setMultinameProperty(&attribute, value);
        }
        result->appendChild(element->toAtom());
    }
    return result->toXMLString();
}

void readRichTextXML(::tolvane::TextFieldObject* field, int32_t beginIndex, int32_t endIndex,
                     ::tolvane::String* richText, bool pasting, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    ClassClosure* xmlClass = env->toplevel()->xmlClass();
    if (!xmlClass)
        throwNullReceiverError(env->toplevel());
    // XML called as a function: its parse errors propagate.
    XMLObject* xml = asXMLObject(
        callValue(env, xmlClass->toAtom(), kUndefinedAtom, richText ? richText->toAtom() : kNullObjectAtom));
    if (!xml || !hasVersionOne(env, xml))
        ErrorClass::throwError(env->toplevel()->errorClass(), kRichTextXMLParseError);
    int32_t begin = std::min(beginIndex, endIndex);
    int32_t end = std::max(beginIndex, endIndex);
    const std::vector<E4XNode*> elements = runElements(xml->getNode());
    // The elements live in the parsed tree, which xml keeps reachable; their
    // pointers are kept on the machine stack only while it is.
    for (E4XNode* element : elements) {
        const Atom format = formatOfElement(env, element);
        ::tolvane::String* inner = runTextOf(env, element);
        ::tolvane::String* text =
            inner->length() >= 2 ? inner->substringByIndex(1, inner->length() - 1) : core->kEmptyString;
        const int32_t maxChars = field->get_maxChars();
        if (maxChars > 0 && pasting) {
            const double room = static_cast<double>(maxChars) - field->get_length() + (static_cast<double>(end) - begin);
            const int32_t roomInt = doubleToInt32(room);
            if (text->length() > roomInt) {
                if (roomInt < 1)
                    return;
                text = text->substringByIndex(0, roomInt);
            }
        }
        field->replaceText(begin, end, text);
        field->setTextFormat(static_cast<::tolvane::TextFormatObject*>(atomToObject(format)), begin,
                             begin + text->length());
        begin += text->length();
        if (pasting)
            field->setSelection(begin, begin);
        end = begin;
    }
    if (elements.empty())
        field->replaceText(begin, end, core->kEmptyString);
}

}  // namespace tolvane::aot::api
