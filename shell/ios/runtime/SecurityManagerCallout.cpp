/*
 * Answers the core's permission and identity questions and maps the application's own URL schemes
 * to file URLs. For a permission, checkOperation asks runningDomain whose code is running, and
 * checkPermission then tries the sandbox's table, the optional creator grant, and last builds an
 * error for the caller to throw. Core, toplevel and application object are fetched through the
 * Runtime at each call instead of being stored, so the answers follow its current state.
 */
#include "shell/ios/runtime/SecurityManagerCallout.h"

#include "api/desktop/ApplicationObject.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/runtime/ApplicationPaths.h"
#include "shell/ios/runtime/Runtime.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cctype>
#include <cstring>

namespace runtime {

namespace {

std::string textOf(tolvane::String* text)
{
    if (!text)
        return {};
    // The buffer is local, so the bytes are copied out, by length and not up to the first NUL.
    tolvane::StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

// Percent-escapes what a file URL may not carry as it is.
std::string fileUrlOf(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    // Taking bytes as unsigned keeps the isalnum argument valid and the table index within 0 to 15
    // for bytes of 0x80 and above.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace

tolvane::PlayerAvmCore* SecurityManagerCallout::core() const
{
    return m_runtime ? m_runtime->core() : nullptr;
}

// Refuses by default. The runtime sandbox holds any permission, even a name not in the table; the
// application sandbox holds the table's names only, compared with case, so "filewrite" does not
// match "fileWrite".
bool SecurityManagerCallout::sandboxAllows(const char* sandboxTypeName, const std::string& permission)
{
    if (!sandboxTypeName)
        return false;
    if (std::strcmp(sandboxTypeName, "runtime") == 0)
        return true;
    if (std::strcmp(sandboxTypeName, "application") == 0) {
        for (const char* name : kApplicationPermissions) {
            if (permission == name)
                return true;
        }
    }
    return false;
}

SecurityDomain* SecurityManagerCallout::runningDomain() const
{
    tolvane::PlayerAvmCore* c = core();
    auto* context = c ? static_cast<PlayerCodeContext*>(c->currentCodeContext()) : nullptr;
    // Running code that has no security context leaves this null and does not fall back to the
    // runtime's context. Its domain is then null, and checkPermission refuses it.
    SecurityContext* security = context ? context->securityContext() : nullptr;
    // No content code runs: the runtime itself asks.
    if (!context && m_runtime)
        security = m_runtime->runtimeSecurityContext();
    return security ? security->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
}

tolvane::Atom SecurityManagerCallout::checkOperation(tolvane::String* operation, tolvane::ScriptObject*)
{
    return checkPermission(operation, runningDomain());
}

tolvane::Atom SecurityManagerCallout::checkPermission(tolvane::String* permission, SecurityDomain* domain)
{
    tolvane::PlayerAvmCore* c = core();
    if (!c)
        return tolvane::kNullObjectAtom;
    const std::string name = textOf(permission);
    const char* sandbox = domain ? sandboxTypeName(domain->sandboxType()) : nullptr;
    if (sandboxAllows(sandbox, name))
        return tolvane::kNullObjectAtom;
    // The creator grant is off until setAllowCreatorDomain turns it on. It compares domain
    // pointers, so the asking domain must be the very object that the application's creator has,
    // not merely one of the same sandbox type.
    if (m_allowCreatorDomain && domain) {
        auto* application = dynamic_cast<tolvane::ApplicationObject*>(c->nativeApplication());
        SecurityContext* creator = application ? application->getCreatorSecurityContext() : nullptr;
        if (creator && creator->securityDomain(SecurityContext::kDomainByVersion) == domain)
            return tolvane::kNullObjectAtom;
    }
    // Denied: the SecurityError whose message is the permission's name.
    tolvane::Atom refusal = tolvane::kNullObjectAtom;
    tolvane::PlayerToplevel* top = m_runtime->toplevel();
    // Building the error runs in its own frame, because the error is to be returned, not thrown
    // from here. If the construction itself throws, the thrown value is returned as the refusal
    // instead.
    tolvane::ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            frame.catchAction = tolvane::ExceptionFrame::kCatch;
            refusal = top->constructWithSignature(top->securityErrorClass(), "S", permission)->toAtom();
        },
        [&](tolvane::Exception* thrown) { refusal = thrown ? thrown->atom : tolvane::kNullObjectAtom; });
    return refusal;
}

tolvane::String* SecurityManagerCallout::getApplicationID()
{
    tolvane::PlayerAvmCore* c = core();
    return c ? c->applicationID() : nullptr;
}

tolvane::String* SecurityManagerCallout::getPublisherID()
{
    tolvane::PlayerAvmCore* c = core();
    return c ? c->publisherID() : nullptr;
}

tolvane::String* SecurityManagerCallout::getApplicationVersion()
{
    tolvane::PlayerAvmCore* c = core();
    auto* application = c ? dynamic_cast<tolvane::ApplicationObject*>(c->nativeApplication()) : nullptr;
    return application ? application->getApplicationVersion() : nullptr;
}

tolvane::String* SecurityManagerCallout::getApplicationDirectoryPath()
{
    tolvane::PlayerAvmCore* c = core();
    auto* application = c ? dynamic_cast<tolvane::ApplicationObject*>(c->nativeApplication()) : nullptr;
    tolvane::FileObject* directory = application ? application->getApplicationDirectory() : nullptr;
    // Unlike the getters above, a missing value is thrown as an error here: a TypeError without a
    // directory, error 2037 when its path is empty. The code after each check relies on throwError
    // not returning.
    if (!directory) {
        tolvane::PlayerToplevel* top = m_runtime->toplevel();
        tolvane::ErrorClass::throwError(top->typeErrorClass(), tolvane::FileObject::kNullArgument,
                                        c->newStringFromUtf8CString("fileReference"));
    }
    if (directory->nativePath().empty()) {
        tolvane::PlayerToplevel* top = m_runtime->toplevel();
        tolvane::ErrorClass::throwError(top->resolveClassById(tolvane::FileObject::kIllegalOperationErrorClassId),
                                        2037);
    }
    return c->newStringFromUtf8CString(directory->nativePath().c_str());
}

tolvane::String* SecurityManagerCallout::getStorageIdentifier()
{
    tolvane::PlayerAvmCore* c = core();
    // Derived from the two identifiers that setUpApplication stored in the core, so it follows
    // them when they change.
    return c ? storageIdentifierString(c, c->applicationID(), c->publisherID()) : nullptr;
}

tolvane::String* SecurityManagerCallout::getRuntimeSharedDirectoryPath()
{
    tolvane::PlayerAvmCore* c = core();
    const std::string path = host::Paths::standardizePath(host::Paths::appendingPathComponent(
        host::Paths::appendingPathComponent(host::Paths::applicationSupportDirectory(), "Telvo"), "OXU"));
    return c ? c->newStringFromUtf8CString(path.c_str()) : nullptr;
}

std::string SecurityManagerCallout::applicationRoot() const
{
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    // Without a main bundle the root is the empty string, which appURLToFileURL passes on as it
    // is.
    return bundle ? bundle->path() : std::string();
}

std::string SecurityManagerCallout::storageRoot() const
{
    tolvane::PlayerAvmCore* c = core();
    auto* application = c ? dynamic_cast<tolvane::ApplicationObject*>(c->nativeApplication()) : nullptr;
    // Depends on the application object, so the root is empty until setUpApplication has made one.
    return application ? textOf(application->storagePath()) : std::string();
}

tolvane::String* SecurityManagerCallout::appURLToFileURL(tolvane::String* url)
{
    tolvane::PlayerAvmCore* c = core();
    if (!c || !url)
        return nullptr;
    const std::string text = textOf(url);
    // Other schemes stop here, before either root is looked up; mapUrlText passes the null on to
    // the core.
    if (appSchemeOf(text) == AppScheme::None)
        return nullptr;
    const std::optional<std::string> path = appUrlToPath(text, applicationRoot(), storageRoot());
    return path ? c->newStringFromUtf8CString(fileUrlOf(*path).c_str()) : nullptr;
}

tolvane::String* SecurityManagerCallout::resolveAppURL(tolvane::String* relative, tolvane::String* base)
{
    tolvane::PlayerAvmCore* c = core();
    if (!c || !relative || !base)
        return nullptr;
    // Works on the two texts alone and needs neither root. mapNamedUrlText arrives here with its
    // name as the relative part.
    const std::optional<std::string> joined = joinAppUrl(textOf(relative), textOf(base));
    return joined ? c->newStringFromUtf8CString(joined->c_str()) : nullptr;
}

// The number is ignored: with a core the answer is the empty string, and null is kept for having
// no core.
tolvane::String* SecurityManagerCallout::getVerifiedPublisherIdentifier(double)
{
    tolvane::PlayerAvmCore* c = core();
    return c ? c->kEmptyString : nullptr;
}

tolvane::String* SecurityManagerCallout::getVerifiedAndDeprecatedPublisherIdentifier(double)
{
    tolvane::PlayerAvmCore* c = core();
    return c ? c->kEmptyString : nullptr;
}

tolvane::String* SecurityManagerCallout::getApplicationHash()
{
    tolvane::PlayerAvmCore* c = core();
    return c ? c->kEmptyString : nullptr;
}

}  // namespace runtime
