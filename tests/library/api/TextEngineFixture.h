// The text-engine value classes on a player core with the API block: their
// class objects by id, construction with arguments, property reads and
// writes by name as content makes them, and the error each raised (class,
// id and message; the core runs with a debugger attached, so messages carry
// their English text).
#pragma once

#include "api.ids.h"
#include "tests/api/events/EventsFixture.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/core/AvmCore.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Wraps the calls into the virtual machine so that tests read like content code. Every script call
// runs inside attempt, so an error raised there comes back as a Failure and does not unwind
// through the test.
class TextEngineFixture : public EventsFixture {
protected:
    // These numbers go to resolveClassById and must match the class ids of the API block; a wrong
    // one would build another class or none.
    enum ClassId : int32_t {
        kContentElementId = 196,
        kElementFormatId = 198,
        kFontDescriptionId = 201,
        kFontMetricsId = 205,
        kTabStopId = 212,
        kTextBlockId = 214,
        kTextJustifierId = 215,
        kGraphicElementId = 318,
        kGroupElementId = 330,
        kTextElementId = 331,
        kSpaceJustifierId = 332,
        kEastAsianJustifierId = 333,
        kSpriteId = 431,
    };

    // Content can throw any value, so raised is the only field that tells whether an error
    // occurred. The others keep their defaults when the thrown value is no object.
    struct Failure {
        bool raised = false;
        std::string className;
        int32_t id = 0;
        std::string message;
    };

    Failure attempt(const std::function<void()>& body)
    {
        Failure out;
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return out;
        out.raised = true;
        if (isNonNullObject(*value)) {
            ScriptObject* error = atomToObject(*value);
            // Only native error objects carry an id. Any other thrown object leaves it at 0 but
            // still gives its class name.
            if (auto* e = dynamic_cast<ErrorObject*>(error))
                out.id = e->errorID();
            out.className = text(error->traits()->name());
            out.message = text(core->atomToString(toplevel->getPublicProperty(error, "message")));
        }
        return out;
    }

    // Takes one character per byte, so the argument must be Latin-1 and not UTF-8.
    Atom str(std::string_view s) { return core->internLatin1(s.data(), static_cast<int32_t>(s.size()))->toAtom(); }
    Atom num(double v) { return core->doubleToAtom(v); }
    Multiname pub(std::string_view local)
    {
        return Multiname(core->publicNamespaceForCurrentApi(),
                         core->internLatin1(local.data(), static_cast<int32_t>(local.size())));
    }

    ClassClosure* byId(int32_t id)
    {
        ClassClosure* cls = nullptr;
        const Failure f = attempt([&] { cls = toplevel->resolveClassById(id); });
        EXPECT_FALSE(f.raised) << id << " " << f.className << " " << f.id;
        return cls;
    }
    // new (class of id)(args...); the error it raised, if any, in failure.
    Atom make(int32_t id, std::vector<Atom> args = {}, Failure* failure = nullptr)
    {
        ClassClosure* cls = byId(id);
        if (!cls)
            return kNullObjectAtom;
        // Slot 0 of the argument array is the receiver, here the class itself. The count given to
        // construct leaves it out.
        std::vector<Atom> list{cls->toAtom()};
        list.insert(list.end(), args.begin(), args.end());
        RootedAtoms argv(gc, list);
        Atom made = kNullObjectAtom;
        const Failure f = attempt([&] { made = cls->construct(static_cast<int32_t>(args.size()), argv.data()); });
        if (failure)
            *failure = f;
        else
            EXPECT_FALSE(f.raised) << id << ": " << f.className << " " << f.id << " " << f.message;
        // Still the null atom if the constructor raised, because the assignment inside attempt was
        // never reached.
        return made;
    }
    Atom read(Atom object, std::string_view name)
    {
        Atom value = kUndefinedAtom;
        const Multiname property = pub(name);
        const Failure f = attempt([&] { value = toplevel->getProperty(object, &property, toplevel->vtableOfAtom(object)); });
        EXPECT_FALSE(f.raised) << name << ": " << f.className << " " << f.id << " " << f.message;
        return value;
    }
    // Unlike read, make and call, this never fails the test by itself: the caller has to look at
    // the returned Failure.
    Failure write(Atom object, std::string_view name, Atom value)
    {
        const Multiname property = pub(name);
        return attempt([&] { toplevel->setProperty(object, &property, value, toplevel->vtableOfAtom(object)); });
    }
    // object.name(args...) through the public method; its error in failure.
    Atom call(Atom object, std::string_view name, std::vector<Atom> args, Failure* failure = nullptr)
    {
        std::vector<Atom> list{object};
        list.insert(list.end(), args.begin(), args.end());
        RootedAtoms argv(gc, list);
        Atom result = kUndefinedAtom;
        const Multiname property = pub(name);
        const Failure f = attempt([&] {
            // The method is looked up by name as content would do it, so object may also be a
            // class, which is how static methods are called. Lookup and call share one attempt: a
            // missing name ends up in the same Failure.
            const Atom method = toplevel->getProperty(object, &property, toplevel->vtableOfAtom(object));
            result = atomToObject(method)->call(static_cast<int32_t>(args.size()), argv.data());
        });
        if (failure)
            *failure = f;
        else
            EXPECT_FALSE(f.raised) << name << ": " << f.className << " " << f.id << " " << f.message;
        return result;
    }
    std::string textOf(Atom value) { return text(core->atomToString(value)); }
    double numberOf(Atom value) { return core->atomToNumber(value); }
    bool truthOf(Atom value) { return core->atomToBoolean(value) != 0; }
};

}  // namespace tolvane
