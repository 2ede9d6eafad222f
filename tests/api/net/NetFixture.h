// A headless core player with the API block, for the request natives:
// URLRequest objects made through their class object under running code,
// privileged (no callout refuses "httpAll") or not (a callout that refuses
// every operation), and the raised errors read back.
#pragma once

#include "api/net/URLRequestObject.h"
#include "tests/support/coreplayer/PlainSecurityCallout.h"
#include "tests/api/display/DisplayFixture.h"

#include "player/core/script/PlayerAvmCore.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <memory>
#include <string>

namespace tolvane {

// Refuses every operation it is asked about with a plain string value.
class RefusingCallout final : public coreplayer_test::PlainSecurityCallout {
public:
    explicit RefusingCallout(Atom refusal) : m_refusal(refusal) {}
    Atom checkOperation(String*, ScriptObject*) override { return m_refusal; }

private:
    Atom m_refusal;
};

class NetFixture : public DisplayFixture {
protected:
    void TearDown() override
    {
        if (core)
            core->setSecurityCallout(nullptr);
        m_calloutRoot.reset();
        DisplayFixture::TearDown();
    }

    String* str(const std::string& text) { return core->newStringFromUtf8CString(text.c_str()); }

    ClassClosure* requestClass()
    {
        ClassClosure* cls = nullptr;
        const Thrown thrown = run([&] { cls = toplevel->getClassByNameInToplevel(str("zinth.net.URLRequest")); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_NE(cls, nullptr);
        return cls;
    }

    // A request constructed by running code; privileged unless the code
    // is refused "httpAll".
    URLRequestObject* request(bool privileged, const char* url = nullptr)
    {
        if (!privileged) {
            m_callout = new (gc) RefusingCallout(str("refused")->toAtom());
            m_calloutRoot = std::make_unique<Krgc::GCRoot>(gc, &m_callout, sizeof m_callout);
            core->setSecurityCallout(m_callout);
        }
        ClassClosure* cls = requestClass();
        URLRequestObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom(), url ? str(url)->toAtom() : kNullObjectAtom};
            made = static_cast<URLRequestObject*>(atomToObject(cls->construct(1, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        core->setSecurityCallout(nullptr);
        keep(made);
        return made;
    }

    // A URLRequestHeader of the name and value.
    ScriptObject* header(const std::string& name, const std::string& value)
    {
        ClassClosure* cls = toplevel->resolveClassById(134);
        EXPECT_NE(cls, nullptr);
        ScriptObject* made = toplevel->constructWithSignature(cls, "ss", name.c_str(), value.c_str());
        keep(made);
        return made;
    }

    ArrayObject* array(std::initializer_list<ScriptObject*> items)
    {
        ArrayObject* made = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
        for (ScriptObject* item : items) {
            const Atom a = item ? item->toAtom() : kNullObjectAtom;
            made->push(&a, 1);
        }
        keep(made);
        return made;
    }

private:
    PlayerAvmCore::SecurityCallout* m_callout = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_calloutRoot;
};

}  // namespace tolvane
