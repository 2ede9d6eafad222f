// A stand-in toplevel for tests of code that raises VerifyError before the
// real toplevel and its builtin classes exist: it installs itself as the
// resolver of the VerifyError class, whose stand-in class object records the
// id and the formatted message of every error constructed from it.
//
// catchError runs a body inside an exception frame (with a debugger attached,
// the test's own or a quiet one, so that the message carries its English text
// and arguments) and answers what was raised.
#pragma once

#include "tests/support/vmcore/TestTypes.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvane {

class Toplevel;

struct StandInRaisedError {
    int32_t id = 0;
    // "Error #" and the id, ": " and the English text with its arguments.
    std::string message;
};

class TestToplevel {
public:
    explicit TestToplevel(AvmCore* core);
    ~TestToplevel();
    TestToplevel(const TestToplevel&) = delete;
    TestToplevel& operator=(const TestToplevel&) = delete;

    // The identity the code under test passes around; never dereferenced
    // by it.
    Toplevel* toplevel() { return reinterpret_cast<Toplevel*>(this); }

    // The stand-in VerifyError class.
    ScriptObjectBase* errorClass() const { return m_errorClass[0]; }

    // The error body raised, or nothing when it returned.
    std::optional<StandInRaisedError> catchError(const std::function<void()>& body);

private:
    class QuietDebugger final : public Debugger {
    public:
        bool filterException(Exception*, bool) override { return false; }
    };

    AvmCore* m_core;
    TestTraits m_classType{kBuiltinClass};
    QuietDebugger m_debugger;
    StandInRaisedError m_last;
    // The class object: a counted reference in a root, so that neither the
    // reap of zero counts nor a collection takes it.
    RCPtr<TestScriptObject*> m_errorClass[1];
    Krgc::GCRoot m_root;
};

}  // namespace tolvane
