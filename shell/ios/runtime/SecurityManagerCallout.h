// The application runtime's answers to the core's security questions: which
// permissions content of a sandbox holds, the application's identity, and
// the mapping of the application's own URL schemes ("app:" and
// "app-storage:") to resolved URLs and file URLs, bounded to their roots.
#pragma once

#include "player/core/script/PlayerAvmCore.h"

#include <optional>
#include <string>

class SecurityDomain;

namespace runtime {

class Runtime;

class SecurityManagerCallout final : public tolvane::PlayerAvmCore::SecurityCallout {
public:
    explicit SecurityManagerCallout(Runtime* runtime) : m_runtime(runtime) {}
    ~SecurityManagerCallout() override = default;

    // The permissions of the application sandbox (exact names).
    static constexpr const char* kApplicationPermissions[] = {"file",     "fileRead", "fileWrite", "fileAppstore",
                                                              "filePathAccess", "fileTemp", "httpAll", "html",
                                                              "window",   "screen"};
    // Whether content of the sandbox (null: none) holds the permission,
    // without the creator-domain grant.
    static bool sandboxAllows(const char* sandboxTypeName, const std::string& permission);

    // Null (the null atom) to allow, else the SecurityError to throw (its
    // message the permission's name). The domain is the requesting content's
    // (null: the running code's).
    tolvane::Atom checkPermission(tolvane::String* permission, SecurityDomain* domain);
    tolvane::String* getApplicationID() override;
    tolvane::String* getApplicationVersion() override;
    tolvane::String* getApplicationDirectoryPath() override;
    tolvane::String* getStorageIdentifier() override;
    tolvane::String* getRuntimeSharedDirectoryPath() override;
    // A "file:" URL for an "app:" or "app-storage:" URL whose path stays
    // inside its root; else null.
    tolvane::String* appURLToFileURL(tolvane::String* url);
    // The relative URL against an "app:" or "app-storage:" base; null for
    // other bases, relative URLs with a scheme, and paths leaving the root.
    tolvane::String* resolveAppURL(tolvane::String* relative, tolvane::String* base);
    bool isPublisherIDDeprecated() override { return false; }
    tolvane::String* getPublisherID() override;
    // Without an identity class the identity answers are empty.
    tolvane::String* getVerifiedPublisherIdentifier(double number) override;
    tolvane::String* getVerifiedAndDeprecatedPublisherIdentifier(double number) override;
    tolvane::String* getApplicationHash() override;
    void setAllowCreatorDomain(bool allow) override { m_allowCreatorDomain = allow; }
    bool allowCreatorDomain() const { return m_allowCreatorDomain; }

    // ---- The core's slots
    tolvane::Atom checkOperation(tolvane::String* operation, tolvane::ScriptObject* securityDomain) override;
    tolvane::String* mapUrlText(tolvane::String* url) override { return appURLToFileURL(url); }
    tolvane::String* mapNamedUrlText(tolvane::String* name, tolvane::String* url) override
    {
        return resolveAppURL(name, url);
    }

    // The roots of the two schemes: the bundle and the storage directory.
    std::string applicationRoot() const;
    std::string storageRoot() const;

private:
    tolvane::PlayerAvmCore* core() const;
    SecurityDomain* runningDomain() const;

    Runtime* m_runtime;
    bool m_allowCreatorDomain = false;
};

}  // namespace runtime
