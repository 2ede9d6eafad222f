// StyleSheet's fixture, over the text fields' one: sheets made as a script
// makes them (the class constructed, its compiled constructor run), their
// members called by name as a script calls them (a subclass's override
// would be the one reached), plain objects made and read, and the values
// they answer shown as text: a plain object of style objects as
// "name{property=value,...}" with the names sorted (a hashed table
// enumerates in its own order), a TextFormat as its set properties.
#pragma once

#include "api/text/StyleSheetObject.h"
#include "tests/api/text/TextFieldFixture.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

class StyleSheetFixture : public TextFieldFixture {
protected:
    static constexpr int32_t kStyleSheetClassId = 366;

    StyleSheetObject* newSheet()
    {
        ClassClosure* cls = toplevel->resolveClassById(kStyleSheetClassId);
        StyleSheetObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom()};
            made = keep(dynamic_cast<StyleSheetObject*>(atomToObject(cls->construct(0, argv))));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    // object.method(args...) late-bound; what it raised goes to thrown (a
    // failure when none is given and something was raised).
    Atom call(ScriptObject* object, const char* method, std::initializer_list<Atom> args, Thrown* thrown = nullptr)
    {
        Atom result = kUndefinedAtom;
        const Thrown raised = run([&] {
            const Multiname name = toplevel->publicNameOn(object, method);
            std::vector<Atom> argv{object->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            const uint32_t binding = toplevel->getBinding(object->vtable->traits, &name);
            result = toplevel->callPropertyWithBinding(object->toAtom(), &name, static_cast<int32_t>(args.size()),
                                                       argv.data(), object->vtable, binding);
        });
        if (thrown)
            *thrown = raised;
        else
            EXPECT_FALSE(raised.raised) << method << ": " << raised.message;
        return result;
    }
    Atom property(Atom object, const char* name)
    {
        Atom value = kUndefinedAtom;
        const Thrown thrown = run([&] { value = toplevel->getPublicProperty(atomToObject(object), name); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
        return value;
    }
    void setProperty(Atom object, const char* name, Atom value)
    {
        const Thrown thrown = run([&] { toplevel->setPublicProperty(atomToObject(object), name, value); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
    }
    ScriptObject* plainObject(std::initializer_list<std::pair<const char*, const char*>> properties = {})
    {
        ScriptObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = keep(toplevel->constructWithSignature(static_cast<ClassClosure*>(toplevel->objectClass.value()), ""));
            for (const auto& [name, value] : properties)
                toplevel->setPublicProperty(made, name, strAtom(value));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
    Atom strAtom(const char* s) { return str(s)->toAtom(); }
    // A string's characters as UTF-8.
    static std::string utf8(String* s)
    {
        const StringUtf8Buffer bytes(s);
        return std::string(bytes.c_str(), static_cast<size_t>(bytes.length()));
    }
    // object[name] = value, the name given as UTF-8.
    void setNamed(Atom object, const char* name, Atom value)
    {
        const Thrown thrown = run([&] {
            const Multiname multiname(core->publicNamespaceForCurrentApi(), core->internString(str(name)));
            toplevel->setProperty(object, &multiname, value, atomToObject(object)->vtable);
        });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
    }

    // A value as text: null, undefined, true, false, numbers as the core
    // prints them, strings between double quotes, "object" for an object.
    std::string show(Atom value)
    {
        if (isUndefinedAtom(value))
            return "undefined";
        if (atomIsNull(value))
            return "null";
        if (isStringAtom(value))
            return "\"" + utf8(static_cast<String*>(atomPointer(value))) + "\"";
        if (isNonNullObject(value))
            return "object";
        return text(core->atomToString(value));
    }
    // The enumerable names of an object, sorted.
    std::vector<std::string> names(Atom object)
    {
        std::vector<std::string> out;
        if (!isNonNullObject(object))
            return out;
        ScriptObject* o = atomToObject(object);
        for (int32_t i = o->nextNameIndex(0); i != 0; i = o->nextNameIndex(i))
            out.push_back(text(core->atomToString(o->nextName(i))));
        std::sort(out.begin(), out.end());
        return out;
    }
    // A style object as "{fontSize="12",color="red"}" (names sorted).
    std::string styleText(Atom style)
    {
        std::string out = "{";
        for (const std::string& name : names(style))
            out += (out.size() > 1 ? "," : "") + name + "=" + show(property(style, name.c_str()));
        return out + "}";
    }
    // An object of style objects as "h1{fontSize="12"};p{}"; "null" for
    // anything that is no object.
    std::string styles(Atom object)
    {
        if (!isNonNullObject(object))
            return show(object);
        std::string out;
        for (const std::string& selector : names(object))
            out += (out.empty() ? "" : ";") + selector + styleText(property(object, selector.c_str()));
        return out;
    }
    // The properties of a TextFormat that read other than null, in the
    // class's order ("display" only when it is not "block"), as
    // "size=20 color=16711680"; "null" for null.
    std::string format(Atom value)
    {
        if (!isNonNullObject(value))
            return show(value);
        static const char* const kProperties[] = {"font",     "size",        "color",       "bold",       "italic",
                                                  "underline", "url",        "target",      "align",      "leftMargin",
                                                  "rightMargin", "indent",   "leading",     "blockIndent", "bullet",
                                                  "kerning",  "letterSpacing", "display"};
        std::string out;
        for (const char* name : kProperties) {
            const Atom v = property(value, name);
            if (atomIsNull(v) || (std::string(name) == "display" && show(v) == "\"block\""))
                continue;
            out += (out.empty() ? "" : " ") + std::string(name) + "=" + show(v);
        }
        return out;
    }
    // object[name], the name given as UTF-8.
    Atom getNamed(Atom object, const char* name)
    {
        Atom value = kUndefinedAtom;
        const Thrown thrown = run([&] {
            const Multiname multiname(core->publicNamespaceForCurrentApi(), core->internString(str(name)));
            value = toplevel->getProperty(object, &multiname, atomToObject(object)->vtable);
        });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.message;
        return value;
    }
    // The format table's entry of a name (UTF-8).
    Atom formatOf(StyleSheetObject* sheet, const char* name)
    {
        Atom table = kNullObjectAtom;
        const Thrown thrown = run([&] { table = sheet->get__styles(); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return isNonNullObject(table) ? getNamed(table, name) : kUndefinedAtom;
    }
    void parseCSS(StyleSheetObject* sheet, const char* css) { call(sheet, "parseCSS", {strAtom(css)}); }
    // The named TextFormat properties of a field's begin .. end - 1, as
    // "size=20 color=0"; "none" when the range has no format.
    std::string rangeFormat(TextFieldObject* field, int32_t begin, int32_t end,
                            std::initializer_list<const char*> properties)
    {
        TextFormatObject* got = nullptr;
        const Thrown thrown = run([&] { got = field->getTextFormat(begin, end); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        if (!got)
            return "none";
        std::string out;
        for (const char* name : properties)
            out += (out.empty() ? "" : " ") + std::string(name) + "=" + show(property(got->toAtom(), name));
        return out;
    }
};

// The fixture with one sheet made before each case.
class OneSheetFixture : public StyleSheetFixture {
protected:
    void SetUp() override
    {
        StyleSheetFixture::SetUp();
        if (HasFatalFailure())
            return;
        sheet = newSheet();
        ASSERT_NE(sheet, nullptr);
    }

    StyleSheetObject* sheet = nullptr;
};

}  // namespace tolvane
