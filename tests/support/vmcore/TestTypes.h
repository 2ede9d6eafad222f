// Stand-ins for what the core asks of objects, types, methods and E4X nodes
// until the object model and E4X provide them: a type with a builtin code
// and a list of supertypes, an object with a fixed primitive value, XML
// values over small trees of nodes, and a method with a name and a handler
// table.
#pragma once

#include "vm/core/E4XNodeBase.h"
#include "vm/core/ExceptionHandler.h"
#include "vm/core/MethodInfoBase.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/TraitsBase.h"
#include "vm/gc/GC.h"
#include "vm/objects/Multiname.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// A type with no traits behind it: each answer is a field fixed by the constructor or by
// setBaseAndInstance. The pointers are plain ones, so the test keeps the supertypes, name and
// namespace alive for as long as the type is asked about them.
class TestTraits final : public TraitsBase {
public:
    explicit TestTraits(BuiltinType type, std::vector<const TraitsBase*> supertypes = {},
                        String* name = nullptr, Namespace* ns = nullptr)
        : m_type(type), m_supertypes(std::move(supertypes)), m_name(name), m_ns(ns)
    {
    }

    BuiltinType builtinType() const override { return m_type; }
    bool isSubtypeOf(const TraitsBase* t) const override
    {
        // The search is flat and goes by address. If C lists only B, and B lists A, then C is not
        // a subtype of A until A stands in C's own list as well.
        return t == this || std::find(m_supertypes.begin(), m_supertypes.end(), t) != m_supertypes.end();
    }
    String* name() const override { return m_name; }
    Namespace* ns() const override { return m_ns; }
    const TraitsBase* base() const override { return m_base; }
    const TraitsBase* instanceTraits() const override { return m_instance; }

    // For the Traits of a class object.
    void setBaseAndInstance(const TraitsBase* base, const TraitsBase* instance)
    {
        // Both pointers are null until this call. The supertype list is left alone, so a base
        // given here does not by itself make isSubtypeOf answer true for it.
        m_base = base;
        m_instance = instance;
    }

private:
    BuiltinType m_type;
    std::vector<const TraitsBase*> m_supertypes;
    String* m_name;
    Namespace* m_ns;
    const TraitsBase* m_base = nullptr;
    const TraitsBase* m_instance = nullptr;
};

// A tree node: a kind, a text compared by node equality, and children.
class TestXmlNode final : public E4XNodeBase {
public:
    TestXmlNode(Kind kind, std::u16string text, std::vector<const TestXmlNode*> children = {})
        : m_kind(kind), m_text(std::move(text)), m_children(std::move(children))
    {
    }

    Kind kind() const override { return m_kind; }
    uint32_t childCount() const override { return static_cast<uint32_t>(m_children.size()); }
    // The index is not checked; it must be below childCount().
    const E4XNodeBase* childAt(uint32_t index) const override { return m_children[index]; }
    bool equalsNode(AvmCore*, const E4XNodeBase* other) const override
    {
        // Counted before the comparison, so a test can tell how often node equality was consulted
        // whatever the outcome. The counter is mutable because the method is const.
        ++equalsCalls;
        // The cast is unchecked: other must be a non-null TestXmlNode.
        const auto* node = static_cast<const TestXmlNode*>(other);
        // Children are compared by number, not by content: two nodes of the same kind and text
        // with two children each are equal even if those children differ.
        return node->m_kind == m_kind && node->m_text == m_text && node->childCount() == childCount();
    }
    const std::u16string& text() const { return m_text; }

    mutable int equalsCalls = 0;

private:
    Kind m_kind;
    std::u16string m_text;
    std::vector<const TestXmlNode*> m_children;
};

// An object whose type, primitive values and E4X roles the test chooses.
class TestScriptObject final : public ScriptObjectBase {
public:
    TestScriptObject(const TraitsBase* traits, Atom primitive, String* text)
        : m_traits(traits), m_text(text)
    {
        // The member initialiser has already set m_primitive to 0 when this first store runs.
        // GetGC looks the collector up from this, so the object must lie in collector memory,
        // which create() provides.
        writeBarrierAtomInit(Krgc::GC::GetGC(this), this, &m_primitive, primitive);
    }
    ~TestScriptObject() override { clearAtomField(&m_primitive); }

    static TestScriptObject* create(Krgc::GC* gc, const TraitsBase* traits, Atom primitive = kUndefinedAtom,
                                    String* text = nullptr)
    {
        return new (gc, Krgc::GC::kZero) TestScriptObject(traits, primitive, text);
    }

    const TraitsBase* traits() const override { return m_traits; }
    Atom defaultValueNumberHint() override
    {
        // Counts conversions, so a test can check that the value was asked for once, or not at
        // all.
        ++numberHints;
        return m_primitive;
    }
    String* defaultValueStringHint() override { return m_text; }
    Atom construct(int32_t argc, Atom* argv) override
    {
        // An empty std::function throws when it is called, so the unset handler is answered with
        // undefined here.
        return constructor ? constructor(argc, argv) : kUndefinedAtom;
    }
    StackTrace* errorStackTrace() const override { return storedTrace; }
    const E4XNodeBase* xmlNode() const override { return node; }
    Atom xmlListEquals(Atom other) override { return listEquals ? listEquals(other) : kFalseAtom; }
    String* toXMLString() override { return m_text; }
    const Multiname* qname() const override { return &name; }

    uint64_t bytesUsed() const override { return sizeof(*this); }
    PrintWriter& printDiagnostic(PrintWriter& out) const override { return out.writeCString("TestScriptObject"); }

    int numberHints = 0;
    std::function<Atom(int32_t, Atom*)> constructor;
    std::function<Atom(Atom)> listEquals;
    StackTrace* storedTrace = nullptr;
    const E4XNodeBase* node = nullptr;
    Multiname name;

private:
    const TraitsBase* m_traits;
    Atom m_primitive = 0;
    String* m_text;
};

// A method with a fixed name and an optional handler table.
class TestMethod final : public MethodInfoBase {
public:
    explicit TestMethod(std::string name, bool native = false, bool compiledAhead = false)
        : m_name(std::move(name)), m_native(native), m_compiledAhead(compiledAhead)
    {
    }

    PrintWriter& print(PrintWriter& out) const override { return out.writeCString(m_name.c_str()); }
    String* methodName() const override { return methodNameString; }
    bool isCompiledAhead() const override { return m_compiledAhead; }
    bool isNative() const override { return m_native; }
    const ExceptionHandlerTable* exceptionHandlers() const override
    {
        // A method without handlers answers null rather than a table with count 0.
        return m_handlers.empty() ? nullptr : reinterpret_cast<const ExceptionHandlerTable*>(m_handlers.data());
    }

    // Appends a handler covering [from, to) that catches type (null: all).
    void addHandler(const TraitsBase* type, intptr_t from, intptr_t to)
    {
        constexpr size_t kWords = sizeof(ExceptionHandler) / sizeof(uintptr_t);
        constexpr size_t kHeaderWords = sizeof(ExceptionHandlerTable) / sizeof(uintptr_t);
        if (m_handlers.empty())
            m_handlers.resize(kHeaderWords);
        // With a header of 2 words and handlers of 5, say, the first call grows the storage to 7
        // words and writes at 2; the second grows it to 12 and writes at 7. The header words start
        // as zeros, so the count starts at 0.
        const size_t at = m_handlers.size();
        m_handlers.resize(at + kWords);
        // Taken only after the resize, which may move the storage. For the same reason a table
        // pointer from exceptionHandlers() does not outlast another addHandler call.
        auto* table = reinterpret_cast<ExceptionHandlerTable*>(m_handlers.data());
        ExceptionHandler& handler = *reinterpret_cast<ExceptionHandler*>(&m_handlers[at]);
        handler = ExceptionHandler{type, 0, 0, from, to};
        ++table->count;
    }

    String* methodNameString = nullptr;

private:
    std::string m_name;
    bool m_native;
    bool m_compiledAhead;
    std::vector<uintptr_t> m_handlers;
};

}  // namespace tolvane
