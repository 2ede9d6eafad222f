// The clipboard: the access checks of the general and the private
// clipboards, the typed accessors over this host's clipboards (plain text
// in the player's host clipboard, every other format in memory), the
// compiled side's format map, application formats with their transfer
// modes, the file-promise paths, and outside bytes read back as clones.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/Clipboard.h"
#include "api/desktop/ClipboardObject.h"
#include "api/desktop/StoredClipboard.h"
#include "host/ui/Clipboard.h"
#include "player/core/CorePlayer.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {
namespace clipboard_test {

// A Function whose call runs the test's supplier, whatever its arguments.
class SupplyingHandler final : public FunctionObject {
public:
    SupplyingHandler(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}
    static SupplyingHandler* make(Toplevel* toplevel)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<SupplyingHandler>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        return f;
    }
    static std::function<Atom()>& supply()
    {
        static std::function<Atom()> installed;
        return installed;
    }
    Atom call(int32_t, Atom*) override { return supply() ? supply()() : kUndefinedAtom; }
};

class ClipboardTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        Clipboard::factory() = nullptr;
        player->setClipboard(&m_host);
    }
    void TearDown() override
    {
        player->m_userActionFlag = 0;
        player->m_pasteFlag = 0;
        player->setClipboard(nullptr);
        EventClassesFixture::TearDown();
    }

    ClipboardObject* newPrivate()
    {
        auto* made = dynamic_cast<ClipboardObject*>(constructNamed("zinth.desktop.Clipboard", {}));
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    ClipboardObject* general()
    {
        auto* cls = dynamic_cast<ClipboardClass*>(apiClass("zinth.desktop.Clipboard"));
        EXPECT_NE(cls, nullptr);
        return cls ? keep(cls->get_generalClipboard()) : nullptr;
    }
    String* s(const char* text) { return core->newStringFromUtf8CString(text); }
    // The error id a native call made by content's code raised (0: none).
    int32_t raisedId(const std::function<void()>& body)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        const Raised r = raised(body);
        return r.raised ? (r.id ? r.id : -1) : 0;
    }

    host::MemoryClipboard m_host;
};

TEST_F(ClipboardTest, TheGeneralClipboardIsCheckedAndAPrivateOneIsNot)
{
    ClipboardObject* open = newPrivate();
    ClipboardObject* system = general();
    ASSERT_TRUE(open && system);
    EXPECT_EQ(general(), system) << "made once";
    EXPECT_TRUE(open->platformClipboard()->isPrivate());
    EXPECT_FALSE(system->platformClipboard()->isPrivate());

    // Each row: the state of the player's flags, and the error a write and
    // a read of the general clipboard raise (0: none).
    const struct Row {
        const char* what;
        uint8_t userAction;
        uint8_t paste;
        int32_t write;
        int32_t read;
    } rows[] = {
        {"no interaction", 0, 0, ClipboardObject::kWriteRefused, ClipboardObject::kReadRefused},
        {"inside a click", 1, 0, 0, ClipboardObject::kReadRefused},
        {"inside a paste", 0, 1, ClipboardObject::kWriteRefused, 0},
    };
    for (const Row& row : rows) {
        player->m_userActionFlag = row.userAction;
        player->m_pasteFlag = row.paste;
        EXPECT_EQ(raisedId([&] { system->putString(s("x")); }), row.write) << row.what;
        EXPECT_EQ(raisedId([&] { system->getString(); }), row.read) << row.what;
        EXPECT_EQ(raisedId([&] { system->clear(); }), row.write) << row.what << " (clear)";
        EXPECT_EQ(raisedId([&] { system->getHTML(); }), row.read) << row.what << " (html)";
        // The private clipboard passes both checks whatever the flags.
        EXPECT_EQ(raisedId([&] { open->putString(s("y")); }), 0) << row.what;
        EXPECT_EQ(raisedId([&] { open->getString(); }), 0) << row.what;
    }
    // Without running code the general clipboard's checks cannot decide.
    player->m_userActionFlag = 0;
    player->m_pasteFlag = 0;
    const Raised unattended = raised([&] { system->putString(s("x")); });
    EXPECT_EQ(unattended.id, 2000);
    // The handler-storing switch lets a deferred handler's write through.
    player->m_userActionFlag = 0;
    system->setHandlerStoringData(true);
    EXPECT_EQ(raisedId([&] { system->putURL(s("http://localhost/")); }), 0);
    system->setHandlerStoringData(false);
    EXPECT_EQ(raisedId([&] { system->putURL(s("http://localhost/")); }), ClipboardObject::kWriteRefused);
    // The null checks name their arguments after the check passed.
    player->m_userActionFlag = 1;
    EXPECT_EQ(raisedId([&] { system->putString(nullptr); }), 2007);
    EXPECT_EQ(raisedId([&] { open->putByteArray(s("f"), nullptr); }), 2007);
    EXPECT_EQ(raisedId([&] { open->putObjectReference(s("f"), kNullObjectAtom); }), 0) << "a null object is accepted";
    EXPECT_EQ(raisedId([&] { open->putObjectReference(nullptr, kNullObjectAtom); }), 2007);
}

TEST_F(ClipboardTest, FlagsAndFilePromisesOfBothClipboards)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    ClipboardObject* open = newPrivate();
    ClipboardObject* system = general();
    ASSERT_TRUE(open && system);
    for (ClipboardObject* c : {open, system}) {
        EXPECT_TRUE(c->get_alive());
        EXPECT_TRUE(c->get_canReadContents());
        EXPECT_TRUE(c->get_canWriteContents());
    }
    EXPECT_FALSE(system->get_supportsFilePromise());
    EXPECT_TRUE(open->get_supportsFilePromise());
    // On the general clipboard the promise list is null without the read
    // check, and putting one does nothing, even null.
    player->m_pasteFlag = 0;
    ArrayObject* none = reinterpret_cast<ArrayObject*>(1);
    EXPECT_EQ(raisedId([&] { none = system->nativeGetFilePromiseList(); }), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(raisedId([&] { system->nativePutFilePromiseList(nullptr); }), 0);
    EXPECT_EQ(raisedId([&] { open->nativePutFilePromiseList(nullptr); }), 2007);
    // The compiled side refuses the promise format on the general one.
    player->m_userActionFlag = 1;
    ArrayObject* promises = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    EXPECT_EQ(call(system, "setData", {str("oxu:file promise list"), promises->toAtom()}), kFalseAtom);
    EXPECT_FALSE(lastError.raised);
}

TEST_F(ClipboardTest, ContentTextReachesTheHostClipboardAndHtmlStaysInThePlayer)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    ClipboardObject* system = general();
    ASSERT_NE(system, nullptr);
    player->m_userActionFlag = 1;  // inside a click handler
    const char* accented = "h\xC3\xA9llo";
    EXPECT_EQ(call(system, "setData", {str("oxu:text"), core->newStringFromUtf8CString(accented)->toAtom()}), kTrueAtom);
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(call(system, "setData", {str("oxu:html"), str("<b>bold</b>")}), kTrueAtom);
    ASSERT_TRUE(m_host.text().has_value());
    EXPECT_EQ(*m_host.text(), accented) << "the host holds the UTF-8 text";
    EXPECT_FALSE(m_host.richText().has_value()) << "HTML never lands in the field's rich slot";
    player->m_userActionFlag = 0;
    player->m_pasteFlag = 1;  // inside a paste
    const Atom pasted = call(system, "getData", {str("oxu:text")});
    ASSERT_TRUE(isStringAtom(pasted));
    EXPECT_TRUE(String::equals(static_cast<String*>(atomPointer(pasted)), core->newStringFromUtf8CString(accented)));
    EXPECT_EQ(printed(call(system, "getData", {str("oxu:html")})), "<b>bold</b>");
    EXPECT_EQ(printed(read(system, "formats")), "oxu:text,oxu:html");
    EXPECT_EQ(call(system, "hasFormat", {str("oxu:html")}), kTrueAtom);
    // Text copied elsewhere (a field, the window) reaches content.
    m_host.setText("from the window");
    EXPECT_EQ(printed(call(system, "getData", {str("oxu:text")})), "from the window");
    // Clearing a format of the general clipboard clears the host's text.
    player->m_userActionFlag = 1;
    call(system, "clearData", {str("oxu:text")});
    EXPECT_FALSE(m_host.hasText());
    EXPECT_EQ(call(system, "getData", {str("oxu:text")}), kNullObjectAtom);
}

TEST_F(ClipboardTest, ApplicationFormatsKeepTheObjectAndACloneByTransferMode)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    ClipboardObject* open = newPrivate();
    ASSERT_NE(open, nullptr);
    Atom argv[] = {toplevel->objectClass->toAtom()};
    ScriptObject* data = keep(atomToObject(toplevel->objectClass->construct(0, argv)));
    ASSERT_NE(data, nullptr);
    toplevel->setPublicProperty(data, "x", num(3));
    toplevel->setPublicProperty(data, "y", num(4));
    EXPECT_EQ(call(open, "setData", {str("myFormat"), data->toAtom()}), kTrueAtom);
    EXPECT_EQ(call(open, "setData", {str("refOnly"), data->toAtom(), kFalseAtom}), kTrueAtom);
    EXPECT_EQ(printed(read(open, "formats")), "myFormat,refOnly") << "each application format listed once";

    const Atom same = call(open, "getData", {str("myFormat"), str("originalOnly")});
    EXPECT_EQ(same, data->toAtom()) << "originalOnly answers the stored object itself";
    const Atom clone = call(open, "getData", {str("myFormat"), str("cloneOnly")});
    ASSERT_TRUE(isNonNullObject(clone));
    EXPECT_NE(clone, data->toAtom()) << "cloneOnly answers a copy";
    EXPECT_EQ(printed(read(atomToObject(clone), "x")), "3");
    EXPECT_EQ(printed(read(atomToObject(clone), "y")), "4");

    // Each row: format, mode, what the answer is.
    enum Answer { kTheObject, kACopy, kNull };
    const struct Row {
        const char* format;
        const char* mode;
        Answer answer;
    } rows[] = {
        {"myFormat", "originalPreferred", kTheObject}, {"myFormat", "clonePreferred", kACopy},
        {"refOnly", "cloneOnly", kNull},              {"refOnly", "clonePreferred", kTheObject},
        {"nothing", "originalPreferred", kNull},      {"nothing", "originalOnly", kNull},
        {"nothing", "clonePreferred", kNull},         {"nothing", "cloneOnly", kNull},
    };
    for (const Row& row : rows) {
        const Atom got = call(open, "getData", {str(row.format), str(row.mode)});
        EXPECT_FALSE(lastError.raised) << row.format << " " << row.mode;
        if (row.answer == kNull)
            EXPECT_EQ(got, kNullObjectAtom) << row.format << " " << row.mode;
        else if (row.answer == kTheObject)
            EXPECT_EQ(got, data->toAtom()) << row.format << " " << row.mode;
        else
            EXPECT_TRUE(isNonNullObject(got) && got != data->toAtom()) << row.format << " " << row.mode;
    }
    // A mode that is none of the four: an Error naming it.
    call(open, "getData", {str("myFormat"), str("sideways")});
    EXPECT_TRUE(lastError.raised);
    EXPECT_EQ(lastError.className, "Error");
    // System formats outside the map are refused without touching anything.
    for (const char* refused : {"oxu:unknown", "zinth:thing"}) {
        EXPECT_EQ(call(open, "setData", {str(refused), str("v")}), kFalseAtom) << refused;
        EXPECT_EQ(call(open, "hasFormat", {str(refused)}), kFalseAtom) << refused;
    }
    // Content of SWF 9 and below: a null format answers false.
    EXPECT_EQ(open->get_swfVersion() <= 9, true);
    EXPECT_EQ(call(open, "setData", {kNullObjectAtom, str("v")}), kFalseAtom);
    // Clearing an application format takes both stored forms.
    call(open, "clearData", {str("myFormat")});
    EXPECT_EQ(call(open, "getData", {str("myFormat"), str("originalPreferred")}), kNullObjectAtom);
    call(open, "clear");
    EXPECT_EQ(printed(read(open, "formats")), "");
}

TEST_F(ClipboardTest, ContentOfSwf10RaisesTypeErrorForNullFormatsDataAndHandlers)
{
    // A private clipboard made by content of version 10.
    auto* domain = new (gc) SecurityDomain(nullptr, kSandboxApplication, UrlResolution(), true);
    auto* security = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
    auto* content = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
        PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                          nullptr, security);
    Krgc::GCRoot contentRoot(gc, &content, sizeof content);
    MethodFrameGuard running(core, content);
    ClipboardObject* open = newPrivate();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->get_swfVersion(), 10);
    const Atom handler = keep(SupplyingHandler::make(toplevel))->toAtom();
    const struct Row {
        const char* member;
        Atom first;
        Atom second;
    } rows[] = {
        {"setData", kNullObjectAtom, str("v")},
        {"setData", str("myFormat"), kNullObjectAtom},
        {"setData", kNullObjectAtom, kNullObjectAtom},
        {"setDataHandler", kNullObjectAtom, handler},
        {"setDataHandler", str("myFormat"), kNullObjectAtom},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        call(open, row.member, {row.first, row.second});
        EXPECT_TRUE(lastError.raised);
        EXPECT_EQ(lastError.className, "TypeError");
        EXPECT_EQ(lastError.id, 2007);
    }
    // Nothing was stored by the refused calls.
    EXPECT_EQ(call(open, "hasFormat", {str("myFormat")}), kFalseAtom);
    // Set with both given, the format is there.
    EXPECT_EQ(call(open, "setData", {str("myFormat"), str("v")}), kTrueAtom);
    EXPECT_EQ(call(open, "hasFormat", {str("myFormat")}), kTrueAtom);
}

TEST_F(ClipboardTest, OutsideAPasteTheGeneralClipboardRefusesEveryRealReadButNotABadMode)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    ClipboardObject* system = general();
    ASSERT_NE(system, nullptr);
    player->m_pasteFlag = 0;
    // Each transfer mode reads through a native, whose check refuses.
    for (const char* mode : {"originalPreferred", "originalOnly", "clonePreferred", "cloneOnly"}) {
        call(system, "getData", {str("x"), str(mode)});
        EXPECT_EQ(lastError.id, ClipboardObject::kReadRefused) << mode;
    }
    call(system, "getData", {str("oxu:text")});
    EXPECT_EQ(lastError.id, ClipboardObject::kReadRefused);
    // A mode that is none of the four is refused by the script side before
    // any native read.
    call(system, "getData", {str("x"), str("sideways")});
    EXPECT_TRUE(lastError.raised);
    EXPECT_EQ(lastError.className, "Error");
}

TEST_F(ClipboardTest, APromisedFileMustStayInsideTheReceiversFolder)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    const struct Row {
        std::string path;
        bool accepted;
    } rows[] = {
        {"a/b", true},        {"file.txt", true},    {"../x", false},
        {"a/../../x", false}, {"/etc/x", false},     {"/etc/cron.d/x", false},
        {std::string("a\0b", 3), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ClipboardObject::isAcceptedRelativePath(row.path), row.accepted) << row.path;
    // Through the compiled side: something that is no promise is refused
    // before its path is read; an empty list hands an empty list on.
    ClipboardObject* open = newPrivate();
    ASSERT_NE(open, nullptr);
    ArrayObject* list = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    Atom plain = str("not a promise");
    list->push(&plain, 1);
    call(open, "setData", {str("oxu:file promise list"), list->toAtom()});
    EXPECT_EQ(lastError.className, "TypeError");
    ArrayObject* empty = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    EXPECT_EQ(call(open, "setData", {str("oxu:file promise list"), empty->toAtom()}), kTrueAtom);
    const Atom back = call(open, "getData", {str("oxu:file promise list")});
    ASSERT_TRUE(isNonNullObject(back));
    EXPECT_EQ(printed(read(atomToObject(back), "length")), "0");
}

TEST_F(ClipboardTest, ADeferredHandlerSuppliesItsFormatOnTheFirstReadOnly)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    ClipboardObject* open = newPrivate();
    ClipboardObject* system = general();
    ASSERT_TRUE(open && system);
    int calls = 0;
    Atom answer = kUndefinedAtom;
    SupplyingHandler::supply() = [&] {
        ++calls;
        return answer;
    };
    auto* handler = keep(SupplyingHandler::make(toplevel));

    // A system format: the handler's answer is put when the format is read.
    answer = str("http://localhost/supplied");
    EXPECT_EQ(call(open, "setDataHandler", {str("oxu:url"), handler->toAtom()}), kTrueAtom);
    EXPECT_EQ(printed(read(open, "formats")), "oxu:url") << "a pending format is listed";
    EXPECT_EQ(calls, 0) << "nothing is supplied before a read";
    EXPECT_EQ(printed(call(open, "getData", {str("oxu:url")})), "http://localhost/supplied");
    EXPECT_EQ(printed(call(open, "getData", {str("oxu:url")})), "http://localhost/supplied");
    EXPECT_EQ(calls, 1) << "supplied once";

    // An application format: one call supplies the object and its clone.
    Atom argv[] = {toplevel->objectClass->toAtom()};
    ScriptObject* data = keep(atomToObject(toplevel->objectClass->construct(0, argv)));
    toplevel->setPublicProperty(data, "n", integer(7));
    answer = data->toAtom();
    calls = 0;
    EXPECT_EQ(call(open, "setDataHandler", {str("app"), handler->toAtom()}), kTrueAtom);
    const Atom clone = call(open, "getData", {str("app"), str("cloneOnly")});
    ASSERT_TRUE(isNonNullObject(clone));
    EXPECT_NE(clone, data->toAtom());
    EXPECT_EQ(printed(read(atomToObject(clone), "n")), "7");
    EXPECT_EQ(call(open, "getData", {str("app"), str("originalOnly")}), data->toAtom());
    EXPECT_EQ(calls, 1);

    // A system format outside the map is refused; the general clipboard's
    // handler is written under its check, then supplied past it.
    EXPECT_EQ(call(open, "setDataHandler", {str("oxu:nothing"), handler->toAtom()}), kFalseAtom);
    player->m_userActionFlag = 0;
    call(system, "setDataHandler", {str("oxu:text"), handler->toAtom()});
    EXPECT_EQ(lastError.id, ClipboardObject::kWriteRefused);
    player->m_userActionFlag = 1;
    answer = str("deferred text");
    EXPECT_EQ(call(system, "setDataHandler", {str("oxu:text"), handler->toAtom()}), kTrueAtom);
    player->m_userActionFlag = 0;
    player->m_pasteFlag = 1;
    EXPECT_EQ(printed(call(system, "getData", {str("oxu:text")})), "deferred text");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(m_host.text().value_or(""), "deferred text") << "the deferred write passed the write check";
    EXPECT_FALSE(system->handlerStoring()) << "the switch is down again";
    EXPECT_EQ(raisedId([&] { open->nativeSetHandler(s("oxu:url"), nullptr); }), 2007);
    SupplyingHandler::supply() = nullptr;
}

// Random format names, transfer modes and stored serialised bytes: every
// read answers a value, null or an error, never a crash.
TEST_F(ClipboardTest, RandomFormatsModesAndSerialisedBytesAnswerAValueNullOrAnError)
{
    // Content's code runs the members.
    MethodFrameGuard running(core, toplevel->codeContext());
    int iterations = 300;
    if (const char* text = std::getenv("ZINTH_API_CLIPBOARD_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    ClipboardObject* open = newPrivate();
    ASSERT_NE(open, nullptr);
    std::mt19937 random(20261220);
    const char* modes[] = {"originalPreferred", "originalOnly", "clonePreferred", "cloneOnly", "", "x"};
    const char* prefixes[] = {"", "oxu:", "zinth:", "oxu:reference:", "oxu:serialization:"};
    auto name = [&] {
        std::string text = prefixes[random() % std::size(prefixes)];
        const int length = static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
        return text;
    };
    int answered = 0;
    for (int i = 0; i < iterations; ++i) {
        const std::string format = name();
        // Garbage bytes stored as the format's serialised copy.
        ByteArrayObject* bytes = static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray();
        const int length = static_cast<int>(random() % 64);
        for (int b = 0; b < length; ++b)
            call(bytes, "writeByte", {integer(static_cast<int32_t>(random() % 256))});
        bytes->set_position(0);
        open->putByteArray(s(("oxu:serialization:" + format).c_str()), bytes);
        const Atom name = s(format.c_str())->toAtom();
        call(open, "setData", {name, integer(i)});
        call(open, "getData", {name, str(modes[random() % std::size(modes)])});
        answered += lastError.raised ? 0 : 1;
    }
    EXPECT_GT(answered, 0);
}

// A second thread (another player's) writes the host clipboard while
// content reads it: each read is one whole text that was written.
TEST_F(ClipboardTest, TheHostClipboardWrittenFromAnotherThreadIsReadWhole)
{
    ClipboardObject* system = general();
    ASSERT_NE(system, nullptr);
    player->m_pasteFlag = 1;
    const std::vector<std::string> texts = {"first text", "a second, longer text", "3"};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            m_host.setText(texts[static_cast<size_t>(i) % texts.size()]);
    });
    int whole = 0;
    for (int i = 0; i < 200; ++i) {
        String* got = system->getString();
        const std::string text = got ? printed(got->toAtom()) : std::string("first text");
        whole += std::find(texts.begin(), texts.end(), text) != texts.end() ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(whole, 200);
    EXPECT_EQ(printed(system->getString()->toAtom()), texts[1999 % texts.size()]);
}

}  // namespace clipboard_test
}  // namespace tolvane
