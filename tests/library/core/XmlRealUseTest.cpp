// XML as content uses it: a value built from text, queried with a
// descendant and an attribute list, edited through an XMLList while a
// notification function watches, and printed again; on a started core
// through its operations, and as an application block (xmlapp/) whose
// compiled entry script does it, loaded and run through the core's entry
// points.
#include "tests/library/core/StartedCore.h"

#include "builtin.ids.h"
#include "library/core/CoreBodies.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/ToplevelRuntime.h"
#include "xmlapp.ids.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Both real uses' source text after their edits, printed.
constexpr char kEditedCatalog[] =
    "<catalog>\n"
    "  <item id=\"1\" kind=\"a\" fresh=\"yes\">one</item>\n"
    "  <group>\n"
    "    <item id=\"2\" kind=\"c\">\n"
    "      two\n"
    "      <note>new</note>\n"
    "    </item>\n"
    "  </group>\n"
    "</catalog>";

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
    EXPECT_EQ(text(callMethod(x, as3("toXMLString"))), kEditedCatalog);
}

// appendChild of a markup string follows the compatibility record of the
// running code. With only core code running that is the core's own record,
// which has every flag, bit 0 included: the string stays text (content whose
// record lacks bit 0 gets the element: XmlApplication below).
TEST_F(XmlRealUse, ChildStringsStayTextUnderTheCoresOwnRecord)
{
    ASSERT_EQ(core->currentCodeContext(), nullptr);
    ASSERT_TRUE(core->hasCompatibilityFlag(XMLObject::kCompatXmlChildValueAsIs));
    const Atom x = construct(toplevel->xmlClass()->toAtom(), {str("<r/>")});
    callMethod(x, as3("appendChild"), {str("<note/>")});
    EXPECT_EQ(text(callMethod(x, as3("toXMLString"))), "<r>&lt;note/&gt;</r>");
    EXPECT_EQ(text(callMethod(callMethod(x, as3("children")), as3("nodeKind"))), "text");
}

// The application block of xmlapp/, loaded through its stub after the core
// and run through the core's entry points under a code context of its own.
class XmlApplication : public StartedCore {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        core->console.setStream(nullptr);
        StartedCore::TearDown();
    }
    // The block's stub as a movie's DoABC tag carries it.
    static std::vector<uint8_t> stub()
    {
        std::ifstream in(ZINTH_XMLAPP_STUB, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(XmlApplication, EntryScriptBuildsQueriesEditsUnderANotificationAndPrints)
{
    const AotAbcInfo* const table[] = {&aot::xmlapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = stub();
    ASSERT_EQ(bytes.size(), AbcLoader::kStubBytes);
    ScriptBuffer* buffer = ScriptBuffer::create(core->gc, bytes.data(), static_cast<uint32_t>(bytes.size()));
    Domain* domain = Domain::create(core, core->builtinDomain);
    PoolObject* pool = AbcLoader::loadAbcBlock(core, buffer, toplevel, domain, nullptr, core->activeApiVersion);
    ASSERT_NE(pool, nullptr);
    // Content of the current version: its compatibility record has no flag
    // set, so a markup string given to appendChild is parsed into an
    // element (the core's own record, with every flag, keeps it as text).
    CodeContext* builtinContext = toplevel->builtinScriptEnv()->abcEnv()->codeContext();
    auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers)
        CodeContext(builtinContext->domainEnv(), core->newApiVersionSet(0));
    ScriptEnv* entry = core->createPoolEnvironment(pool, toplevel, context);
    ASSERT_NE(entry, nullptr);
    CapturedStream captured;
    core->console.setStream(&captured);
    const RaisedError escaped = raised([&] { core->runScriptEntry(entry); });
    ASSERT_FALSE(escaped.raised) << escaped.className << " " << escaped.message;

    const std::string expected =
        // The attribute list of the descendant query, the edited document,
        // then what the root's notification function saw, in order.
        std::string("1\n2\n") + kEditedCatalog + "\n" +
        "catalog attributeChanged item kind b\n"
        "catalog nodeAdded item new null\n"
        "catalog attributeAdded item fresh yes\n"
        "\n";
    EXPECT_EQ(captured.text, expected);
    const Multiname printed = name("printed");
    ScriptObject* global = entry->global();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(text(toplevel->getProperty(global->toAtom(), &printed, global->vtable)) + "\n", expected);
}

}  // namespace
}  // namespace tolvane
