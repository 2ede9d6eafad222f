// ApplicationDomain natives on a started player core with the API block:
// handles on the running code's domain, domains made by scripts, definitions
// by name, the domain memory and the access rule between the running code's
// security context and the one that owns a domain.
#include "api/system/ApplicationDomainObject.h"

#include "vm/values/errors/ErrorObject.h"

#include "tests/api/display/DisplayFixture.h"

#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace application_domain_test {

// Runs the domain natives the way content reaches them: the class is looked up by name, and run()
// executes each call as running code and returns what was raised as a value to compare. The
// helpers give handles on the current domain, domains constructed by script, and byte arrays, each
// passed through keep() so it outlives the call that made it. Many tests start a result variable
// at a value the call should not produce, so that a call that did nothing would be noticed.
class ApplicationDomainTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        Atom found = kUndefinedAtom;
        const Thrown thrown = run([&] {
            // Starts from the domain environment of the player's own block, where the API classes
            // are defined, so the result does not depend on any movie's domain.
            found = toplevel->resolveDefinitionByName(toplevel->playerglobalEnv()->abcEnv()->domainEnv(),
                                                      core->internConstantCString("zinth.system.ApplicationDomain"));
        });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        // The cast below is unchecked, so an undefined or null result has to stop the test here.
        ASSERT_TRUE(isNonNullObject(found));
        domainClass = keep(static_cast<ApplicationDomainClass*>(atomToObject(found)));
    }

    // Reads currentDomain as code of the given context, or of the context run() uses by default
    // when it is null. Failures are reported with EXPECT because gtest's fatal assertions work
    // only in functions returning void; the caller then has to check for null.
    ApplicationDomainObject* current(PlayerCodeContext* context = nullptr)
    {
        ApplicationDomainObject* made = nullptr;
        const Thrown thrown = run([&] { made = domainClass->get_currentDomain(); }, context);
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(made);
    }
    // new ApplicationDomain(parent) as a script makes it.
    ApplicationDomainObject* constructed(ApplicationDomainObject* parent)
    {
        // The first slot is the receiver and is not counted, so construct() gets 1 for the single
        // parent argument. A missing parent is passed as the null object, as a script's explicit
        // null would be.
        Atom argv[] = {domainClass->toAtom(), parent ? parent->toAtom() : kNullObjectAtom};
        Atom made = kNullObjectAtom;
        const Thrown thrown = run([&] { made = domainClass->construct(1, argv); });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
        // Tests the atom before casting, so a failed construction comes back as a null pointer.
        return isNonNullObject(made) ? keep(static_cast<ApplicationDomainObject*>(atomToObject(made))) : nullptr;
    }
    // Makes the array through its class, as a script would, and then sets its length. The count of
    // 0 means no arguments, although the receiver still takes up one slot.
    ByteArrayObject* bytes(uint32_t length)
    {
        ByteArrayObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->byteArrayClass();
            Atom argv[] = {cls->toAtom()};
            made = static_cast<ByteArrayObject*>(atomToObject(cls->construct(0, argv)));
            made->set_length(length);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(made);
    }
    String* name(const char* text) { return core->internConstantCString(text); }

    ApplicationDomainClass* domainClass = nullptr;
};

TEST_F(ApplicationDomainTest, TheMinimumDomainMemoryLengthIs1024FromVersion662On)
{
    EXPECT_EQ(domainClass->get_MIN_DOMAIN_MEMORY_LENGTH(), DomainEnv::kScratchBytes);
    // The name belongs to versions 662 and 663: older content does not see
    // it (the class object is dynamic: it reads undefined), later content
    // reads the getter.
    const struct Row {
        int32_t version;
        bool seen;
    } rows[] = {{660, false}, {661, false}, {662, true}, {663, true}, {670, true}, {673, true}};
    // The property lookup runs outside run(), so it needs a frame of its own to count as running
    // code.
    MethodFrameGuard running(core, toplevel->codeContext());
    for (const Row& row : rows) {
        // Each API version has one bit, counted from the first version the core knows. If that
        // were 660, version 662 would give 1 << 2 = 4.
        const uint32_t bits = uint32_t{1} << (row.version - core->apiVersionFirst);
        Namespace* plain = core->internNamespace(core->newNamespace(core->internConstantCString(""), Namespace::kPublic, 0));
        // The name is looked up in a namespace marked with that version bit, which makes the
        // lookup see what content of that version would see.
        const Multiname property(core->namespaceForApi(plain, bits), core->internConstantCString("MIN_DOMAIN_MEMORY_LENGTH"));
        // Starts as null, which is neither of the expected results, so a lookup that left it
        // untouched fails in every row.
        Atom value = kNullObjectAtom;
        const std::optional<Atom> raised = catchRaise(core, [&] {
            value = toplevel->getProperty(domainClass->toAtom(), &property, domainClass->vtable);
        });
        ASSERT_FALSE(raised.has_value()) << row.version;
        if (row.seen) {
            EXPECT_EQ(core->atomToNumber(value), 1024) << row.version;
        } else {
            EXPECT_EQ(value, kUndefinedAtom) << row.version;
        }
    }
}

TEST_F(ApplicationDomainTest, EveryReadOfTheCurrentDomainIsANewHandleWithoutAParent)
{
    ApplicationDomainObject* first = current();
    ApplicationDomainObject* second = current();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The handles differ but lead to the same environment, so comparing handles says nothing about
    // whether two domains are the same.
    EXPECT_EQ(first->getDomainEnv(), runningContext->domainEnv());
    EXPECT_EQ(first->getDomainEnv(), second->getDomainEnv());
    EXPECT_EQ(first->getSecurityContext(), ownContext);
    // Starts non-null, so the null checked below must have come from the getter.
    ApplicationDomainObject* parent = first;
    const Thrown thrown = run([&] { parent = first->get_parentDomain(); });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(parent, nullptr);
}

TEST_F(ApplicationDomainTest, TheCurrentDomainNeedsRunningCode)
{
    // Called without run(), so no script frame is active and there is no security context to
    // attach to the handle. The getter raises instead of returning null.
    const std::optional<Atom> value = catchRaise(core, [&] { domainClass->get_currentDomain(); });
    ASSERT_TRUE(value.has_value());
    auto* error = dynamic_cast<ErrorObject*>(atomToObject(*value));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->errorID(), PlayerToplevel::kNoActiveSecurityContext);
}

// A constructed domain has an environment of its own but no security context yet. Until it gets
// one, lookups answer false and null without raising, even for names that a bound domain resolves.
TEST_F(ApplicationDomainTest, AConstructedDomainAnswersNothingUntilBound)
{
    ApplicationDomainObject* made = constructed(nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->getDomainEnv(), nullptr);
    EXPECT_NE(made->getDomainEnv(), runningContext->domainEnv());
    for (const char* definition : {"zinth.system.ApplicationDomain", "Object", "no.such::Thing", ""}) {
        // Both start at the opposite of the expected answer.
        bool has = true;
        Atom got = kUndefinedAtom;
        const Thrown thrown = run([&] {
            has = made->hasDefinition(name(definition));
            got = made->getDefinition(name(definition));
        });
        EXPECT_FALSE(thrown.raised) << definition << ": " << thrown.message;
        EXPECT_FALSE(has) << definition;
        EXPECT_EQ(got, kNullObjectAtom) << definition;
    }
}

TEST_F(ApplicationDomainTest, AChildDomainBuildsOnItsParentsEnvironment)
{
    ApplicationDomainObject* parent = current();
    ApplicationDomainObject* child = constructed(parent);
    ASSERT_NE(child, nullptr);
    // The child gets a new environment based on the parent's and shares the parent's toplevel. The
    // security context is not inherited, so it has to be set before the parent can be read back.
    EXPECT_EQ(child->getDomainEnv()->base(), parent->getDomainEnv());
    EXPECT_EQ(child->getBoundToplevel(), parent->getBoundToplevel());
    EXPECT_EQ(child->getSecurityContext(), nullptr);
    // Once bound, the parent handle is the parent's environment again.
    child->setSecurityContext(ownContext);
    ApplicationDomainObject* back = nullptr;
    const Thrown thrown = run([&] { back = child->get_parentDomain(); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    ASSERT_NE(back, nullptr);
    // The getter wraps the parent's environment in a new handle, so the identity lies in the
    // environment and not in the object.
    EXPECT_NE(back, parent);
    EXPECT_EQ(back->getDomainEnv(), parent->getDomainEnv());
}

// Sets the two lookups side by side. For a name that cannot be found, hasDefinition answers false,
// while getDefinition raises, with a different error for a null name than for a missing one.
TEST_F(ApplicationDomainTest, DefinitionsOfABoundDomain)
{
    ApplicationDomainObject* domain = current();
    const struct Row {
        const char* what;
        const char* name;  // null: the null string
        bool has;
        int32_t errorId;  // 0: the definition is returned
    } rows[] = {
        {"an API class by dotted name", "zinth.system.ApplicationDomain", true, 0},
        {"an API class by double-colon name", "zinth.system::ApplicationDomain", true, 0},
        {"another package's class", "zinth.events.Event", true, 0},
        {"a missing name", "no.such.Thing", false, 1065},
        {"an empty name", "", false, 1065},
        {"a null name", nullptr, false, PlayerToplevel::kNullArgument},
    };
    for (const Row& row : rows) {
        String* asked = row.name ? name(row.name) : nullptr;
        // Starts at the opposite of the expected answer, so a call that returned early would fail
        // the row.
        bool has = !row.has;
        const Thrown asking = run([&] { has = domain->hasDefinition(asked); });
        EXPECT_FALSE(asking.raised) << row.what;
        EXPECT_EQ(has, row.has) << row.what;
        Atom got = kUndefinedAtom;
        const Thrown getting = run([&] { got = domain->getDefinition(asked); });
        // An errorId of 0 stands for success, so the same row checks both that an error was raised
        // and which one.
        EXPECT_EQ(getting.raised, row.errorId != 0) << row.what;
        EXPECT_EQ(getting.id, row.errorId) << row.what << ": " << getting.message;
        if (row.errorId == 0) {
            EXPECT_TRUE(isNonNullObject(got)) << row.what;
        }
    }
    Atom own = kUndefinedAtom;
    run([&] { own = domain->getDefinition(name("zinth.system.ApplicationDomain")); });
    // The lookup returns the very class object found in SetUp, not a second copy of it.
    EXPECT_EQ(own, domainClass->toAtom());
}

TEST_F(ApplicationDomainTest, DomainMemoryTakesLongArraysAndNullRestoresTheDefault)
{
    ApplicationDomainObject* domain = current();
    DomainEnv* env = domain->getDomainEnv();
    ByteArrayObject* memory = bytes(4096);
    // One byte below the minimum of 1024, the longest array that must still be refused.
    ByteArrayObject* shortArray = bytes(1023);

    ByteArrayObject* read = memory;
    Thrown thrown = run([&] { read = domain->get_domainMemory(); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    // No array has been assigned yet, and the getter says so with null instead of exposing the
    // environment's default memory.
    EXPECT_EQ(read, nullptr);

    thrown = run([&] { domain->set_domainMemory(memory); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    // The environment takes the size of the assigned array, and the getter below returns that same
    // array object.
    EXPECT_EQ(env->globalMemorySize(), 4096u);
    thrown = run([&] { read = domain->get_domainMemory(); });
    EXPECT_EQ(read, memory);

    thrown = run([&] { domain->set_domainMemory(shortArray); });
    EXPECT_TRUE(thrown.raised);
    EXPECT_EQ(thrown.id, ApplicationDomainObject::kDomainMemoryRefused);
    EXPECT_EQ(env->globalMemorySize(), 4096u) << "a refused array changes nothing";

    thrown = run([&] { domain->set_domainMemory(nullptr); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(env->domainMemoryObject(), nullptr);
    EXPECT_EQ(env->globalMemorySize(), ApplicationDomainObject::kMinDomainMemoryLength);
    // Clearing the array brings back the default block of 1024 bytes, so code that uses domain
    // memory still has a valid base address.
    EXPECT_NE(env->globalMemoryBase(), nullptr);
}

TEST_F(ApplicationDomainTest, ARefusedCallerGetsSecurityErrors)
{
    // A domain owned by content whose context refuses the running code.
    constexpr int32_t kRefuse = 2;
    // The handle wraps the running code's own environment and pairs it with a refusing context.
    // The errors below therefore come from the security context and not from the environment.
    ApplicationDomainObject* domain =
        keep(domainClass->wrapDomainEnv(securityContext(kRefuse), runningContext->domainEnv()));
    const Thrown defining = run([&] { domain->getDefinition(name("Object")); });
    EXPECT_EQ(defining.id, ApplicationDomainObject::kSecuritySandboxViolation);
    EXPECT_EQ(defining.className, "SecurityError");
    // The message names the refused member. Domain memory is reported under the name globalMemory,
    // as the next check shows.
    EXPECT_NE(defining.message.find("getDefinition"), std::string::npos) << defining.message;
    const Thrown reading = run([&] { domain->get_domainMemory(); });
    EXPECT_EQ(reading.id, ApplicationDomainObject::kSecuritySandboxViolation);
    EXPECT_NE(reading.message.find("globalMemory"), std::string::npos) << reading.message;
    // Null would be accepted from a permitted caller, so this refusal is about access and not
    // about the value.
    const Thrown writing = run([&] { domain->set_domainMemory(nullptr); });
    EXPECT_EQ(writing.id, ApplicationDomainObject::kSecuritySandboxViolation);
    bool has = true;
    const Thrown asking = run([&] { has = domain->hasDefinition(name("Object")); });
    // hasDefinition is the exception among these calls: a refused caller gets false and no error.
    EXPECT_FALSE(asking.raised);
    EXPECT_FALSE(has);
}

}  // namespace application_domain_test
}  // namespace tolvane
