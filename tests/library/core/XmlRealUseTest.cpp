// XML as content uses it, on a started core: a value built from text,
// queried with a descendant and an attribute list, edited through an XMLList
// while a notification function watches, and printed again.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"
#include "library/core/CoreBodies.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// What the notification function saw: "type target-name value".
std::vector<std::string>* notifications = nullptr;
AvmCore* recordingCore = nullptr;

std::string describe(Atom value)
{
    if (XMLObject* x = asXMLObject(value)) {
        const Atom name = x->localName();
        return atomIsNull(name) ? "#text" : displayText(recordingCore->atomToString(name));
    }
    return displayText(recordingCore->atomToString(value));
}

// A function object that records what it is called with: (currentTarget,
// type, target, value, detail) after the receiver.
class Recorder final : public FunctionObject {
public:
    Recorder(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    Atom call(int32_t argc, Atom* argv) override
    {
        if (argc == 5)
            notifications->push_back(describe(argv[2]) + " " + describe(argv[3]) + " " + describe(argv[4]));
        return kUndefinedAtom;
    }
};

class XmlRealUse : public StartedCore {
protected:
    void SetUp() override
    {
        StartedCore::SetUp();
        notifications = &seen;
        recordingCore = core;
    }
    void TearDown() override
    {
        notifications = nullptr;
        recordingCore = nullptr;
        StartedCore::TearDown();
    }
    // A Recorder: a function of the toplevel's Function class.
    Atom recorder()
    {
        // Function.prototype is itself a function: the new one shares its
        // vtable and environment.
        auto* model = dynamic_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        EXPECT_NE(model, nullptr);
        auto* function = ClassClosure::createSized<Recorder>(model->vtable, model->callMethodEnv());
        function->setDelegate(toplevel->functionClass->prototypePtr());
        return function->toAtom();
    }
    Multiname attributeName(const char* local)
    {
        Multiname m = name(local);
        m.setFlag(Multiname::kAttribute, true);
        return m;
    }

    std::vector<std::string> seen;
};

TEST_F(XmlRealUse, BuildQueryEditUnderANotificationAndPrint)
{
    const Atom xml = toplevel->xmlClass()->toAtom();
    const Atom x = construct(xml, {str("<catalog><!-- stock --><item id='1' kind='a'>one</item>"
                                       "<group><item id='2' kind='b'>two</item></group></catalog>")});
    ASSERT_NE(asXMLObject(x), nullptr);

    // Queries: every item below the root, and the ids of those items.
    const Atom items = callMethod(x, as3("descendants"), {str("item")});
    ASSERT_NE(asXMLListObject(items), nullptr);
    EXPECT_EQ(asXMLListObject(items)->length(), 2u);
    const Atom ids = callMethod(items, as3("attribute"), {str("id")});
    EXPECT_EQ(text(ids), "12");
    EXPECT_EQ(text(callMethod(items, as3("toXMLString"))),
              "<item id=\"1\" kind=\"a\">one</item>\n<item id=\"2\" kind=\"b\">two</item>");

    // Edits through the lists, watched from the root.
    callMethod(x, as3("setNotification"), {recorder()});
    const Atom grouped = get(get(x, "group"), "item");
    ASSERT_EQ(asXMLListObject(grouped)->length(), 1u);
    const Multiname kind = attributeName("kind");
    toplevel->setProperty(grouped, &kind, str("c"), toplevel->vtableOfAtom(grouped));
    callMethod(grouped, as3("appendChild"), {construct(xml, {str("<note>new</note>")})});
    const Atom first = get(items, "0");
    const Multiname fresh = attributeName("fresh");
    toplevel->setProperty(first, &fresh, str("yes"), toplevel->vtableOfAtom(first));

    EXPECT_EQ(seen, (std::vector<std::string>{"attributeChanged item kind", "nodeAdded item note",
                                              "attributeAdded item fresh"}));
    EXPECT_EQ(text(callMethod(x, as3("toXMLString"))),
              "<catalog>\n"
              "  <item id=\"1\" kind=\"a\" fresh=\"yes\">one</item>\n"
              "  <group>\n"
              "    <item id=\"2\" kind=\"c\">\n"
              "      two\n"
              "      <note>new</note>\n"
              "    </item>\n"
              "  </group>\n"
              "</catalog>");
}

}  // namespace
}  // namespace tolvane
