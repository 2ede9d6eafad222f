// A started core with a block of application classes loaded under the
// builtin domain, for the tests of type description through the core
// block's own functions:
//
//   interface IUse {}
//   class Part { [Unit("kg")] var weight:Number; }
//   [Info(kind="gadget", "plain")] [native(cls="GadgetClass")]
//   class Gadget extends Part implements IUse {
//       function Gadget(size:int, label:String = "g");
//       function get label():String;
//       urn:tools function fit(a:int, b:String = "x"):Boolean  [Check(level="2")]
//       static const LIMIT:int;
//   }
//
// Every list of each side holds at most one member, so the order of a
// description does not depend on the hashing of the merged name table.
#pragma once

#include "tests/library/core/StartedCore.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Krgc {
class GCRoot;
}

namespace tolvane {

class ClassClosure;
class PoolObject;
class ScriptObject;

class DescribedBlock : public StartedCore {
protected:
    DescribedBlock();
    ~DescribedBlock() override;

    void SetUp() override;
    void TearDown() override;

    // A name in the internal namespace of a package.
    Multiname internalName(std::string_view local, std::string_view package = "tolvane");
    // An internal definition of a package, looked up through the domain.
    Atom internalGlobal(std::string_view local, std::string_view package = "tolvane");

    // The package functions of the core block, called as content calls them.
    Atom describeJSON(Atom value, uint32_t flags);
    Atom describeType(Atom value, uint32_t flags);
    // The XML text (toXMLString) of describeType.
    std::string describeText(Atom value, uint32_t flags);
    // A flag constant of the package, read from its global.
    uint32_t flag(std::string_view name);

    // The elements of a description list (none for null), read as content
    // reads them; a list must be an Array of the core.
    std::vector<Atom> elements(Atom list);

    Atom gadgetClass() const;
    Atom partClass() const;
    // A new instance of Gadget (its constructor does not run).
    Atom newGadget();

    // ZINTH10_FLAGS and USE_ITRAITS, read from the package's globals.
    uint32_t all = 0;
    uint32_t useInstances = 0;

private:
    ClassClosure* makeClass(uint32_t classIndex, ClassClosure* base);

    struct Kept;
    std::unique_ptr<Kept> m_kept;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace tolvane
