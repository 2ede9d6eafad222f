// The three statistics records as the stream and group natives make them
// (one Number per field, in field order): every getter returns its own
// field, the printed lines keep their labels and orders (the stream record
// prints its buffer lengths before its buffer byte lengths and names the
// round-trip time " srtt="), numbers print as the language prints them, and
// nothing can be assigned. Beside them, the net enumerations' fixed texts.
#include "tests/library/api/EventClassesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace net_statistics_records_test {

// A name's position is also its constructor argument's position, so entry 0 receives the first
// value. Most names double as printed labels; "SRTT", field 18 at index 17, is the one whose label
// differs. Reordering the list breaks the getter test and the printing test together.
const std::vector<std::string> kStreamInfoFields = {
    "currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond", "audioByteCount",
    "videoBytesPerSecond", "videoByteCount", "dataBytesPerSecond", "dataByteCount", "playbackBytesPerSecond",
    "droppedFrames", "audioBufferByteLength", "videoBufferByteLength", "dataBufferByteLength", "audioBufferLength",
    "videoBufferLength", "dataBufferLength", "SRTT", "audioLossRate", "videoLossRate"};
// Nineteen names in constructor order. They serve unchanged as getter names and as printed labels.
const std::vector<std::string> kMulticastInfoFields = {
    "sendDataBytesPerSecond", "sendControlBytesPerSecond", "receiveDataBytesPerSecond",
    "receiveControlBytesPerSecond", "bytesPushedToPeers", "fragmentsPushedToPeers", "bytesRequestedByPeers",
    "fragmentsRequestedByPeers", "bytesPushedFromPeers", "fragmentsPushedFromPeers", "bytesRequestedFromPeers",
    "fragmentsRequestedFromPeers", "sendControlBytesPerSecondToServer", "receiveDataBytesPerSecondFromServer",
    "bytesReceivedFromServer", "fragmentsReceivedFromServer", "receiveDataBytesPerSecondFromIPMulticast",
    "bytesReceivedFromIPMulticast", "fragmentsReceivedFromIPMulticast"};
// Eight names. The number-printing test relies on index 4 being routingSendBytesPerSecond and on
// other fields following it.
const std::vector<std::string> kGroupInfoFields = {
    "postingSendDataBytesPerSecond", "postingSendControlBytesPerSecond", "postingReceiveDataBytesPerSecond",
    "postingReceiveControlBytesPerSecond", "routingSendBytesPerSecond", "routingReceiveBytesPerSecond",
    "objectReplicationSendBytesPerSecond", "objectReplicationReceiveBytesPerSecond"};

// Builds the records by running their script classes' constructors and offers helpers that produce
// the expected values and lines.
class NetStatisticsRecordsTest : public EventClassesFixture {
protected:
    // new <record>(values...), each value a Number.
    ScriptObject* record(const char* className, const std::vector<double>& values)
    {
        ClassClosure* cls = apiClassNamed(className);
        EXPECT_NE(cls, nullptr) << className;
        // An unknown class is reported once by the expectation above, and the null result lets the
        // caller's assertion end the test.
        if (!cls)
            return nullptr;
        // Slot 0 belongs to the class and the constructor's arguments follow it. The count passed
        // below is therefore that of the values: eight values make nine entries, and construct is
        // told 8.
        std::vector<Atom> argv{cls->toAtom()};
        for (double v : values)
            argv.push_back(num(v));
        // If the constructor raises, this null object stays in place and the function returns
        // nullptr.
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(values.size()), argv.data()); });
        EXPECT_FALSE(lastError.raised) << className << ": " << lastError.className << " " << lastError.id;
        return isNonNullObject(made) ? keep(atomToObject(made)) : nullptr;
    }
    static std::vector<double> oneTo(size_t n)
    {
        // Value and field number agree: the third field gets 3. A number in a printed line thus
        // names the field it came from.
        std::vector<double> values;
        for (size_t i = 1; i <= n; ++i)
            values.push_back(static_cast<double>(i));
        return values;
    }
    // "a=1 b=2 ..." for the labels and values given.
    static std::string line(const std::vector<std::string>& labels, const std::vector<std::string>& values)
    {
        // The loop follows the labels, so there must be at least as many values. A space goes in
        // front of every item but the first, which leaves none at the end.
        std::string out;
        for (size_t i = 0; i < labels.size(); ++i)
            out += (i ? " " : "") + labels[i] + "=" + values[i];
        return out;
    }
};

TEST_F(NetStatisticsRecordsTest, EveryGetterReturnsItsOwnFieldInConstructorOrder)
{
    // The lists are held by pointer because they live at namespace scope and outlast the table.
    const struct Kind {
        const char* className;
        const std::vector<std::string>* fields;
    } kinds[] = {
        {"zinth.net.NetStreamInfo", &kStreamInfoFields},
        {"zinth.net.NetStreamMulticastInfo", &kMulticastInfoFields},
        {"zinth.net.NetGroupInfo", &kGroupInfoFields},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.className);
        // Distinct values, so that a getter reading a neighbour's slot shows.
        std::vector<double> values;
        // Gives 100, 101.5, 103 and so on. A double holds each of these exactly, so the comparison
        // below can ask for equality without a tolerance.
        for (size_t i = 0; i < kind.fields->size(); ++i)
            values.push_back(100.0 + static_cast<double>(i) * 1.5);
        ScriptObject* made = record(kind.className, values);
        ASSERT_NE(made, nullptr);
        for (size_t i = 0; i < kind.fields->size(); ++i) {
            const Atom value = read(made, (*kind.fields)[i].c_str());
            EXPECT_EQ(core->atomToNumber(value), values[i]) << (*kind.fields)[i];
        }
        // Read-only: a getter's name cannot be assigned, and the field keeps
        // its value.
        const Raised write = raised([&] { toplevel->setPublicProperty(made, (*kind.fields)[0].c_str(), num(7)); });
        EXPECT_EQ(write.className, "ReferenceError");
        EXPECT_EQ(write.id, 1074);
        EXPECT_EQ(core->atomToNumber(read(made, (*kind.fields)[0].c_str())), values[0]);
    }
}

TEST_F(NetStatisticsRecordsTest, PrintedLinesKeepTheirLabelsAndOrders)
{
    // The group record prints its fields in field order.
    ScriptObject* group = record("zinth.net.NetGroupInfo", oneTo(8));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(printed(group),
              "postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2 postingReceiveDataBytesPerSecond=3 "
              "postingReceiveControlBytesPerSecond=4 routingSendBytesPerSecond=5 routingReceiveBytesPerSecond=6 "
              "objectReplicationSendBytesPerSecond=7 objectReplicationReceiveBytesPerSecond=8");

    // The stream record: SRTT printed as " srtt=", the three buffer lengths
    // (fields 15 to 17) before the three buffer byte lengths (12 to 14).
    ScriptObject* stream = record("zinth.net.NetStreamInfo", oneTo(20));
    ASSERT_NE(stream, nullptr);
    // The getter keeps its upper-case name and returns field 18; only the printed label is in
    // lower case.
    EXPECT_EQ(core->atomToNumber(read(stream, "SRTT")), 18);
    const std::string streamLine = printed(stream);
    EXPECT_NE(streamLine.find(" srtt=18"), std::string::npos) << streamLine;
    // The fragment spans the seam between the two groups of buffer fields, so it matches only if
    // the lengths come first and the byte lengths follow directly.
    EXPECT_NE(streamLine.find(" audioBufferLength=15 videoBufferLength=16 dataBufferLength=17 audioBufferByteLength=12"),
              std::string::npos)
        << streamLine;
    std::vector<std::string> labels;
    std::vector<std::string> values;
    // Field numbers, counted from 1, in the order they are printed. After field 11 the line jumps
    // to 15, 16 and 17, goes back to 12, 13 and 14, and carries on with 18.
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 12, 13, 14, 18, 19, 20};
    for (int field : order) {
        // Turns the field number into a list index: 18 becomes 17, the entry "SRTT", whose label
        // is replaced on the next line.
        const std::string& name = kStreamInfoFields[static_cast<size_t>(field - 1)];
        labels.push_back(name == "SRTT" ? "srtt" : name);
        values.push_back(std::to_string(field));
    }
    // The whole line is compared here, so extra, missing or repeated fields fail as well, which
    // the two searches above would not notice.
    EXPECT_EQ(streamLine, line(labels, values));

    // The multicast record prints in field order, each label the getter's
    // name.
    ScriptObject* multicast = record("zinth.net.NetStreamMulticastInfo", oneTo(19));
    ASSERT_NE(multicast, nullptr);
    // The list still holds the stream record's twenty values and must be emptied before the
    // nineteen of this record go in.
    values.clear();
    for (int i = 1; i <= 19; ++i)
        values.push_back(std::to_string(i));
    EXPECT_EQ(printed(multicast), line(kMulticastInfoFields, values));
}

TEST_F(NetStatisticsRecordsTest, NumbersPrintAsTheLanguagePrintsThem)
{
    const double nan = std::nan("");
    // The rows cover the edges of number printing: 1e21 is where the language changes to exponent
    // form, 123456789012 does not fit in 32 bits yet prints all its digits, and negative zero
    // loses its sign.
    const struct Row {
        double value;
        const char* text;
    } rows[] = {
        {0.5, "0.5"}, {nan, "NaN"}, {-3, "-3"}, {1e21, "1e+21"}, {123456789012, "123456789012"},
        {1.0 / 0.0, "Infinity"}, {-0.0, "0"},
    };
    for (const Row& row : rows) {
        std::vector<double> values(8, 0);
        // Index 4 is the fifth argument, routingSendBytesPerSecond. The other fields stay 0.
        values[4] = row.value;
        ScriptObject* group = record("zinth.net.NetGroupInfo", values);
        ASSERT_NE(group, nullptr);
        const std::string text = printed(group);
        // The space after the number ends the match, so "0.5" cannot be found inside a longer
        // number such as 0.55. This works because the field is not the last one on the line.
        EXPECT_NE(text.find(std::string(" routingSendBytesPerSecond=") + row.text + " "), std::string::npos)
            << row.text << ": " << text;
        // Printing the field's value by itself must give the same text, which ties the record's
        // formatting to the language's own.
        EXPECT_EQ(printed(read(group, "routingSendBytesPerSecond")), row.text);
    }
}

TEST_F(NetStatisticsRecordsTest, EnumerationConstantsAreFixedTexts)
{
    // Samples from each enumeration class, holding the constant's name and the text scripts see.
    const struct Constant {
        const char* className;
        const char* name;
        const char* value;
    } constants[] = {
        {"zinth.net.NetGroupSendResult", "NO_ROUTE", "no route"},
        {"zinth.net.NetGroupSendResult", "SENT", "sent"},
        {"zinth.net.NetGroupSendMode", "NEXT_DECREASING", "nextDecreasing"},
        {"zinth.net.NetGroupReceiveMode", "NEAREST", "nearest"},
        {"zinth.net.NetGroupReplicationStrategy", "LOWEST_FIRST", "lowestFirst"},
        {"zinth.net.NetStreamAppendBytesAction", "END_SEQUENCE", "endSequence"},
        {"zinth.net.NetStreamPlayTransitions", "APPEND_AND_WAIT", "appendAndWait"},
    };
    for (const Constant& c : constants) {
        // The constants are properties of the class object itself, so no instance is made.
        ScriptObject* cls = apiClass(c.className);
        ASSERT_NE(cls, nullptr) << c.className;
        EXPECT_EQ(printed(read(cls, c.name)), c.value) << c.className << "." << c.name;
        const Raised write = raised([&] { toplevel->setPublicProperty(cls, c.name, str("x")); });
        EXPECT_EQ(write.className, "ReferenceError") << c.name;
        EXPECT_EQ(write.id, 1074) << c.name;
        // Reading again shows that the refused assignment also left the value alone, since an
        // error alone would not prove it.
        EXPECT_EQ(printed(read(cls, c.name)), c.value) << "unchanged";
    }
}

}  // namespace net_statistics_records_test
}  // namespace tolvane
