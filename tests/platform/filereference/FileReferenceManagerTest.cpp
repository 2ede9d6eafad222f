// The reference and its manager: the lists, the owners and the caller's
// context, the notifications as each generation of owner hears them, the
// name rules, the upload permission and the per-tick service's clean-up.
#include "tests/platform/filereference/FileReferenceFixture.h"

#include <sys/xattr.h>

namespace fileref {
namespace {

// The manager threads its references on two separate chains, next for every reference it made and
// nextActive for the active ones, so a reference can sit on both and each chain is checked through
// its own link.
TEST_F(FileReferenceTest, NewReferencesGoToTheFrontAndActivateMovesWithoutDuplicating)
{
    RecordingOwner& a = keep<RecordingOwner>();
    RecordingOwner& b = keep<RecordingOwner>();
    RecordingOwner& c = keep<RecordingOwner>();
    FileReference* ra = newReference(a);
    FileReference* rb = newReference(b);
    FileReference* rc = newReference(c);
    EXPECT_EQ(manager->references(), rc);
    EXPECT_EQ(rc->next, rb);
    EXPECT_EQ(rb->next, ra);

    // Activation puts a reference at the front and moves one that is already listed: ra gives
    // [ra], rb gives [rb, ra], and ra again gives [ra, rb]. A second insertion without the move
    // would leave ra linked twice and could turn the chain into a loop. Null changes nothing.
    manager->activate(ra);
    manager->activate(rb);
    manager->activate(ra);
    manager->activate(nullptr);
    std::vector<FileReference*> active;
    for (FileReference* r = manager->active(); r; r = r->nextActive)
        active.push_back(r);
    EXPECT_EQ(active, (std::vector<FileReference*>{ra, rb}));

    // Here ra is the head, so its removal has to move the head on to rb.
    manager->deactivate(ra);
    EXPECT_EQ(manager->active(), rb);
    EXPECT_EQ(rb->nextActive, nullptr);
}

TEST_F(FileReferenceTest, ANewReferenceStartsEmptyWithItsWorkerKindsAndTheHiddenEmptyContext)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    EXPECT_EQ(ref->requestFlag, 1);
    // No context is stored as the hidden bit alone, not as zero, and codeContext() still turns
    // that word back into null.
    EXPECT_EQ(ref->hiddenCodeContext, FileReference::kHiddenBit);
    EXPECT_EQ(ref->codeContext(), nullptr);
    EXPECT_FALSE(ref->path);
    EXPECT_EQ(ref->flags, 0);
    // The fixture's newReference attaches a script owner; the classic owner is a separate slot and
    // stays null until attachClassicOwner or createClassicReference fills it.
    EXPECT_EQ(ref->scriptOwner(), &owner);
    EXPECT_EQ(ref->classicOwner(), nullptr);

    ref->attachScriptOwner(context, &codeMarker);
    EXPECT_EQ(ref->codeContext(), &codeMarker);
    // The stored word is not the pointer itself, so the collector never
    // takes it for a reference.
    EXPECT_NE(ref->hiddenCodeContext, reinterpret_cast<uintptr_t>(&codeMarker));
}

TEST_F(FileReferenceTest, FindByRequestIdAndRemoveReferenceKeepTheListWhole)
{
    RecordingOwner& a = keep<RecordingOwner>();
    RecordingOwner& b = keep<RecordingOwner>();
    FileReference* ra = newReference(a);
    FileReference* rb = newReference(b);
    // The ids are set by hand, leaving 8 unused between them so that a lookup matching anything
    // but the exact id would show.
    ra->requestId = 7;
    rb->requestId = 9;
    EXPECT_EQ(manager->findByRequestId(7), ra);
    EXPECT_EQ(manager->findByRequestId(9), rb);
    EXPECT_EQ(manager->findByRequestId(8), nullptr);
    // As the newer reference, rb is the head of the list, so taking it out must leave ra as the
    // new head.
    manager->removeReference(rb);
    EXPECT_EQ(manager->findByRequestId(9), nullptr);
    EXPECT_EQ(manager->references(), ra);
    // removeReference unlinks without destroying, so the object is still the test's to delete.
    delete rb;
}

TEST_F(FileReferenceTest, RefreshingOwnersHoldsEachOnceAndReleasingDropsThem)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    FileReference* ref = newReference(owner);
    ref->attachClassicOwner(&classic);
    // A second refresh must not add a second hold: a single releaseOwners has to bring both counts
    // from 1 back to 0, and an extra hold would keep the owner at 1 for good.
    ref->refreshOwners();
    ref->refreshOwners();
    EXPECT_EQ(owner.references, 1);
    EXPECT_EQ(classic.references, 1);
    ref->releaseOwners();
    EXPECT_EQ(owner.references, 0);
    EXPECT_EQ(classic.references, 0);
    // A collected owner is no longer reached through the cell.
    owner.alive = false;
    EXPECT_EQ(ref->scriptOwner(), nullptr);
}

TEST_F(FileReferenceTest, TheCallersContextIsTheRunningCodesOrTheClassicOwnersContext)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* script = newReference(owner);
    script->rememberCallerContext();
    EXPECT_EQ(script->securityContext, context);
    EXPECT_EQ(script->codeContext(), &codeMarker);

    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    SecurityContext* classicContext = security->securityContextTable().contextForUrl("http://old.example/a.swf", 8);
    ASSERT_NE(classicContext, nullptr);
    // For a classic reference the security context comes from its owner and the running code from
    // the player, so both are set before rememberCallerContext reads them.
    classic.context = classicContext;
    int classicCode = 0;
    player.classicCode = &classicCode;
    FileReference* old = manager->createClassicReference(&classic);
    old->rememberCallerContext();
    EXPECT_EQ(old->securityContext, classicContext);
    EXPECT_EQ(old->codeContext(), &classicCode);
}

TEST_F(FileReferenceTest, OnlyOneOperationRunsAtATime)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    EXPECT_TRUE(ref->beginOperation(3));
    EXPECT_FALSE(ref->beginOperation(4));
    // The refused begin must leave the running operation's number alone: still 3, not 4 and not 0.
    EXPECT_EQ(ref->activeOperation, 3);
    ref->endOperation();
    EXPECT_TRUE(ref->beginOperation(4));
}

// Each notification kind (with its code) as both generations of owner hear
// it, and whether it ends the operation for the newer one.
TEST_F(FileReferenceTest, NotificationsReachEachGenerationOfOwnerAsItsTablesSay)
{
    // The two generations differ in what they hear, so a row gives both answers. errorId is
    // compared just where the newer owner hears an event, and endsOperation is checked on the
    // newer owner's reference alone.
    struct Row {
        int32_t kind;
        int32_t code;
        const char* classicCall;  // empty: none
        const char* event;        // empty: none
        int32_t errorId;
        bool endsOperation;
    };
    // Silence and ending are independent. Kind 4 with code -1 tells neither owner anything yet
    // ends the operation, and kind 7 with -7 reaches the classic owner but not the newer one and
    // still ends it. Kinds 0 and 2 sound the same to both owners, but 0 ends the operation and 2
    // leaves it running.
    const Row rows[] = {
        {0, 0, "onSelect", "select", 0, true},
        {1, 0, "onCancel", "cancel", 0, true},
        {2, 0, "onSelect", "select", 0, false},
        {3, 0, "onOpen", "open", 0, false},
        {6, 0, "onOpen", "open", 0, false},
        {4, -6, "onSecurityError securitySandboxError", "securityError", 2048, true},
        {4, -7, "onIOError", "ioError", 2038, true},
        {4, -1, "", "", 0, true},
        {5, 0, "onComplete", "complete", 0, true},
        {7, -6, "onSecurityError securitySandboxError", "securityError", 2049, true},
        {7, -7, "onIOError", "", 0, true},
        {8, 0, "onComplete", "", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " code " << row.code);
        // Fresh owners for each row keep the recorded calls from adding up across rows.
        RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
        FileReference* old = manager->createClassicReference(&classic);
        old->notify(row.kind, row.code);
        EXPECT_EQ(classic.calls, std::string(row.classicCall).empty() ? std::vector<std::string>{}
                                                                      : std::vector<std::string>{row.classicCall});

        RecordingOwner& owner = keep<RecordingOwner>();
        FileReference* ref = newReference(owner);
        // The security error text is built from the caller's context and the target URL, so both
        // must be in place before notify.
        ref->securityContext = context;
        ref->url.set("http://files.example/up", nullptr, false);
        // An operation has to be running first, or the check on activeOperation below could not
        // tell one that notify ended from one that never began.
        ref->beginOperation(1);
        ref->notify(row.kind, row.code);
        if (std::string(row.event).empty()) {
            EXPECT_TRUE(owner.heard.empty());
        } else {
            ASSERT_EQ(owner.heard.size(), 1u);
            EXPECT_EQ(owner.heard[0].type, row.event);
            EXPECT_EQ(owner.heard[0].errorId, row.errorId);
        }
        EXPECT_EQ(ref->activeOperation == 0, row.endsOperation);
        if (row.errorId == 2048 || row.errorId == 2049) {
            EXPECT_EQ(owner.securityTexts,
                      (std::vector<std::string>{context->urlText(), "http://files.example/up"}));
        }
    }
}

TEST_F(FileReferenceTest, ProgressIsSentOncePerPendingMarkToEitherOwner)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    ref->bytesDone = 10;
    ref->bytesTotal = 40;
    // Byte counts alone send nothing; the pending mark is what asks for an event.
    ref->flushProgress();
    EXPECT_TRUE(owner.heard.empty());
    ref->progressPending = 1;
    // The first flush uses up the mark, so the second finds none and the owner hears one event for
    // the two calls.
    ref->flushProgress();
    ref->flushProgress();
    ASSERT_EQ(owner.count("progress"), 1);
    EXPECT_EQ(owner.heard[0].loaded, 10);
    EXPECT_EQ(owner.heard[0].total, 40);

    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    FileReference* old = manager->createClassicReference(&classic);
    old->bytesDone = 3;
    old->bytesTotal = 9;
    old->progressPending = 1;
    old->flushProgress();
    EXPECT_EQ(classic.calls, std::vector<std::string>{"onProgress 3/9"});
}

TEST_F(FileReferenceTest, FileNamesComeAfterTheLastSeparator)
{
    // Both '/' and ':' separate, and whichever comes last counts: "/a/b:c" gives "c". A path with
    // no separator has no name at all, so "b.txt" gives an empty string, as does a path that ends
    // in a separator.
    const std::pair<const char*, const char*> rows[] = {
        {"/a/b.txt", "b.txt"}, {"b.txt", ""}, {"/a/", ""}, {"disk:folder:c.txt", "c.txt"},
        {"/a/b:c", "c"},       {"", ""},      {"/", ""},   {"/x", "x"},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(fileNameFromPath(path), name) << path;
}

TEST_F(FileReferenceTest, DownloadNamesWithProhibitedCharactersFailWithTheFirstOneInTestOrder)
{
    struct Row {
        std::string name;
        bool ok;
        // The code of the character that failed the name, or 0 when the name passes.
        uint16_t character;
    };
    // The UTF-8 bytes of the last row are above the ASCII range and pass, so a test for control
    // characters must not take them for negative values.
    const Row rows[] = {
        {"report.pdf", true, 0},  {"a:b", false, ':'},       {"tab\there", false, 9},
        {"a/b", false, '/'},      {"a\\b", false, '\\'},     {"a*b?c", false, '*'},
        {"q?x", false, '?'},      {"say\"x\"", false, '"'},  {"<a>", false, '<'},
        {"a>b", false, '>'},      {"100%", false, '%'},      {"a|b", false, '|'},
        // The order of the tests decides, not the place in the name.
        {"|a:", false, ':'},      {"\x01/", false, 1},       {"caf\xc3\xa9.txt", true, 0},
    };
    for (const Row& row : rows) {
        FileNameCheck check = checkDownloadFileName(row.name);
        EXPECT_EQ(check.ok, row.ok) << row.name;
        EXPECT_EQ(check.character, row.character) << row.name;
    }
}

TEST_F(FileReferenceTest, CreatorTextIsTheFourBytesOfTheCodeOrNone)
{
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* ref = newReference(owner);
    EXPECT_FALSE(ref->creatorText());
    std::string path = file("plain.bin", 4);
    ref->setPath(path);
    EXPECT_FALSE(ref->creatorText());
    // The attribute is four raw bytes with no terminator, which is why its length is passed as 4.
    const char code[4] = {'Z', 'N', 'T', 'H'};
    // The skip comes after the two checks that need no attribute, so those still run on a file
    // system without them.
    if (::setxattr(path.c_str(), "user.zinth.creator", code, 4, 0) != 0)
        GTEST_SKIP() << "the temporary folder keeps no extended attributes";
    EXPECT_EQ(ref->creatorText().value_or(""), "ZNTH");
    // Starting from -1 shows that fileSize really wrote its result. The attribute set above does
    // not count towards the 4 bytes.
    int32_t size = -1;
    EXPECT_TRUE(ref->fileSize(&size));
    EXPECT_EQ(size, 4);
}

TEST_F(FileReferenceTest, UploadPermissionIsAskedUnderANewIdAndItsDecisionFindsTheReference)
{
    RecordingClassicOwner& classic = keep<RecordingClassicOwner>();
    FileReference* refused = manager->createClassicReference(&classic);
    refused->url.set("http://upload.example/form", nullptr, false);
    refused->beginOperation(2);
    // Asking gives the reference a requestId of its own, which is the one link between the
    // player's later answer and the reference.
    refused->requestUploadPermission();
    RecordingOwner& owner = keep<RecordingOwner>();
    FileReference* allowed = newReference(owner);
    allowed->beginOperation(2);
    allowed->requestUploadPermission();
    ASSERT_EQ(player.uploadChecks.size(), 2u);
    EXPECT_NE(player.uploadChecks[0].first, player.uploadChecks[1].first);
    EXPECT_EQ(player.uploadChecks[0].second, "http://upload.example/form");

    // A refusal is reported as a security error, ends the operation and leaves no hold on the
    // owner, so a new operation could begin.
    manager->uploadDecision(refused->requestId, false);
    EXPECT_EQ(classic.calls, std::vector<std::string>{"onSecurityError securitySandboxError"});
    EXPECT_EQ(refused->activeOperation, 0);
    EXPECT_EQ(classic.references, 0);

    // Approval puts the reference on the active list, where the tick finds it.
    manager->uploadDecision(allowed->requestId, true);
    EXPECT_EQ(manager->active(), allowed);
    // A decision for a reference that is gone does nothing.
    manager->uploadDecision(999, false);
}

TEST_F(FileReferenceTest, TheTickDestroysActiveReferencesWhoseOwnersAreGone)
{
    RecordingOwner* owner = &keep<RecordingOwner>();
    RecordingOwner& keeper = keep<RecordingOwner>();
    FileReference* gone = newReference(*owner);
    FileReference* kept = newReference(keeper);
    // With kept activated last, gone is the tail of both lists.
    manager->activate(gone);
    manager->activate(kept);
    // Clearing alive stands for the collector taking the owner: scriptOwner() answers null from
    // then on.
    owner->alive = false;
    tick();
    // The tick frees the reference, so it must leave both lists; a link left in kept's next or
    // nextActive would point at freed memory.
    EXPECT_EQ(manager->active(), kept);
    EXPECT_EQ(kept->nextActive, nullptr);
    EXPECT_EQ(manager->references(), kept);
    EXPECT_EQ(kept->next, nullptr);
}

TEST_F(FileReferenceTest, ShutDownLeavesLivingOwnersTheirReferencesAndDestroysTheRest)
{
    RecordingOwner& living = keep<RecordingOwner>();
    RecordingOwner* dead = &keep<RecordingOwner>();
    FileReference* kept = newReference(living);
    // The result is not kept, because with its owner dead this reference is destroyed by the
    // manager's shut-down.
    newReference(*dead);
    dead->alive = false;
    manager.reset();
    // A living owner is told that the manager is gone, while a dead one must not be called.
    EXPECT_TRUE(living.managerForgotten);
    EXPECT_FALSE(dead->managerForgotten);
    // The surviving reference loses its manager pointer, so its later deletion cannot reach into a
    // destroyed manager.
    EXPECT_EQ(kept->manager(), nullptr);
    // The owner destroys its reference when it dies.
    delete kept;
}

}  // namespace
}  // namespace fileref
