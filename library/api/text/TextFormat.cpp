// The compiled constructor of TextFormat: each argument that is neither null
// nor undefined is assigned to its property in parameter order, through the
// property's setter as content's own assignment would (late-bound, so a
// subclass's override runs, and the setters convert and check).
#include "library/api/events/EventPattern.h"

#include "api/text/TextFormatObject.h"

namespace tolvane::aot::api {

Atom TextFormat::iinit(::tolvane::TextFormatObject* self, ::tolvane::String* font, Atom size, Atom color, Atom bold,
                       Atom italic, Atom underline, ::tolvane::String* url, ::tolvane::String* target,
                       ::tolvane::String* align, Atom leftMargin, Atom rightMargin, Atom indent, Atom leading,
                       MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    const auto stringAtom = [](::tolvane::String* s) { return s ? s->toAtom() : kNullObjectAtom; };
    const struct {
        const char* name;
        Atom value;
    } given[] = {{"font", stringAtom(font)},     {"size", size},
                 {"color", color},               {"bold", bold},
                 {"italic", italic},             {"underline", underline},
                 {"url", stringAtom(url)},       {"target", stringAtom(target)},
                 {"align", stringAtom(align)},   {"leftMargin", leftMargin},
                 {"rightMargin", rightMargin},   {"indent", indent},
                 {"leading", leading}};
    for (const auto& entry : given) {
        if (!atomIsNullOrUndefined(entry.value))
            setProperty(env, self->toAtom(), nameOf(env, entry.name), entry.value);
    }
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
