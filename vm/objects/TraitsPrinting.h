// The printers of types and qualified names that error messages, reflection
// and verbose traces share.
#pragma once

namespace tolvane {

class Namespace;
class PrintWriter;
class String;
class TraitsBase;

// A type by its name (printTraitsName with hideNonPublic = !showNonPublic),
// or "Traits@" and its address in lower-case hexadecimal when it has none.
PrintWriter& printTraits(PrintWriter& out, const TraitsBase* traits, bool showNonPublic);
// The bare name for the public namespace with the empty URI, or (with
// hideNonPublic) for any non-public namespace; otherwise "@" for an
// attribute, the URI, "::" and the name. "(null)" stands for a null URI or
// name.
PrintWriter& printTraitsName(PrintWriter& out, const Namespace* ns, const String* name, bool attribute,
                             bool hideNonPublic);
// The URI, "::" and the name for a public namespace with a URI; the name
// alone otherwise.
PrintWriter& printQualifiedName(PrintWriter& out, const Namespace* ns, const String* name);

}  // namespace tolvane
