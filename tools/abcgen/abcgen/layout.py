"""The layout engine: from declarations to a block model with every index resolved.

Blocks are laid out in load order; a block sees the public definitions of the
blocks before it (its references) and its own.  Project tags pin what must
come out exactly: class, script and method indices are placed where pinned
and everything else fills the free indices in declaration order; slot
numbers, dispatch ids, interface-method numbers and the block's counts are
checked against their pins.  Any drift, collision or rule violation stops the
generation with a message naming the file, the line and the declaration.
"""

import math

from . import abcfile as A
from . import decls as D
from . import model as M
from .errors import LayoutFault
from .framescripts import check_frame_scripts
from .symbols import Context, Symbol, SymbolTable
from .traitlayout import check_interfaces, check_overrides, layout_traits

ACTIVATION_INIT_SUFFIX = " activation_generated_init"

_USE_TAGS = {"lazyString": "string", "lazyName": "name", "multiname": "multiname"}
_FUNCTION_TAGS = {"method", "disp", "inum", "activation", "arguments", "dxns", "paramNames", "flags",
                  "name", "functionTrait", "placeholder", "handler", "prototype", "nested", "api"} | set(_USE_TAGS)
_CONSTRUCTOR_TAGS = {"method", "activation", "arguments", "dxns", "paramNames", "flags", "name",
                     "storeSlots", "frameScripts", "placeholder"} | set(_USE_TAGS)
_CLASS_TAGS = {"index", "iinit", "cinit", "slot", "placeholder", "classHook", "plainPrototype", "api"}
_VAR_TAGS = {"slot", "early", "again", "template", "api"}
_NAMESPACE_TAGS = {"slot", "noTrait"}
_SCRIPT_TAGS = {"index", "init", "api"}
_BLOCK_TAGS = {"block", "include", "versioned", "incomplete", "pinned"}
_BLOCK_FACTS = ("classes", "scripts", "methods", "bodies", "interfaceMethods", "firstInterfaceNumber",
                "nativeMethods", "nativeClasses", "interfaceFunctions")
_PINNED_ITEMS = ("classes", "scripts")
_METHOD_TAG_FLAGS = {"arguments": A.METHOD_NEED_ARGUMENTS, "dxns": A.METHOD_SET_DXNS}


def _check_tags(tags, allowed, what):
    for t in tags:
        if t.name not in allowed:
            raise LayoutFault(f"tag @{t.name} does not apply to {what}", t.where)


def _check_plain_function(cls, f, what, kind):
    """Prototype and nested functions are plain functions of a class: no trait, so no modifiers."""
    if cls.interface or f.has("static") or f.has("native") or f.accessor or f.namespace \
            or f.modifiers & {"public", "internal", "private", "protected", "override", "final"}:
        raise LayoutFault(f"{what}: {kind} is a plain function of a class, without modifiers", f.where)


def _int_arg(tag, value, what):
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        raise LayoutFault(f"@{tag.name} needs a non-negative integer {what}, not {value!r}", tag.where)
    return value


def _single_int(tag):
    if len(tag.args) != 1 or tag.kwargs:
        raise LayoutFault(f"@{tag.name} takes one integer", tag.where)
    return _int_arg(tag, tag.args[0], "")


def _api_versions(tags, default, several):
    """The API versions an `@api(N, ...)` tag among `tags` gives (a tuple), else `(default,)`;
    more than one only where `several` allows it (a member's or package definition's name)."""
    tag = D.last_tag(tags, "api")
    if tag is None:
        return (default,)
    if not tag.args or tag.kwargs or (len(tag.args) > 1 and not several):
        raise LayoutFault("@api takes one integer" + (" or several" if several else ""), tag.where)
    versions = tuple(_int_arg(tag, a, "") for a in tag.args)
    for version in versions:
        if not 0 < version <= M.API_MARKER_LAST - M.API_MARKER_BASE:
            raise LayoutFault(f"@api({version}): a version marker lies above U+{M.API_MARKER_BASE:04X} and at "
                              f"most U+{M.API_MARKER_LAST:04X}", tag.where)
    if len(set(versions)) != len(versions):
        raise LayoutFault("@api names each version once", tag.where)
    return versions


def _use_from_tag(tag):
    """@lazyString("text"), @lazyName("pkg.Name") or @multiname("pkg.Name"): one use of a run-time value."""
    if len(tag.args) != 1 or tag.kwargs or not isinstance(tag.args[0], str):
        raise LayoutFault(f"@{tag.name} takes one string", tag.where)
    kind, text = _USE_TAGS[tag.name], tag.args[0]
    if kind == "string":
        return M.Use(kind, text, tag.where)
    package, _, name = text.rpartition(".")
    if not name or (package and not all(package.split("."))):
        raise LayoutFault(f"@{tag.name}: {text!r} is not a name", tag.where)
    return M.Use(kind, M.QName(M.Namespace("package", package), name), tag.where)


class MethodOptions:
    """What tags say about one method: pinned index, flags, activation, name."""

    def __init__(self):
        self.pin = None
        self.flags = 0
        self.activation = None        # list of VarDecls when the method needs an activation
        self.activation_init = False
        self.param_names = False
        self.name = None
        self.uses = []
        self.pattern = None
        self.then = None

    @classmethod
    def from_function_tags(cls, tags):
        o = cls()
        for t in tags:
            if t.name in _USE_TAGS:
                o.uses.append(_use_from_tag(t))
            elif t.name == "method":
                o.pin = _single_int(t)
            elif t.name in _METHOD_TAG_FLAGS:
                o.flags |= _METHOD_TAG_FLAGS[t.name]
            elif t.name == "paramNames":
                o.param_names = True
            elif t.name == "flags":
                o.flags |= _single_int(t)
            elif t.name == "name":
                if len(t.args) != 1 or not isinstance(t.args[0], str):
                    raise LayoutFault("@name takes one string", t.where)
                o.name = t.args[0]
            elif t.name == "activation":
                for a in t.args:
                    if a != "init":
                        raise LayoutFault(f"@activation takes only 'init', not {a!r}", t.where)
                o.activation = t.block or []
                o.activation_init = "init" in t.args
        return o

    @classmethod
    def from_tag(cls, tag):
        """The combined form of @init, @iinit and @cinit: keys and words in one tag."""
        o = cls()
        if tag is None:
            return o
        for key, value in tag.kwargs.items():
            if key == "method":
                o.pin = _int_arg(tag, value, "method index")
            elif key == "flags":
                o.flags |= _int_arg(tag, value, "flag set")
            elif key == "name":
                o.name = str(value)
            elif key == "then" and tag.name == "init":
                if not isinstance(value, str) or value.count(".") != 1 or not all(value.split(".")):
                    raise LayoutFault(f"@init: then= names one static method as \"Class.method\"", tag.where)
                o.then = value
            else:
                raise LayoutFault(f"@{tag.name} has no setting '{key}'", tag.where)
        for word in tag.args:
            if word in _METHOD_TAG_FLAGS:
                o.flags |= _METHOD_TAG_FLAGS[word]
            elif word == "paramNames":
                o.param_names = True
            elif word == "activation":
                o.activation = []
            elif word == "init":
                o.activation_init = True
            elif word == "classes":
                if tag.name != "init":
                    raise LayoutFault(f"@{tag.name}: 'classes' is a pattern of script initialisers", tag.where)
                o.pattern = word
            elif word in ("constants", "prototype"):
                if tag.name != "cinit":
                    raise LayoutFault(f"@{tag.name}: '{word}' is a pattern of class initialisers", tag.where)
                if o.pattern is not None:
                    raise LayoutFault(f"@{tag.name}: one pattern only ('prototype' stores the constants too)",
                                      tag.where)
                o.pattern = word
            else:
                raise LayoutFault(f"@{tag.name} has no option {word!r}", tag.where)
        if tag.block is not None:
            o.activation = tag.block
        if o.then is not None and o.pattern != "classes":
            raise LayoutFault("@init: then= follows the classes of an @init(classes) initialiser", tag.where)
        if o.activation_init and o.activation is None:
            raise LayoutFault(f"@{tag.name}: an activation initialiser needs an activation", tag.where)
        return o

    def apply(self, method, builder, ctx):
        method.pin = self.pin
        method.flags |= self.flags
        method.param_names = self.param_names
        method.declared_uses = list(self.uses)
        method.pattern = self.pattern
        method.then = self.then
        if self.name is not None:
            method.name = self.name
        if self.activation is not None:
            method.activation = builder.activation_traits(method, self.activation, ctx)
            method.wants_activation_init = self.activation_init


class BlockBuilder:
    def __init__(self, name, files, program):
        self.block = M.BlockModel(name=name, refs=list(program.blocks))
        self.files = files
        self.program = program
        self.symbols = program.symbols
        self.private_ns = M.Namespace("private", "", owner=self.block)
        self.class_order = []       # ClassModels in declaration order
        self.script_order = []      # ScriptModels in declaration order
        self.method_order = []      # MethodModels in traversal order
        self.class_jobs = []        # (ClassModel, ClassDecl, Context)
        self.script_jobs = []       # (ScriptModel, ScriptDecl)
        self.facts = {}             # block fact -> (value, tag)
        self.pinned = {}            # "classes" or "scripts" -> the @pinned tag that asks every one to be pinned

    # ---- declaring --------------------------------------------------------
    def package_ns(self, decl, package, where_what):
        """The namespace of a package-level definition's name."""
        access = decl.modifiers & {"public", "internal", "private", "protected"}
        if len(access) > 1 or (access and decl.namespace):
            raise LayoutFault(f"{where_what} has more than one access attribute", decl.where)
        if "protected" in access:
            raise LayoutFault(f"{where_what}: protected applies to class members only", decl.where)
        if decl.namespace:
            return None, "public"      # resolved once every namespace is declared
        if "public" in access:
            return M.Namespace("package", package), "public"
        if "private" in access:
            return self.private_ns, "private"
        return M.Namespace("internal", package), "internal"

    def declare(self):
        for f in self.files:
            _check_tags(f.block_tags, _BLOCK_TAGS, "a block")
            for t in f.block_tags:
                if t.name == "versioned":
                    self.declare_versioned(t)
                    continue
                if t.name == "pinned":
                    if t.kwargs or not t.args or any(a not in _PINNED_ITEMS for a in t.args):
                        raise LayoutFault("@pinned takes 'classes', 'scripts' or both", t.where)
                    for item in t.args:
                        self.pinned[item] = t
                    continue
                if t.name == "incomplete":
                    if t.args or t.kwargs:
                        raise LayoutFault("@incomplete takes no arguments", t.where)
                    self.block.incomplete = True
                    continue
                if t.name == "include":
                    if len(t.args) != 1 or t.kwargs or not isinstance(t.args[0], str):
                        raise LayoutFault("@include takes one header path", t.where)
                    if t.args[0] not in self.block.includes:
                        self.block.includes.append(t.args[0])
                    continue
                for key, value in t.kwargs.items():
                    if key not in _BLOCK_FACTS:
                        raise LayoutFault(f"@block has no fact '{key}'", t.where)
                    value = _int_arg(t, value, key)
                    known = self.facts.get(key)
                    if known and known[0] != value:
                        raise LayoutFault(f"@block {key}={value} collides with {key}={known[0]} "
                                          f"pinned at {known[1].where}", t.where)
                    self.facts[key] = (value, t)
                if t.args:
                    raise LayoutFault("@block takes key=value facts only", t.where)
        for f in self.files:
            for s in f.scripts:
                _check_tags(s.tags, _SCRIPT_TAGS, "a script")
                script = M.ScriptModel(block=self.block, where=s.where)
                index_tag = s.tag("index")
                script.pin = _single_int(index_tag) if index_tag else None
                script.api = self.checked_api(s.tags, M.DEFAULT_API_VERSION)
                self.script_order.append(script)
                self.script_jobs.append((script, s))
                for p in s.packages:
                    ctx = Context(self.block, p.name, set(p.imports))
                    for d in p.definitions:
                        self.declare_definition(d, p.name, ctx, script.api)

    def declare_versioned(self, tag):
        """`@versioned("uri", ...)`: the URIs whose public names carry a version marker, in
        byte order, once per block."""
        uris = tag.args
        if tag.kwargs or not uris or not all(isinstance(u, str) for u in uris):
            raise LayoutFault("@versioned takes the versioned URIs as strings", tag.where)
        if self.block.versioned_uris:
            raise LayoutFault("the block's versioned URIs are listed twice", tag.where)
        if list(uris) != sorted(set(uris), key=lambda u: u.encode("utf-8")):
            raise LayoutFault("@versioned lists each URI once, in byte order", tag.where)
        self.block.versioned_uris = list(uris)

    def checked_api(self, tags, default, several=False):
        """The `@api` version of a definition (a tuple of versions when `several`); the tag needs
        the block's versioned URIs."""
        if D.last_tag(tags, "api") is not None and not self.block.versioned_uris:
            raise LayoutFault("@api needs the block's versioned URIs (@versioned)", D.last_tag(tags, "api").where)
        versions = _api_versions(tags, default, several)
        return versions if several else versions[0]

    def versioned(self, ns, api):
        """`ns` with the version marker of `api` (a version or a tuple of them) when the block
        versions its public names."""
        if ns is None or ns.kind != "package" or ns.uri not in self.block.versioned_uris:
            return ns
        if isinstance(api, tuple):
            return ns.with_api(api[0], api[1:])
        return ns.with_api(api)

    def declare_definition(self, d, package, ctx, script_api=M.DEFAULT_API_VERSION):
        what = f"{type(d).__name__.replace('Decl', '').lower()} {d.name}"
        ns, visibility = self.package_ns(d, package, what)
        if isinstance(d, D.ClassDecl):
            cls = M.ClassModel(block=self.block, name=None, interface=d.interface, where=d.where, decl=d)
            cls.api = self.checked_api(d.tags, script_api)
            ns = self.versioned(ns, cls.api)
            cls.name = M.QName(ns, d.name) if ns is not None else None
            self.class_order.append(cls)
            self.class_jobs.append((cls, d, ctx))
            self.symbols.add(Symbol("class", package, d.name, visibility, self.block, cls, d.where))
        elif isinstance(d, D.NamespaceDecl):
            uri = self.builtin_as3_uri(d) if not package and d.name == "AS3" else \
                d.uri if d.uri is not None else (f"{package}:{d.name}" if package else d.name)
            self.symbols.add(Symbol("namespace", package, d.name, visibility, self.block,
                                    M.Namespace("namespace", uri), d.where))

    @staticmethod
    def builtin_as3_uri(d):
        """The URI of the top-level AS3 namespace: the generator's constant, never a literal of
        the declarations, so the text lives in one place (the ids header exports it to C++)."""
        if d.uri is None:
            return M.AS3_NAMESPACE_URI
        if d.uri != M.AS3_NAMESPACE_URI:
            raise LayoutFault(f"namespace AS3 drifted: its URI is {d.uri!r}, fixed as {M.AS3_NAMESPACE_URI!r}",
                              d.where)
        raise LayoutFault("namespace AS3 takes its URI from the generator: declare it without a literal", d.where)

    # ---- names and types --------------------------------------------------
    def resolve_namespace(self, name, ctx, where):
        return self.symbols.resolve("namespace", name, ctx, where).target

    def resolve_class(self, expr, ctx):
        return self.symbols.resolve("class", expr.name, ctx, expr.where).target

    def resolve_type(self, expr, ctx):
        if expr is None or expr.name == "*":
            if expr is not None and expr.param is not None:
                raise LayoutFault("* takes no type parameter", expr.where)
            return M.ANY
        if expr.name == "void":
            return M.VOID
        cls = self.resolve_class(expr, ctx)
        if expr.param is None:
            return M.Type(cls=cls)
        element = self.resolve_type(expr.param, ctx)
        if element.special == "void":
            raise LayoutFault("void cannot be a type parameter", expr.where)
        return M.Type(cls=cls, element=element)

    def member_ns(self, d, cls, ctx):
        """The namespace of a class member's name."""
        access = d.modifiers & {"public", "internal", "private", "protected"}
        what = f"member {d.name} of {cls.name}"
        if len(access) > 1 or (access and d.namespace):
            raise LayoutFault(f"{what} has more than one access attribute", d.where)
        if cls.interface:
            if access or d.namespace or d.has("static"):
                raise LayoutFault(f"{what}: interface members take no access attribute and are not static",
                                  d.where)
            return cls.interface_ns
        if d.namespace:
            return self.resolve_namespace(d.namespace, ctx, d.where)
        if "public" in access:
            return M.PUBLIC
        if "private" in access:
            return cls.private_ns
        if "protected" in access:
            return cls.static_protected_ns if d.has("static") else cls.protected_ns
        return M.Namespace("internal", ctx.package)

    def make_value(self, literal, vtype, ctx, what):
        """The constant of a default or initial value, in the pool that suits the declared type."""
        if literal is None:
            return None
        code = vtype.builtin_code()
        kind, v = literal.kind, literal.value

        def unsuitable():
            raise LayoutFault(f"{what}: value {_literal_text(literal)} does not suit type {vtype}", literal.where)

        if kind == "undefined":
            return M.Value("undefined")
        if kind in ("true", "false"):
            if code not in (0, 2, 13):
                unsuitable()
            return M.Value(kind)
        if kind == "null":
            if code in (2, 7, 12, 17):
                unsuitable()
            return M.Value("null")
        if kind == "string":
            if code not in (0, 13, 16):
                unsuitable()
            return M.Value("utf8", v)
        if kind == "name":
            if code not in (0, 10, 13):
                unsuitable()
            return M.Value("namespace", self.resolve_namespace(v, ctx, literal.where))
        if code not in (0, 7, 12, 13, 17):
            unsuitable()
        if kind == "int":
            if code == 12:
                return M.Value("double", float(v))
            if code == 17 or (code != 7 and v > 0x7FFFFFFF):
                if not 0 <= v <= 0xFFFFFFFF:
                    if code == 17:
                        unsuitable()
                    return M.Value("double", float(v))
                return M.Value("uint", v)
            if -0x80000000 <= v <= 0x7FFFFFFF:
                return M.Value("int", v)
            if code == 7:
                unsuitable()
            return M.Value("double", float(v))
        # A number with a fraction, an exponent, NaN or Infinity.
        if code == 7 and not (math.isfinite(v) and v == int(v) and -0x80000000 <= v <= 0x7FFFFFFF):
            unsuitable()
        if code == 17 and not (math.isfinite(v) and v == int(v) and 0 <= v <= 0xFFFFFFFF):
            unsuitable()
        return M.Value("double", float(v))

    # ---- classes ----------------------------------------------------------
    def resolve_headers(self):
        for cls, d, ctx in self.class_jobs:
            if cls.name is None:
                cls.name = M.QName(self.resolve_namespace(d.namespace, ctx, d.where), d.name)
            _check_tags(d.tags, _CLASS_TAGS, f"class {cls.name}")
            placeholder = d.tag("placeholder")
            if placeholder is not None:
                if placeholder.kwargs or placeholder.args not in ([], ["bodies"]):
                    raise LayoutFault("@placeholder takes no arguments, or 'bodies'", placeholder.where)
                native = any(m.name == "native" for m in d.metadata)
                if not native and placeholder.args != ["bodies"]:
                    raise LayoutFault(f"@placeholder applies to native classes only; {cls.name} has no "
                                      f"native metadata (a compiled class takes @placeholder(bodies))",
                                      placeholder.where)
                # A compiled class's object is an ordinary one: only its bodies wait for their owner.
                cls.placeholder = native
                cls.placeholder_bodies = placeholder.args == ["bodies"]
            for name in ("classHook", "plainPrototype"):
                t = d.tag(name)
                if t is None:
                    continue
                if t.args or t.kwargs:
                    raise LayoutFault(f"@{name} takes no arguments", t.where)
                if not any(m.name == "native" for m in d.metadata):
                    raise LayoutFault(f"@{name} applies to native classes only; {cls.name} has no native "
                                      f"metadata", t.where)
                setattr(cls, "class_hook" if name == "classHook" else "plain_prototype", True)
            index_tag = d.tag("index")
            cls.pin = _single_int(index_tag) if index_tag else None
            qualified = f"{ctx.package}:{d.name}" if ctx.package else d.name
            cls.interface_ns = M.Namespace("namespace", qualified)
            cls.private_ns = M.Namespace("private", qualified, owner=cls)
            if d.interface:
                for mod in d.modifiers & {"final", "dynamic"}:
                    raise LayoutFault(f"interface {cls.name} cannot be {mod}", d.where)
                cls.sealed = True
                cls.interfaces = [self.resolve_class(e, ctx) for e in d.extends]
            else:
                cls.sealed = not d.has("dynamic")
                cls.final = d.has("final")
                cls.protected_ns = M.Namespace("protected", qualified)
                cls.static_protected_ns = M.Namespace("staticprotected", qualified)
                if d.extends:
                    cls.base = self.resolve_class(d.extends[0], ctx)
                elif not (cls.name.ns == M.PUBLIC and cls.name.name == "Object"):
                    # Every class but Object itself extends Object unless it says otherwise.
                    root = self.symbols.find_public("class", "", "Object")
                    if root is None:
                        raise LayoutFault(f"class {cls.name} needs the class Object to be declared", d.where)
                    cls.base = root.target
                cls.interfaces = [self.resolve_class(e, ctx) for e in d.implements]
            cls.metadata = [M.MetadataModel(m.name, tuple(m.items)) for m in d.metadata]
        for cls, d, ctx in self.class_jobs:
            base = cls.base
            if base is not None:
                if base.interface:
                    raise LayoutFault(f"class {cls.name} cannot extend interface {base.name}", d.where)
                if base.final:
                    raise LayoutFault(f"class {cls.name} cannot extend final class {base.name}", d.where)
                chain, c = set(), cls
                while c is not None:
                    if id(c) in chain:
                        raise LayoutFault(f"class {cls.name} extends itself through its bases", d.where)
                    chain.add(id(c))
                    c = c.base
            for iface in cls.interfaces:
                if not iface.interface:
                    verb = "extend" if cls.interface else "implement"
                    raise LayoutFault(f"{'interface' if cls.interface else 'class'} {cls.name} cannot "
                                      f"{verb} class {iface.name}", d.where)

    def new_method(self, name, role, owner, where, ctx, params=(), rest=False, return_type=M.ANY):
        m = M.MethodModel(block=self.block, name=name, role=role, owner=owner, where=where,
                          params=list(params), rest=rest, return_type=return_type)
        self.method_order.append(m)
        return m

    def function_signature(self, f, ctx, what):
        params, rest, seen_optional = [], False, False
        for i, p in enumerate(f.params):
            if rest:
                raise LayoutFault(f"{what}: the rest parameter must come last", p.where)
            if p.rest:
                if p.type is not None and p.type.name not in ("Array", "*"):
                    raise LayoutFault(f"{what}: a rest parameter is an Array", p.where)
                rest = True
                continue
            ptype = self.resolve_type(p.type, ctx)
            if ptype.special == "void":
                raise LayoutFault(f"{what}: parameter {p.name} cannot be void", p.where)
            default = self.make_value(p.default, ptype, ctx, f"{what}, parameter {p.name}")
            if default is None and seen_optional:
                raise LayoutFault(f"{what}: required parameter {p.name} follows an optional one", p.where)
            seen_optional = seen_optional or default is not None
            params.append(M.Param(p.name, ptype, default))
        return params, rest, self.resolve_type(f.return_type, ctx)

    def method_from_function(self, f, role, owner, ctx, what):
        params, rest, return_type = self.function_signature(f, ctx, what)
        if role == "getter" and params:
            raise LayoutFault(f"{what}: a getter takes no parameters", f.where)
        if role == "setter" and (len(params) != 1 or rest):
            raise LayoutFault(f"{what}: a setter takes exactly one parameter", f.where)
        m = self.new_method(f.name, role, owner, f.where, ctx, params, rest, return_type)
        m.native = f.has("native")
        for t in f.tags:
            if t.name == "handler" and not m.native:
                raise LayoutFault(f"@{t.name} applies to native methods only", t.where)
            if t.name == "placeholder":
                if t.args or t.kwargs:
                    raise LayoutFault("@placeholder takes no arguments", t.where)
                m.placeholder = True
            elif t.name == "handler":
                if len(t.args) != 1 or t.kwargs or not isinstance(t.args[0], str) or "::" not in t.args[0]:
                    raise LayoutFault('@handler takes one C++ function name such as "Toplevel::isNaN"', t.where)
                m.handler = t.args[0]
        options = MethodOptions.from_function_tags(f.tags)
        options.apply(m, self, ctx)
        if m.flags & A.METHOD_NEED_ARGUMENTS and m.rest:
            raise LayoutFault(f"{what} cannot take both a rest parameter and @arguments", f.where)
        return m

    def trait_from_definition(self, d, holder, ns, owner, ctx, in_class):
        """One trait (or None for a namespace declared without trait) of a class or script list."""
        what = f"{d.name}"
        if isinstance(d, D.FunctionDecl):
            _check_tags(d.tags, _FUNCTION_TAGS, f"function {d.name}")
            if d.tag("functionTrait") and (in_class or d.accessor):
                raise LayoutFault("@functionTrait applies to package-level functions only", d.where)
            for only in ("prototype", "nested"):
                if d.tag(only):
                    raise LayoutFault(f"@{only} applies to functions of a class only", d.where)
            if d.tag("inum") and not (in_class and in_class.interface):
                raise LayoutFault("@inum applies to interface methods only", d.where)
            kind = {"get": "getter", "set": "setter", None: "method"}[d.accessor]
            if d.tag("functionTrait"):
                kind = "function"
            if d.has("native") and in_class is not None and in_class.interface:
                raise LayoutFault(f"interface method {d.name} cannot be native", d.where)
            if d.has("native") and in_class is None and not isinstance(holder.owner, M.MethodModel) \
                    and d.tag("handler") is None:
                raise LayoutFault(f"package-level native function {d.name} names its handler with "
                                  f'@handler("Class::function")', d.where)
            trait = M.TraitModel(name=M.QName(ns, d.name), kind=kind, where=d.where,
                                 final=d.has("final"), override=d.has("override"))
            trait.method = self.method_from_function(d, "function" if kind == "function" else kind,
                                                     owner, ctx, f"{kind} {trait.name}")
            if kind != "function":
                trait.method.trait = trait
            for pin in ("disp", "inum"):
                if d.tag(pin):
                    trait.pins[pin] = _single_int(d.tag(pin))
        elif isinstance(d, D.VarDecl):
            _check_tags(d.tags, _VAR_TAGS, f"variable {d.name}")
            for mod in d.modifiers & {"final", "override", "native", "dynamic"}:
                raise LayoutFault(f"a variable cannot be {mod}", d.where)
            vtype = self.resolve_type(d.type, ctx)
            if vtype.special == "void":
                raise LayoutFault(f"variable {d.name} cannot be void", d.where)
            trait = M.TraitModel(name=M.QName(ns, d.name), kind="const" if d.const else "slot",
                                 where=d.where, type=vtype)
            trait.value = self.make_value(d.value, vtype, ctx, f"{trait.kind} {trait.name}")
            self.script_store_tags(trait, d, vtype, holder)
        elif isinstance(d, D.NamespaceDecl):
            _check_tags(d.tags, _NAMESPACE_TAGS, f"namespace {d.name}")
            if d.tag("noTrait"):
                return None
            declared = self.resolve_namespace(d.name, ctx, d.where) if not in_class else \
                M.Namespace("namespace", d.uri or f"{in_class.name}:{d.name}")
            trait = M.TraitModel(name=M.QName(ns, d.name), kind="const", where=d.where,
                                 type=self.namespace_type(ctx, d.where), value=M.Value("namespace", declared))
        else:
            raise LayoutFault(f"{what}: unexpected definition", d.where)
        if d.tag("slot"):
            trait.pins["slot"] = _single_int(d.tag("slot"))
        trait.metadata = [M.MetadataModel(m.name, tuple(m.items)) for m in d.metadata]
        trait.holder = holder
        return trait

    def namespace_type(self, ctx, where):
        sym = self.symbols.find_public("class", "", "Namespace")
        if sym is None:
            raise LayoutFault("a namespace definition needs the class Namespace to be declared", where)
        return M.Type(cls=sym.target)

    def build_class(self, cls, d, ctx):
        cls.instance = M.TraitsModel(kind="interface" if cls.interface else "instance", owner=cls,
                                     protected_ns=cls.protected_ns)
        cls.statics = M.TraitsModel(kind="class", owner=cls, protected_ns=cls.protected_ns)
        iinit_tag, cinit_tag = d.tag("iinit"), d.tag("cinit")
        if d.constructor is not None:
            f = d.constructor
            if cls.interface:
                raise LayoutFault(f"interface {cls.name} has no constructor", f.where)
            if iinit_tag is not None:
                raise LayoutFault(f"class {cls.name}: tag the constructor itself, not @iinit", iinit_tag.where)
            if f.metadata:
                raise LayoutFault("metadata on a constructor has nowhere to go in the block", f.where)
            _check_tags(f.tags, _CONSTRUCTOR_TAGS, f"constructor of {cls.name}")
            if f.return_type is not None or f.has("native") or f.accessor:
                raise LayoutFault(f"constructor of {cls.name} takes no return type and is not native", f.where)
            cls.iinit = self.method_from_function(f, "iinit", cls, ctx, f"constructor of {cls.name}")
            for pattern in ("storeSlots", "frameScripts"):
                tag = f.tag(pattern)
                if tag is None:
                    continue
                if tag.args or tag.kwargs:
                    raise LayoutFault(f"@{pattern} takes no arguments", tag.where)
                if cls.iinit.pattern is not None:
                    raise LayoutFault(f"constructor of {cls.name}: one of @storeSlots and @frameScripts",
                                      tag.where)
                cls.iinit.pattern = pattern
        else:
            cls.iinit = self.new_method(d.name, "iinit", cls, d.where, ctx)
            MethodOptions.from_tag(iinit_tag).apply(cls.iinit, self, ctx)
        prototypes = [m for m in d.members if isinstance(m, D.FunctionDecl) and m.tag("prototype")]
        nested = [m for m in d.members if isinstance(m, D.FunctionDecl) and m.tag("nested")]
        members = [m for m in d.members if not any(m is p for p in prototypes + nested)]
        for member in (m for m in members if not m.has("static")):
            self.add_member(cls, cls.instance, member, ctx)
        cls.cinit = self.new_method(f"{d.name}$cinit", "cinit", cls, d.where, ctx)
        MethodOptions.from_tag(cinit_tag).apply(cls.cinit, self, ctx)
        for member in (m for m in members if m.has("static")):
            self.add_member(cls, cls.statics, member, ctx)
        for f in prototypes:
            self.add_prototype_function(cls, f, ctx)
        for f in nested:
            self.add_nested_function(cls, f, ctx)

    def add_prototype_function(self, cls, f, ctx):
        """A function closure that the class initialiser stores into the prototype (no trait)."""
        tag = f.tag("prototype")
        what = f"prototype function {f.name} of {cls.name}"
        _check_plain_function(cls, f, what, "a prototype function")
        if tag.kwargs or not all(isinstance(a, str) and a for a in tag.args):
            raise LayoutFault("@prototype takes the property names the function is stored under", tag.where)
        names = list(tag.args) or [f.name]
        for p in cls.prototypes:
            for name in names:
                if name in p.prototype_names:
                    raise LayoutFault(f"{what}: property {name} of the prototype is already given to "
                                      f"{p.name} (at {p.where})", tag.where)
        _check_tags(f.tags, _FUNCTION_TAGS - {"disp", "inum", "functionTrait", "handler"}, what)
        m = self.method_from_function(f, "prototype", cls, ctx, what)
        m.prototype_names = names
        cls.prototypes.append(m)

    def add_nested_function(self, cls, f, ctx):
        """A function expression of one of the class's methods: a method of the block without trait,
        whose closures the hand-written body of the enclosing method makes."""
        tag = f.tag("nested")
        what = f"nested function {f.name} of {cls.name}"
        _check_plain_function(cls, f, what, "a nested function")
        if tag.args or tag.kwargs:
            raise LayoutFault("@nested takes no arguments", tag.where)
        if f.tag("prototype"):
            raise LayoutFault(f"{what}: a function is either nested or a prototype function", tag.where)
        if any(n.name == f.name for n in cls.nested):
            raise LayoutFault(f"{what}: the class already has a nested function of that name", f.where)
        _check_tags(f.tags, _FUNCTION_TAGS - {"disp", "inum", "functionTrait", "handler", "prototype"}, what)
        cls.nested.append(self.method_from_function(f, "nested", cls, ctx, what))

    def add_member(self, cls, traits, member, ctx):
        if isinstance(member, D.ClassDecl):
            raise LayoutFault("classes do not nest", member.where)
        if cls.interface and not isinstance(member, D.FunctionDecl):
            raise LayoutFault(f"interface {cls.name} can only contain methods; {member.name} is not one",
                              member.where)
        ns = self.versioned(self.member_ns(member, cls, ctx), self.checked_api(member.tags, cls.api, several=True))
        trait = self.trait_from_definition(member, traits, ns, cls, ctx, in_class=cls)
        if trait is not None:
            traits.traits.append(trait)

    @staticmethod
    def script_store_tags(trait, d, vtype, holder):
        """@early, @again and @template: when a script initialiser with the classes pattern stores
        a constant (checked against the initialiser once the script is built)."""
        tags = [t for t in d.tags if t.name in ("early", "again", "template")]
        if not tags:
            return
        if len(tags) > 1:
            raise LayoutFault(f"constant {d.name}: one of @early, @again and @template", tags[1].where)
        tag = tags[0]
        if not d.const or holder.kind != "script":
            raise LayoutFault(f"@{tag.name} applies to constants of a script", tag.where)
        if tag.name == "template":
            if len(tag.args) != 1 or tag.kwargs or not isinstance(tag.args[0], str):
                raise LayoutFault("@template takes the one string the class is constructed from", tag.where)
            if vtype.cls is None or d.value is not None:
                raise LayoutFault(f"constant {d.name}: a @template constant has a class type and no value",
                                  tag.where)
            trait.template = tag.args[0]
        else:
            if tag.args or tag.kwargs:
                raise LayoutFault(f"@{tag.name} takes no arguments", tag.where)
            if d.value is None:
                raise LayoutFault(f"constant {d.name}: @{tag.name} stores the declared value, and it has none",
                                  tag.where)
            trait.store = tag.name

    def activation_traits(self, method, var_decls, ctx):
        traits = M.TraitsModel(kind="activation", owner=method)
        for v in var_decls:
            ns = self.resolve_namespace(v.namespace, ctx, v.where) if v.namespace else M.PUBLIC
            if v.modifiers - {"public"}:
                raise LayoutFault(f"activation slot {v.name} takes no modifiers", v.where)
            trait = self.trait_from_definition(v, traits, ns, method, ctx, in_class=None)
            traits.traits.append(trait)
        return traits

    # ---- scripts ----------------------------------------------------------
    def build_script(self, script, s):
        script.traits = M.TraitsModel(kind="script", owner=script)
        classes = {id(d): cls for cls, d, _ in self.class_jobs}
        for p in s.packages:
            ctx = Context(self.block, p.name, set(p.imports))
            for d in p.definitions:
                if isinstance(d, D.ClassDecl):
                    cls = classes[id(d)]
                    self.build_class(cls, d, ctx)
                    trait = M.TraitModel(name=cls.name, kind="class", where=d.where, cls=cls,
                                         metadata=cls.metadata, holder=script.traits)
                    if d.tag("slot"):
                        trait.pins["slot"] = _single_int(d.tag("slot"))
                    cls.trait = trait
                    cls.script = script
                    script.traits.traits.append(trait)
                    continue
                ns, _ = self.package_ns(d, p.name, d.name)
                if ns is None:
                    ns = self.resolve_namespace(d.namespace, ctx, d.where)
                ns = self.versioned(ns, self.checked_api(d.tags, script.api))
                if isinstance(d, D.FunctionDecl) and d.has("static"):
                    raise LayoutFault(f"package-level function {d.name} cannot be static", d.where)
                trait = self.trait_from_definition(d, script.traits, ns, script, ctx, in_class=None)
                if trait is not None:
                    script.traits.traits.append(trait)
        init_ctx = Context(self.block, s.packages[0].name, set(s.packages[0].imports))
        script.init = self.new_method("", "init", script, s.where, init_ctx)
        _check_tags(s.tags, _SCRIPT_TAGS, "a script")
        MethodOptions.from_tag(s.tag("init")).apply(script.init, self, init_ctx)
        if script.init.pattern != "classes":
            for t in script.traits.traits:
                if t.store or t.template is not None:
                    raise LayoutFault(f"constant {t.name.name}: @early, @again and @template need the script's "
                                      f"@init(classes)", t.where)

    # ---- placement --------------------------------------------------------
    @staticmethod
    def defer_pins(items):
        """In a block declared `@incomplete`, class and script pins wait: a pin may lie beyond the
        items declared so far, and one that does not may still leave too few indices after it
        for the classes that need it. Every item fills the free indices in declaration order
        (classes after their bases), and keeps its pin in `deferred_pin` for the checks that
        list what the block still lacks."""
        for item in items:
            if item.pin is not None:
                item.deferred_pin, item.pin = item.pin, None

    @staticmethod
    def place(items, what, describe, needs=None):
        """Pinned items take their index; the others fill the free indices in order.

        With `needs` (the items of the same list an item must follow), an unpinned item
        waits for a free index above all of them: a class declared before its base
        takes the first free index after the base's, the items declared after it keep
        their order among themselves."""
        count = len(items)
        slots = [None] * count
        for item in items:
            if item.pin is None:
                continue
            if item.pin >= count:
                plural = "classes" if what == "class" else what + "s"
                raise LayoutFault(f"{describe(item)} is pinned to {what} index {item.pin}, but the block "
                                  f"has only {count} {plural}", item.where)
            other = slots[item.pin]
            if other is not None:
                raise LayoutFault(f"{describe(item)} and {describe(other)} (at {other.where}) are both "
                                  f"pinned to {what} index {item.pin}", item.where)
            slots[item.pin] = item
        # Items whose pins wait (an incomplete block) keep the order of their pins, ahead of the
        # unpinned ones, so that what follows from the order (records, interface numbers) does.
        waiting = sorted((item for item in items if item.pin is None),
                         key=lambda item: (getattr(item, "deferred_pin", None) is None,
                                           getattr(item, "deferred_pin", None) or 0))
        placed = {id(item): item.pin for item in items if item.pin is not None}
        for i in range(count):
            if slots[i] is not None:
                continue
            for k, item in enumerate(waiting):
                deps = needs(item) if needs else ()
                if all(placed.get(id(d), count) < i for d in deps):
                    slots[i] = waiting.pop(k)
                    placed[id(item)] = i
                    break
            else:
                item = waiting[0]
                late = [d for d in needs(item) if placed.get(id(d), count) >= i]
                raise LayoutFault(f"{describe(item)} cannot be placed: it needs {describe(late[0])} before it, "
                                  f"and no free {what} index follows that one", item.where)
        for i, item in enumerate(slots):
            item.index = i
        return slots

    def place_all(self):
        b = self.block
        if b.incomplete:
            self.defer_pins(self.class_order)
            self.defer_pins(self.script_order)
        own = {id(c) for c in self.class_order}
        b.classes = self.place(self.class_order, "class", lambda c: f"class {c.name}",
                               needs=lambda c: [d for d in ([c.base] if c.base else []) + c.interfaces
                                                if id(d) in own])
        b.scripts = self.place(self.script_order, "script", lambda s: f"script declared at {s.where}")
        b.methods = self.place(self.method_order, "method", _describe_method)
        # Activation initialisers follow every declared method, in the order of their owners.
        for m in list(b.methods):
            if m.wants_activation_init:
                init = M.MethodModel(block=b, name=_init_owner_name(m) + ACTIVATION_INIT_SUFFIX,
                                     role="activation_init", owner=m, where=m.where)
                init.index = len(b.methods)
                m.activation_init = init
                b.methods.append(init)
        for m in b.methods:
            if m.role == "init" and not m.name:
                m.name = f"script{m.owner.index}$init"
        for cls in b.classes:
            for dep in ([cls.base] if cls.base else []) + cls.interfaces:
                if dep.block is b and dep.index > cls.index:
                    raise LayoutFault(f"class {cls.name} (index {cls.index}) needs {dep.name} "
                                      f"(index {dep.index}) to come first in the class table", cls.where)

    # ---- derived layout and facts -----------------------------------------
    def base_traits(self, name, where):
        sym = self.symbols.find_public("class", "", name)
        if sym is None:
            raise LayoutFault(f"the class {name} must be declared (in this block or a referenced one) "
                              f"to lay out this block", where)
        return sym.target.instance

    def layout(self):
        b = self.block
        for cls in b.classes:
            layout_traits(cls.instance, cls.base.instance if cls.base else None)
        for cls in b.classes:
            layout_traits(cls.statics, self.base_traits("Class", cls.where))
        for script in b.scripts:
            layout_traits(script.traits, self.base_traits("Object", script.where))
        for m in b.methods:
            if m.activation is not None:
                layout_traits(m.activation, None)
        for cls in b.classes:
            check_overrides(cls.instance)
            check_overrides(cls.statics)
            check_interfaces(cls)
        number = b.first_interface_number = self.program.next_interface_number
        for cls in b.classes:
            if not cls.interface:
                continue
            for t in cls.instance.traits:
                if t.is_method:
                    t.interface_number = number
                    b.interface_methods.append(t)
                    number += 1
        self.program.next_interface_number = number

    def check_pins(self):
        b = self.block
        lists = [c.instance for c in b.classes] + [c.statics for c in b.classes] + \
            [s.traits for s in b.scripts] + [m.activation for m in b.methods if m.activation]
        derived = {"slot": "slot_id", "disp": "disp_id", "inum": "interface_number"}
        text = {"slot": "slot number", "disp": "dispatch id", "inum": "interface-method number"}
        for traits in lists:
            for t in traits.traits:
                for pin, value in t.pins.items():
                    actual = getattr(t, derived[pin])
                    if actual is None:
                        raise LayoutFault(f"{t.kind} {t.name} has no {text[pin]} to pin", t.where)
                    if actual != value:
                        raise LayoutFault(f"{t.kind} {t.name} drifted: its {text[pin]} is {actual}, "
                                          f"pinned {value}", t.where)
        actual = {"classes": len(b.classes), "scripts": len(b.scripts), "methods": len(b.methods),
                  "bodies": len(b.bodies), "interfaceMethods": len(b.interface_methods),
                  "firstInterfaceNumber": b.first_interface_number,
                  "nativeMethods": len(b.native_methods), "nativeClasses": len(b.native_classes),
                  "interfaceFunctions": sum(1 for c in b.classes if not c.interface and b.interface_bindings(c))}
        for key, (value, tag) in self.facts.items():
            if actual[key] != value:
                raise LayoutFault(f"block {b.name} drifted: it has {key}={actual[key]}, pinned {value}",
                                  tag.where)

    def mark_placeholder_natives(self):
        """The native methods of a placeholder class have no C++ owner either (unless
        a `@handler` function serves them): they raise Error 1001 like a tagged one."""
        for m in self.method_order:
            if m.native and not m.handler and isinstance(m.owner, M.ClassModel) and m.owner.placeholder:
                m.placeholder = True

    def mark_placeholder_bodies(self):
        """A compiled method tagged `@placeholder`, and the compiled methods of a class tagged
        `@placeholder(bodies)`, have no hand-written bodies yet: each raises Error 1001 (pattern
        `notImplemented`), except a placeholder class's initialiser, which
        stores the class's constants unless it is tagged with a pattern of its own, so that
        the script creating the class completes."""
        for m in self.method_order:
            if m.native or m.role == "activation_init":
                continue
            if m.placeholder:
                if m.pattern is not None:
                    raise LayoutFault(f"{_describe_method(m)}: @placeholder and a generated pattern exclude "
                                      f"each other", m.where)
                m.pattern = "notImplemented"
            elif m.pattern is None and isinstance(m.owner, M.ClassModel) and m.owner.placeholder_bodies:
                m.pattern = "constants" if m.role == "cinit" else "notImplemented"

    def check_all_pinned(self):
        """`@pinned(classes, scripts)`: every class (script) carries its index, so that the block's
        index table is the pins' and no unpinned item takes a free index unnoticed."""
        for item, items, describe in (("classes", self.class_order, lambda c: f"class {c.name}"),
                                      ("scripts", self.script_order, lambda s: "the script")):
            tag = self.pinned.get(item)
            if tag is None:
                continue
            for x in items:
                if x.pin is None:
                    raise LayoutFault(f"{describe(x)} has no @index, but the block pins all its {item} "
                                      f"(@pinned at {tag.where})", x.where)

    def check_frame_scripts(self):
        for cls in self.block.classes:
            if cls.iinit is not None and cls.iinit.pattern == "frameScripts":
                check_frame_scripts(cls)

    def build(self):
        self.declare()
        self.resolve_headers()
        self.check_all_pinned()
        for script, s in self.script_jobs:
            self.build_script(script, s)
        self.mark_placeholder_natives()
        self.mark_placeholder_bodies()
        self.place_all()
        self.layout()
        self.check_pins()
        self.check_frame_scripts()
        return self.block


def _literal_text(literal):
    if literal.kind == "string":
        return repr(literal.value)
    if literal.kind in ("int", "number", "name"):
        return str(literal.value)
    return literal.kind


def _describe_method(m):
    if m.role == "init":
        return f"initialiser of the script declared at {m.owner.where}"
    if m.role in ("iinit", "cinit"):
        return f"{'constructor' if m.role == 'iinit' else 'class initialiser'} of {m.owner.name}"
    if m.role in ("prototype", "nested"):
        return f"{m.role} function {m.name} of {m.owner.name}"
    owner = f" of {m.owner.name}" if isinstance(m.owner, M.ClassModel) else ""
    return f"{m.role} {m.name}{owner}"


def _init_owner_name(m):
    if m.trait is not None:
        return str(m.trait.name.name)
    return m.name


class Program:
    """Blocks in load order and the names they define."""

    def __init__(self):
        self.blocks = []
        self.symbols = SymbolTable()
        self.next_interface_number = 0

    def add_block(self, name, files):
        block = BlockBuilder(name, files, self).build()
        self.blocks.append(block)
        return block


def layout_blocks(specs):
    """Lays out blocks given as (name, [FileDecl]) in load order; returns their models."""
    program = Program()
    return [program.add_block(name, files) for name, files in specs]
