// The native side of the text-engine justifiers: TextJustifier holds a
// locale and a line-justification mode; SpaceJustifier adds the spacing
// range of spaces (and letter spacing), EastAsianJustifier one of three
// styles. A text block asks its justifier for the text-services justifier
// (getTextServicesJustifier), built once from the settings of that moment
// and kept until the object goes.
//
// Included by the compiled class library.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tyk {
struct tykJustifier;
}

namespace tolvane {

class String;

class TextJustifierObject : public ScriptObject {
public:
    static constexpr int32_t kClassId = 215;

    TextJustifierObject(VTable* vtable, ScriptObject* delegate);
    ~TextJustifierObject() override;

    // ---- Natives
    String* get_locale() { return m_locale.value(); }
    // TypeError 2007 for null, ArgumentError 2004 below 2 characters.
    void setLocale(String* locale);
    String* get_lineJustification();
    void set_lineJustification(String* value);

    // ---- For the text block: the text-services justifier, made on first use
    // (the base class has none). It stays owned by this object.
    virtual tyk::tykJustifier* getTextServicesJustifier() { return nullptr; }
    int32_t lineJustification() const { return m_lineJustification; }

protected:
    // A new text-services justifier (space or East Asian) for the locale,
    // with the services' memory; a failure raises the text-services error.
    tyk::tykJustifier* buildServicesJustifier(bool eastAsian);

    tyk::tykJustifier* m_servicesJustifier = nullptr;

private:
    Krgc::WriteBarrierRC<String*> m_locale;
    int32_t m_lineJustification = 0;  // "unjustified", "allButLast", "allIncludingLast"
};

class SpaceJustifierObject final : public TextJustifierObject {
public:
    static constexpr int32_t kClassId = 332;

    using TextJustifierObject::TextJustifierObject;

    bool get_letterSpacing() { return m_letterSpacing; }
    void set_letterSpacing(bool value) { m_letterSpacing = value; }
    double get_minimumSpacing() { return m_minimumSpacing; }
    void set_minimumSpacing(double value);
    double get_optimumSpacing() { return m_optimumSpacing; }
    void set_optimumSpacing(double value);
    double get_maximumSpacing() { return m_maximumSpacing; }
    void set_maximumSpacing(double value);
    // The three spacings of another justifier, unchecked (clone).
    void cloneSpacing(SpaceJustifierObject* justifier);

    tyk::tykJustifier* getTextServicesJustifier() override;

private:
    bool m_letterSpacing = false;
    double m_minimumSpacing = 0.5;
    double m_optimumSpacing = 1.0;
    double m_maximumSpacing = 1.5;
};

class EastAsianJustifierObject final : public TextJustifierObject {
public:
    static constexpr int32_t kClassId = 333;

    using TextJustifierObject::TextJustifierObject;

    String* get_justificationStyle();
    void set_justificationStyle(String* value);

    tyk::tykJustifier* getTextServicesJustifier() override;

private:
    int32_t m_justificationStyle = 0;  // "pushInKinsoku", "pushOutOnly", "prioritizeLeastAdjustment"
};

class TextJustifierClass final : public ClassClosure {
public:
    explicit TextJustifierClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextJustifierObject>(ivtable, prototype);
    }
};

class SpaceJustifierClass final : public ClassClosure {
public:
    explicit SpaceJustifierClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SpaceJustifierObject>(ivtable, prototype);
    }
};

class EastAsianJustifierClass final : public ClassClosure {
public:
    explicit EastAsianJustifierClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<EastAsianJustifierObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
