/*
 * Carries the script clipboard's natives to a platform clipboard that each script object owns and
 * releases. An accessor for data runs its access check first, then the null test on its arguments,
 * and then forwards the call; with no platform clipboard a getter answers null or false and a
 * setter does nothing. Objects start with a private platform clipboard, and the class object swaps
 * in a non-private one for the single general clipboard it keeps. A deferred handler's data comes
 * back through the script's setData under a flag that the write check honours.
 */
#include "api/desktop/ClipboardObject.h"

#include "api/desktop/Clipboard.h"
#include "api/desktop/StoredClipboard.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "vm/gc/GC.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

Atom atomOf(const ScriptObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

template <class T>
T* as(ScriptObject* object)
{
    // The cast is unchecked, so the platform clipboard must return an object of the class the
    // native declares, or null, which passes through unchanged.
    return reinterpret_cast<T*>(object);
}

bool inApplicationSandbox(SecurityContext* context)
{
    SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    return domain && domain->isApplicationSandbox();
}

}  // namespace

// ---- ClipboardObject

ClipboardObject::ClipboardObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    m_platform = newPlatformClipboard(this, true);
    m_handlerStoring = 0;
}

ClipboardObject::~ClipboardObject()
{
    if (m_platform) {
        // While the collector itself goes, the core and the player are gone
        // already (and may not be read): the clipboard is only released.
        if (!Krgc::GC::GetGC(this)->isDestroying()) {
            PlayerAvmCore* c = PlayerAvmCore::of(core());
            CorePlayer* player = c ? c->corePlayer() : nullptr;
            // The notice must come before release(), which ends the platform object; it is skipped
            // for a player that is quitting or has shut down, but the release below still happens.
            if (player && !player->isQuitting() && !player->hasShutDown())
                m_platform->ownerReleased();
        }
        m_platform->release();
        m_platform = nullptr;
    }
}

Clipboard* ClipboardObject::newPlatformClipboard(ScriptObject* owner, bool isPrivate)
{
    // A factory that answers null is treated like no factory at all, so both cases fall through to
    // this host's clipboards.
    if (Clipboard* made = Clipboard::create(owner, isPrivate))
        return made;
    if (isPrivate)
        return new StoredClipboard(owner, true);
    // The text goes where the player's text fields copy and paste.
    PlayerAvmCore* c = owner ? PlayerAvmCore::of(owner->core()) : nullptr;
    CorePlayer* player = c ? c->corePlayer() : nullptr;
    return new HostClipboard(owner, player ? &player->clipboard() : nullptr);
}

bool ClipboardObject::isAcceptedRelativePath(const std::string& path)
{
    // The search for ".." is purely textual: "a/b.txt" passes, while "a..b" is refused along with
    // "../b". The empty path is accepted, and testing for it first keeps path[0] from being looked
    // at.
    return path.find("..") == std::string::npos && (path.empty() || path[0] != '/') &&
           path.find('\0') == std::string::npos;
}

void ClipboardObject::replacePlatformClipboard(Clipboard* clipboard)
{
    // The old clipboard is released before the new one is stored, so the argument must not be the
    // one already held; ownership passes to this object, whose destructor releases it.
    if (m_platform)
        m_platform->release();
    m_platform = clipboard;
}

bool ClipboardObject::isPrivateClipboard() const
{
    // No platform clipboard counts as not private, so the access checks still apply, and callers
    // may use m_platform unguarded once this is true.
    return m_platform && m_platform->isPrivate();
}

void ClipboardObject::checkWrite()
{
    if (isPrivateClipboard() || m_handlerStoring)
        return;
    PlayerToplevel* tl = playerToplevel();
    SecurityContext* context = tl->getActiveSecurityContext();
    CorePlayer* player = playerCore()->corePlayer();
    if ((player && player->hasTrustedAccess(context)) || inApplicationSandbox(context))
        return;
    ErrorClass::throwError(tl->securityErrorClass(), kWriteRefused);
}

void ClipboardObject::checkRead()
{
    if (isPrivateClipboard())
        return;
    CorePlayer* player = playerCore()->corePlayer();
    // The handler-storing flag has no part here: during supplyFromHandler() a read of the general
    // clipboard still needs the paste flag or the application sandbox.
    if (player && player->m_pasteFlag)
        return;
    PlayerToplevel* tl = playerToplevel();
    if (inApplicationSandbox(tl->getActiveSecurityContext()))
        return;
    ErrorClass::throwError(tl->securityErrorClass(), kReadRefused);
}

ArrayObject* ClipboardObject::get_formats()
{
    // The format names are given without checkRead(); the getters for the data itself run it.
    return m_platform ? m_platform->formats() : nullptr;
}

void ClipboardObject::clear()
{
    checkWrite();
    if (m_platform)
        m_platform->clear();
}

void ClipboardObject::clearData(String* format)
{
    // The access check comes before the null test, so a refused caller gets the security error
    // even when the format is null as well.
    checkWrite();
    playerToplevel()->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    if (m_platform)
        m_platform->clearData(format);
}

bool ClipboardObject::get_supportsFilePromise()
{
    // Asking the class object makes the general clipboard if there is none yet. The general
    // clipboard answers false whatever its platform clipboard supports.
    auto* cls = dynamic_cast<ClipboardClass*>(playerToplevel()->apiClass(kClipboardClassId));
    if (cls && cls->get_generalClipboard() == this)
        return false;
    return m_platform && m_platform->supportsFilePromise();
}

void ClipboardObject::nativeSetHandler(String* format, FunctionObject* handler)
{
    checkWrite();
    PlayerToplevel* tl = playerToplevel();
    tl->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    tl->checkNullArgument(atomOf(reinterpret_cast<ScriptObject*>(handler)), "handler");
    if (m_platform)
        m_platform->setHandler(format, reinterpret_cast<ScriptObject*>(handler));
}

Atom ClipboardObject::getObjectReference(String* format)
{
    checkRead();
    playerToplevel()->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    return m_platform ? atomOf(m_platform->getObjectReference(format)) : kNullObjectAtom;
}

void ClipboardObject::putObjectReference(String* format, Atom object)
{
    checkWrite();
    // The format alone is checked: a null object is stored as such.
    playerToplevel()->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    if (m_platform)
        m_platform->putObjectReference(format, isNonNullObject(object) ? atomToObject(object) : nullptr);
}

ByteArrayObject* ClipboardObject::getByteArray(String* format)
{
    checkRead();
    playerToplevel()->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    return m_platform ? as<ByteArrayObject>(m_platform->getByteArray(format)) : nullptr;
}

void ClipboardObject::putByteArray(String* format, ByteArrayObject* bytes)
{
    checkWrite();
    PlayerToplevel* tl = playerToplevel();
    tl->checkNullArgument(format ? format->toAtom() : kNullObjectAtom, "format");
    tl->checkNullArgument(atomOf(reinterpret_cast<ScriptObject*>(bytes)), "bytes");
    if (m_platform)
        m_platform->putByteArray(format, reinterpret_cast<ScriptObject*>(bytes));
}

String* ClipboardObject::getString()
{
    checkRead();
    return m_platform ? m_platform->getString() : nullptr;
}

void ClipboardObject::putString(String* string)
{
    checkWrite();
    playerToplevel()->checkNullArgument(string ? string->toAtom() : kNullObjectAtom, "string");
    if (m_platform)
        m_platform->putString(string);
}

String* ClipboardObject::getHTML()
{
    checkRead();
    return m_platform ? m_platform->getHTML() : nullptr;
}

void ClipboardObject::putHTML(String* html)
{
    checkWrite();
    playerToplevel()->checkNullArgument(html ? html->toAtom() : kNullObjectAtom, "html");
    if (m_platform)
        m_platform->putHTML(html);
}

ByteArrayObject* ClipboardObject::getRTF()
{
    checkRead();
    return m_platform ? as<ByteArrayObject>(m_platform->getRTF()) : nullptr;
}

void ClipboardObject::putRTF(ByteArrayObject* rtf)
{
    checkWrite();
    playerToplevel()->checkNullArgument(atomOf(reinterpret_cast<ScriptObject*>(rtf)), "rtf");
    if (m_platform)
        m_platform->putRTF(reinterpret_cast<ScriptObject*>(rtf));
}

String* ClipboardObject::getURL()
{
    checkRead();
    return m_platform ? m_platform->getURL() : nullptr;
}

void ClipboardObject::putURL(String* url)
{
    checkWrite();
    playerToplevel()->checkNullArgument(url ? url->toAtom() : kNullObjectAtom, "url");
    if (m_platform)
        m_platform->putURL(url);
}

BitmapDataObject* ClipboardObject::getBitmapData()
{
    checkRead();
    return m_platform ? as<BitmapDataObject>(m_platform->getBitmapData()) : nullptr;
}

void ClipboardObject::putBitmapData(BitmapDataObject* bitmapData)
{
    checkWrite();
    playerToplevel()->checkNullArgument(atomOf(reinterpret_cast<ScriptObject*>(bitmapData)), "bitmapData");
    if (m_platform)
        m_platform->putBitmapData(reinterpret_cast<ScriptObject*>(bitmapData));
}

ArrayObject* ClipboardObject::getFileList()
{
    checkRead();
    return m_platform ? m_platform->getFileList() : nullptr;
}

void ClipboardObject::nativePutFileList(ArrayObject* osPaths)
{
    checkWrite();
    playerToplevel()->checkNullArgument(atomOf(osPaths), "osPaths");
    if (m_platform)
        m_platform->putFileList(osPaths);
}

ArrayObject* ClipboardObject::nativeGetFilePromiseList()
{
    // Only a private clipboard carries file promises: the general one
    // answers null without a check.
    if (!isPrivateClipboard())
        return nullptr;
    checkRead();
    return m_platform->getFilePromises();
}

void ClipboardObject::nativePutFilePromiseList(ArrayObject* filePromises)
{
    // On a clipboard that is not private the list is dropped before any check, so even a null list
    // raises no error there.
    if (!isPrivateClipboard())
        return;
    checkWrite();
    playerToplevel()->checkNullArgument(atomOf(filePromises), "filePromises");
    m_platform->putFilePromises(filePromises);
}

bool ClipboardObject::get_alive()
{
    return m_platform && m_platform->alive();
}

bool ClipboardObject::get_canReadContents()
{
    return m_platform && m_platform->canRead();
}

bool ClipboardObject::get_canWriteContents()
{
    return m_platform && m_platform->canWrite();
}

void ClipboardObject::supplyFromHandler(String* format, ScriptObject* handler, bool serializable)
{
    Atom argv[] = {kNullObjectAtom};
    // The handler runs before the flag is set, so writes it makes itself to the general clipboard
    // meet the ordinary write check; only the setData call below is exempt.
    Atom data = handler->call(0, argv);
    if (data == kUndefinedAtom)
        data = kNullObjectAtom;
    // The guard's destructor lowers the flag when the scope ends, so the exemption covers the
    // setData call and does not stay on for later writes.
    struct Storing {
        uint8_t& flag;
        explicit Storing(uint8_t& f) : flag(f) { flag = 1; }
        ~Storing() { flag = 0; }
    } storing(m_handlerStoring);
    playerToplevel()->callMethodWithSignature(this, "setData", "Sab", format, data, serializable ? 1 : 0);
}

void ClipboardObject::setHandlerStoringData(bool value)
{
    // No scope lowers this flag: a caller that raises it must lower it again, or later writes keep
    // passing checkWrite().
    m_handlerStoring = value ? 1 : 0;
}

int32_t ClipboardObject::get_swfVersion()
{
    SecurityContext* context = getCreatorSecurityContext();
    return context ? context->contentVersion() : 0;
}

// ---- ClipboardClass

ClipboardClass::ClipboardClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

ClipboardClass::~ClipboardClass()
{
    m_general = nullptr;
}

ScriptObject* ClipboardClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // The ClipboardObject constructor gives the new instance a private platform clipboard, so this
    // path by itself does not yield the general one.
    return ClassClosure::createSized<ClipboardObject>(ivtable, prototype);
}

ClipboardObject* ClipboardClass::get_generalClipboard()
{
    if (ClipboardObject* made = m_general.value())
        return made;
    PlayerToplevel* tl = PlayerToplevel::of(toplevel());
    // Construction goes through the script class. If it does not yield a ClipboardObject nothing
    // is stored, and the next call tries again.
    auto* made = dynamic_cast<ClipboardObject*>(tl->constructWithSignature(this, ""));
    if (!made)
        return nullptr;
    // Stored before the swap, so a nested request during newPlatformClipboard() finds this object
    // instead of constructing a second one.
    m_general = made;
    // The construction made a private platform clipboard: the general
    // clipboard takes one of its own in its place.
    made->replacePlatformClipboard(ClipboardObject::newPlatformClipboard(made, false));
    return made;
}

}  // namespace tolvane
