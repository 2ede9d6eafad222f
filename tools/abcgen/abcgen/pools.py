"""Constant pools under construction: each entry is stored once, in order of first use."""

import struct

from . import abcfile as A


class PoolBuilder:
    def __init__(self):
        self.ints, self.uints, self.doubles, self.strings = [], [], [], []
        self.namespaces, self.ns_sets, self.multinames = [], [], []
        self._index = {}

    def _intern(self, table, key, entries, make):
        index = self._index.get((table, key))
        if index is None:
            entry = make()
            entries.append(entry)
            index = len(entries)
            self._index[(table, key)] = index
        return index

    def int(self, value):
        return self._intern("int", value, self.ints, lambda: value)

    def uint(self, value):
        return self._intern("uint", value, self.uints, lambda: value)

    def double(self, value):
        # Keyed by bit pattern: 0.0 and -0.0 are two constants, every NaN of one pattern is one.
        return self._intern("double", struct.pack("<d", value), self.doubles, lambda: value)

    def string(self, text):
        data = text.encode("utf-8", "surrogatepass")
        return self._intern("string", data, self.strings, lambda: data)

    def namespace(self, ns):
        """`ns` is a model.Namespace; private namespaces stay distinct by owner."""
        uri = self.string(ns.written_uri)
        return self._intern("ns", ns.pool_key(), self.namespaces, lambda: A.NamespaceInfo(ns.abc_kind, uri))

    def ns_set(self, namespaces):
        members = tuple(self.namespace(ns) for ns in namespaces)
        return self._intern("nsset", members, self.ns_sets, lambda: A.NsSetInfo(list(members)))

    def qname(self, qname):
        if qname.ns.more_apis:
            # A name in several API versions: a multiname over the set of its
            # marked namespaces, which the machine binds under the union of the
            # versions' compatibility sets.
            nss, name = self.ns_set(qname.ns.single_versions()), self.string(qname.name)
            return self._intern("mn", (A.MN_MULTINAME, nss, name), self.multinames,
                                lambda: A.MultinameInfo(A.MN_MULTINAME, name=name, ns_set=nss))
        ns, name = self.namespace(qname.ns), self.string(qname.name)
        return self._intern("mn", (A.MN_QNAME, ns, name), self.multinames,
                            lambda: A.MultinameInfo(A.MN_QNAME, ns=ns, name=name))

    def type_name(self, base, param):
        return self._intern("mn", (A.MN_TYPENAME, base, param), self.multinames,
                            lambda: A.MultinameInfo(A.MN_TYPENAME, base=base, params=[param]))

    def fill(self, abc):
        abc.ints, abc.uints, abc.doubles = self.ints, self.uints, self.doubles
        abc.strings, abc.namespaces = self.strings, self.namespaces
        abc.ns_sets, abc.multinames = self.ns_sets, self.multinames
