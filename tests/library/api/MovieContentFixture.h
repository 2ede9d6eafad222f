// The API classes' fixture running its calls as code of a movie (a security
// context of its own, allowed everything), as the bridge objects need: they
// hold the movie of the code that makes them. A recording core stands in
// for the player's networking core.
#pragma once

#include "tests/library/api/EventClassesFixture.h"
#include "tests/support/net/RecordingNetCore.h"

#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"

#include <functional>
#include <memory>
#include <vector>

namespace tolvane {

class MovieContentFixture : public EventClassesFixture {
protected:
    // The movie's URL.
    virtual const char* movieUrl() const { return "http://one.test/movie.swf"; }

    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_codeRoot = std::make_unique<Krgc::GCRoot>(gc, &m_code, sizeof m_code);
        m_code.context = player->securityContextTable().contextForUrl(movieUrl(), 10);
        ASSERT_NE(m_code.context, nullptr);
        m_code.context->setForcedDecision(SecurityContext::kForceAllow);
        m_code.code = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, m_code.context);
        recording = std::make_unique<testsupport::RecordingNetCore>();
    }
    void TearDown() override
    {
        recording.reset();
        m_code = {};
        m_codeRoot.reset();
        EventClassesFixture::TearDown();
    }

    // The body as code of the movie; what it raises.
    Raised asMovie(const std::function<void()>& body)
    {
        MethodFrameGuard running(core, m_code.code);
        return raised(body);
    }
    // object.name(args...) as the movie, its result in result when given.
    Raised member(ScriptObject* object, const char* name, std::vector<Atom> args, Atom* result = nullptr)
    {
        return asMovie([&] {
            std::vector<Atom> argv{object->toAtom()};
            argv.insert(argv.end(), args.begin(), args.end());
            const Atom function = toplevel->getPublicProperty(object, name);
            const Atom answer = atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
            if (result)
                *result = answer;
        });
    }
    SecurityContext* movieContext() const { return m_code.context; }

    std::unique_ptr<testsupport::RecordingNetCore> recording;

private:
    struct Code {
        SecurityContext* context;
        PlayerCodeContext* code;
    } m_code = {};
    std::unique_ptr<Krgc::GCRoot> m_codeRoot;
};

}  // namespace tolvane
