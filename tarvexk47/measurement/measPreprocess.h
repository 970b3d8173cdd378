// The processing chain (id 500) and the processed waveform (id 4000).
#pragma once

#include "measurement/baseMeas.h"

/// Runs the registry's processing steps over the input, once per data and settings:
/// every step, with the settings it was added with, computes into the work array, which
/// then becomes the input of the next step and finally of every measurement.
///
/// Every run starts from the record as it arrived: the first run after new data keeps a
/// copy of it, and a later run (new settings, same data) puts that copy back first, so
/// that steps are never applied twice to the same record.
class doPreprocess : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// The processed waveform: the input (after every processing step) copied into the
/// destination. Not cached, since the destination is the caller's.
class measPreprocessed : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
