// zinth.system.System and zinth.system.IME: the natives and the guarded
// construction of the IME object.
#include "library/api/system/SystemClasses.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/system/RunningPlayer.h"
#include "host/ui/Clipboard.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCPlatform.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/xml/XMLObject.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tolvane {

// ---- System

Atom SystemClass::construct(int32_t, Atom*)
{
    // The refusal leaves by throwing, which is why no Atom is returned here.
    refuseConstructionQualified(this);
}

void SystemClass::setClipboard(String* text)
{
    // Null is reported before access is looked at, so a caller without access still gets error
    // 2007 for a null text.
    if (!text)
        toplevel()->throwNullParameterError("text");
    CorePlayer* player = corePlayerOf(toplevel());
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    // A missing player counts as no access; testing it first also keeps the call behind it from
    // going through a null pointer.
    if (!player || !player->hasTrustedAccess(context)) {
        ErrorClass::throwError(PlayerToplevel::of(toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                               kUserInteractionRequired);
    }
    // The clipboard hooks: emptied, then the UTF-8 text, which the player's
    // own paste reads back.
    StringUtf8Buffer utf8(text);
    // The text is already converted at this point, so a conversion that throws leaves the old
    // clipboard content in place.
    host::Clipboard& clipboard = player->clipboard();
    clipboard.clear();
    // The explicit length keeps a NUL character inside the text from cutting it short.
    clipboard.setText(std::string(utf8.c_str(), static_cast<size_t>(utf8.length())));
}

double SystemClass::get_totalMemoryNumber()
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    const auto pages = static_cast<uint32_t>(heap ? heap->committedPages() : 0);
    // The product is formed in double, so it does not wrap at 32 bits: 1048576 pages give
    // 4294967296. Without a heap the result is 0.
    return static_cast<double>(pages) * kPageBytes;
}

double SystemClass::get_freeMemory()
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    const auto pages = static_cast<uint32_t>(heap ? heap->freePages() : 0);
    return static_cast<double>(pages) * kPageBytes;
}

double SystemClass::get_privateMemory()
{
    // Scaled by the platform's own page size, not by kPageBytes as the two heap figures are.
    return static_cast<double>(Krgc::privatePageCount()) * static_cast<double>(Krgc::vmPageSize());
}

bool SystemClass::get_useCodePage()
{
    CorePlayer* player = corePlayerOf(toplevel());
    return player && player->useCodePage();
}

void SystemClass::set_useCodePage(bool value)
{
    // Without a player the value is dropped, and the getter keeps answering false.
    if (CorePlayer* player = corePlayerOf(toplevel()))
        player->setUseCodePage(value);
}

String* SystemClass::get_vmVersion()
{
    return core()->newStringFromUtf8CString("1.4 cyclone");
}

void SystemClass::pause()
{
    // Without a debugger the call returns silently; script gets no error. resume() keeps the same
    // rule.
    if (!core()->debugger)
        return;
    if (CorePlayer* player = corePlayerOf(toplevel()))
        player->pause();
}

void SystemClass::resume()
{
    if (!core()->debugger)
        return;
    if (CorePlayer* player = corePlayerOf(toplevel()))
        player->resume();
}

void SystemClass::exit(uint32_t code)
{
    // _exit runs no atexit handlers or static destructors and flushes no stdio buffers. A waiting
    // parent normally sees the low eight bits of the code, so 256 reads as 0.
    if (std::getenv("ZINTH_ENABLE_EXIT"))
        ::_exit(static_cast<int>(code));
    ErrorClass::throwError(toplevel()->securityErrorClass(), kExitNotAvailable);
}

void SystemClass::gc()
{
    bool allowed = core()->debugger != nullptr;
    if (!allowed) {
        // Only consulted without a debugger. A missing context or domain leaves the request
        // refused.
        SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
        SecurityDomain* domain = context ? context->securityDomain(0) : nullptr;
        allowed = domain && (domain->isApplicationSandbox() || domain->privilegedFlag());
    }
    // The collector runs the full collection when the outermost entry into
    // it is left, and clears the request then.
    if (allowed)
        core()->gc->policy().fullCollectionQueued = true;
}

void SystemClass::nativeConstructionOnly(Atom object)
{
    // Must come first: atomToObject below needs a real object to take the traits from.
    if (!isNonNullObject(object))
        toplevel()->throwArgumentErrorWithName(kInvalidArgument, "object");
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->playerCore()->checkNativeConstruction(top, atomToObject(object)->traits());
}

void SystemClass::disposeXML(XMLObject* xml)
{
    // The walk below the node is iterative: a chain of any depth is safe.
    if (xml)
        xml->dispose();
}

// ---- IME

IMEObject::IMEObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // Runs during construction, so the toplevel already knows the object before createInstance
    // returns it.
    PlayerToplevel::of(vtable->toplevel)->setImeObject(this);
}

ScriptObject* IMEClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    if (!m_constructAllowed)
        refuseConstructionQualified(this);
    // Closed before the object is made, so a construction that throws, or one nested inside it,
    // finds the flag shut. Each further object needs setConstructAllowed(true) again.
    m_constructAllowed = false;
    return ClassClosure::createSized<IMEObject>(ivtable, prototype);
}

}  // namespace tolvane
