// Test-only family expert: the scope expert plus the rules a device family adds,
// with the values of one model (two channels, 500 MHz onboard sample clock,
// FPGA clock at a quarter of it, ranges 0.04 V to 40 V). It writes every node
// the scope expert leaves to the family, so that a session verifies and commits.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "midt/builders/DefaultEnforcer.h"
#include "qvsdo/ConstBuilder.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "qvsdo/expert/ScopeExpert.h"
#include "support/exception.h"

namespace testing_family {

using midt::CoercedReaderAccessor;
using midt::CoercedReaderRecruiterInterface;
using midt::CoercedWriterAccessor;
using midt::CoercedWriterRecruiterInterface;
using qvsdo::Interval;

// Completes a scope expert with fixed device limits and small rules that derive the remaining
// nodes. Each rule binds its input and output nodes in its constructor and does its work in
// resolve, which reads the inputs and then writes a node, raises an error or calls the hardware.
// TestFamilyExpert creates the rules once the scope expert is built, first for each channel and
// then for the device. Rules that compute or check go to the verify root, and those that program a
// channel go to the commit root. The channel rules and several device rules share the tisFactor
// node that InterleavingRule writes.
inline constexpr double kMaxRealTimeRate = 500000000.0;
// At 500 MHz this gives an FPGA clock of 125 MHz. The same number feeds the ratio node and the
// samples per FPGA cycle, so both change together.
inline constexpr uint32_t kSampleClockToFpgaRatio = 4;
// The largest count accepted without further permission: MaxRecordsRule lets a larger one through
// when allowMoreRecordsThanMemory is set.
inline constexpr uint32_t kMaxRecords = 100000;

// The tolerance is absolute, not relative. It absorbs rounding in values such as 0.04 or 1000000
// while keeping neighbouring table entries well apart.
inline bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-8;
}

/// Largest offset of a range at an input impedance.
class MaximumOffsetRule : public midt::BuilderBase {
public:
    // In each initializer the name inside the parentheses is the parameter, which hides the member
    // of the same name. BuilderBase is constructed before the members, so getDependencyEnabled can
    // be used here.
    MaximumOffsetRule(midt::Dependency& root, CoercedReaderRecruiterInterface<double>& range,
                      CoercedReaderRecruiterInterface<double>& impedance,
                      CoercedWriterRecruiterInterface<double>& out)
        : BuilderBase(&root, "MaximumOffsetBuilder"), range(getDependencyEnabled(), range),
          impedance(getDependencyEnabled(), impedance), out(getDependencyEnabled(), out) {}
    void resolve() override {
        const double r = range.read();
        const double z = impedance.read();
        // Zero remains when the impedance is neither 50 ohms nor 1 megohm, and is also the result
        // for a range above 40 V at 1 megohm. At 1 megohm a range of 0.4 V gives 5, 1 V gives 20
        // and 10 V gives 100. At 50 ohms the 10 V range gives 2 and any other range 5.
        double m = 0;
        if (near(z, 1000000.0))
            m = r <= 0.4 + 1e-8 ? 5 : r <= 4 + 1e-8 ? 20 : r <= 40 + 1e-8 ? 100 : 0;
        else if (near(z, 50.0))
            m = near(r, 10.0) ? 2 : 5;
        out.write(m);
    }

private:
    CoercedReaderAccessor<double> range, impedance;
    CoercedWriterAccessor<double> out;
};

// Lists the vertical ranges a channel may use at its present impedance. The 50 ohm input stops at
// 10 V, while any other impedance gets the full list up to 40 V.
class AllowedRangesRule : public midt::BuilderBase {
public:
    AllowedRangesRule(midt::Dependency& root, CoercedReaderRecruiterInterface<double>& impedance,
                      CoercedWriterRecruiterInterface<std::vector<double>>& out)
        : BuilderBase(&root, "AllowedRangesBuilder"), impedance(getDependencyEnabled(), impedance),
          out(getDependencyEnabled(), out) {}
    void resolve() override {
        if (near(impedance.read(), 50.0))
            out.write({0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10});
        else
            out.write({0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20, 40});
    }

private:
    CoercedReaderAccessor<double> impedance;
    CoercedWriterAccessor<std::vector<double>> out;
};

/// The front end's actual range, scaled by the probe attenuation.
class ActualRangeRule : public midt::BuilderBase {
public:
    // Takes the channel's settings from its commit nodes, the same ones ChannelCommitRule sends to
    // the device, so the range is computed for the configuration that will be programmed. The
    // hardware pointer is kept but not owned and must outlive the rule.
    ActualRangeRule(midt::Dependency& root, uint32_t channel, qvsdo::HardwareInterface* hardware,
                    qvsdo::CommitChannelNodes& settings,
                    CoercedReaderRecruiterInterface<double>& probe,
                    CoercedReaderRecruiterInterface<uint32_t>& tis,
                    CoercedWriterRecruiterInterface<Interval>& out)
        : BuilderBase(&root, "ActualRangeBuilder"), channel(channel), hardware(hardware),
          impedance(getDependencyEnabled(), settings.impedance),
          range(getDependencyEnabled(), settings.verticalRange),
          offset(getDependencyEnabled(), settings.verticalOffset),
          bandwidth(getDependencyEnabled(), settings.bandwidth),
          coupling(getDependencyEnabled(), settings.coupling),
          corrected(getDependencyEnabled(), settings.digitalCorrectionEnabled),
          adjust(getDependencyEnabled(), settings.digitalRangeAdjust),
          probe(getDependencyEnabled(), probe), tis(getDependencyEnabled(), tis),
          out(getDependencyEnabled(), out) {}
    void resolve() override {
        // These starting values stand if the device leaves an output unwritten: a half-width of 1
        // around 0, before probe scaling.
        double r = 1.0, o = 0.0;
        hardware->getActualRange(channel, static_cast<int32_t>(coupling.read()), tis.read(),
                                 corrected.read() ? 1 : 0, &r, &o, impedance.read(), range.read(),
                                 offset.read(), bandwidth.read(), adjust.read());
        const double p = probe.read();
        // r counts as half the width and o as the centre, and the probe factor scales both. With p
        // = 10, r = 0.5 and o = 0.1 the interval runs from 1 - 5 = -4 to 1 + 5 = 6.
        out.write(Interval{p * o - p * r, p * o + p * r});
    }

private:
    uint32_t channel;
    qvsdo::HardwareInterface* hardware;
    CoercedReaderAccessor<double> impedance, range, offset, bandwidth;
    CoercedReaderAccessor<qvsdo::VerticalCoupling> coupling;
    CoercedReaderAccessor<bool> corrected;
    CoercedReaderAccessor<double> adjust, probe;
    CoercedReaderAccessor<uint32_t> tis;
    CoercedWriterAccessor<Interval> out;
};

/// Both converters on one channel when one channel runs faster than real time.
class InterleavingRule : public midt::BuilderBase {
public:
    InterleavingRule(midt::Dependency& root, CoercedReaderRecruiterInterface<uint32_t>& interleave,
                     CoercedReaderRecruiterInterface<double>& rate,
                     CoercedWriterRecruiterInterface<uint32_t>& out)
        : BuilderBase(&root, "TimeInterleavedSamplingBuilder"),
          interleave(getDependencyEnabled(), interleave), rate(getDependencyEnabled(), rate),
          out(getDependencyEnabled(), out) {}
    // Rates up to 500 MHz give 1, whatever the interleave factor. At 1 GHz a factor of 1 gives 2,
    // while a factor of 2 raises the error before anything is written. The 1e-8 margin keeps a
    // rate that is 500 MHz apart from rounding on the real-time side.
    void resolve() override {
        const uint32_t n = interleave.read();
        const double f = rate.read();
        if (n == 2 && f > kMaxRealTimeRate + 1e-8)
            QVERR_RAISE(qverr::code(0xBFFA40B5));
        out.write(f <= kMaxRealTimeRate + 1e-8 ? 1u : 2u);
    }

private:
    CoercedReaderAccessor<uint32_t> interleave;
    CoercedReaderAccessor<double> rate;
    CoercedWriterAccessor<uint32_t> out;
};

// Writes f(a, b) to one node, for any function of two inputs and not just a product. The type of f
// is a template parameter, so each lambda is named through decltype where a rule is created.
template <class A, class B, class Out, class F> class ProductRule : public midt::BuilderBase {
public:
    ProductRule(midt::Dependency& root, const char* name, CoercedReaderRecruiterInterface<A>& a,
                CoercedReaderRecruiterInterface<B>& b, CoercedWriterRecruiterInterface<Out>& out,
                F f)
        : BuilderBase(&root, name), a(getDependencyEnabled(), a), b(getDependencyEnabled(), b),
          out(getDependencyEnabled(), out), f(f) {}
    // Both inputs are read on each run, even when f ignores one. A rule that needs a single input
    // therefore passes the same node twice.
    void resolve() override { out.write(f(a.read(), b.read())); }

private:
    CoercedReaderAccessor<A> a;
    CoercedReaderAccessor<B> b;
    CoercedWriterAccessor<Out> out;
    // Held by value, so the rule keeps its own copy after the local lambda in addDeviceRules has
    // gone out of scope.
    F f;
};

// A pure check that writes no node: its effect is to raise an error or to let the configuration
// pass.
class MaxRecordsRule : public midt::BuilderBase {
public:
    MaxRecordsRule(midt::Dependency& root, CoercedReaderRecruiterInterface<uint64_t>& records,
                   CoercedReaderRecruiterInterface<bool>& allow)
        : BuilderBase(&root, "MaxRecordsBuilder"), records(getDependencyEnabled(), records),
          allow(getDependencyEnabled(), allow) {}
    void resolve() override {
        // The limit itself is accepted: 100000 records pass and 100001 raise the error unless the
        // permission is set. The permission is read only when the count is over the limit.
        if (records.read() > kMaxRecords && !allow.read())
            QVERR_RAISE(qverr::code(0xBFFA4003));
    }

private:
    CoercedReaderAccessor<uint64_t> records;
    CoercedReaderAccessor<bool> allow;
};

// Sends one channel's settings to the hardware as a single commitChannel call. It has no output
// node, and the hardware pointer is borrowed, not owned.
class ChannelCommitRule : public midt::BuilderBase {
public:
    ChannelCommitRule(midt::Dependency& root, uint32_t channel, qvsdo::HardwareInterface* hardware,
                      qvsdo::CommitChannelNodes& s)
        : BuilderBase(&root, "ChannelCommitBuilder"), channel(channel), hardware(hardware),
          impedance(getDependencyEnabled(), s.impedance),
          range(getDependencyEnabled(), s.verticalRange),
          offset(getDependencyEnabled(), s.verticalOffset),
          bandwidth(getDependencyEnabled(), s.bandwidth),
          coupling(getDependencyEnabled(), s.coupling),
          corrected(getDependencyEnabled(), s.digitalCorrectionEnabled),
          adjust(getDependencyEnabled(), s.digitalRangeAdjust) {}
    void resolve() override {
        // The argument order must match commitChannel, since several neighbours are doubles that
        // the compiler would let change places. On a RecordingDevice, channel 0 with coupling
        // number 1, correction on, 50 ohms, range 1, offset 0, bandwidth 100 MHz and adjustment 1
        // is logged as "commitChannel(0, 1, 1, 50, 1, 0, 100000000, 1)".
        hardware->commitChannel(channel, static_cast<int32_t>(coupling.read()),
                                corrected.read() ? 1 : 0, impedance.read(), range.read(),
                                offset.read(), bandwidth.read(), adjust.read());
    }

private:
    uint32_t channel;
    qvsdo::HardwareInterface* hardware;
    CoercedReaderAccessor<double> impedance, range, offset, bandwidth;
    CoercedReaderAccessor<qvsdo::VerticalCoupling> coupling;
    CoercedReaderAccessor<bool> corrected;
    CoercedReaderAccessor<double> adjust;
};

// Adds the family's rules in its constructor, after the ScopeExpert constructor has run, because
// they attach to the roots and nodes obtained from that base.
class TestFamilyExpert : public qvsdo::ScopeExpert {
public:
    TestFamilyExpert(qvsdo::ScopeSessionAttributes* attributes, qvsdo::HardwareInterface* hardware,
                     rocout::RoCoSessionInterface* routes, const std::string& resourceDescriptor,
                     const std::string& routingName, int sessionNumber)
        : ScopeExpert(attributes, hardware, routes, resourceDescriptor, routingName, sessionNumber,
                      [](std::string s) { return s; }) {
        // The loop follows the number of channel attributes, not a fixed two, so the rule total
        // grows with it: two channels give 2 * 11 + 24 = 46.
        for (size_t i = 0; i < attributes->channels.size(); ++i)
            addChannelRules(static_cast<uint32_t>(i));
        addDeviceRules();
    }

    /// Rules the family adds to the roots, after those of the scope expert.
    static constexpr size_t kChannelRules = 11;
    // Both counts must be kept in step by hand with the functions below. The 11 are ten verify
    // rules and one commit rule per channel; the 24 all go to the verify root.
    static constexpr size_t kDeviceRules = 24;

private:
    // T is deduced from the value and from the node, and the two must agree or the call does not
    // compile. That is why callers write 18u, 0.0 or a braced int32_t. The rule is created with
    // new and handed to the group; nothing here deletes it.
    template <class T>
    void constant(qvsdo::BuilderGroup& root, T value, CoercedWriterRecruiterInterface<T>& to) {
        root.addBuilder(new qvsdo::ConstBuilder<T>(root.getNode(), std::move(value), to));
    }

    // The index selects the same channel in the attributes, the intermediate nodes and the commit
    // nodes, so it must be valid in all three.
    void addChannelRules(uint32_t channel) {
        qvsdo::ChannelAttributes& a = getAttributes()->channels[channel];
        qvsdo::IntermediateChannelNodes& in = getIntermediateNodes().channels[channel];
        qvsdo::CommitChannelNodes& s = getCommitNodes().channels[channel];
        qvsdo::BuilderGroup& v = getVerifyRoot();
        v.addBuilder(
            new MaximumOffsetRule(v.getNode(), s.verticalRange, s.impedance, in.maximumOffset));
        v.addBuilder(new AllowedRangesRule(v.getNode(), s.impedance, in.allowedVerticalRanges));
        // These are the two impedances MaximumOffsetRule recognises. A third one added here would
        // get a maximum offset of 0 until that rule handles it as well.
        constant(v, std::vector<double>{50.0, 1000000.0}, in.allowedImpedances);
        constant(v, std::vector<double>{20000000.0, 100000000.0}, in.allowedBandwidths);
        // Has to stay one of the allowed bandwidths listed just above; change the two together.
        constant(v, 100000000.0, in.defaultBandwidth);
        constant(v, 18u, in.datapathResolution);
        v.addBuilder(new midt::DefaultEnforcerBuilder<double>(
            v.getNode(), a.highPassFilterFrequency, qverr::kErrorInvalidValue));
        v.addBuilder(new midt::DefaultEnforcerBuilder<bool>(
            v.getNode(), a.interleavingOffsetCorrectionEnabled, qverr::kErrorInvalidValue));
        // Written straight to a session attribute, unlike the constants above, which go to
        // intermediate nodes.
        constant(v, 0.0, a.cableSenseVoltage);
        // The tis factor is one node for the whole device, so a change in interleaving affects the
        // actual range of every channel. Its writer, InterleavingRule, is added later in
        // addDeviceRules.
        v.addBuilder(new ActualRangeRule(v.getNode(), channel, getHardware(), s,
                                         in.probeAttenuation, getIntermediateNodes().tisFactor,
                                         in.actualRange));
        // The only channel rule under the commit root, which keeps the hardware write apart from
        // the rules that compute and check.
        getCommitRoot().addBuilder(
            new ChannelCommitRule(getCommitRoot().getNode(), channel, getHardware(), s));
    }

    void addDeviceRules() {
        using qvsdo::ClockingTerminal;
        qvsdo::ScopeSessionAttributes& a = *getAttributes();
        qvsdo::IntermediateNodes& in = getIntermediateNodes();
        qvsdo::CommitNodes& cn = getCommitNodes();
        qvsdo::BuilderGroup& v = getVerifyRoot();
        midt::Dependency& vn = v.getNode();
        v.addBuilder(new midt::DefaultEnforcerBuilder<bool>(vn, a.device.skipOffsetSettlingTime,
                                                            qverr::kErrorInvalidValue));
        v.addBuilder(new midt::DefaultEnforcerBuilder<bool>(
            vn, a.device.freezeAdcInterleavingEngine, qverr::kErrorInvalidValue));
        // The constant is unsigned while the node takes int32_t, so the braces convert it to make
        // the deduced types agree.
        constant(v, int32_t{kSampleClockToFpgaRatio}, in.sampleClockToFpgaClockRatio);
        constant(v, kMaxRealTimeRate, in.onboardSampleClockRate);
        constant(v, Interval{0.0, 0.0}, in.externalClockRateRange);
        // Takes the rate the user requested and writes the factor that the next three rules read.
        v.addBuilder(new InterleavingRule(vn, cn.interleaveFactor, in.userRequestedSampleRate,
                                          in.tisFactor));
        // A 500 MHz sample clock with factor 1 stays at 500 MHz, and with factor 2 becomes 1 GHz.
        auto times = [](double rate, uint32_t tis) { return rate * tis; };
        v.addBuilder(new ProductRule<double, uint32_t, double, decltype(times)>(
            vn, "AdcSampleRateBuilder", cn.sampleClockRate, in.tisFactor, in.adcSampleRate, times));
        // Factor 1 gives 4 samples per FPGA cycle and factor 2 gives 8. The unnamed second
        // parameter is there because ProductRule takes two inputs, so tisFactor is passed for
        // both.
        auto perCycle = [](uint32_t tis, uint32_t) {
            return int32_t(kSampleClockToFpgaRatio * tis);
        };
        v.addBuilder(new ProductRule<uint32_t, uint32_t, int32_t, decltype(perCycle)>(
            vn, "SamplesPerFpgaClockCyclePerChannelBuilder", in.tisFactor, in.tisFactor,
            in.samplesPerFpgaClockCyclePerChannel, perCycle));
        // Runs opposite to the factor: 1 gives 2, and 2 gives 1. The result goes to a session
        // attribute, not to an intermediate node.
        auto increment = [](uint32_t tis, uint32_t) { return tis == 1 ? 2u : 1u; };
        v.addBuilder(new ProductRule<uint32_t, uint32_t, uint32_t, decltype(increment)>(
            vn, "SynxDivisorIncrementBuilder", in.tisFactor, in.tisFactor, a.synx.internal6469,
            increment));
        constant(v, 0.0, in.analogDelayForBandwidth);
        constant(v, -9.2304328e-08, in.ioConnectorAnalogDelay);
        constant(v, 40u, in.triggerInterpolatorRearmCycles);
        constant(v, 41u, in.minimumRefToRefHoldoffCycles);
        constant(v, 5u, in.lastPretriggerSampleToReadyForRefCycles);
        constant(v, 18u, in.deadTimeBetweenRecordsCycles);
        constant(v, 0.0, in.minimumStartToRefHoldoff);
        constant(v, std::vector<ClockingTerminal>{ClockingTerminal::NoSource},
                 in.allowedReferenceClockDestinations);
        constant(
            v, std::vector<ClockingTerminal>{ClockingTerminal::NoSource, ClockingTerminal::PxiClk},
            in.allowedReferenceClockSources);
        constant(v,
                 std::vector<ClockingTerminal>{ClockingTerminal::NoSource,
                                               ClockingTerminal::InternalTimebase},
                 in.allowedSampleClockSources);
        constant(v, std::vector<ClockingTerminal>{ClockingTerminal::NoSource},
                 in.allowedSampleClockDestinations);
        constant(v,
                 std::vector<qvsdo::CableSenseMode>{qvsdo::CableSenseMode::Disabled,
                                                    qvsdo::CableSenseMode::OnDemand},
                 in.allowedCableSenseModes);
        constant(v,
                 std::vector<qvsdo::TriggerCoupling>{qvsdo::TriggerCoupling::Dc,
                                                     qvsdo::TriggerCoupling::HfReject,
                                                     qvsdo::TriggerCoupling::LfReject},
                 in.allowedTriggerCouplings);
        constant(v, 0.025, in.defaultTriggerHysteresisFraction);
        // The record count is a commit node, but the check sits under the verify root, so too many
        // records are refused by verification and not by a commit rule.
        v.addBuilder(new MaxRecordsRule(vn, cn.numberOfRecords, a.allowMoreRecordsThanMemory));
    }
};

} // namespace testing_family
