"""Frame-script registration: what a constructor tagged `@frameScripts` registers, and how.

A timeline class (a subclass of a class that declares `addFrameScript(...rest)`,
the display package's MovieClip) names the script of its frame N by an
instance method `frame<N>` of its own, without parameters.  Its generated
constructor stores the slots' initial values, runs the base constructor with
no arguments, reads each frame method as a property of the new instance (the
bound method, from the method's closure cache) and makes one `addFrameScript`
call with the pairs (N - 1, method) in ascending N.

The layout checks the class here (so that a drift fails the generation
whatever is emitted); the `patterns` and `uses` emitters read the same lists.
"""

import re

from .errors import LayoutFault

REGISTRATION_METHOD = "addFrameScript"
_FRAME_NAME = re.compile(r"frame([1-9][0-9]*)$")


def frame_number(trait):
    """The frame a method trait is the script of (its name `frame<N>`), or None."""
    if trait.kind != "method":
        return None
    match = _FRAME_NAME.match(trait.name.name)
    return int(match.group(1)) if match else None


def frame_methods(cls):
    """(frame number, trait) of every frame method the class declares, in declaration order,
    which must be ascending frame order; at least one."""
    what = f"@frameScripts on the constructor of {cls.name}"
    out = []
    for t in cls.instance.traits:
        n = frame_number(t)
        if n is None:
            continue
        m = t.method
        if m.params or m.rest:
            raise LayoutFault(f"{what}: frame method {t.name.name} takes arguments, but a frame script is "
                              f"called with none", t.where)
        if out and n <= out[-1][0]:
            earlier = out[-1][1]
            raise LayoutFault(f"{what}: frame method {t.name.name} is declared after {earlier.name.name}; "
                              f"frame methods come in ascending frame order", t.where)
        out.append((n, t))
    if not out:
        raise LayoutFault(f"{what}: the class declares no frame method (frame<N>)", cls.iinit.where)
    return out


def registration_trait(cls):
    """The public `addFrameScript` method the class inherits, with a rest parameter."""
    what = f"@frameScripts on the constructor of {cls.name}"
    c = cls.base
    while c is not None:
        for t in c.instance.traits:
            if t.kind == "method" and t.name.name == REGISTRATION_METHOD and t.name.ns.kind == "package" \
                    and not t.name.ns.uri:
                if not t.method.rest or t.method.params:
                    raise LayoutFault(f"{what}: {c.name}.{REGISTRATION_METHOD} does not take (...rest)",
                                      cls.iinit.where)
                return t
        c = c.base
    raise LayoutFault(f"{what}: no base class declares {REGISTRATION_METHOD}(...rest)", cls.iinit.where)


def check_frame_scripts(cls):
    """The checks of a class whose constructor is tagged `@frameScripts`."""
    what = f"@frameScripts on the constructor of {cls.name}"
    m = cls.iinit
    if m.params or m.rest:
        raise LayoutFault(f"{what}: the constructor takes no parameters", m.where)
    base = cls.base.iinit if cls.base is not None else None
    if base is None or any(p.default is None for p in base.params):
        raise LayoutFault(f"{what}: the base constructor must take no arguments", m.where)
    registration_trait(cls)
    frame_methods(cls)
