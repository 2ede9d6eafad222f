// The classic FileReference and FileReferenceList natives over a classic
// player: the constructor's properties, the administrator settings and
// permissions that refuse each selector, the argument table of browse,
// upload and download, the property reads before and after a selection
// (dates as classic Date objects), post data that null does not replace,
// a list browse that fills "fileList", and an object whose native data is
// something else, which is never taken for a file reference.
#include "platform/filereference/ClassicFileReferenceNatives.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "tests/platform/filereference/FileReferenceFixture.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "tests/support/classic/TestClassicPlayer.h"

#include <sys/stat.h>

namespace fileref {
namespace {

// The core player's part, as the classic natives see it.
class FakeClassicServices final : public ClassicFileReferenceServices {
public:
    FileReferenceManager* fileReferenceManager() override { return manager; }
    bool localFileReadDisabled(SecurityContext*) override { return localFileReadOff; }
    bool downloadsBlocked(SecurityContext*) override { return downloadsOff; }
    bool uploadsBlocked(SecurityContext*) override { return uploadsOff; }
    int32_t allowNetworking(SecurityContext*) override { return networking; }
    bool hasTrustedAccess(SecurityContext*) override { return trusted; }
    // The test decides the answer beforehand through urlAnswer: in the tables below 1 lets the
    // request go on and 0 makes the native call onSecurityError.
    int32_t checkUrlRequest(const char* url, SecurityContext*, int32_t kind) override
    {
        requests.push_back(std::string(url) + " " + std::to_string(kind));
        return urlAnswer;
    }
    // Method and extra text are joined with a space into one string, such as "onSecurityError
    // securitySandboxError". Without an extra the entry is the bare method name, so tests can
    // compare plain texts.
    void callOwner(ScriptObject* owner, const char* method, const char* extra) override
    {
        calls.push_back({owner, std::string(method) + (extra ? std::string(" ") + extra : std::string())});
    }
    // The doubles are cut to whole numbers for the record: 10 of 100 bytes reads "onProgress
    // 10/100".
    void callOwnerProgress(ScriptObject* owner, double done, double total) override
    {
        calls.push_back({owner, "onProgress " + std::to_string(int64_t(done)) + "/" + std::to_string(int64_t(total))});
    }
    // Several objects can report to the same services, so a test asks for the calls on its own
    // object. They stay in the order in which they came.
    std::vector<std::string> callsOn(ScriptObject* owner) const
    {
        std::vector<std::string> out;
        for (const auto& [object, text] : calls)
            if (object == owner)
                out.push_back(text);
        return out;
    }

    FileReferenceManager* manager = nullptr;
    bool localFileReadOff = false;
    bool downloadsOff = false;
    bool uploadsOff = false;
    // The defaults here permit everything, so a test sets just the one switch whose refusal it
    // wants to see. With 0 a browse goes through; kNetworkingNone stops it.
    int32_t networking = 0;
    // Stands for the user interaction that browse and download require. With it false both are
    // refused, and the owner hears nothing about it.
    bool trusted = true;
    int32_t urlAnswer = kRequestAllowed;
    std::vector<std::string> requests;
    std::vector<std::pair<ScriptObject*, std::string>> calls;
};

// Adds a classic player to the base fixture and registers the fake services for it, so that
// natives called on that player end up at the base fixture's manager and scripted dialogs.
class ClassicNativesTest : public FileReferenceTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the classic player is built on its gc and the services
        // point to its manager.
        FileReferenceTest::SetUp();
        classic = std::make_unique<TestClassicPlayer>(gc);
        services.manager = manager.get();
        setClassicFileReferenceServices(classic.get(), &services);
        // Classic objects of these tests carry no security context: the
        // references resolve URLs without a root.
        classic->current = nullptr;
    }
    void TearDown() override
    {
        // The owners' objects go with the classic player: the manager's
        // tick then finds every reference without owners.
        manager.reset();
        // The registration is looked up by the player, so it is taken back while that player still
        // exists. The base fixture is torn down last, as the classic player was built on its gc.
        setClassicFileReferenceServices(classic.get(), nullptr);
        classic.reset();
        FileReferenceTest::TearDown();
    }

    // The one way these tests enter the natives. A null self calls with an undefined this value,
    // and list chooses the handler of the list class, which takes the same selector for browse.
    ScriptAtom call(ScriptObject* self, uintptr_t selector, std::vector<ScriptAtom> arguments = {}, bool list = false)
    {
        ClassicNativeCall c;
        c.thisValue = self ? TestClassicPlayer::objectAtom(self) : ScriptAtom::undefined();
        c.arguments = std::move(arguments);
        c.constructing = selector == kClassicConstructor;
        // Starts undefined, so a handler that sets no result reads as undefined. Several tests
        // rely on that to tell an ignored call from a refusal, which answers false.
        ScriptAtom result = ScriptAtom::undefined();
        callClassicNativeHandler(classic.get(), list ? &classicFileReferenceListNative : &classicFileReferenceNative,
                                 selector, c, &result);
        return result;
    }
    ScriptObject* newFileReference()
    {
        // The object goes through keep because the test holds it by a bare pointer, which the
        // collector does not know of.
        ScriptObject* object = classic->keep(classic->newScriptObject(0));
        call(object, kClassicConstructor);
        return object;
    }
    // The cast checks nothing. Use this on objects the classic constructor has made; on one with
    // other native data the pointer would be meaningless. An object without info gives null.
    FileReference* referenceOf(ScriptObject* object)
    {
        const ScriptObjectInfo* info = object->info();
        return info ? reinterpret_cast<FileReference*>(info->nativeData) : nullptr;
    }
    // Browses one file with the scripted answer and ticks until the owner
    // hears of it.
    bool select(ScriptObject* object, const std::string& path)
    {
        // Scripted before the browse, which may open the dialog at once. The owner must have no
        // recorded calls from before: the wait ends at the first one it finds, so an old entry
        // would end it before the new answer is in.
        player.dialogs.answerPaths({path});
        if (!classic->atomToBoolean(call(object, kClassicBrowse)))
            return false;
        return tickUntil([&] { return !services.callsOn(object).empty(); }) &&
               services.callsOn(object).back() == "onSelect";
    }
    // Undefined gets a name of its own here, so the checks can tell it from "false" and from an
    // empty text.
    std::string text(ScriptAtom value) { return value.isUndefined() ? "undefined" : classic->text(value); }
    ScriptAtom str(const char* text) { return classic->string(text); }
    // A classic filter array of (description, extension, macType) objects;
    // a null text leaves the member out.
    ScriptObject* filters(const std::vector<std::array<const char*, 3>>& rows)
    {
        // The array is kept because the tables build all their rows before the first one runs, and
        // the filters must still be there when their row comes.
        ScriptObject* array = classic->keep(classic->newArrayObject(0));
        for (size_t i = 0; i < rows.size(); ++i) {
            ScriptObject* element = classic->newScriptObject(0);
            const char* names[] = {"description", "extension", "macType"};
            // A null leaves the member undefined, not empty: {"Images", nullptr, nullptr} becomes
            // an object with a description and nothing else, which is how the missing extension is
            // tested.
            for (int m = 0; m < 3; ++m)
                if (rows[i][m])
                    element->setVariable(classic->name(names[m]), str(rows[i][m]), 0);
            // Array elements are ordinary variables whose names are the index as text, "0", "1"
            // and so on. The list browse test reads its result in the same way.
            array->setVariable(classic->name(std::to_string(i).c_str()), TestClassicPlayer::objectAtom(element), 0);
        }
        return array;
    }

    std::unique_ptr<TestClassicPlayer> classic;
    FakeClassicServices services;
};

TEST_F(ClassicNativesTest, TheConstructorDefinesTheSevenPropertiesUnlessLocalReadingIsDisabled)
{
    ScriptObject* object = newFileReference();
    FileReference* ref = referenceOf(object);
    ASSERT_NE(ref, nullptr);
    // The constructor also enters the new reference in the manager's list, where it is the first,
    // as nothing else has been created yet.
    EXPECT_EQ(manager->references(), ref);
    EXPECT_NE(object->objFlags() & 0x2, 0);
    for (const char* name : {"name", "type", "size", "modificationDate", "creationDate", "creator", "postData"})
        EXPECT_NE(object->findVariableByCString(name), nullptr) << name;

    // Switched off after the first object was made, so the lines below cover both a new
    // constructor call and an object that already works.
    services.localFileReadOff = true;
    ScriptObject* refused = classic->keep(classic->newScriptObject(0));
    EXPECT_TRUE(text(call(refused, kClassicConstructor)) == "false");
    // A refused constructor leaves the object as it was: no properties and no native data, so
    // nothing later can take it for a reference.
    EXPECT_EQ(refused->findVariableByCString("name"), nullptr);
    EXPECT_EQ(refused->info() ? refused->info()->nativeData : 0u, 0u);
    // The setting is checked on each call, not just at construction. Even reading the name answers
    // false here, where an object without a selection would give undefined.
    for (uintptr_t selector : {kClassicBrowse, kClassicUpload, kClassicDownload, kClassicGetName})
        EXPECT_EQ(text(call(object, selector, {str("http://example.com/")})), "false") << selector;
}

// An object the constructor did not make is never taken for a reference,
// whatever its native data holds.
TEST_F(ClassicNativesTest, AnObjectWithOtherNativeDataIsNotAFileReference)
{
    ScriptObject* other = classic->keep(classic->newScriptObject(0));
    // The address of a real variable serves as foreign native data. If a native used it as a
    // reference, cancel or the post data setter could write through it, and the check for 0
    // afterwards has a chance to notice.
    static int unrelated = 0;
    other->setNativeData(reinterpret_cast<uintptr_t>(&unrelated));
    // The answer is undefined and not false: the call is ignored before any setting or argument
    // counts. The list browse below differs and answers false.
    for (uintptr_t selector : {kClassicBrowse, kClassicUpload, kClassicDownload, kClassicCancel, kClassicGetName,
                               kClassicSetPostData})
        EXPECT_TRUE(call(other, selector, {str("x=1")}).isUndefined()) << selector;
    EXPECT_EQ(unrelated, 0);
    EXPECT_EQ(text(call(other, kClassicBrowse, {}, true)), "false") << "a list browse refuses an object with other data";
}

TEST_F(ClassicNativesTest, BrowseRefusalsAndFilterArrays)
{
    ScriptObject* object = newFileReference();
    // The function in setUp flips one switch after the loop has restored the defaults, so the rows
    // do not depend on each other or on their order.
    struct Row {
        const char* name;
        std::function<void()> setUp;
        std::vector<ScriptAtom> arguments;
        bool answer;
    };
    const std::vector<Row> rows = {
        {"networking none", [&] { services.networking = ClassicFileReferenceServices::kNetworkingNone; }, {}, false},
        {"uploads blocked", [&] { services.uploadsOff = true; }, {}, false},
        {"no user interaction", [&] { services.trusted = false; }, {}, false},
        {"a text as type list", [] {}, {str("*.txt")}, false},
        {"an element without extension",
         [] {},
         {TestClassicPlayer::objectAtom(filters({{"Text", "*.txt", nullptr}, {"Images", nullptr, nullptr}}))},
         false},
        {"macType on the second only",
         [] {},
         {TestClassicPlayer::objectAtom(filters({{"Text", "*.txt", nullptr}, {"Images", "*.png", "PNGf"}}))},
         false},
        {"good filters",
         [] {},
         {TestClassicPlayer::objectAtom(filters({{"Text", "*.txt", nullptr}, {"Images", "*.png;*.jpg", nullptr}}))},
         true},
        {"no arguments", [] {}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        services.networking = 0;
        services.uploadsOff = false;
        services.trusted = true;
        row.setUp();
        // Emptied per row, since a refused row is checked by the absence of any prepared dialog
        // and an accepted row would leave an entry.
        player.preparedModes.clear();
        // A refused row does not use this answer up. That does no harm, because each later row
        // that opens a dialog expects a cancel too.
        player.dialogs.answerCancel();
        EXPECT_EQ(text(call(object, kClassicBrowse, row.arguments)), row.answer ? "true" : "false");
        if (row.answer) {
            ASSERT_TRUE(tickUntil([&] { return !services.callsOn(object).empty(); }));
            EXPECT_EQ(services.callsOn(object).back(), "onCancel");
            // The wait above ends as soon as the object has any call, so the record must be empty
            // again before the next accepted row.
            services.calls.clear();
        } else {
            // One tick gives a dialog or callback that was wrongly queued the chance to show
            // itself before the checks for none.
            tick();
            EXPECT_TRUE(player.preparedModes.empty()) << "no dialog opens";
            EXPECT_TRUE(services.callsOn(object).empty());
        }
    }
}

TEST_F(ClassicNativesTest, PropertiesBeforeAndAfterASelection)
{
    ScriptObject* object = newFileReference();
    // Before a selection each getter gives undefined, although the constructor has already defined
    // the properties.
    for (uintptr_t selector : {kClassicGetName, kClassicGetType, kClassicGetSize, kClassicGetModificationDate,
                               kClassicGetCreationDate, kClassicGetCreator, kClassicGetPostData})
        EXPECT_TRUE(call(object, selector).isUndefined()) << selector;

    const std::string path = file("notes.txt", 1234);
    struct stat info {};
    // The times are read from the file itself, after it is written and before it is selected, so
    // the expected date does not depend on the clock at the time of the check.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_TRUE(select(object, path));
    EXPECT_EQ(text(call(object, kClassicGetName)), "notes.txt");
    EXPECT_EQ(text(call(object, kClassicGetType)), ".txt");
    EXPECT_EQ(text(call(object, kClassicGetSize)), "1234");
    const ScriptAtom modified = call(object, kClassicGetModificationDate);
    ASSERT_TRUE(modified.isObject());
    ScriptObject* date = modified.objectValue();
    // The kind is checked before the native data is read, as the next step takes that data for a
    // pointer to the date's milliseconds without any check of its own.
    EXPECT_EQ(date->kind(), ScriptObject::kKindConvertsToString);
    const double ms = *reinterpret_cast<const double*>(date->info()->nativeData);
    // Seconds and nanoseconds become milliseconds: 100 s and 250000000 ns make 100250. The
    // tolerance of 1 allows for a date that drops the fraction of a millisecond.
    EXPECT_NEAR(ms, static_cast<double>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1e6, 1.0);
    EXPECT_TRUE(call(object, kClassicGetCreationDate).isObject());

    // Post data: a text replaces it; null and the empty text keep it; a
    // read-only property ignores assignments.
    call(object, kClassicSetPostData, {str("x=1&y=2")});
    call(object, kClassicSetPostData, {ScriptAtom::null()});
    call(object, kClassicSetPostData, {str("")});
    EXPECT_EQ(text(call(object, kClassicGetPostData)), "x=1&y=2");
    call(object, kClassicNoSetter, {str("other.txt")});
    EXPECT_EQ(text(call(object, kClassicGetName)), "notes.txt");
}

TEST_F(ClassicNativesTest, UploadArgumentsAndRefusals)
{
    ScriptObject* object = newFileReference();
    EXPECT_EQ(text(call(object, kClassicUpload, {str("http://upload.example/in")})), "false") << "nothing selected";
    ASSERT_TRUE(select(object, file("up.bin", 100)));
    // Drops the onSelect of the selection, so that the rows start from an empty record.
    services.calls.clear();
    struct Row {
        const char* name;
        std::vector<ScriptAtom> arguments;
        int32_t urlAnswer;
        bool answer;
        std::vector<std::string> callbacks;
    };
    // Bad arguments fail silently with false, while a URL that cannot be used also reports to the
    // owner. The file URL and the empty one give onIOError although the URL check would have
    // allowed them. The allowed row has to stay last, because the checks after the loop read what
    // it stored and recorded.
    const std::vector<Row> rows = {
        {"no arguments", {}, ClassicFileReferenceServices::kRequestAllowed, false, {}},
        {"field name null", {str("http://u.example/"), str("null")}, 1, false, {}},
        {"empty field name", {str("http://u.example/"), str("")}, 1, false, {}},
        {"a file URL", {str("file:///tmp/x")}, 1, false, {"onIOError"}},
        {"an empty URL", {str("")}, 1, false, {"onIOError"}},
        {"refused", {str("http://u.example/in")}, 0, false, {"onSecurityError securitySandboxError"}},
        {"allowed", {str("http://u.example/in"), str("Photo"), ScriptAtom::boolean(true)}, 1, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        services.urlAnswer = row.urlAnswer;
        services.calls.clear();
        player.uploadChecks.clear();
        EXPECT_EQ(text(call(object, kClassicUpload, row.arguments)), row.answer ? "true" : "false");
        // Compared without a tick in between, so the callbacks must have been made before the
        // native returned.
        EXPECT_EQ(services.callsOn(object), row.callbacks);
        // The device's own upload check is reached by the accepted row alone; each refusal has to
        // come before it.
        EXPECT_EQ(player.uploadChecks.size(), row.answer ? 1u : 0u);
    }
    FileReference* ref = referenceOf(object);
    EXPECT_EQ(ref->uploadFieldName, "Photo");
    // The boolean in the third argument arrives as the number 1. The field name and the URL above
    // and below it come from the same row.
    EXPECT_EQ(ref->testUpload, 1);
    EXPECT_STREQ(ref->url.url(), "http://u.example/in");
    EXPECT_EQ(player.uploadChecks.front().second, "http://u.example/in");
}

TEST_F(ClassicNativesTest, DownloadArgumentsAndRefusals)
{
    ScriptObject* object = newFileReference();
    // Download returns false in every row, the allowed one included, so the return value tells
    // nothing apart. The callbacks and the number of alerts do: the URL check's refusal calls the
    // owner, the allowed row raises one alert, and the others do neither.
    struct Row {
        const char* name;
        std::vector<ScriptAtom> arguments;
        bool downloadsOff;
        bool trusted;
        int32_t urlAnswer;
        std::vector<std::string> callbacks;
        size_t alerts;
    };
    const std::vector<Row> rows = {
        {"downloads blocked", {str("http://d.example/f.zip")}, true, true, 1, {}, 0},
        {"no user interaction", {str("http://d.example/f.zip")}, false, false, 1, {}, 0},
        {"no arguments", {}, false, true, 1, {}, 0},
        {"empty URL", {str("")}, false, true, 1, {}, 0},
        {"a name with a slash", {str("http://d.example/f.zip"), str("a/b.zip")}, false, true, 1, {}, 0},
        {"a name with a colon", {str("http://d.example/f.zip"), str("a:b.zip")}, false, true, 1, {}, 0},
        {"refused", {str("http://d.example/f.zip")}, false, true, 0, {"onSecurityError securitySandboxError"}, 0},
        // This device answers a network download with its alert.
        {"allowed", {str("http://d.example/f.zip"), str("f.zip")}, false, true, 1, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        services.downloadsOff = row.downloadsOff;
        services.trusted = row.trusted;
        services.urlAnswer = row.urlAnswer;
        services.calls.clear();
        player.alerts.clear();
        EXPECT_EQ(text(call(object, kClassicDownload, row.arguments)), "false");
        EXPECT_EQ(services.callsOn(object), row.callbacks);
        EXPECT_EQ(player.alerts.size(), row.alerts);
    }
    // Cancel marks the reference.
    call(object, kClassicCancel);
    // None of the downloads above was accepted, so the mark is set even without a transfer to
    // stop.
    EXPECT_EQ(referenceOf(object)->cancelled, 1);
}

TEST_F(ClassicNativesTest, AListBrowseFillsFileListWithClassicReferences)
{
    // A plain object is enough: the list browse needs no constructor call first. It does refuse an
    // object that already carries other native data.
    ScriptObject* list = classic->keep(classic->newScriptObject(0));
    const std::string a = file("a.txt", 10);
    const std::string b = file("b.png", 20);
    player.dialogs.answerPaths({a, b});
    EXPECT_EQ(text(call(list, kClassicBrowse, {}, true)), "true");
    // Looked up before any tick: "fileList" has to exist as soon as the browse returns, not just
    // once the selection arrives.
    ScriptVariable* fileList = list->findVariableByCString("fileList");
    ASSERT_NE(fileList, nullptr);
    ASSERT_TRUE(tickUntil([&] { return !services.callsOn(list).empty(); }));
    EXPECT_EQ(services.callsOn(list), std::vector<std::string>{"onSelect"});
    // The variable is read again after the selection, so the check sees the array the script would
    // find at that moment.
    ScriptObject* array = classic->atomToObject(list->findVariableByCString("fileList")->m_value.atom());
    ASSERT_NE(array, nullptr);
    std::vector<std::string> names;
    for (const char* index : {"0", "1"}) {
        ScriptVariable* entry = array->findVariableByCString(index);
        ASSERT_NE(entry, nullptr) << index;
        ScriptObject* element = classic->atomToObject(entry->m_value.atom());
        ASSERT_NE(element, nullptr);
        // The elements answer the ordinary getters, so they are full classic references even
        // though the test never ran the constructor on them.
        names.push_back(text(call(element, kClassicGetName)));
        // Index "0" is a.txt with 10 bytes and "1" is b.png with 20, so the sizes confirm that the
        // entries follow the order of the dialog's answer.
        EXPECT_EQ(text(call(element, kClassicGetSize)), index[0] == '0' ? "10" : "20");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.png"}));
    EXPECT_EQ(array->findVariableByCString("2"), nullptr);
    // A second browse gives a new, empty list first.
    player.dialogs.answerCancel();
    EXPECT_EQ(text(call(list, kClassicBrowse, {}, true)), "true");
    // Read before the next tick, so the new array must already be there when the browse returns.
    // It is another object than the first one, and a script that kept the old array does not see
    // it reused.
    ScriptObject* fresh = classic->atomToObject(list->findVariableByCString("fileList")->m_value.atom());
    EXPECT_NE(fresh, array);
    EXPECT_EQ(fresh->findVariableByCString("0"), nullptr);
    // The record was not cleared, so the earlier onSelect still counts and the cancel is the
    // second call.
    ASSERT_TRUE(tickUntil([&] { return services.callsOn(list).size() == 2; }));
    EXPECT_EQ(services.callsOn(list).back(), "onCancel");
}

}  // namespace
}  // namespace fileref
