// The compiled side of TextBlock and TextLine. TextBlock's constructor
// assigns what it was given (the justifier for "en" when none), its
// justifier and tab-stop accessors copy in both directions so the block
// never shares an object with script, and createTextLine/recreateTextLine
// check their arguments before the native line breaker runs. TextLine
// refuses the focus, tab and context-menu setters of an interactive object;
// flushAtomData has nothing to drop (atoms are looked up afresh).
#include "library/api/text/engine/EngineBodies.h"

#include "api/text/engine/ContentElementObject.h"
#include "api/text/engine/FontDescriptionObject.h"
#include "api/text/engine/TabStopObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextJustifierObject.h"
#include "api/text/engine/TextLineMirrorRegionObject.h"
#include "api/text/engine/TextLineObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

namespace tolvane::aot::api {

namespace {

constexpr int32_t kBlockInvalidArgument = 2004;
constexpr int32_t kLineNotImplemented = 2181;
constexpr int32_t kBlockNullObject = 1009;

[[noreturn]] void refuseArgument(MethodEnv* env, const char* name)
{
    env->toplevel()->throwArgumentErrorArgs1(kBlockInvalidArgument, coreOf(env)->newStringFromUtf8CString(name));
}

// A new Vector.<TabStop> of new TabStops copied from the entries of source
// (a null entry: TypeError 1009).
ObjectVectorObject* copyTabStops(MethodEnv* env, ScriptObject* source)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* tabStopClass = top->resolveClassById(::tolvane::TabStopObject::kClassId);
    ObjectVectorObject* copy = VectorClass::of(top)->newVector(tabStopClass, 0);
    for (int32_t i = 0; i < intOf(env, propertyOf(env, source, "length")); ++i) {
        const Atom entry = static_cast<ObjectVectorObject*>(source)->getElement(static_cast<uint32_t>(i));
        if (!isNonNullObject(entry))
            env->toplevel()->throwTypeError(kBlockNullObject);
        ScriptObject* stop = atomToObject(entry);
        const Atom alignment = propertyOf(env, stop, "alignment");
        const Atom position = propertyOf(env, stop, "position");
        const Atom token = propertyOf(env, stop, "decimalAlignmentToken");
        ScriptObject* made = top->constructWithSignature(tabStopClass, "aaa", alignment, position, token);
        copy->setElement(static_cast<uint32_t>(copy->get_length()), made->toAtom());
    }
    return copy;
}

bool isValidLine(MethodEnv* env, ::tolvane::TextLineObject* line)
{
    const Atom validity = propertyOf(env, line, "validity");
    return coreOf(env)->looseEquals(validity, coreOf(env)->internLatin1("valid", 5)->toAtom()) == kTrueAtom;
}

// The previous-line checks of both line makers.
void checkPreviousLine(MethodEnv* env, ::tolvane::TextBlockObject* self, ::tolvane::TextLineObject* previousLine)
{
    if (!previousLine)
        return;
    if (!isValidLine(env, previousLine))
        refuseArgument(env, "previousLine");
    if (propertyOf(env, previousLine, "textBlock") != self->toAtom())
        refuseArgument(env, "previousLine");
}

void checkWidth(MethodEnv* env, double width, bool fitSomething)
{
    if ((width < 0 && !fitSomething) || width > ::tolvane::TextLineObject::kMaxLineWidth)
        refuseArgument(env, "width");
}

}  // namespace

Atom TextBlock::iinit(::tolvane::TextBlockObject* self, ::tolvane::ContentElementObject* content,
                      ::tolvane::ScriptObject* tabStops, ::tolvane::TextJustifierObject* textJustifier,
                      ::tolvane::String* lineRotation, ::tolvane::String* baselineZero, int32_t bidiLevel,
                      bool applyNonLinearFontScaling, ::tolvane::FontDescriptionObject* baselineFontDescription,
                      double baselineFontSize, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    initProperty(env, self, "userData", kUndefinedAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    if (content)
        initProperty(env, self, "content", content->toAtom());
    if (tabStops)
        set_tabStops(self, tabStops, env);
    ::tolvane::TextJustifierObject* justifier = textJustifier;
    if (!justifier) {
        justifier = constructById<::tolvane::TextJustifierObject>(env, ::tolvane::SpaceJustifierObject::kClassId, "S",
                                                                  coreOf(env)->internLatin1("en", 2));
    }
    set_textJustifier(self, justifier, env);
    initProperty(env, self, "lineRotation", referenceAtom(lineRotation));
    if (baselineZero && baselineZero->length() > 0)
        initProperty(env, self, "baselineZero", referenceAtom(baselineZero));
    initProperty(env, self, "bidiLevel", atomOf(env, static_cast<double>(bidiLevel)));
    initProperty(env, self, "applyNonLinearFontScaling", applyNonLinearFontScaling ? kTrueAtom : kFalseAtom);
    if (baselineFontDescription) {
        initProperty(env, self, "baselineFontDescription", baselineFontDescription->toAtom());
        initProperty(env, self, "baselineFontSize", atomOf(env, baselineFontSize));
    }
    return kUndefinedAtom;
}

::tolvane::TextJustifierObject* TextBlock::get_textJustifier(::tolvane::TextBlockObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::TextJustifierObject* stored = self->getTextJustifier();
    if (!stored)
        env->toplevel()->throwTypeError(kBlockNullObject);
    const Multiname clone(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, "clone"));
    const Atom copy = callProperty(env, &clone, static_cast<ScriptObject*>(stored));
    return isNonNullObject(copy) ? static_cast<::tolvane::TextJustifierObject*>(atomToObject(copy)) : nullptr;
}

void TextBlock::set_textJustifier(::tolvane::TextBlockObject* self, ::tolvane::TextJustifierObject* value,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::TextJustifierObject* copy = nullptr;
    if (value) {
        const Multiname clone(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, "clone"));
        const Atom made = callProperty(env, &clone, static_cast<ScriptObject*>(value));
        copy = isNonNullObject(made) ? static_cast<::tolvane::TextJustifierObject*>(atomToObject(made)) : nullptr;
    }
    self->setTextJustifier(copy);
}

::tolvane::ScriptObject* TextBlock::get_tabStops(::tolvane::TextBlockObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::ScriptObject* stored = self->getTabStops();
    return stored ? copyTabStops(env, stored) : nullptr;
}

void TextBlock::set_tabStops(::tolvane::TextBlockObject* self, ::tolvane::ScriptObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->setTabStops(value ? copyTabStops(env, value) : nullptr);
}

::tolvane::TextLineObject* TextBlock::createTextLine(::tolvane::TextBlockObject* self,
                                                     ::tolvane::TextLineObject* previousLine, double width,
                                                     double lineOffset, bool fitSomething, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!self->get_content())
        return nullptr;
    checkPreviousLine(env, self, previousLine);
    checkWidth(env, width, fitSomething);
    if (width == 0 && !fitSomething)
        return nullptr;
    return self->DoCreateTextLine(previousLine, width, lineOffset, fitSomething, nullptr);
}

::tolvane::TextLineObject* TextBlock::recreateTextLine(::tolvane::TextBlockObject* self,
                                                       ::tolvane::TextLineObject* textLine,
                                                       ::tolvane::TextLineObject* previousLine, double width,
                                                       double lineOffset, bool fitSomething, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!textLine)
        refuseArgument(env, "textLine");
    checkPreviousLine(env, self, previousLine);
    if (previousLine == textLine)
        refuseArgument(env, "previousLine");
    checkWidth(env, width, fitSomething);
    initProperty(env, textLine, "userData", kNullObjectAtom);
    return self->DoCreateTextLine(previousLine, width, lineOffset, fitSomething, textLine);
}

// ---- TextLine

Atom TextLine::iinit(::tolvane::TextLineObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    initProperty(env, self, "userData", kUndefinedAtom);
    return kUndefinedAtom;
}

::tolvane::TextLineMirrorRegionObject* TextLine::getMirrorRegion(::tolvane::TextLineObject* self,
                                                                 ::tolvane::EventDispatcherObject* mirror,
                                                                 MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The first region of the line whose mirror is the one asked for.
    ::tolvane::ScriptObject* regions = self->get_mirrorRegions();
    if (!regions)
        env->toplevel()->throwTypeError(kBlockNullObject);
    const Atom wanted = referenceAtom(static_cast<ScriptObject*>(mirror));
    auto* list = static_cast<ObjectVectorObject*>(regions);
    for (uint32_t i = 0; i < list->get_length(); ++i) {
        const Atom entry = list->getElement(i);
        if (!isNonNullObject(entry))
            env->toplevel()->throwTypeError(kBlockNullObject);
        if (propertyOf(env, atomToObject(entry), "mirror") == wanted)
            return static_cast<::tolvane::TextLineMirrorRegionObject*>(atomToObject(entry));
    }
    return nullptr;
}

// ---- TextLineMirrorRegion: made by lines only (construction refuses), so
// its constructor body has nothing to set.

Atom TextLineMirrorRegion::iinit(::tolvane::TextLineMirrorRegionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

void TextLine::flushAtomData(::tolvane::TextLineObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
}

namespace {

[[noreturn]] void refuseMember(MethodEnv* env)
{
    constexpr int32_t kIllegalOperationErrorClassId = 0;
    ErrorClass::throwError(PlayerToplevel::of(env->toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                           kLineNotImplemented);
}

}  // namespace

void TextLine::set_focusRect(::tolvane::TextLineObject* self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseMember(env);
}

void TextLine::set_tabChildren(::tolvane::TextLineObject* self, bool, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseMember(env);
}

void TextLine::set_tabEnabled(::tolvane::TextLineObject* self, bool, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseMember(env);
}

void TextLine::set_tabIndex(::tolvane::TextLineObject* self, int32_t, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseMember(env);
}

void TextLine::set_contextMenu(::tolvane::TextLineObject* self, ::tolvane::MenuObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseMember(env);
}

}  // namespace tolvane::aot::api
