// A core player with its script core and the API block, for the display
// natives: display objects of the API classes made through their class
// objects (which run the native constructors), each on a node of its own,
// natives run under a code context with a security context of the test's
// choice, and raised errors read back by id, class and message.
#pragma once

#include "api/display/ContainerObject.h"
#include "api/geom/GeometryClasses.h"
#include "tests/api/events/RaisingFixture.h"

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/errors/ErrorObject.h"

#include <functional>
#include <string>

namespace tolvane {

class DisplayFixture : public RaisingFixture {
protected:
    static constexpr int32_t kInteractiveObjectClassId = 406;
    static constexpr int32_t kContainerClassId = 425;

    struct Thrown {
        bool raised = false;
        int32_t id = 0;
        std::string className;
        std::string message;
    };

    void SetUp() override
    {
        RaisingFixture::SetUp();
        start(/*debugger=*/true);
        if (HasFatalFailure())
            return;
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &m_held, sizeof m_held);
        ownContext = securityContext(SecurityContext::kForceAllow);
        runningContext = codeContextFor(ownContext);
    }
    void TearDown() override
    {
        m_held = {};
        m_heldRoot.reset();
        RaisingFixture::TearDown();
    }

    // A security context whose access is decided by the value (allow, or
    // any other value to refuse).
    SecurityContext* securityContext(int32_t decision)
    {
        auto* made = new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, nullptr, nullptr);
        made->setForcedDecision(decision);
        m_held.contexts[m_contextCount++ % 8] = made;
        return made;
    }
    PlayerCodeContext* codeContextFor(SecurityContext* context)
    {
        CodeContext* api = toplevel->codeContext();
        auto* made = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, context);
        m_held.codeContexts[m_codeContextCount++ % 4] = made;
        return made;
    }

    // Runs the body as running code of the context (the test's own by
    // default); what it raises comes back.
    Thrown run(const std::function<void()>& body, PlayerCodeContext* context = nullptr)
    {
        MethodFrameGuard running(core, context ? context : runningContext);
        Thrown result;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        if (isNonNullObject(*value)) {
            ScriptObject* error = atomToObject(*value);
            result.className = text(error->traits()->name());
            if (auto* e = dynamic_cast<ErrorObject*>(error)) {
                result.id = e->errorID();
                result.message = text(core->atomToString(e->messageAtom()));
            }
        }
        return result;
    }

    // A new instance of the API class on a new node (the last child of
    // parent when given), made under the running code's context.
    template <class T>
    T* make(int32_t classId, SObject* parent = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(classId);
        EXPECT_NE(cls, nullptr);
        T* made = nullptr;
        const Thrown thrown = run([&] { made = static_cast<T*>(cls->createInstance(cls->ivtable(), cls->prototypePtr())); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        keep(made);
        made->setNode(placedNode(parent));
        return made;
    }
    // A node as placement leaves it: identity matrix, 100 % scales, visible.
    SObject* placedNode(SObject* parent)
    {
        SObject* node = newNode(parent);
        matrixSet(&node->matrix, 1, 0, 0, 1, 0, 0);
        node->xScalePercent = node->yScalePercent = 100;
        node->flags |= SObject::Visible;
        return node;
    }
    DisplayObject* displayObject(SObject* parent = nullptr) { return make<DisplayObject>(kDisplayObjectClassId, parent); }
    InteractiveObject* interactive(SObject* parent = nullptr)
    {
        return make<InteractiveObject>(kInteractiveObjectClassId, parent);
    }
    ContainerObject* container(SObject* parent = nullptr) { return make<ContainerObject>(kContainerClassId, parent); }
    SObject* stageRoot() { return player->mainDisplayList()->getRootNode(); }

    RectangleObject* rectangle(double x, double y, double w, double h)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kRectangleClassId);
        return static_cast<RectangleObject*>(keep(toplevel->constructWithSignature(cls, "nnnn", x, y, w, h)));
    }
    PointObject* point(double x, double y)
    {
        return static_cast<PointObject*>(keep(toplevel->newPoint({x, y})));
    }
    std::string text(const String* s)
    {
        if (!s)
            return "null";
        StringBuffer buffer(core);
        buffer.writeString(const_cast<String*>(s));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }

    SecurityContext* ownContext = nullptr;
    PlayerCodeContext* runningContext = nullptr;

private:
    struct Held {
        SecurityContext* contexts[8];
        PlayerCodeContext* codeContexts[4];
    } m_held = {};
    int m_contextCount = 0;
    int m_codeContextCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

}  // namespace tolvane
