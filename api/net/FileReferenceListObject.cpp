/*
 * Runs a browse for several files and collects the chosen ones as script FileReference objects.
 * The browse makes its checks, sets an empty Array, records the caller's contexts and hands the
 * manager an owner link. Through that link come the calls that append one object per file and read
 * the list by index. The contexts have to be recorded before the manager's browse starts, because
 * each appended object is constructed in the recorded code context.
 */
#include "api/net/FileReferenceListObject.h"

#include "api/net/FileFilterObject.h"
#include "api/net/FileReferenceObject.h"
#include "api/net/FileReferenceOwnerLink.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/filereference/FileReference.h"
#include "platform/filereference/FileReferenceManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

constexpr int32_t kFileReferenceClassId = 343;
// The topmost bit of a pointer-sized integer, bit 63 where pointers have 64 bits. XOR with it both
// hides and restores: 0x1000 is stored as 0x8000000000001000 and comes back as 0x1000.
constexpr uintptr_t kHiddenBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

}  // namespace

// Forwards the list calls to the script object. The object can be gone while the link is still
// held, so each call fetches it anew and answers null or 0 without it.
class FileReferenceListLink final
    : public FileReferenceOwnerLinkOf<FileReferenceListObject, FileReferenceListOwner, FileReferenceListCell> {
public:
    using FileReferenceOwnerLinkOf::FileReferenceOwnerLinkOf;

    FileReference* appendNewFileReference() override
    {
        FileReferenceListObject* list = object();
        return list ? list->appendNewFileReference() : nullptr;
    }
    uint32_t fileListLength() const override
    {
        FileReferenceListObject* list = object();
        return list ? list->fileListLength() : 0;
    }
    FileReference* fileListAt(uint32_t index) const override
    {
        FileReferenceListObject* list = object();
        return list ? list->fileListAt(index) : nullptr;
    }
    SecurityContext* listSecurityContext() const override
    {
        FileReferenceListObject* list = object();
        return list ? list->securityContext() : nullptr;
    }
    void* listCodeContext() const override
    {
        FileReferenceListObject* list = object();
        return list ? list->codeContext() : nullptr;
    }
};

FileReferenceListObject::FileReferenceListObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_codeContext(kHiddenBit)
{
}

FileReferenceListObject::~FileReferenceListObject()
{
    // The link exists only after a browse got as far as the manager. It is detached before it is
    // deleted, so that it lets go of this object first.
    if (m_ownerLink) {
        m_ownerLink->detach();
        delete m_ownerLink;
    }
    m_ownerLink = nullptr;
    m_securityContext = nullptr;
    m_fileList = nullptr;
    m_codeContext = kHiddenBit;
}

ScriptObject* FileReferenceListClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<FileReferenceListObject>(ivtable, prototype);
}

CodeContext* FileReferenceListObject::codeContext() const
{
    return reinterpret_cast<CodeContext*>(m_codeContext ^ kHiddenBit);
}

void FileReferenceListObject::rememberCallerContext()
{
    m_securityContext = playerToplevel()->getActiveSecurityContext();
    m_codeContext = reinterpret_cast<uintptr_t>(core()->currentCodeContext()) ^ kHiddenBit;
}

bool FileReferenceListObject::browse(ArrayObject* typeFilter)
{
    PlayerToplevel* top = playerToplevel();
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    SecurityContext* context = top->getActiveSecurityContext();
    if (player && player->getAllowNetworking() == CorePlayer::kNetworkingNone)
        top->throwSecurityViolation(
                CorePlayer::kUrlNetworkingNone, "FileReferenceList.browse", context ? context->urlText() : "", nullptr);
    FileReferenceObject::checkSettings(this, true, false);
    if (player && !player->hasTrustedAccess(context))
        ErrorClass::throwError(top->resolveClassById(FileReferenceObject::kIllegalOperationErrorClassId),
                FileReferenceObject::kNeedsUserInteraction);
    FileReferenceManager* manager = player ? player->fileReferenceManager() : nullptr;
    if (manager && manager->activeBrowse())
        ErrorClass::throwError(top->resolveClassById(FileReferenceObject::kIllegalOperationErrorClassId),
                FileReferenceObject::kOneBrowseAtATime);
    // Each browse gets a new Array instead of emptying the old one, so a script that kept the
    // previous fileList keeps its entries. The replacement comes before the filter check: a bad
    // filter throws with fileList already empty.
    m_fileList = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray(0);
    std::unique_ptr<FileFilterList> filters = buildFileFilterList(toplevel(), typeFilter);
    if (!manager)
        return false;
    // One link serves all browses of this object; it is made on the first and freed by the
    // destructor.
    if (!m_ownerLink)
        m_ownerLink = new FileReferenceListLink(gc(), this);
    rememberCallerContext();
    return manager->browseMultiple(m_ownerLink, std::move(filters));
}

FileReference* FileReferenceListObject::appendNewFileReference()
{
    ArrayObject* list = m_fileList.value();
    if (!list)
        return nullptr;
    FileReferenceObject* made = nullptr;
    CodeContext* context = codeContext();
    // The constructor below runs as if called by the code that called browse. Without a recorded
    // context the toplevel's own is used, so there is a current context either way.
    MethodFrameGuard running(core(), context ? context : playerToplevel()->codeContext());
    ExceptionFrame frame;
    frame.run(
            core(),
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                ClassClosure* cls = playerToplevel()->resolveClassById(kFileReferenceClassId);
                // The first slot is the receiver and is not counted, hence the argument count of
                // 0.
                Atom argv[] = {cls->toAtom()};
                made = dynamic_cast<FileReferenceObject*>(atomToObject(cls->construct(0, argv)));
                // Appends at the end: with two entries the new one gets index 2. Nothing is
                // appended if construction threw or gave another class.
                if (made)
                    list->setUintProperty(list->getLength(), made->toAtom());
            },
            [&](Exception*) { made = nullptr; });
    return made ? made->fileReference() : nullptr;
}

uint32_t FileReferenceListObject::fileListLength()
{
    ArrayObject* list = m_fileList.value();
    return list ? list->getLength() : 0;
}

FileReference* FileReferenceListObject::fileListAt(uint32_t index)
{
    ArrayObject* list = m_fileList.value();
    if (!list || index >= list->getLength())
        return nullptr;
    // Scripts hold this same Array through fileList and can store anything in it, so the element's
    // type is checked again on each read.
    const Atom element = list->getUintProperty(index);
    auto* entry = dynamic_cast<FileReferenceObject*>(isObjectAtom(element) ? atomToObject(element) : nullptr);
    return entry ? entry->fileReference() : nullptr;
}

}  // namespace tolvane
