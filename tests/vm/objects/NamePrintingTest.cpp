// The printed forms of multinames, namespace sets, types and qualified names.
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/TraitsPrinting.h"
#include "vm/values/strings/StringBuffer.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {
namespace {

// Checks the exact text that multinames, namespace sets, traits and qualified names leave in a
// string buffer. Expectations run through printed(), which lends a fresh buffer to a print
// callback and returns what was written; multiname() wraps Multiname::print in such a callback,
// and ns() builds namespaces from interned URIs. Strings are compared whole, so a changed
// separator, bracket or marker fails here.
class NamePrintingTest : public AvmCoreTest {
protected:
    template <class Print>
    std::string printed(Print&& print)
    {
        // The buffer is local to the call, so its text is copied into the returned std::string
        // before the buffer is destroyed.
        StringBuffer out(core);
        print(out);
        return out.c_str();
    }
    std::string multiname(const Multiname& name, uint32_t form = Multiname::kFullForm)
    {
        return printed([&](PrintWriter& out) { name.print(out, form); });
    }
    Namespace* ns(std::string_view uri, Namespace::Kind kind = Namespace::kPublic)
    {
        return core->newNamespace(intern(uri), kind, 0);
    }
};

TEST_F(NamePrintingTest, Multinames)
{
    String* n = intern("n");
    Multiname plain(core->publicNamespace, n);
    EXPECT_EQ(multiname(plain), "n");
    plain.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(multiname(plain), "@n");
    Multiname qualified(ns("u"), n);
    qualified.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(multiname(qualified), "u::@n");

    Multiname runtime;
    runtime.setFlags(Multiname::kRuntimeNamespace | Multiname::kRuntimeName);
    EXPECT_EQ(multiname(runtime), "[]::[]");
    // A default multiname has neither a namespace nor a name and prints "*" on both sides, whereas
    // the runtime flags print "[]".
    Multiname any;
    EXPECT_EQ(multiname(any), "*::*");

    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNsAt(0, core->publicNamespace);
    set->setNsAt(1, ns("u"));
    Multiname searched(set, n);
    EXPECT_EQ(multiname(searched), "{public,u}::n");
    EXPECT_EQ(multiname(searched, Multiname::kMessageForm), "n");
    // With a set the "@" goes before the whole brace list, while a single namespace has it after
    // the qualifier, as in "u::@n".
    searched.setFlag(Multiname::kAttribute, true);
    EXPECT_EQ(multiname(searched), "@{public,u}::n");
    Multiname empty(NamespaceSet::create(gc, 0), n);
    EXPECT_EQ(multiname(empty), "{}::n");

    NamespaceSet* single = NamespaceSet::create(gc, 1);
    single->setNsAt(0, core->publicNamespace);
    EXPECT_EQ(printed([&](PrintWriter& out) { single->print(out); }), "{public}");
}

TEST_F(NamePrintingTest, TypesAndQualifiedNames)
{
    Namespace* internal = ns("pkg", Namespace::kPackageInternal);
    // A package-internal namespace is left out when the last argument is false and shown when it
    // is true; the public "pkg" of D is shown even with false.
    TestTraits klass(kBuiltinNone, {}, intern("C"), internal);
    EXPECT_EQ(printed([&](PrintWriter& out) { printTraits(out, &klass, false); }), "C");
    EXPECT_EQ(printed([&](PrintWriter& out) { printTraits(out, &klass, true); }), "pkg::C");
    TestTraits inPublic(kBuiltinNone, {}, intern("D"), ns("pkg"));
    EXPECT_EQ(printed([&](PrintWriter& out) { printTraits(out, &inPublic, false); }), "pkg::D");
    TestTraits unnamed(kBuiltinNone);
    char expected[64];
    // Traits without a name print their own address, so the expected text is built from this
    // object. "Traits@", at most 16 hex digits on a 64-bit target and the terminator need 24 of
    // the 64 bytes.
    std::snprintf(expected, sizeof expected, "Traits@%" PRIxPTR, reinterpret_cast<uintptr_t>(&unnamed));
    EXPECT_EQ(printed([&](PrintWriter& out) { printTraits(out, &unnamed, false); }), expected);
    // A non-public namespace with the empty URI still prints "::".
    EXPECT_EQ(printed([&](PrintWriter& out) { printTraitsName(out, ns("", Namespace::kPrivate), intern("p"), true, false); }),
              "@::p");

    EXPECT_EQ(printed([&](PrintWriter& out) { printQualifiedName(out, ns("a.b"), intern("x")); }), "a.b::x");
    // Here too the package-internal qualifier is dropped, which leaves "x" rather than "pkg::x".
    EXPECT_EQ(printed([&](PrintWriter& out) { printQualifiedName(out, internal, intern("x")); }), "x");
    EXPECT_EQ(printed([&](PrintWriter& out) { printQualifiedName(out, core->publicNamespace, nullptr); }), "(null)");
}

}  // namespace
}  // namespace tolvane
