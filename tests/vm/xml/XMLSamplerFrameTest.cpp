// The sampler sees an XML object's construction as a pseudo-call named
// "XML": a time sample that falls due while the object is made is stamped
// with that frame.

#include "tests/vm/xml/XmlTest.h"

#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

class XMLSamplerFrameTest : public XmlTest {
protected:
    void SetUp() override
    {
        XmlTest::SetUp();
        sampler = core->createSampler();
        core->sampler = sampler;
        // With a callback the buffer is 16 MB rather than 256 MB.
        sampler->setCallback(newFunction());
    }
    void TearDown() override
    {
        delete sampler;
        core->sampler = nullptr;
        XmlTest::TearDown();
    }
    // The top frames' labels of the time samples taken so far.
    std::vector<uintptr_t> timeSampleTops() const
    {
        uint32_t count = 0;
        const uint8_t* cursor = sampler->getSamples(count);
        std::vector<uintptr_t> tops;
        for (uint32_t i = 0; i < count; ++i) {
            Sampler::Sample sample;
            sampler->readSample(cursor, sample);
            if (sample.kind == Sampler::kTimeSample && sample.depth >= 1)
                tops.push_back(sample.frames[0].fakeName);
        }
        return tops;
    }

    Sampler* sampler = nullptr;
};

TEST_F(XMLSamplerFrameTest, AConstructionIsSampledUnderTheXMLPseudoFrame)
{
    String* label = intern("XML");
    sampler->startSampling();
    // A sample is due and no frame runs: it is taken when the construction's
    // pseudo-frame ends, with that frame on the stack.
    sampler->lastSampleTime = 0;
    sampler->sampleDue = 1;
    XMLObject* made = wrap(element("a"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(timeSampleTops(), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(label)});
    EXPECT_EQ(core->callStack, nullptr) << "the pseudo-frame was popped";

    // Without a sampler nothing is pushed or recorded.
    core->sampler = nullptr;
    sampler->sampleDue = 1;
    wrap(element("b"));
    core->sampler = sampler;
    EXPECT_EQ(timeSampleTops().size(), 1u);
    EXPECT_EQ(core->callStack, nullptr);
}

}  // namespace
}  // namespace tolvane
