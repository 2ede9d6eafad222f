// The dialogs: every kind on the dialog thread and in the modal section,
// their answers on the references, one dialog at a time, the base
// download's names, the classic filters, and the host side (the hooks'
// filters and names, the scripted answers' checks, zenity's arguments).
#include "tests/platform/filereference/FileReferenceFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <random>

namespace fileref {
namespace {

// The manager without the device's download rule, for the download dialog.
class DialogDownloadManager final : public FileReferenceManager {
public:
    using FileReferenceManager::FileReferenceManager;
    // Local paths in the order startDownload got them. A test compares the whole vector, so a
    // download that starts twice or for another path shows up as well as one that never starts.
    std::vector<std::string> started;

protected:
    // The reference is handed out as a bare pointer. The tests here that create one take it out of
    // the manager with removeReference and then delete it themselves.
    FileReference* newReference() override { return new PlatformFileReference(this); }
    void startDownload(FileReference* ref, const std::string& localPath, std::unique_ptr<SaveTarget> target) override
    {
        // Recorded before the base runs, so the path is in the vector whatever the base then does
        // with the target. The target is moved on and must not be touched after that call.
        started.push_back(localPath);
        FileReferenceManager::startDownload(ref, localPath, std::move(target));
    }
};

// The failure trace prints the number, not the name: "kind 3 modal" is kSave with dialogsOnThread
// off. Inserting a kind in the middle shifts those numbers.
enum class Kind { kSingle, kListPlus, kListClassic, kSave, kDownload };

// Ten rounds, two ways of running the dialog times five kinds, share one player and one fixture
// manager. Whatever a round leaves behind, such as a running browse or a reference still in a
// list, would reach the next, so each round checks and cleans up before it ends.
TEST_F(FileReferenceTest, ACancelInEveryKindOfDialogReachesItsOwnerOnceOnEitherThread)
{
    for (bool onThread : {true, false}) {
        for (Kind kind : {Kind::kSingle, Kind::kListPlus, Kind::kListClassic, Kind::kSave, Kind::kDownload}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << (onThread ? " on thread" : " modal"));
            player.dialogsOnThread = onThread;
            // Reset per round, since the check further down expects exactly 0 or 1 entries and
            // would otherwise see the sum of the earlier rounds.
            player.modalEntries = 0;
            DialogDownloadManager downloads(&player);
            // The download kind needs the manager declared above; the other four run on the
            // fixture's. The cast brings the first arm to the base type, so that one reference can
            // name either manager.
            FileReferenceManager& m = kind == Kind::kDownload ? static_cast<FileReferenceManager&>(downloads)
                                                              : *manager;
            // All three listeners are made in every round although one dialog reports to one of
            // them. The other two are there to prove that they heard nothing.
            RecordingOwner& owner = keep<RecordingOwner>();
            RecordingList& list = keep<RecordingList>();
            list.manager = &m;
            RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
            classic.manager = &m;
            // In the two list kinds this reference takes no part in the dialog, so the later
            // checks on its gate and its operation show that cancelling a list leaves an
            // uninvolved reference untouched.
            FileReference* ref = m.createReference(&owner);
            VectorBytes& data = keep<VectorBytes>(pattern(10));
            // The answer is scripted before anything opens, because a dialog may ask for it as
            // soon as it runs, in the modal case possibly before the opening call returns.
            player.dialogs.answerCancel();
            switch (kind) {
            case Kind::kSingle:
                ASSERT_TRUE(m.browse(ref, nullptr));
                break;
            case Kind::kListPlus:
                ASSERT_TRUE(m.browseMultiple(&list, nullptr));
                break;
            case Kind::kListClassic:
                ASSERT_TRUE(m.browseMultipleClassic(&classic, nullptr));
                break;
            case Kind::kSave:
                // The worker is started first, so that it is already waiting for the dialog's
                // outcome when the cancel arrives. That wait is what the gate check below is
                // about.
                ref->startSave(&data);
                ASSERT_EQ(m.save(ref, &player, "out.bin", &data), 1);
                break;
            case Kind::kDownload:
                ASSERT_EQ(m.download(ref, "http://files.example/a.txt", &player, ""), 1);
                break;
            }
            // The owner has to hear "cancel" itself, while any entry at all in the list's or the
            // classic owner's record ends the wait. A wrong callback there fails at once in the
            // vector comparison instead of after the full minute.
            auto heardCancel = [&] {
                return owner.has("cancel") || !list.heard.empty() || !classic.calls.empty();
            };
            // The loop services m and not the fixture's manager, because in the download round the
            // two differ. The deadline turns a lost answer into failed checks rather than a
            // hanging test.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!heardCancel() && std::chrono::steady_clock::now() < deadline)
                m.service(&player);
            EXPECT_EQ(m.activeBrowse(), nullptr);
            // The bool on the right compares as 1 or 0, so this demands exactly one cancel for the
            // three kinds with a single reference and none for the lists. A cancel delivered twice
            // gives 2 and fails.
            EXPECT_EQ(owner.count("cancel"), kind == Kind::kSingle || kind == Kind::kSave || kind == Kind::kDownload);
            EXPECT_EQ(list.heard, kind == Kind::kListPlus ? std::vector<std::string>{"cancel"}
                                                          : std::vector<std::string>{});
            EXPECT_EQ(classic.calls, kind == Kind::kListClassic ? std::vector<std::string>{"onCancel"}
                                                                : std::vector<std::string>{});
            // On the dialog thread the modal section must not be entered, and without the thread
            // it must be entered once. The depth check after it proves that the entry was also
            // left again on the cancel path.
            EXPECT_EQ(player.modalEntries, onThread ? 0 : 1);
            EXPECT_EQ(player.modalDepth, 0);
            EXPECT_FALSE(ref->saveGateHeld());
            EXPECT_EQ(ref->activeOperation, 0);
            // The worker has to be stopped before the folder is looked at. While it still ran, a
            // missing file would prove nothing, since the write could yet come.
            if (kind == Kind::kSave) {
                // The save worker was told to stop: it ends and writes nothing.
                ref->stopSave();
                EXPECT_FALSE(std::filesystem::exists(folder / "out.bin"));
            }
            // Removal comes before the delete because the manager links its references by plain
            // pointers, and the fixture's manager lives on into the next round. Deleting first
            // would leave it a dangling one.
            m.removeReference(ref);
            delete ref;
        }
    }
}

TEST_F(FileReferenceTest, ASingleBrowseStoresThePathAndNameAndStartsTheNextOneFromIt)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    const std::string first = file("first.txt", 3);
    ASSERT_TRUE(pick(ref, owner, first));
    // Path and name are optional; value_or("") makes an unset one compare as an empty text, which
    // fails the check without reading a value that is not there.
    EXPECT_EQ(ref->path.value_or(""), first);
    EXPECT_EQ(ref->name.value_or(""), "first.txt");
    EXPECT_EQ(ref->flags, FileReference::kFlagsBrowsed);
    EXPECT_EQ(manager->active(), ref);
    EXPECT_EQ(owner.references, 0);

    // The second pick goes through the same reference. Request 0 must then have started from ""
    // and request 1 from the first file's full path, and the stored name must be replaced, not
    // kept.
    const std::string second = file("second.txt", 3);
    ASSERT_TRUE(pick(ref, owner, second));
    std::vector<host::FileDialogRequest> requests = player.dialogs.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, host::FileDialogRequest::kOpenOne);
    EXPECT_EQ(requests[0].initialPath, "");
    EXPECT_EQ(requests[1].initialPath, first);
    EXPECT_EQ(ref->name.value_or(""), "second.txt");
    // One entry per dialog, so the two picks prepared the player twice, with the same mode each
    // time.
    EXPECT_EQ(player.preparedModes, (std::vector<int32_t>{2, 2}));
}

TEST_F(FileReferenceTest, AListBrowseOfThreePathsFillsFileListAndActivatesTheThree)
{
    RecordingList& list = keep<RecordingList>();
    list.manager = manager.get();
    list.context = context;
    list.codeContext = &codeMarker;
    // The paths are kept in a vector because the loop below checks fileList against them by index:
    // the references must come in the order of the dialog's answer.
    const std::vector<std::string> paths = {file("a.txt", 1), file("b.txt", 2), file("c.txt", 3)};
    player.dialogs.answerPaths(paths);
    ASSERT_TRUE(manager->browseMultiple(&list, nullptr));
    ASSERT_TRUE(tickUntil([&] { return !list.heard.empty(); }));
    EXPECT_EQ(list.heard, std::vector<std::string>{"select"});
    ASSERT_EQ(list.fileList.size(), 3u);
    // The active list is walked through nextActive and copied, so the test can check membership
    // without fixing the order in which the three were linked. The count of three rules out
    // duplicates and strangers.
    std::vector<FileReference*> active;
    for (FileReference* r = manager->active(); r; r = r->nextActive)
        active.push_back(r);
    EXPECT_EQ(active.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        FileReference* ref = list.fileList[i];
        EXPECT_EQ(ref->path.value_or(""), paths[i]);
        EXPECT_EQ(ref->name.value_or(""), fileNameFromPath(paths[i]));
        EXPECT_EQ(ref->flags, FileReference::kFlagsBrowsed);
        // Each new reference takes its security context and code context from the list that
        // browsed, as no script code has constructed these references with a context of their own.
        EXPECT_EQ(ref->securityContext, context);
        EXPECT_EQ(ref->codeContext(), &codeMarker);
        EXPECT_NE(std::find(active.begin(), active.end(), ref), active.end());
    }
    EXPECT_EQ(player.dialogs.requests().at(0).kind, host::FileDialogRequest::kOpenSeveral);
}

TEST_F(FileReferenceTest, AClassicListBrowseMakesClassicReferencesAndActivatesNone)
{
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    classic.manager = manager.get();
    player.dialogs.answerPaths({file("a.txt", 1), file("b.txt", 2)});
    ASSERT_TRUE(manager->browseMultipleClassic(&classic, nullptr));
    ASSERT_TRUE(tickUntil([&] { return !classic.calls.empty(); }));
    EXPECT_EQ(classic.calls, std::vector<std::string>{"onSelect"});
    ASSERT_EQ(classic.refs.size(), 2u);
    EXPECT_EQ(classic.refs[1]->name.value_or(""), "b.txt");
    // The difference from browseMultiple: the classic references are delivered with their names
    // set, but none of them enters the manager's active list.
    EXPECT_EQ(manager->active(), nullptr);
}

TEST_F(FileReferenceTest, ASecondDialogWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    RecordingOwner& other = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    FileReference* second = newReference(other);
    const std::string path = file("held.txt", 1);
    // A held answer keeps the dialog open until release is called. Without it the first dialog
    // could finish before the other calls are tried, and they would be accepted.
    player.dialogs.answerHeld({path});
    ASSERT_TRUE(manager->browse(ref, nullptr));
    // browse returning true does not yet mean that the dialog is on show. Waiting for it here
    // makes sure that the refusals below meet a dialog that is really running.
    ASSERT_TRUE(player.dialogs.waitForDialogs(1, 60000));
    // Remembered so that the check after the tick can tell the same browse from a new one that
    // took its place.
    BrowseInfo* running = manager->activeBrowse();

    RecordingList& list = keep<RecordingList>();
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    VectorBytes& data = keep<VectorBytes>();
    DialogDownloadManager downloads(&player);
    EXPECT_FALSE(manager->browse(second, nullptr));
    EXPECT_FALSE(manager->browseMultiple(&list, nullptr));
    EXPECT_FALSE(manager->browseMultipleClassic(&classic, nullptr));
    // This save worker starts before the refusal is known, so the refusal itself has to open the
    // gate. Otherwise the worker would wait for a dialog that never comes.
    second->startSave(&data);
    EXPECT_EQ(manager->save(second, &player, "x", &data), FileReferenceManager::kDialogRunning);
    // The refused save does not leave its worker waiting for a dialog.
    EXPECT_FALSE(second->saveGateHeld());
    // A tick while the answer is still held must neither finish the running browse nor drop it:
    // the pointer and the state both have to be unchanged.
    tick();
    EXPECT_EQ(manager->activeBrowse(), running);
    EXPECT_EQ(running->state(), BrowseInfo::kStarted);

    player.dialogs.release();
    ASSERT_TRUE(tickUntil([&] { return owner.has("select"); }));
    EXPECT_EQ(ref->path.value_or(""), path);
    // The refused calls report through their return values alone. The second reference's owner
    // gets no event, not even a cancel.
    EXPECT_TRUE(other.heard.empty());
}

TEST_F(FileReferenceTest, TheBaseDownloadDerivesItsNameFromTheUrlAndOpensTheTargetDialog)
{
    // The field proposed is the name the dialog should offer. It is null in the refused rows,
    // where no dialog opens and the field is not read.
    struct Row {
        const char* url;
        const char* defaultName;
        int32_t result;
        const char* proposed;
    };
    // The name is the last part of the URL's path without the query, so "a.txt?x=1" proposes
    // "a.txt" and "dir/" leaves nothing to propose. A given default name wins over the URL's, as
    // "chosen.bin" shows. The derived name is also checked: the star in "a*b.txt" refuses the
    // download.
    const Row rows[] = {
        {"http://files.example/dir/", "", FileReferenceManager::kNoFileName, nullptr},
        {"http://files.example/a.txt?x=1", "", FileReferenceManager::kStarted, "a.txt"},
        {"http://files.example/a*b.txt", "", FileReferenceManager::kBadFileName, nullptr},
        {"http://files.example/a.txt", "chosen.bin", FileReferenceManager::kStarted, "chosen.bin"},
        {"ftp://files.example/a.txt", "", FileReferenceManager::kNotNetworkUrl, nullptr},
        // Relative to the content's URL.
        {"data/b.txt", "", FileReferenceManager::kStarted, "b.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        DialogDownloadManager downloads(&player);
        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = downloads.createReference(&owner);
        const std::string target = (folder / "target.bin").string();
        // Refused rows script no answer, as no dialog would use it up and it could be left lying
        // for a later row.
        if (row.result == FileReferenceManager::kStarted)
            player.dialogs.answerPaths({target});
        // The player is shared by all rows, so its count keeps growing. Comparing with the value
        // from before the call gives this row's own dialogs, 0 or 1.
        const int shown = player.dialogs.shownCount();
        EXPECT_EQ(downloads.download(ref, row.url, &player, row.defaultName), row.result);
        if (row.result != FileReferenceManager::kStarted) {
            EXPECT_EQ(downloads.activeBrowse(), nullptr);
            EXPECT_EQ(player.dialogs.shownCount(), shown);
            downloads.removeReference(ref);
            delete ref;
            continue;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!owner.has("select") && std::chrono::steady_clock::now() < deadline)
            downloads.service(&player);
        EXPECT_EQ(player.dialogs.shownCount(), shown + 1);
        EXPECT_EQ(player.dialogs.requests().back().defaultName, row.proposed);
        EXPECT_EQ(player.dialogs.requests().back().kind, host::FileDialogRequest::kSave);
        // The download is started with the path the user chose, not with the proposed name. For
        // the second row the dialog offers "a.txt", yet the path ends in "target.bin" and the
        // reference takes that as its name.
        EXPECT_EQ(downloads.started, std::vector<std::string>{target});
        EXPECT_EQ(ref->flags, FileReference::kFlagsTarget);
        EXPECT_EQ(ref->name.value_or(""), "target.bin");
        downloads.removeReference(ref);
        delete ref;
    }
}

TEST_F(FileReferenceTest, ClassicFilterArraysAreTakenWholeOrRefused)
{
    using E = ClassicFilterElement;
    // 1 << 20 is 1048576 characters. The row that uses it shows that the parser itself sets no
    // length limit; bounding is left to dialogFilters.
    const std::string longText(1 << 20, 'x');
    // With array false the parser gets a null pointer, which is a different input from an empty
    // array, though both are refused. A count of 0 in entries stands for a refusal.
    struct Row {
        const char* what;
        std::vector<E> elements;
        bool array;
        size_t entries;
    };
    // One bad element refuses the whole array, so no shortened list comes back. Mac types must be
    // on all elements or on none, and the two mixed rows test both orders, since a check that
    // looks at the first element alone would miss one of them.
    const Row rows[] = {
        {"two filters", {{true, "Images", "*.jpg;*.png", {}}, {true, "Text", "*.txt", {}}}, true, 2},
        {"mac types on all", {{true, "A", "*.a", "AAAA"}, {true, "B", "*.b", "BBBB"}}, true, 2},
        {"1 MB extension", {{true, "Long", longText, {}}}, true, 1},
        {"not an array", {}, false, 0},
        {"empty array", {}, true, 0},
        {"element not an object", {{true, "A", "*.a", {}}, {false, {}, {}, {}}}, true, 0},
        {"no description", {{true, {}, "*.a", {}}}, true, 0},
        {"empty extension", {{true, "A", "", {}}}, true, 0},
        {"second has a mac type, first has none", {{true, "A", "*.a", {}}, {true, "B", "*.b", "BBBB"}}, true, 0},
        {"first has a mac type, second none", {{true, "A", "*.a", "AAAA"}, {true, "B", "*.b", {}}}, true, 0},
        {"empty mac type", {{true, "A", "*.a", ""}}, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<FileFilterList> list = parseClassicFileFilters(&player, row.array ? &row.elements : nullptr);
        // A refusal is a null list, not an empty one, so callers have to test the pointer before
        // they use the result.
        if (row.entries == 0) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), row.entries);
        // Only the first entry is compared text by text. The optional texts may be dereferenced
        // here, because an accepted row has a description and an extension in each element.
        EXPECT_EQ((*list)[0].description, *row.elements[0].description);
        EXPECT_EQ((*list)[0].extension, *row.elements[0].extension);
        // An element without a mac type is stored with an empty one. An explicitly empty mac type
        // never gets this far, as its row is refused.
        EXPECT_EQ((*list)[0].macType, row.elements[0].macType.value_or(""));
    }
}

TEST_F(FileReferenceTest, TheDialogsFiltersAreBoundedPatternsWithoutTheFilterSyntax)
{
    struct Row {
        FileFilterList filters;
        std::vector<host::FileDialogFilter> expected;
    };
    // Patterns are split at semicolons and bars, trimmed, and dropped when blank: " *.a ; ;*.b "
    // has three pieces and keeps "*.a" and "*.b". In a description the bar is just taken out, so
    // "A|B" becomes "AB". A filter left without patterns disappears entirely, which is why the
    // last row expects one filter for two.
    const Row rows[] = {
        {{{"Images", "*.jpg;*.png", ""}}, {{"Images", {"*.jpg", "*.png"}}}},
        {{{"Sp aced", " *.a ; ;*.b ", ""}}, {{"Sp aced", {"*.a", "*.b"}}}},
        {{{"A|B", "*.a|rm", ""}}, {{"AB", {"*.a", "rm"}}}},
        {{{"Nothing", ";;", ""}, {"Text", "*.txt", ""}}, {{"Text", {"*.txt"}}}},
    };
    for (const Row& row : rows) {
        std::vector<host::FileDialogFilter> got = FileDialogHooks::dialogFilters(row.filters);
        ASSERT_EQ(got.size(), row.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, row.expected[i].description);
            EXPECT_EQ(got[i].patterns, row.expected[i].patterns);
        }
    }
    // A megabyte of patterns gives at most the bound, within a second.
    std::string many;
    // Each pattern has its own number, so the text cannot shrink by merging equal ones. Pieces run
    // from 4 bytes for "*.0;" to 9 bytes for six-digit numbers, about 128800 patterns in the
    // megabyte.
    for (int i = 0; many.size() < (1u << 20); ++i)
        many += "*." + std::to_string(i) + ";";
    // The thread's CPU time is measured, not the wall clock, so a busy machine does not fail the
    // test. The factor widens the limit for sanitizer builds.
    const double start = testsupport::threadCpuSeconds();
    std::vector<host::FileDialogFilter> got = FileDialogHooks::dialogFilters({{"Many", many, ""}, {"More", many, ""}});
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
    // Summed over both filters, because the bound is for the whole dialog. A bound per filter
    // would let each of the two reach it and give twice the number.
    size_t patterns = 0;
    for (const host::FileDialogFilter& f : got)
        patterns += f.patterns.size();
    EXPECT_EQ(patterns, FileDialogHooks::kMaxPatterns);
}

TEST_F(FileReferenceTest, FilterParsersStayBoundedOnRandomInput)
{
    // The fixed seed makes a failure repeatable. The engine's sequence is set by the C++ standard,
    // and taking remainders directly avoids the distributions, whose results differ between
    // libraries.
    std::mt19937 random(164);
    // Ten characters, mostly separators: the escape is a tab, followed by the letters a and b. The
    // bar is in twice, so about one character in five is a bar.
    const std::string alphabet = "*.;| \tab|\x01";
    auto text = [&](size_t most) {
        // The length runs from 0 to most - 1, so empty texts occur too, and text(5) yields at most
        // 4 characters.
        std::string s(random() % most, ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        return s;
    };
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 2000; ++round) {
        // Between 0 and 5 elements. About one in ten is not an object, and each text is sometimes
        // left out, so refusals and accepted lists both come up over the rounds.
        std::vector<ClassicFilterElement> elements(random() % 6);
        for (ClassicFilterElement& e : elements) {
            e.isObject = random() % 10 != 0;
            if (random() % 5)
                e.description = text(20);
            // Every hundredth round, 20 of the 2000, may draw an extension of up to 199999
            // characters. That exercises the bounds without making each round slow.
            if (random() % 5)
                e.extension = text(round % 100 == 0 ? 200000 : 40);
            if (random() % 3 == 0)
                e.macType = text(5);
        }
        std::unique_ptr<FileFilterList> list = parseClassicFileFilters(&player, &elements);
        if (!list)
            continue;
        // An accepted array is taken whole, so the sizes must match even when dialogFilters later
        // drops some of the filters.
        ASSERT_EQ(list->size(), elements.size());
        for (const host::FileDialogFilter& f : FileDialogHooks::dialogFilters(*list)) {
            for (const std::string& p : f.patterns) {
                // These are the promises the dialogs build on: no empty pattern, a bounded length,
                // and none of the characters that would split a pattern again in a filter written
                // as text.
                ASSERT_FALSE(p.empty());
                ASSERT_LE(p.size(), FileDialogHooks::kMaxPatternBytes);
                ASSERT_EQ(p.find_first_of(";| \t"), std::string::npos);
            }
            ASSERT_EQ(f.description.find('|'), std::string::npos);
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(FileReferenceTest, AProposedNameIsOneFileNameAndDialogAnswersMustBeAbsolutePaths)
{
    // The last component after the final slash is kept, so "../../etc/passwd" gives "passwd" and
    // "/tmp/x/" gives nothing. A last component of ".." becomes empty instead of naming a folder,
    // and a control character such as the tab is taken out.
    const std::pair<const char*, const char*> names[] = {
        {"report.txt", "report.txt"}, {"../../etc/passwd", "passwd"}, {"/tmp/x/", ""},
        {"..", ""},                   {"a/..", ""},                   {"tab\tname", "tabname"},
    };
    for (const auto& [given, kept] : names)
        EXPECT_EQ(FileDialogHooks::safeDefaultName(given), kept) << given;

    // This request keeps its default kind, for which an answer of two paths is refused. The second
    // request differs in its kind alone.
    host::FileDialogRequest one;
    host::FileDialogRequest several;
    several.kind = host::FileDialogRequest::kOpenSeveral;
    struct Row {
        std::vector<std::string> paths;
        bool oneOk;
        bool severalOk;
    };
    // One bad path spoils the whole answer: "/a" with an empty path beside it is refused even
    // where several are allowed. The row with the zero byte gives its length, 4, because otherwise
    // the string would end at the zero, read "/a" and pass. No paths at all counts as a cancel.
    const Row rows[] = {
        {{"/a/b"}, true, true},
        {{"/a", "/b"}, false, true},
        {{"relative/b"}, false, false},
        {{"/a", ""}, false, false},
        {{std::string("/a\0b", 4)}, false, false},
        {{}, false, false},
    };
    for (const Row& row : rows) {
        // The answers go in with the cancelled flag false, so a cancelled result can come from the
        // check alone.
        EXPECT_EQ(!host::FileDialogs::checkedAnswer(one, {false, row.paths}).cancelled, row.oneOk);
        EXPECT_EQ(!host::FileDialogs::checkedAnswer(several, {false, row.paths}).cancelled, row.severalOk);
    }
}

TEST_F(FileReferenceTest, ZenityIsAskedWithOneArgumentPerValueAndItsOutputIsSplitIntoPaths)
{
    // The name to offer is joined to the folder of the initial path: "/home/u/old.txt" and "--new
    // name.txt" give "/home/u/--new name.txt". As it follows "--filename=" in the same argument,
    // its leading dashes cannot be read as an option, and its space needs no quoting.
    host::FileDialogRequest save;
    save.kind = host::FileDialogRequest::kSave;
    save.initialPath = "/home/u/old.txt";
    save.defaultName = "--new name.txt";
    save.filters = {{"Text", {"*.txt", "*.md"}}};
    EXPECT_EQ(host::ZenityFileDialogs::arguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/--new name.txt", "--file-filter=Text | *.txt *.md"}));
    host::FileDialogRequest several;
    several.kind = host::FileDialogRequest::kOpenSeveral;
    // The newline separator is asked for explicitly because zenity joins several paths with a bar
    // by default, and a bar may be part of a file name, as in "/c|d" below.
    EXPECT_EQ(host::ZenityFileDialogs::arguments(several),
              (std::vector<std::string>{"zenity", "--file-selection", "--multiple", "--separator=\n"}));
    // The newline at the end closes the last path and does not add an empty one. Output without
    // it, as in the next line, gives its path just the same.
    EXPECT_EQ(host::ZenityFileDialogs::parseOutput("/a b\n/c|d\n"), (std::vector<std::string>{"/a b", "/c|d"}));
    EXPECT_EQ(host::ZenityFileDialogs::parseOutput("/only"), (std::vector<std::string>{"/only"}));
    EXPECT_TRUE(host::ZenityFileDialogs::parseOutput("").empty());

    // zenity only when asked for by name (it is never run here); otherwise
    // the scripted dialogs answer (and cancel).
    const struct {
        const char* value;
        bool zenity;
    } choices[] = {{"zenity", true}, {"Zenity", false}, {"", false}, {nullptr, false}};
    // The value must match exactly: "Zenity" with a capital does not count, and neither does an
    // empty or an unset variable. The environment belongs to the whole process, so the variable is
    // set or removed anew for each row.
    for (const auto& choice : choices) {
        if (choice.value)
            ::setenv("ZINTH_FILE_DIALOGS", choice.value, 1);
        else
            ::unsetenv("ZINTH_FILE_DIALOGS");
        std::unique_ptr<host::FileDialogs> dialogs = host::makeFileDialogs();
        EXPECT_EQ(dynamic_cast<host::ZenityFileDialogs*>(dialogs.get()) != nullptr, choice.zenity);
        if (!choice.zenity) {
            EXPECT_TRUE(dialogs->run(host::FileDialogRequest{}).cancelled);
        }
    }
    ::unsetenv("ZINTH_FILE_DIALOGS");
}

}  // namespace
}  // namespace fileref
