// A host's security callout that answers nothing of its own: no application
// identity, no URL mapping, no publisher. Tests derive from it and answer
// checkOperation as the case needs.
#pragma once

#include "player/core/script/PlayerAvmCore.h"

namespace coreplayer_test {

class PlainSecurityCallout : public tolvane::PlayerAvmCore::SecurityCallout {
public:
    using String = tolvane::String;
    String* getApplicationID() override { return nullptr; }
    String* getApplicationVersion() override { return nullptr; }
    String* getApplicationDirectoryPath() override { return nullptr; }
    String* getStorageIdentifier() override { return nullptr; }
    String* getRuntimeSharedDirectoryPath() override { return nullptr; }
    String* mapUrlText(String*) override { return nullptr; }
    String* mapNamedUrlText(String*, String*) override { return nullptr; }
    bool isPublisherIDDeprecated() override { return false; }
    String* getPublisherID() override { return nullptr; }
    String* getVerifiedPublisherIdentifier(double) override { return nullptr; }
    String* getVerifiedAndDeprecatedPublisherIdentifier(double) override { return nullptr; }
    String* getApplicationHash() override { return nullptr; }
    void setAllowCreatorDomain(bool) override {}
};

}  // namespace coreplayer_test
