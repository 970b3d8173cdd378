// The per-channel builders of vertical range, vertical offset and bandwidth.
//
// Every comparison is tolerant (qvsdo::compareWithTolerance): values that differ by less
// than 1e-12 relative are the same range or bandwidth.
#pragma once

#include <vector>

#include "midt/Accessors.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"

namespace dsi {

/// The first element of the ascending range [first, last) not tolerantly below x; last
/// when every element is below.
const double* lowerBoundTolerant(const double* first, const double* last, double x);

/// The largest element; of tolerantly equal ones the first. NaN for an empty list.
double largestTolerant(const std::vector<double>& values);

/// Coerces the desired range up to the next range the front end offers (at the input,
/// that is divided by the probe attenuation) and hands the nominal input range on.
class VerticalRangeBuilder : public midt::BuilderBase {
public:
    VerticalRangeBuilder(midt::Dependency& root,
                         midt::CoercedWriterAttributeRecruiterInterface<double>& verticalRange,
                         midt::CoercedReaderRecruiterInterface<std::vector<double>>& allowedRanges,
                         midt::CoercedReaderRecruiterInterface<double>& probeAttenuation,
                         midt::CoercedWriterRecruiterInterface<double>& rangeSetting);

    void resolve() override;

private:
    midt::AttributeCoercedWriterAccessor<double> verticalRange;
    midt::CoercedReaderAccessor<std::vector<double>> allowedRanges;
    midt::CoercedReaderAccessor<double> probeAttenuation;
    midt::CoercedWriterAccessor<double> rangeSetting;
};

/// Checks the desired offset against the largest offset at the user side and hands the
/// offset at the input on. Writes no coerced offset.
class VerticalOffsetBuilder : public midt::BuilderBase {
public:
    VerticalOffsetBuilder(midt::Dependency& root,
                          midt::DesiredReaderAttributeRecruiterInterface<double>& verticalOffset,
                          midt::CoercedReaderRecruiterInterface<double>& maximumOffset,
                          midt::CoercedReaderRecruiterInterface<double>& probeAttenuation,
                          midt::CoercedWriterRecruiterInterface<double>& offsetSetting);

    void resolve() override;

private:
    midt::AttributeDesiredReaderAccessor<double> verticalOffset;
    midt::CoercedReaderAccessor<double> maximumOffset;
    midt::CoercedReaderAccessor<double> probeAttenuation;
    midt::CoercedWriterAccessor<double> offsetSetting;
};

/// Coerces the desired bandwidth up to the next filter bandwidth; 0 selects the default
/// bandwidth and -1 the widest.
class BandwidthBuilder : public midt::BuilderBase {
public:
    BandwidthBuilder(midt::Dependency& root,
                     midt::CoercedWriterAttributeRecruiterInterface<double>& maxInputFrequency,
                     midt::CoercedReaderRecruiterInterface<std::vector<double>>& allowedBandwidths,
                     midt::CoercedReaderRecruiterInterface<double>& defaultBandwidth);

    void resolve() override;

private:
    midt::AttributeCoercedWriterAccessor<double> maxInputFrequency;
    midt::CoercedReaderAccessor<std::vector<double>> allowedBandwidths;
    midt::CoercedReaderAccessor<double> defaultBandwidth;
};

} // namespace dsi
