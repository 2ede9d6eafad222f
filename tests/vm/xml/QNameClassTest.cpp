#include "XmlTest.h"

#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

class QNameClassTest : public XmlTest {
protected:
    QNameObject* construct(std::vector<Atom> args)
    {
        args.insert(args.begin(), kUndefinedAtom);
        return asQNameObject(qnameClass->construct(static_cast<int32_t>(args.size() - 1), args.data()));
    }
    Atom call(std::vector<Atom> args)
    {
        args.insert(args.begin(), kUndefinedAtom);
        return qnameClass->call(static_cast<int32_t>(args.size() - 1), args.data());
    }
};

TEST_F(QNameClassTest, ConstructAndCall)
{
    QNameObject* any = construct({key("*")});
    EXPECT_EQ(text(any->get_localName()), "*");
    EXPECT_EQ(any->get_uri(), kNullStringAtom);

    QNameObject* plain = construct({});
    EXPECT_EQ(text(plain->get_localName()), "");
    EXPECT_EQ(textOf(plain->get_uri()), textOf(toplevel->currentDefaultNamespace()->getURI()->toAtom()));

    QNameObject* q = construct({ns("p", "urn:p")->toAtom(), key("a")});
    EXPECT_EQ(textOf(q->get_uri()), "urn:p");
    EXPECT_EQ(construct({q->toAtom()}), q);
    EXPECT_EQ(call({q->toAtom()}), q->toAtom());
    EXPECT_NE(call({q->toAtom(), key("b")}), q->toAtom());

    EXPECT_EQ(construct({kNullObjectAtom, key("a")})->get_uri(), kNullStringAtom);
    EXPECT_EQ(textOf(construct({key("urn:s"), key("a")})->get_uri()), "urn:s");
    EXPECT_EQ(textOf(construct({q->toAtom(), key("c")})->get_uri()), "urn:p");
    EXPECT_EQ(text(construct({kUndefinedAtom, key("d")})->get_localName()), "d");
}

TEST_F(QNameClassTest, ForInGivesUriThenLocalName)
{
    QNameObject* q = construct({ns("p", "urn:p")->toAtom(), key("a")});
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (int32_t k = q->nextNameIndex(0); k != 0; k = q->nextNameIndex(k)) {
        names.push_back(textOf(q->nextName(k)));
        values.push_back(textOf(q->nextValue(k)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"uri", "localName"}));
    EXPECT_EQ(values, (std::vector<std::string>{"urn:p", "a"}));
    EXPECT_EQ(q->nextName(3), kNullStringAtom);
}

}  // namespace
}  // namespace tolvane
