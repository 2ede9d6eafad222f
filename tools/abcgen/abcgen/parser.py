"""Parser of the declaration language (`*.asd`).

    file       := (blocktag | script | package | import)*
    blocktag   := tag ';'                      e.g. @block(classes=41);
    script     := prefix 'script' '{' (package | import)* '}'
    package    := 'package' dotted? '{' (import | definition)* '}'
    definition := prefix modifier* namespace? (class | interface | function | var | const | namespace)
    prefix     := (tag | '[' metadata ']')*
    tag        := '@' name ('(' args ')')? ('{' var-or-const* '}')?
    class      := 'class' name ('extends' type)? ('implements' type (',' type)*)? '{' definition* '}'
    interface  := 'interface' name ('extends' type (',' type)*)? '{' definition* '}'
    function   := 'function' ('get' | 'set')? name '(' params? ')' (':' type)? ';'
    var, const := ('var' | 'const') name (':' type)? ('=' literal)? (',' name ...)* ';'
    namespace  := 'namespace' name ('=' string)? ';'
    type       := '*' | dotted ('.<' type '>')?

Top-level packages outside any `script` form one script per file.
"""

from . import decls as D
from .errors import Location, SyntaxFault
from .lexer import tokenize

_DEFINITION_KEYWORDS = ("class", "interface", "function", "var", "const", "namespace")


class Parser:
    def __init__(self, text, path):
        self.path = path
        self.tokens = tokenize(text, path)
        self.pos = 0

    # ---- token helpers ----------------------------------------------------
    def peek(self, offset=0):
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def where(self, token=None):
        return Location(self.path, (token or self.peek()).line)

    def fail(self, message, token=None):
        raise SyntaxFault(message, self.where(token))

    def next(self):
        tok = self.peek()
        self.pos += 1
        return tok

    def at(self, value, offset=0):
        tok = self.peek(offset)
        return tok.kind in ("punct", "ident") and tok.value == value

    def accept(self, value):
        if self.at(value):
            return self.next()
        return None

    def expect(self, value):
        tok = self.peek()
        if not self.at(value):
            self.fail(f"expected '{value}' but found {self.describe(tok)}")
        return self.next()

    def ident(self, what="a name"):
        tok = self.peek()
        if tok.kind != "ident":
            self.fail(f"expected {what} but found {self.describe(tok)}")
        return self.next().value

    @staticmethod
    def describe(tok):
        return "end of file" if tok.kind == "eof" else f"'{tok.text}'"

    def dotted(self):
        parts = [self.ident()]
        while self.at(".") and self.peek(1).kind == "ident":
            self.next()
            parts.append(self.ident())
        return ".".join(parts)

    # ---- file structure ---------------------------------------------------
    def parse_file(self):
        scripts, block_tags, imports = [], [], []
        implicit = None
        while self.peek().kind != "eof":
            if self.at("import"):
                imports.append(self.parse_import())
                continue
            start = self.peek()
            tags, metadata = self.parse_prefix()
            if self.accept(";"):
                if metadata or not tags:
                    self.fail("a stand-alone tag line holds tags only", start)
                block_tags.extend(tags)
            elif self.at("script"):
                if metadata:
                    self.fail("metadata cannot be attached to a script", start)
                scripts.append(self.parse_script(tags, imports))
            elif self.at("package"):
                if tags or metadata:
                    self.fail("tags and metadata belong to definitions, not to a package", start)
                if implicit is None:
                    implicit = D.ScriptDecl([], [], self.where())
                    scripts.append(implicit)
                implicit.packages.append(self.parse_package(imports))
            else:
                self.fail(f"expected 'script' or 'package' but found {self.describe(self.peek())}")
        return D.FileDecl(self.path, scripts, block_tags)

    def parse_import(self):
        self.expect("import")
        parts = [self.ident()]
        while self.accept("."):
            if self.accept("*"):
                parts.append("*")
                break
            parts.append(self.ident())
        self.expect(";")
        return ".".join(parts)

    def parse_script(self, tags, imports):
        where = self.where()
        self.expect("script")
        self.expect("{")
        packages, local_imports = [], list(imports)
        while not self.accept("}"):
            if self.at("import"):
                local_imports.append(self.parse_import())
            elif self.at("package"):
                packages.append(self.parse_package(local_imports))
            else:
                self.fail(f"expected 'package' but found {self.describe(self.peek())}")
        if not packages:
            self.fail("a script needs at least one package", None)
        return D.ScriptDecl(packages, tags, where)

    def parse_package(self, imports):
        where = self.where()
        self.expect("package")
        name = "" if self.at("{") else self.dotted()
        self.expect("{")
        local_imports, definitions = list(imports), []
        while not self.accept("}"):
            if self.at("import"):
                local_imports.append(self.parse_import())
            else:
                definitions.append(self.parse_definition(in_class=None))
        return D.PackageDecl(name, local_imports, definitions, where)

    # ---- tags and metadata ------------------------------------------------
    def parse_prefix(self):
        tags, metadata = [], []
        while True:
            if self.at("@"):
                tags.append(self.parse_tag())
            elif self.at("["):
                metadata.append(self.parse_metadata())
            else:
                return tags, metadata

    def parse_tag(self):
        where = self.where()
        self.expect("@")
        name = self.ident("a tag name")
        args, kwargs, block = [], {}, None
        if self.accept("("):
            while not self.accept(")"):
                if self.peek().kind == "ident" and self.at("=", 1):
                    key = self.next().value
                    self.next()
                    if key in kwargs:
                        self.fail(f"tag argument '{key}' given twice")
                    kwargs[key] = self.tag_value()
                else:
                    args.append(self.tag_value())
                if not self.at(")"):
                    self.expect(",")
        if self.at("{"):
            self.next()
            block = []
            while not self.accept("}"):
                decl = self.parse_definition(in_class=None)
                decls = decl.decls if isinstance(decl, _Group) else [decl]
                if not all(isinstance(d, D.VarDecl) for d in decls):
                    self.fail("a tag block holds only var and const declarations", None)
                block.extend(decls)
        return D.Tag(name, args, kwargs, block, where)

    def tag_value(self):
        tok = self.next()
        if tok.kind in ("number", "string", "ident"):
            return tok.value
        if tok.kind == "punct" and tok.value == "-" and self.peek().kind == "number":
            return -self.next().value
        self.fail(f"a tag argument must be a number, a string or a name, not {self.describe(tok)}", tok)

    def parse_metadata(self):
        where = self.where()
        self.expect("[")
        name = self.ident("a metadata name")
        items = []
        if self.accept("("):
            while not self.accept(")"):
                key = None
                if self.peek().kind == "ident" and self.at("=", 1):
                    key = self.next().value
                    self.next()
                tok = self.next()
                if tok.kind not in ("string", "number", "ident"):
                    self.fail(f"a metadata value must be a string, a number or a name, not {self.describe(tok)}", tok)
                items.append((key, tok.text if tok.kind == "number" else str(tok.value)))
                if not self.at(")"):
                    self.expect(",")
        self.expect("]")
        return D.Metadata(name, items, where)

    # ---- definitions ------------------------------------------------------
    def parse_definition(self, in_class):
        start = self.peek()
        tags, metadata = self.parse_prefix()
        modifiers, namespace = set(), None
        while True:
            tok = self.peek()
            if tok.kind != "ident":
                self.fail(f"expected a definition but found {self.describe(tok)}")
            if tok.value in _DEFINITION_KEYWORDS:
                break
            self.next()
            if tok.value in D.MODIFIERS:
                if tok.value in modifiers:
                    self.fail(f"modifier '{tok.value}' given twice", tok)
                modifiers.add(tok.value)
            elif namespace is None:
                namespace = tok.value
            else:
                self.fail(f"a definition takes one namespace attribute; '{namespace}' and '{tok.value}' given", tok)
        keyword = self.next().value
        where = Location(self.path, start.line)
        common = dict(modifiers=modifiers, namespace=namespace, tags=tags, metadata=metadata, where=where)
        if keyword in ("class", "interface"):
            return self.parse_class(keyword == "interface", common)
        if keyword == "function":
            return self.parse_function(common)
        if keyword == "namespace":
            name = self.ident()
            uri = None
            if self.accept("="):
                tok = self.next()
                if tok.kind != "string":
                    self.fail("a namespace URI must be a string", tok)
                uri = tok.value
            self.expect(";")
            return D.NamespaceDecl(name=name, uri=uri, **common)
        return self.parse_var(keyword == "const", common)

    def parse_var(self, const, common):
        decls = []
        while True:
            name = self.ident()
            vtype = self.parse_type() if self.accept(":") else None
            value = self.parse_literal() if self.accept("=") else None
            decls.append(D.VarDecl(name=name, const=const, type=vtype, value=value, **dict(common)))
            if not self.accept(","):
                break
        self.expect(";")
        if len(decls) == 1:
            return decls[0]
        # `var a, b;` shares modifiers and tags; each name is a definition of its own.
        return _Group(decls)

    def parse_function(self, common):
        accessor = None
        if self.at("get") or self.at("set"):
            if self.peek(1).kind == "ident":
                accessor = self.next().value
        name = self.ident("a function name")
        self.expect("(")
        params = []
        while not self.accept(")"):
            where = self.where()
            rest = bool(self.accept("..."))
            pname = self.ident("a parameter name")
            ptype = self.parse_type() if self.accept(":") else None
            default = None
            if self.accept("="):
                if rest:
                    self.fail("a rest parameter takes no default")
                default = self.parse_literal()
            params.append(D.Param(pname, ptype, default, rest, where))
            if rest and not self.at(")"):
                self.fail("the rest parameter must come last")
            if not self.at(")"):
                self.expect(",")
        return_type = self.parse_type() if self.accept(":") else None
        self.expect(";")
        return D.FunctionDecl(name=name, accessor=accessor, params=params, return_type=return_type, **common)

    def parse_class(self, interface, common):
        name = self.ident("a class name")
        decl = D.ClassDecl(name=name, interface=interface, **common)
        if self.accept("extends"):
            decl.extends.append(self.parse_type())
            while interface and self.accept(","):
                decl.extends.append(self.parse_type())
        if not interface and self.accept("implements"):
            decl.implements.append(self.parse_type())
            while self.accept(","):
                decl.implements.append(self.parse_type())
        self.expect("{")
        while not self.accept("}"):
            member = self.parse_definition(in_class=decl)
            members = member.decls if isinstance(member, _Group) else [member]
            for m in members:
                if isinstance(m, D.ClassDecl):
                    self.fail("classes do not nest", None)
                if isinstance(m, D.FunctionDecl) and m.name == name and m.accessor is None \
                        and not m.has("static"):
                    if decl.constructor is not None:
                        self.fail(f"class {name} has two constructors", None)
                    decl.constructor = m
                else:
                    decl.members.append(m)
        return decl

    def parse_type(self):
        where = self.where()
        if self.accept("*"):
            return D.TypeExpr("*", None, where)
        name = self.dotted()
        param = None
        if self.accept(".<"):
            param = self.parse_type()
            self.expect(">")
        return D.TypeExpr(name, param, where)

    def parse_literal(self):
        where = self.where()
        tok = self.next()
        if tok.kind == "punct" and tok.value == "-":
            inner = self.parse_literal()
            if inner.kind == "int":
                return D.Literal("int", -inner.value, where)
            if inner.kind == "number":
                return D.Literal("number", -inner.value, where)
            self.fail("only numbers can be negated", tok)
        if tok.kind == "number":
            return D.Literal("int" if isinstance(tok.value, int) else "number", tok.value, where)
        if tok.kind == "string":
            return D.Literal("string", tok.value, where)
        if tok.kind == "ident":
            if tok.value in ("true", "false", "null", "undefined"):
                return D.Literal(tok.value, None, where)
            if tok.value == "NaN":
                return D.Literal("number", float("nan"), where)
            if tok.value == "Infinity":
                return D.Literal("number", float("inf"), where)
            return D.Literal("name", tok.value, where)
        self.fail(f"expected a value but found {self.describe(tok)}", tok)


class _Group:
    """Several names declared by one `var`/`const` statement."""

    def __init__(self, decls):
        self.decls = decls


def _flatten(definitions):
    out = []
    for d in definitions:
        out.extend(d.decls if isinstance(d, _Group) else [d])
    return out


def parse_text(text, path):
    decl = Parser(text, path).parse_file()
    for script in decl.scripts:
        for package in script.packages:
            package.definitions = _flatten(package.definitions)
    return decl


def parse_file(path):
    with open(path, encoding="utf-8") as f:
        return parse_text(f.read(), path)
