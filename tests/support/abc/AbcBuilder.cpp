#include "tests/support/abc/AbcBuilder.h"

#include "tests/support/abc/ByteWriter.h"

#include <cstring>

namespace abctest {

namespace {

// A pool's count includes the implicit entry 0; an empty pool is written as 0.
uint32_t poolCount(size_t entries)
{
    return entries ? static_cast<uint32_t>(entries + 1) : 0;
}

void writeTraits(ByteWriter& w, const std::vector<Trait>& traits)
{
    w.varint(static_cast<uint32_t>(traits.size()));
    for (const Trait& t : traits) {
        w.varint(t.name);
        const uint8_t attrs = t.attrs | (t.metadata.empty() ? 0 : TraitAttr::Metadata);
        w.u8(static_cast<uint8_t>(attrs << 4 | static_cast<uint8_t>(t.kind)));
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
            w.varint(t.id);
            w.varint(t.typeName);
            w.varint(t.valueIndex);
            if (t.valueIndex)
                w.u8(t.valueKind);
            break;
        case TraitKind::Class:
        case TraitKind::Method:
        case TraitKind::Getter:
        case TraitKind::Setter:
        case TraitKind::Function:
            w.varint(t.id);
            w.varint(t.index);
            break;
        }
        if (attrs & TraitAttr::Metadata) {
            w.varint(static_cast<uint32_t>(t.metadata.size()));
            for (uint32_t m : t.metadata)
                w.varint(m);
        }
    }
}

}  // namespace

template<typename Key>
uint32_t AbcBuilder::intern(std::map<Key, uint32_t>& index, const Key& key, size_t& count)
{
    auto [it, added] = index.try_emplace(key, static_cast<uint32_t>(count + 1));
    if (added)
        ++count;
    return it->second;
}

template<typename T>
uint32_t AbcBuilder::internValue(std::vector<T>& entries, std::map<T, uint32_t>& index, T value)
{
    size_t n = entries.size();
    const uint32_t i = intern(index, value, n);
    if (n != entries.size())
        entries.push_back(value);
    return i;
}

uint32_t AbcBuilder::intConst(int32_t value)
{
    return internValue(m_ints, m_intIndex, value);
}

uint32_t AbcBuilder::uintConst(uint32_t value)
{
    return internValue(m_uints, m_uintIndex, value);
}

uint32_t AbcBuilder::doubleConst(double value)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    size_t n = m_doubles.size();
    uint32_t i = intern(m_doubleIndex, bits, n);
    if (n != m_doubles.size())
        m_doubles.push_back(value);
    return i;
}

uint32_t AbcBuilder::string(std::string_view text)
{
    if (auto it = m_stringIndex.find(text); it != m_stringIndex.end())
        return it->second;
    m_strings.emplace_back(text);
    const auto i = static_cast<uint32_t>(m_strings.size());
    m_stringIndex.emplace(std::string(text), i);
    return i;
}

uint32_t AbcBuilder::ns(NsKind kind, std::string_view uri)
{
    if (kind == NsKind::Private)
        return privateNs(uri);
    const uint32_t name = string(uri);
    size_t n = m_namespaces.size();
    uint32_t i = intern(m_nsIndex, std::pair(static_cast<uint8_t>(kind), name), n);
    if (n != m_namespaces.size())
        m_namespaces.emplace_back(kind, name);
    return i;
}

uint32_t AbcBuilder::privateNs(std::string_view uri)
{
    m_namespaces.emplace_back(NsKind::Private, string(uri));
    return static_cast<uint32_t>(m_namespaces.size());
}

uint32_t AbcBuilder::nsSet(const std::vector<uint32_t>& namespaces)
{
    size_t n = m_nsSets.size();
    uint32_t i = intern(m_nsSetIndex, namespaces, n);
    if (n != m_nsSets.size())
        m_nsSets.push_back(namespaces);
    return i;
}

uint32_t AbcBuilder::qname(uint32_t nsIndex, uint32_t nameIndex)
{
    size_t n = m_multinames.size();
    uint32_t i = intern(m_multinameIndex, std::tuple(static_cast<uint8_t>(MnKind::QName), nsIndex, nameIndex), n);
    if (n != m_multinames.size())
        m_multinames.push_back(MultinameSpec {MnKind::QName, nsIndex, nameIndex, 0, 0, {}});
    return i;
}

uint32_t AbcBuilder::qname(std::string_view package, std::string_view name)
{
    return qname(packageNs(package), string(name));
}

uint32_t AbcBuilder::typeName(uint32_t base, uint32_t param)
{
    size_t n = m_multinames.size();
    uint32_t i = intern(m_multinameIndex, std::tuple(static_cast<uint8_t>(MnKind::TypeName), base, param), n);
    if (n != m_multinames.size())
        m_multinames.push_back(MultinameSpec {MnKind::TypeName, 0, 0, 0, base, {param}});
    return i;
}

uint32_t AbcBuilder::multiname(const MultinameSpec& spec)
{
    m_multinames.push_back(spec);
    return static_cast<uint32_t>(m_multinames.size());
}

uint32_t AbcBuilder::method(const MethodSpec& spec)
{
    m_methods.push_back(spec);
    return static_cast<uint32_t>(m_methods.size() - 1);
}

uint32_t AbcBuilder::metadata(uint32_t name, const std::vector<std::pair<uint32_t, uint32_t>>& items)
{
    m_metadata.emplace_back(name, items);
    return static_cast<uint32_t>(m_metadata.size() - 1);
}

uint32_t AbcBuilder::addClass(const ClassSpec& spec)
{
    m_classes.push_back(spec);
    return static_cast<uint32_t>(m_classes.size() - 1);
}

uint32_t AbcBuilder::script(const ScriptSpec& spec)
{
    m_scripts.push_back(spec);
    return static_cast<uint32_t>(m_scripts.size() - 1);
}

uint32_t AbcBuilder::body(const BodySpec& spec)
{
    m_bodies.push_back(spec);
    return static_cast<uint32_t>(m_bodies.size() - 1);
}

void AbcBuilder::setVersion(uint16_t minor, uint16_t major)
{
    m_minor = minor;
    m_major = major;
}

void AbcBuilder::overrideCount(Section section, uint32_t count)
{
    m_countOverrides[static_cast<size_t>(section)] = count;
}

BuiltBlock AbcBuilder::build() const
{
    BuiltBlock out;
    ByteWriter w;
    auto count = [&](Section s, uint32_t real) {
        out.sections[static_cast<size_t>(s)] = w.size();
        w.varint(m_countOverrides[static_cast<size_t>(s)].value_or(real));
    };

    w.u16(m_minor);
    w.u16(m_major);
    count(Section::IntPool, poolCount(m_ints.size()));
    for (int32_t v : m_ints)
        w.s32(v);
    count(Section::UIntPool, poolCount(m_uints.size()));
    for (uint32_t v : m_uints)
        w.varint(v);
    count(Section::DoublePool, poolCount(m_doubles.size()));
    for (double v : m_doubles)
        w.d64(v);
    count(Section::StringPool, poolCount(m_strings.size()));
    for (const std::string& s : m_strings) {
        w.varint(static_cast<uint32_t>(s.size()));
        w.bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
    }
    count(Section::NamespacePool, poolCount(m_namespaces.size()));
    for (const auto& [kind, name] : m_namespaces) {
        w.u8(static_cast<uint8_t>(kind));
        w.varint(name);
    }
    count(Section::NsSetPool, poolCount(m_nsSets.size()));
    for (const auto& set : m_nsSets) {
        w.varint(static_cast<uint32_t>(set.size()));
        for (uint32_t n : set)
            w.varint(n);
    }
    count(Section::MultinamePool, poolCount(m_multinames.size()));
    for (const MultinameSpec& m : m_multinames) {
        w.u8(static_cast<uint8_t>(m.kind));
        switch (m.kind) {
        case MnKind::QName:
        case MnKind::QNameA:
            w.varint(m.ns);
            w.varint(m.name);
            break;
        case MnKind::RTQName:
        case MnKind::RTQNameA:
            w.varint(m.name);
            break;
        case MnKind::RTQNameL:
        case MnKind::RTQNameLA:
            break;
        case MnKind::Multiname:
        case MnKind::MultinameA:
            w.varint(m.name);
            w.varint(m.nsSet);
            break;
        case MnKind::MultinameL:
        case MnKind::MultinameLA:
            w.varint(m.nsSet);
            break;
        case MnKind::TypeName:
            w.varint(m.base);
            w.varint(static_cast<uint32_t>(m.params.size()));
            for (uint32_t p : m.params)
                w.varint(p);
            break;
        }
    }

    count(Section::Methods, static_cast<uint32_t>(m_methods.size()));
    for (const MethodSpec& m : m_methods) {
        w.varint(static_cast<uint32_t>(m.paramTypes.size()));
        w.varint(m.returnType);
        for (uint32_t p : m.paramTypes)
            w.varint(p);
        w.varint(m.name);
        uint8_t flags = m.flags;
        if (!m.options.empty())
            flags |= MethodFlag::HasOptional;
        if (!m.paramNames.empty())
            flags |= MethodFlag::HasParamNames;
        w.u8(flags);
        if (flags & MethodFlag::HasOptional) {
            w.varint(static_cast<uint32_t>(m.options.size()));
            for (const OptionalValue& o : m.options) {
                w.varint(o.index);
                w.u8(o.kind);
            }
        }
        if (flags & MethodFlag::HasParamNames) {
            for (uint32_t n : m.paramNames)
                w.varint(n);
        }
    }

    count(Section::Metadata, static_cast<uint32_t>(m_metadata.size()));
    for (const auto& [name, items] : m_metadata) {
        w.varint(name);
        w.varint(static_cast<uint32_t>(items.size()));
        for (const auto& [key, value] : items) {
            w.varint(key);
            w.varint(value);
        }
    }

    count(Section::Classes, static_cast<uint32_t>(m_classes.size()));
    for (const ClassSpec& c : m_classes) {
        w.varint(c.name);
        w.varint(c.superName);
        w.u8(c.flags);
        if (c.flags & ClassFlag::ProtectedNs)
            w.varint(c.protectedNs);
        w.varint(static_cast<uint32_t>(c.interfaces.size()));
        for (uint32_t i : c.interfaces)
            w.varint(i);
        w.varint(c.iinit);
        writeTraits(w, c.instanceTraits);
    }
    for (const ClassSpec& c : m_classes) {
        w.varint(c.cinit);
        writeTraits(w, c.classTraits);
    }

    count(Section::Scripts, static_cast<uint32_t>(m_scripts.size()));
    for (const ScriptSpec& s : m_scripts) {
        w.varint(s.init);
        writeTraits(w, s.traits);
    }

    count(Section::Bodies, static_cast<uint32_t>(m_bodies.size()));
    for (const BodySpec& b : m_bodies) {
        w.varint(b.method);
        w.varint(b.maxStack);
        w.varint(b.localCount);
        w.varint(b.initScopeDepth);
        w.varint(b.maxScopeDepth);
        w.varint(static_cast<uint32_t>(b.code.size()));
        out.codeOffsets.push_back(w.size());
        w.bytes(b.code);
        w.varint(static_cast<uint32_t>(b.exceptions.size()));
        for (const ExceptionSpec& e : b.exceptions) {
            w.varint(e.from);
            w.varint(e.to);
            w.varint(e.target);
            w.varint(e.type);
            w.varint(e.varName);
        }
        writeTraits(w, b.traits);
    }
    out.bytes = w.take();
    return out;
}

}  // namespace abctest
