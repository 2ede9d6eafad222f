// Text blocks on a played script movie: elements, formats and blocks made
// as code of the movie makes them, their properties read and written by
// name, their methods called, and what each raised (the core runs with a
// debugger attached). The device fonts this program sees are the DejaVu
// faces only (set up once for the program by its text-field tests).
#pragma once

#include "tests/api/text/TextFieldFixture.h"

#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextLineObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "text/classic/CTETextServices.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <string>
#include <vector>

namespace tolvane {

class TextBlockFixture : public TextFieldFixture {
protected:
    enum ClassId : int32_t {
        kContentElementId = 196,
        kElementFormatId = 198,
        kFontDescriptionId = 201,
        kTabStopId = 212,
        kTextBlockId = 214,
        kGraphicElementId = 318,
        kGroupElementId = 330,
        kTextElementId = 331,
        kSpaceJustifierId = 332,
        kEastAsianJustifierId = 333,
        kSpriteId = 431,
        kTextLineId = 435,
    };
    static constexpr int32_t kContentVersion10Api = 667;

    void SetUp() override
    {
        TextFieldFixture::SetUp();
        if (HasFatalFailure())
            return;
        // TextLine's members belong to the API of content version 10: the
        // player answers that version whatever its root movie is.
        if (auto* player = dynamic_cast<PlayerAvmCore*>(core))
            player->setConfiguredApiVersion(kContentVersion10Api);
    }
    void TearDown() override
    {
        releaseTextServices();
        TextFieldFixture::TearDown();
    }

    Atom str(const std::string& s) { return core->newStringFromUtf8CString(s.c_str())->toAtom(); }
    Atom str16(const std::u16string& s)
    {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(s.data()), static_cast<int32_t>(s.size()))
            ->toAtom();
    }
    Atom num(double v) { return core->doubleToAtom(v); }
    static Atom boolean(bool v) { return v ? kTrueAtom : kFalseAtom; }
    std::string textOf(Atom value) { return text(core->atomToString(value)); }
    double numberOf(Atom value) { return core->atomToNumber(value); }

    // new (class of id)(args...), kept for the test; its error in *thrown.
    Atom make(int32_t id, std::vector<Atom> args = {}, Thrown* thrown = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(id);
        Atom made = kNullObjectAtom;
        const Thrown t = run(
            [&] {
                std::vector<Atom> argv{cls->toAtom()};
                argv.insert(argv.end(), args.begin(), args.end());
                made = cls->construct(static_cast<int32_t>(args.size()), argv.data());
            },
            movieContext);
        if (thrown)
            *thrown = t;
        else
            EXPECT_FALSE(t.raised) << id << ": " << t.className << " " << t.id << " " << t.message;
        if (isNonNullObject(made))
            keep(atomToObject(made));
        return made;
    }
    Atom get(Atom object, const char* name)
    {
        Atom value = kUndefinedAtom;
        const Thrown t = run([&] { value = toplevel->getPublicProperty(atomToObject(object), name); }, movieContext);
        EXPECT_FALSE(t.raised) << name << ": " << t.className << " " << t.id << " " << t.message;
        return value;
    }
    Thrown set(Atom object, const char* name, Atom value)
    {
        return run([&] { toplevel->setPublicProperty(atomToObject(object), name, value); }, movieContext);
    }
    // object.name(args...); its error in *thrown (else none is expected).
    Atom call(Atom object, const char* name, std::vector<Atom> args = {}, Thrown* thrown = nullptr)
    {
        Atom result = kUndefinedAtom;
        const Thrown t = run(
            [&] {
                std::vector<Atom> argv{object};
                argv.insert(argv.end(), args.begin(), args.end());
                const Atom method = toplevel->getPublicProperty(atomToObject(object), name);
                result = atomToObject(method)->call(static_cast<int32_t>(args.size()), argv.data());
            },
            movieContext);
        if (thrown)
            *thrown = t;
        else
            EXPECT_FALSE(t.raised) << name << ": " << t.className << " " << t.id << " " << t.message;
        return result;
    }

    // An ElementFormat of a device font at a size.
    Atom format(const char* fontName = "DejaVu Sans", double size = 12)
    {
        const Atom description = make(kFontDescriptionId, {str(fontName)});
        return make(kElementFormatId, {description, num(size)});
    }
    Atom textElement(const std::u16string& text, Atom elementFormat)
    {
        return make(kTextElementId, {str16(text), elementFormat});
    }
    Atom group(const std::vector<Atom>& elements, Atom elementFormat = kNullObjectAtom)
    {
        ObjectVectorObject* list = nullptr;
        run([&] {
            list = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kContentElementId), 0);
            for (uint32_t i = 0; i < elements.size(); ++i)
                list->setElement(i, elements[i]);
        });
        keep(list);
        return make(kGroupElementId, {list->toAtom(), elementFormat});
    }
    Atom block(Atom content, std::vector<Atom> more = {})
    {
        std::vector<Atom> args{content};
        args.insert(args.end(), more.begin(), more.end());
        return make(kTextBlockId, args);
    }
    Atom createLine(Atom textBlock, Atom previous, double width, bool allowNarrow = false, Thrown* thrown = nullptr)
    {
        return call(textBlock, "createTextLine", {previous, num(width), num(0), boolean(allowNarrow)}, thrown);
    }
    // Lines from the first until createTextLine answers null (at most max).
    std::vector<Atom> layOut(Atom textBlock, double width, size_t max = 1000)
    {
        std::vector<Atom> lines;
        Atom previous = kNullObjectAtom;
        while (lines.size() < max) {
            const Atom line = createLine(textBlock, previous, width);
            if (!isNonNullObject(line))
                break;
            lines.push_back(line);
            previous = line;
        }
        return lines;
    }
    static TextLineObject* lineOf(Atom line)
    {
        return isNonNullObject(line) ? dynamic_cast<TextLineObject*>(atomToObject(line)) : nullptr;
    }
    static TextBlockObject* blockOf(Atom value)
    {
        return isNonNullObject(value) ? dynamic_cast<TextBlockObject*>(atomToObject(value)) : nullptr;
    }
};

}  // namespace tolvane
