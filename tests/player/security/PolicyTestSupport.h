// Helpers of the policy-file tests: access requests whose completions are
// recorded, and the service passes that move policy files along.
#pragma once

#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityCallbackData.h"
#include "tests/player/security/SecurityTest.h"
#include "tests/support/security/LoopbackPolicyFetcher.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class PolicyTest : public SecurityTest {
protected:
    // The decisions completed so far, in order, with the target URL of each.
    struct Decision {
        std::string target;
        int32_t decision;
    };

    PolicyFileManager& manager() { return player->policyFileManager(); }

    // A data request (and a header request when names are given) of the
    // requester's content for the target; the caller runs checkRequest.
    SecurityCallbackData* request(const std::string& requester, const std::string& target,
                                  std::vector<std::string> headerNames = {}, bool wantsData = true)
    {
        SecurityContext* requesting = context(requester);
        auto* record = new SecurityCallbackData(player.get(), requesting, &PolicyTest::completed, requester.c_str(),
                                                target.c_str(), target.c_str(), "", 1, wantsData,
                                                !headerNames.empty());
        for (const std::string& name : headerNames)
            record->headerNames().emplace_back(name.c_str());
        record->setUserData(this);
        return record;
    }

    // Makes the request and runs the decision.
    void check(const std::string& requester, const std::string& target, std::vector<std::string> headerNames = {},
               bool wantsData = true)
    {
        manager().checkRequest(request(requester, target, std::move(headerNames), wantsData));
    }

    // The HTTP response of a policy-file request, answered by hand.
    void answer(const std::string& requested, const std::string& finalUrl, const std::string& contentType,
                const std::string& body, const std::string& extraHeaders = "")
    {
        std::string block = "HTTP/1.1 200 OK\r\n";
        if (!contentType.empty())
            block += "Content-Type: " + contentType + "\r\n";
        block += extraHeaders;
        const RawResponseHeaders headers(block);
        manager().policyFileLoaded(requested.c_str(), finalUrl.c_str(), true, body.c_str(), &headers);
    }

    // One round of the player's network work: socket passes, the
    // policy-file service pass, the queued HTTP policy fetches, and the
    // deletion of finished sockets.
    // The manager's service pass. The tests talk to this machine only: a
    // socket policy fetch may start for the loopback address and nothing
    // else (HTTP fetches are checked by the fetcher).
    void servicePass()
    {
        for (PolicyFile* f = manager().firstPolicy(); f; f = f->next()) {
            if (f->isSocket() && f->state() == POLICY_NEW) {
                ASSERT_TRUE(f->host().equalsCString("127.0.0.1") || f->host().equalsCString("localhost"))
                    << f->url().buffer();
            }
        }
        manager().service();
    }

    void pumpOnce()
    {
        PlatformSocket::serviceAll(messages);
        servicePass();
        servePolicyRequests(*player);
        messages.deleteFinishedClients(nullptr);
    }

    // Rounds until the condition holds, for at most ten seconds.
    template <class Condition>
    bool pumpUntil(Condition condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pumpOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    PolicyFile* file(const std::string& url)
    {
        for (PolicyFile* f = manager().firstPolicy(); f; f = f->next()) {
            if (f->url().equalsCString(url.c_str()))
                return f;
        }
        return nullptr;
    }

    int countLogged(const std::string& key) const
    {
        int n = 0;
        for (const auto& entry : player->log)
            n += entry.key == key;
        return n;
    }

    static std::string policy(const std::string& body)
    {
        return "<cross-domain-policy>" + body + "</cross-domain-policy>";
    }

    static void completed(SecurityCallbackData* record, int32_t decision)
    {
        auto* self = static_cast<PolicyTest*>(record->userData());
        self->decisions.push_back({record->targetUrl().buffer() ? record->targetUrl().buffer() : "", decision});
    }

    std::vector<Decision> decisions;
};
