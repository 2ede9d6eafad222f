// A core started on the core block with the API block loaded after it, as the
// player's globals will load it: the API library registered, the block parsed
// with its generated tables in a domain over the core's, and its scripts
// prepared in the core's toplevel. Names of the API packages are looked up at
// the running content's API version.
#pragma once

#include "tests/library/core/StartedCore.h"

#include "vm/compiled/NativeInitializer.h"

#include <memory>
#include <string_view>

namespace Krgc {
class GCRoot;
}

namespace tolvane {

class Domain;
class Namespace;
class PoolObject;
class ScriptEnv;

class ApiStartedCore : public StartedCore {
protected:
    void SetUp() override;
    void TearDown() override;

    // A public name of an API package as content of a version sees it
    // (660 to 673; the newest by default).
    Multiname apiName(std::string_view local, std::string_view package, int32_t version = 673);
    // The definition of an API name (its script runs first when it has not
    // run); ReferenceError 1065 when no script defines it at that version.
    Atom apiGlobal(std::string_view local, std::string_view package, int32_t version = 673);

    Domain* apiDomain = nullptr;
    PoolObject* apiPool = nullptr;
    ScriptEnv* apiEntry = nullptr;
    std::unique_ptr<NativeTableIndex> apiIndex;

private:
    // The toplevel, the pool and its entry live in this heap-allocated
    // fixture, out of reach of the collector's stack scan: a root keeps them
    // while the block loads and the tests run.
    void* m_held[4] = {};
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace tolvane
