// The calibration C API's data access (values, keys, lists and their copy-out) and its
// storage (flash records, commits, XML files, misc info and password), through the exports
// on real hardware over the simulated module and on a simulated K48.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/CalibrationPassword.h"
#include "hardware/realHardware.h"
#include "hardware/simulatedModule.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvK47Cal.h"
#include "xlator/xlatorTestUtil.h"

namespace {

using testing_payload::Payload;
using testing_status::Record;

// The null-pointer test passes this value beside an open session's handle. Its value carries no
// meaning for the test beyond not being a handle that the test opened.
constexpr uint64_t kCdxUnknownHandle = 0xCA1B0002;
// The hexadecimal codes do not fit a signed 32-bit literal, so each is an unsigned value cast to
// the type the exports return. 0xBFFA9053 is 3220869203 and becomes -1074098093 after the cast.
// Without it the constant would be unsigned and comparisons with the returned code would mix
// signedness.
constexpr int32_t kCdxNullPtr = static_cast<int32_t>(0xBFFA9053);
constexpr int32_t kCdxBufferTooSmall = static_cast<int32_t>(0xBFFA90F1);
constexpr int32_t kCdxKeyNotFound = static_cast<int32_t>(0xBFFA8313);
constexpr int32_t kCdxInvalidParameter = -52005;
constexpr int32_t kCdxInternal = -52003;
constexpr int32_t kCdxCorruptFlash = static_cast<int32_t>(0xBFFA9174);
constexpr int32_t kCdxWrongPassword = static_cast<int32_t>(0xBFFA9116);
constexpr int32_t kCdxMiscInfoBadLength = static_cast<int32_t>(0xBFFA901A);
constexpr int32_t kCdxMiscInfoTooLong = static_cast<int32_t>(0xBFFA901F);
constexpr int32_t kCdxSectionSignature = static_cast<int32_t>(0xBFFA9178);
/// An output nothing has written.
constexpr double kCdxUntouched = 99.0;

// Filters the payload's entries by their usage text and keeps their order. Entries with another
// usage are dropped, so comparing the result with a one-element vector proves that exactly one
// parameter was named, and an empty result proves that none was.
std::vector<std::string> cdxParameterNames(const qverr_Status& status) {
    std::vector<std::string> names;
    for (const testing_payload::Entry& e : Payload(status).entries())
        if (e.usage == "kUsageTypeParameterName")
            names.push_back(e.value);
    return names;
}

// Reads the symbolic name that travels in the payload beside the number. Tests compare both, so a
// right code carrying the wrong constant is still noticed.
std::string cdxConstant(const qverr_Status& status) {
    return Payload(status).member("error_constant");
}

/// A calibration session on a real hardware object over a fresh simulated module.
class CdxRealSession {
public:
    // The module's session has to exist first, because open() passes its number on to the
    // calibration API. The checks here and in the destructor are EXPECT rather than ASSERT because
    // ASSERT returns from the function, which constructors and destructors do not allow.
    explicit CdxRealSession(int32_t calDataLevel) {
        fpga = module.openSession();
        open(calDataLevel);
    }
    // Closes in the reverse order of opening: the calibration session was built on the module
    // session, so it goes first. The module itself is a member and therefore outlives both calls.
    ~CdxRealSession() {
        close();
        EXPECT_EQ(QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
    }
    // The destructor closes both handles, so a copy would close the same two sessions a second
    // time.
    CdxRealSession(const CdxRealSession&) = delete;
    CdxRealSession& operator=(const CdxRealSession&) = delete;

    // Overwrites the handle without closing what it held, so a test that reopens must call close()
    // first. A failure is recorded with the status text but does not stop the test. Tests that
    // expect an opening to fail call the export directly with a handle variable of their own.
    void open(int32_t calDataLevel) {
        Record r;
        EXPECT_EQ(
            qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), calDataLevel, &handle, &r), 0)
            << r.text();
    }
    // Can be called twice: the handle is set to zero afterwards and a zero handle is skipped.
    // Tests rely on this when they close early to reload from flash, since the destructor calls it
    // again.
    void close() {
        if (handle != 0) {
            EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);
        }
        handle = 0;
    }
    // Takes the bytes from the simulated module and not through the calibration handle. That gives
    // the storage tests a view of the flash that does not depend on what the API reports about its
    // own writes.
    std::vector<uint8_t> section(uint32_t index) const {
        return qvtest::calFlashSection(module, index);
    }

    // Declared before the two session numbers that refer to it. Members are destroyed after the
    // destructor's body has run, so the module is still there while both sessions are being
    // closed.
    qvtest::SimulatedModule module;
    uint32_t fpga = 0;
    // Zero means that no calibration session is open; close() relies on it.
    uint64_t handle = 0;
};

// A calibration session with no hardware behind it, for tests of the data access alone and of the
// flash functions on a simulated K48. Unlike a real session opened at load level 4, its keyed
// values can be read before anything has been set, which several tests here depend on.
class CdxSimulatedSession {
public:
    // The opening is checked but does not abort the constructor, so after a failure the test goes
    // on and its later calls report errors as well.
    CdxSimulatedSession() { EXPECT_EQ(qvK47Cal_OpenSimulatedSession(&handle, nullptr), 0); }
    ~CdxSimulatedSession() { EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0); }
    CdxSimulatedSession(const CdxSimulatedSession&) = delete;
    CdxSimulatedSession& operator=(const CdxSimulatedSession&) = delete;
    uint64_t handle = 0;
};

// --- keyed values ------------------------------------------------------------------------

/// channel, adcCores, impedance, bandwidth, coupling, verticalRange, inputAttenuation.
using CdxKey = std::array<uint32_t, 7>;
/// The first value outside each field's range (inputAttenuation has none).
constexpr CdxKey kCdxFirstInvalid = {2, 2, 2, 2, 2, 10, 0};

// One row of the keyed-value table. The functions flatten a value's outputs into a vector of
// doubles, so one test body can drive values of very different shapes. The order in which get
// fills the vector has to match the order in which expected builds it.
struct CdxKeyed {
    const char* name;
    // Marks the key fields that tell entries apart for this value. The test puts unrelated numbers
    // in the others and expects the same entry to be found, so a wrong flag here makes the test
    // fail rather than skip a check.
    std::array<bool, 7> used;
    // The seed is the one source of all the stored numbers, so two calls with different seeds
    // store distinguishable values and expected can work out the same numbers again.
    std::function<int32_t(uint64_t, const CdxKey&, double seed, qverr_Status*)> set;
    /// Outputs start at kCdxUntouched; `valid` is left as the caller set it unless written.
    std::function<int32_t(uint64_t, const CdxKey&, std::vector<double>&, bool&, qverr_Status*)> get;
    std::function<std::vector<double>(double seed)> expected;
    // Receives the key because some invalidations reach a single channel, or a channel and an
    // impedance, while others take a whole section and ignore it.
    std::function<int32_t(uint64_t, const CdxKey&)> invalidate;
};

// Spreads a key over the seven separate arguments the exports take. The parameter is pasted seven
// times without parentheses, so pass a plain variable name: an expression such as *p would turn
// into *p[0].
#define CDX_KEY(k) k[0], k[1], k[2], k[3], k[4], k[5], k[6]

// Builds the table afresh for each call. The lambdas capture nothing, so a row can be copied or
// outlive the vector it came from.
std::vector<CdxKeyed> cdxKeyedCases() {
    return {
        {"adc",
         {true, true, false, false, false, false, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             // For seed 3 this stores a gain of 1003, an offset of 3 and the negative flag 1. The
             // three outputs differ from one another and from 99, so a swapped or unwritten output
             // shows up.
             return qvK47Cal_SetAdcCalData(h, CDX_KEY(k), static_cast<uint16_t>(1000 + seed),
                                           static_cast<uint8_t>(seed), 1, s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             // Each output begins at 99, the value of kCdxUntouched. When the call fails without
             // writing, the vector built below holds nothing but 99 and expectCdxUntouched accepts
             // it.
             uint16_t gain = 99;
             uint8_t offset = 99, negative = 99;
             const int32_t code =
                 qvK47Cal_GetAdcCalData(h, CDX_KEY(k), &gain, &offset, &negative, &valid, s);
             out = {double(gain), double(offset), double(negative)};
             return code;
         },
         [](double seed) {
             return std::vector<double>{1000 + seed, seed, 1};
         },
         [](uint64_t h, const CdxKey&) {
             // Invalidates the whole factory section, which the bandwidth, magnitude response and
             // equalization rows share. Entries left by earlier rows lose their validity too; that
             // does no harm because the test has finished with a row before it moves to the next.
             return qvK47Cal_InvalidateFactoryCalSection(h, nullptr);
         }},
        {"front-end bandwidth",
         {true, false, true, false, false, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             return qvK47Cal_SetOmicBwCalData(h, CDX_KEY(k), static_cast<uint8_t>(seed), s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             uint8_t bandwidth = 99;
             const int32_t code = qvK47Cal_GetOmicBwCalData(h, CDX_KEY(k), &bandwidth, &valid, s);
             out = {double(bandwidth)};
             return code;
         },
         [](double seed) { return std::vector<double>{seed}; },
         [](uint64_t h, const CdxKey&) {
             return qvK47Cal_InvalidateFactoryCalSection(h, nullptr);
         }},
        {"compensated attenuation",
         {true, false, false, false, false, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             return qvK47Cal_SetCompensatedAttenuationCalData(h, CDX_KEY(k),
                                                              static_cast<uint16_t>(500 + seed), s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             uint16_t dacCode = 99;
             const int32_t code =
                 qvK47Cal_GetCompensatedAttenuationCalData(h, CDX_KEY(k), &dacCode, &valid, s);
             out = {double(dacCode)};
             return code;
         },
         [](double seed) { return std::vector<double>{500 + seed}; },
         [](uint64_t h, const CdxKey& k) {
             // Reaches the entries of one channel, so it is given the key's first field and
             // nothing else of it.
             return qvK47Cal_InvalidateCompensatedAttenuationCalSection(h, k[0], nullptr);
         }},
        {"DC reference",
         {true, true, true, false, true, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             // Seed 3 gives a gain of 1.5 and an offset of -3. The next row has the same used
             // fields but other factors, giving 0.75 and 3, so values crossing from one of these
             // two maps to the other would not compare equal.
             return qvK47Cal_SetDcReferenceCalData(h, CDX_KEY(k), seed * 0.5, -seed, s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             double gain = 99, offset = 99;
             const int32_t code =
                 qvK47Cal_GetDcReferenceCalData(h, CDX_KEY(k), &gain, &offset, &valid, s);
             out = {gain, offset};
             return code;
         },
         [](double seed) {
             return std::vector<double>{seed * 0.5, -seed};
         },
         [](uint64_t h, const CdxKey& k) {
             // The section is addressed by channel and impedance, which are fields 0 and 2 of the
             // key. Field 1 in between, the ADC cores, does not narrow this invalidation.
             return qvK47Cal_InvalidateDcReferenceCalSection(h, k[0], k[2], nullptr);
         }},
        {"DC gain and offset",
         {true, true, true, false, true, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             return qvK47Cal_SetDcGainOffsetCalData(h, CDX_KEY(k), seed * 0.25, seed, s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             double gain = 99, offset = 99;
             const int32_t code =
                 qvK47Cal_GetDcGainOffsetCalData(h, CDX_KEY(k), &gain, &offset, &valid, s);
             out = {gain, offset};
             return code;
         },
         [](double seed) {
             return std::vector<double>{seed * 0.25, seed};
         },
         [](uint64_t h, const CdxKey& k) {
             return qvK47Cal_InvalidateDcGainOffsetCalSection(h, k[0], k[2], nullptr);
         }},
        {"magnitude response",
         {true, true, true, false, false, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             // Two responses and two frequencies: for seed 3 they are 3 and 4, at 1e6 and 2e6,
             // with a base level of 0.375. The frequencies stay the same for all seeds, so the
             // responses and the base level are what tell an old entry from a new one.
             const double analog[2] = {seed, seed + 1};
             const double hertz[2] = {1e6, 2e6};
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(k), analog, 2, hertz, 2,
                                                         seed * 0.125, s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             // The buffers hold exactly the two elements the setter stores, and that count is
             // passed as their capacity. A setter storing more would make this getter fail with
             // the buffer-too-small code.
             double analog[2] = {99, 99}, hertz[2] = {99, 99}, base = 99;
             int32_t analogSize = 99, hertzSize = 99;
             const int32_t code = qvK47Cal_GetMagnitudeResponseCalData(
                 h, CDX_KEY(k), analog, 2, &analogSize, hertz, 2, &hertzSize, &base, &valid, s);
             // The reported sizes are part of the compared vector. A list with the right numbers
             // but a wrong count therefore fails too, and a call that writes nothing yields seven
             // times 99.
             out = {double(analogSize), analog[0], analog[1], double(hertzSize),
                    hertz[0],           hertz[1],  base};
             return code;
         },
         [](double seed) {
             return std::vector<double>{2, seed, seed + 1, 2, 1e6, 2e6, seed * 0.125};
         },
         [](uint64_t h, const CdxKey&) {
             return qvK47Cal_InvalidateFactoryCalSection(h, nullptr);
         }},
        {"equalization",
         {true, true, true, true, false, true, false},
         [](uint64_t h, const CdxKey& k, double seed, qverr_Status* s) {
             // Seed 3 stores the coefficients 3 and -3 with a delay of 3e-9. The delay can be
             // compared exactly because expected performs the same multiplication as the setter.
             const double coefficients[2] = {seed, -seed};
             return qvK47Cal_SetEqualizationCalData(h, CDX_KEY(k), coefficients, 2, seed * 1e-9, s);
         },
         [](uint64_t h, const CdxKey& k, std::vector<double>& out, bool& valid, qverr_Status* s) {
             double coefficients[2] = {99, 99}, delay = 99;
             int32_t size = 99;
             const int32_t code = qvK47Cal_GetEqualizationCalData(h, CDX_KEY(k), coefficients, 2,
                                                                  &size, &delay, &valid, s);
             out = {double(size), coefficients[0], coefficients[1], delay};
             return code;
         },
         [](double seed) {
             return std::vector<double>{2, seed, -seed, seed * 1e-9};
         },
         [](uint64_t h, const CdxKey&) {
             return qvK47Cal_InvalidateFactoryCalSection(h, nullptr);
         }},
    };
}

// Accepts an empty vector without checking anything, so the caller has to have filled the vector
// through a getter first.
void expectCdxUntouched(const std::vector<double>& values) {
    for (double v : values)
        EXPECT_EQ(v, kCdxUntouched);
}

// Calibration data with nothing in it (load level 4): every key starts without an entry.
TEST(CalApiDataKeys, EntriesByTheUsedFieldsOnlyTheirLow16BitsAndTheWholeChannel) {
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    // A key inside every range, with the channel at 1 and the vertical range at 5. Most fields are
    // non-zero so that a field taken as 0 by mistake would lead to another entry.
    const CdxKey base = {1, 1, 1, 1, 1, 5, 2};
    for (const CdxKeyed& c : cdxKeyedCases()) {
        SCOPED_TRACE(c.name);
        std::vector<double> out;
        // Starts as true so that the check after the failed read means something: a getter
        // clearing the flag on a missing key would turn it to false.
        bool valid = true;
        Record missing;
        EXPECT_EQ(c.get(h, base, out, valid, &missing), kCdxKeyNotFound);
        EXPECT_EQ(cdxConstant(missing.s), "hsaiCalDataErrors::kErrorChannelConfigurationNotFound");
        expectCdxUntouched(out);
        EXPECT_TRUE(valid);

        // Set with every unused field far out of range, read with the used ones (but the
        // channel) 65536 higher and the unused ones at other values.
        CdxKey setKey = base, getKey = base;
        // The used fields 1 to 5 are raised by 65536, which leaves their low 16 bits alone: a
        // vertical range of 5 is asked for as 65541 and still finds the entry. The channel is left
        // as it is, because it is compared by its whole value. Unused fields differ between the
        // two keys, so the read succeeds only if they are ignored.
        for (size_t i = 0; i < base.size(); ++i) {
            if (!c.used[i]) {
                setKey[i] = 0xDEADBEEF;
                getKey[i] = 0x12345678;
            } else if (i != 0) {
                getKey[i] += 65536;
            }
        }
        Record r;
        EXPECT_EQ(c.set(h, setKey, 3, &r), 0) << r.text();
        // Reset to false, since the flag was true from the check above and would otherwise pass
        // without having been written.
        valid = false;
        EXPECT_EQ(c.get(h, getKey, out, valid, &r), 0) << r.text();
        EXPECT_EQ(out, c.expected(3));
        EXPECT_TRUE(valid);

        // A used field out of range (the channel by its whole value) is refused.
        std::vector<CdxKey> refused;
        // Stops before field 6, the input attenuation, for which kCdxFirstInvalid has no refused
        // value. Each refused key differs from the valid one in a single field, so the refusal can
        // be traced to that field.
        for (size_t i = 0; i < 6; ++i) {
            if (c.used[i]) {
                CdxKey k = base;
                k[i] = kCdxFirstInvalid[i];
                refused.push_back(k);
            }
        }
        // Channel 1 becomes 65537, which has the same low 16 bits as a real channel. It must be
        // refused, while the same step is accepted for the other used fields.
        CdxKey wideChannel = base;
        wideChannel[0] += 65536;
        refused.push_back(wideChannel);
        for (const CdxKey& k : refused) {
            Record setRefused, getRefused;
            EXPECT_EQ(c.set(h, k, 4, &setRefused), kCdxInvalidParameter);
            EXPECT_EQ(cdxConstant(setRefused.s), "qvapalerr_invalidParameter");
            bool kept = true;
            EXPECT_EQ(c.get(h, k, out, kept, &getRefused), kCdxInvalidParameter);
            expectCdxUntouched(out);
        }
        // The refused calls tried to store seed 4. Reading the values of seed 3 here shows that
        // none of them landed on the valid key by way of a trimmed field.
        EXPECT_EQ(c.get(h, base, out, valid, &r), 0);
        EXPECT_EQ(out, c.expected(3));

        // Invalidated: the last values, not valid, no error; set again: valid.
        EXPECT_EQ(c.invalidate(h, base), 0);
        // Set to true beforehand, so that false afterwards proves the getter wrote the flag.
        // Invalidation clears the flag and leaves the numbers in place, which is why the read
        // succeeds and does not report the key as absent.
        valid = true;
        EXPECT_EQ(c.get(h, base, out, valid, &r), 0) << r.text();
        EXPECT_EQ(out, c.expected(3));
        EXPECT_FALSE(valid);
        EXPECT_EQ(c.set(h, base, 6, &r), 0);
        EXPECT_EQ(c.get(h, base, out, valid, &r), 0);
        EXPECT_EQ(out, c.expected(6));
        EXPECT_TRUE(valid);
        // This record was handed to the calls of this row that are expected to succeed, and the
        // refused ones have records of their own. A code other than 0 would mean that a successful
        // call left an error behind.
        EXPECT_EQ(r.s.code, 0) << r.text();
    }
}

// The external section covers the DC reference values and the self section the DC gain and offset.
// Both are keyed maps that also have a narrower invalidation by channel and impedance, so this
// test checks that the wide calls reach them too.
TEST(CalApiDataKeys, SectionInvalidationReachesTheMapsHeldPerChannel) {
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    // Channel 0 with vertical range 9, the last one allowed, so the invalidation is checked at an
    // end of the range and not just in its middle.
    const CdxKey key = {0, 1, 0, 0, 1, 9, 0};
    ASSERT_EQ(qvK47Cal_SetDcReferenceCalData(h, CDX_KEY(key), 2.0, 3.0, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetDcGainOffsetCalData(h, CDX_KEY(key), 4.0, 5.0, nullptr), 0);
    EXPECT_EQ(qvK47Cal_InvalidateExternalCalSection(h, nullptr), 0);
    EXPECT_EQ(qvK47Cal_InvalidateSelfCalSection(h, nullptr), 0);
    double gain = 0, offset = 0;
    bool valid = true;
    EXPECT_EQ(qvK47Cal_GetDcReferenceCalData(h, CDX_KEY(key), &gain, &offset, &valid, nullptr), 0);
    EXPECT_EQ(gain, 2.0);
    EXPECT_EQ(offset, 3.0);
    EXPECT_FALSE(valid);
    // The flag is false after the first getter. Without this reset the second check would pass
    // even if the getter had not written it.
    valid = true;
    EXPECT_EQ(qvK47Cal_GetDcGainOffsetCalData(h, CDX_KEY(key), &gain, &offset, &valid, nullptr), 0);
    EXPECT_EQ(gain, 4.0);
    EXPECT_EQ(offset, 5.0);
    EXPECT_FALSE(valid);

    // Channel and impedance arguments of the invalidations are checked like key fields.
    EXPECT_EQ(qvK47Cal_InvalidateDcReferenceCalSection(h, 2, 0, nullptr), kCdxInvalidParameter);
    EXPECT_EQ(qvK47Cal_InvalidateDcGainOffsetCalSection(h, 0, 2, nullptr), kCdxInvalidParameter);
    EXPECT_EQ(qvK47Cal_InvalidateCompensatedAttenuationCalSection(h, 2, nullptr),
              kCdxInvalidParameter);
}

// --- single values -----------------------------------------------------------------------

struct CdxSingle {
    // Values with no key need less than CdxKeyed: no used fields and no status argument, since the
    // test looks at the returned codes alone. As there, the vector of get and that of expected
    // must follow one order.
    const char* name;
    std::function<int32_t(uint64_t, double seed)> set;
    std::function<int32_t(uint64_t, std::vector<double>&, bool&)> get;
    std::function<std::vector<double>(double seed)> expected;
    std::function<int32_t(uint64_t)> invalidate;
};

// Some values can be invalidated through two calls, a narrow one and one for the section around
// them. Their setter, getter and expectation are named lambdas so that the two rows differ in the
// invalidation alone.
std::vector<CdxSingle> cdxSingleCases() {
    const auto factory = [](uint64_t h) {
        return qvK47Cal_InvalidateFactoryCalSection(h, nullptr);
    };
    const auto phaseDacSet = [](uint64_t h, double seed) {
        // Seed 3 stores the list 3, 6 and seed 6 stores 6, 12. The count comes first in the
        // compared vector, so it is checked along with the elements.
        const double coefficients[2] = {seed, seed * 2};
        return qvK47Cal_SetPhaseDacCalData(h, coefficients, 2, nullptr);
    };
    const auto phaseDacGet = [](uint64_t h, std::vector<double>& out, bool& valid) {
        double coefficients[2] = {99, 99};
        int32_t size = 99;
        const int32_t code =
            qvK47Cal_GetPhaseDacCalData(h, coefficients, 2, &size, &valid, nullptr);
        out = {double(size), coefficients[0], coefficients[1]};
        return code;
    };
    const auto phaseDacExpected = [](double seed) {
        return std::vector<double>{2, seed, seed * 2};
    };
    const auto timebaseSet = [](uint64_t h, double seed) {
        // Seed 3 gives 65003, close to the top of an unsigned 16-bit field. Read as signed it
        // would be -533, so a wrong signedness anywhere on the way is visible. Seeds above 535
        // would pass 65535 and wrap.
        return qvK47Cal_SetTimebaseOffsetCalData(h, static_cast<uint16_t>(65000 + seed), nullptr);
    };
    const auto timebaseGet = [](uint64_t h, std::vector<double>& out, bool& valid) {
        uint16_t offset = 99;
        const int32_t code = qvK47Cal_GetTimebaseOffsetCalData(h, &offset, &valid, nullptr);
        out = {double(offset)};
        return code;
    };
    const auto timebaseExpected = [](double seed) { return std::vector<double>{65000 + seed}; };
    return {
        {"module assembly date",
         [](uint64_t h, double seed) {
             // 2026-01-01 (seconds since 1904) plus the seed, and half a second.
             return qvK47Cal_SetModuleInfoCalData(h, 3849984000ull + uint64_t(seed),
                                                  0x8000000000000000ull, nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             // Both halves of the time survive the conversion to double exactly: the seconds are
             // far below 2 to the 53rd, and the fraction is a single power of two.
             uint64_t msb = 99, lsb = 99;
             const int32_t code = qvK47Cal_GetModuleInfoCalData(h, &msb, &lsb, &valid, nullptr);
             out = {double(msb), double(lsb)};
             return code;
         },
         [](double seed) {
             return std::vector<double>{3849984000.0 + seed, 0x1p63};
         },
         factory},
        {"FIFO sample index",
         [](uint64_t h, double seed) {
             // Stores the negated seed, -3 for seed 3, so that the sign has to survive the round
             // trip.
             return qvK47Cal_SetFifoCalSampleIndexCalData(h, -static_cast<int32_t>(seed), nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             int32_t index = 99;
             const int32_t code = qvK47Cal_GetFifoCalSampleIndexCalData(h, &index, &valid, nullptr);
             out = {double(index)};
             return code;
         },
         [](double seed) { return std::vector<double>{-seed}; }, factory},
        {"external trigger delay",
         [](uint64_t h, double seed) {
             return qvK47Cal_SetExternalTriggerDelayCalData(h, seed * 1e-9, nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             double delay = 99;
             const int32_t code =
                 qvK47Cal_GetExternalTriggerDelayCalData(h, &delay, &valid, nullptr);
             out = {delay};
             return code;
         },
         [](double seed) { return std::vector<double>{seed * 1e-9}; }, factory},
        {"software memory limit",
         [](uint64_t h, double seed) {
             // The seed counts blocks of 256 megabytes, so seed 3 stores 768 and seed 6 stores
             // 1536. Both need more than eight bits.
             return qvK47Cal_SetSoftwareLimitedMemorySizeCalData(h, 256 * int32_t(seed), nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             int32_t megabytes = 99;
             const int32_t code =
                 qvK47Cal_GetSoftwareLimitedMemorySizeCalData(h, &megabytes, &valid, nullptr);
             out = {double(megabytes)};
             return code;
         },
         [](double seed) { return std::vector<double>{256 * seed}; }, factory},
        {"health voltage of channel 1",
         [](uint64_t h, double seed) {
             return qvK47Cal_SetSystemLevelHealthVoltageLevelCalData(h, 1, seed * 0.5, nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             double level = 99;
             const int32_t code =
                 qvK47Cal_GetSystemLevelHealthVoltageLevelCalData(h, 1, &level, &valid, nullptr);
             out = {level};
             return code;
         },
         [](double seed) { return std::vector<double>{seed * 0.5}; }, factory},
        {"health enabled",
         [](uint64_t h, double seed) {
             // The parity of the seed picks the flag: the test's seed 3 enables it and seed 6
             // disables it. Two odd or two even seeds would not show whether the second set took
             // effect.
             return qvK47Cal_SetSystemLevelHealthEnabledCalData(h, uint8_t(int(seed) & 1), nullptr);
         },
         [](uint64_t h, std::vector<double>& out, bool& valid) {
             // Starts as true, which is a possible result and not a marker like 99. The final step
             // with seed 6 expects false and so proves that the output is written.
             bool enabled = true;
             const int32_t code =
                 qvK47Cal_GetSystemLevelHealthEnabledCalData(h, &enabled, &valid, nullptr);
             out = {enabled ? 1.0 : 0.0};
             return code;
         },
         [](double seed) { return std::vector<double>{double(int(seed) & 1)}; }, factory},
        {"timebase offset", timebaseSet, timebaseGet, timebaseExpected,
         [](uint64_t h) { return qvK47Cal_InvalidateTimebaseCalSection(h, nullptr); }},
        {"timebase offset, external section", timebaseSet, timebaseGet, timebaseExpected,
         [](uint64_t h) { return qvK47Cal_InvalidateExternalCalSection(h, nullptr); }},
        {"phase DAC polynomial", phaseDacSet, phaseDacGet, phaseDacExpected,
         [](uint64_t h) { return qvK47Cal_InvalidatePhaseDacGainOffsetCalSection(h, nullptr); }},
        {"phase DAC polynomial, self section", phaseDacSet, phaseDacGet, phaseDacExpected,
         [](uint64_t h) { return qvK47Cal_InvalidateSelfCalSection(h, nullptr); }},
    };
}

// Unlike a keyed value, a single value that has not been set is no error: the read returns 0 and
// reports it as not valid. Apart from that, the life of a value is the same as for the keyed ones:
// set, invalidated with its numbers kept, set again.
TEST(CalApiDataValues, NeverSetIsNotValidSetIsInvalidatedKeepsItsValue) {
    for (const CdxSingle& c : cdxSingleCases()) {
        SCOPED_TRACE(c.name);
        // Some values appear twice (two invalidations): each case on data of its own.
        CdxRealSession open(4);
        const uint64_t h = open.handle;
        std::vector<double> out;
        // True before the first read, so the false expected below must come from the getter.
        bool valid = true;
        EXPECT_EQ(c.get(h, out, valid), 0);
        EXPECT_FALSE(valid);
        EXPECT_EQ(c.set(h, 3), 0);
        EXPECT_EQ(c.get(h, out, valid), 0);
        EXPECT_EQ(out, c.expected(3));
        EXPECT_TRUE(valid);
        EXPECT_EQ(c.invalidate(h), 0);
        EXPECT_EQ(c.get(h, out, valid), 0);
        EXPECT_EQ(out, c.expected(3));
        EXPECT_FALSE(valid);
        EXPECT_EQ(c.set(h, 6), 0);
        EXPECT_EQ(c.get(h, out, valid), 0);
        EXPECT_EQ(out, c.expected(6));
        EXPECT_TRUE(valid);
    }
    // The health voltage is the one single value with a channel argument, so its range is checked
    // on its own here. Channel 2 is the first one out of range, and 65537 would be channel 1 if it
    // were cut to 16 bits. The level staying at 99 shows that the refused read wrote nothing.
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    double level = 99;
    bool valid = true;
    Record r;
    EXPECT_EQ(qvK47Cal_GetSystemLevelHealthVoltageLevelCalData(h, 2, &level, &valid, &r),
              kCdxInvalidParameter);
    EXPECT_EQ(level, 99);
    EXPECT_EQ(qvK47Cal_SetSystemLevelHealthVoltageLevelCalData(h, 65537, 1.0, nullptr),
              kCdxInvalidParameter);
}

// The limit's field is unsigned 32-bit, read and written as a signed 32-bit value: every
// value comes back as set, none cut to fewer bits.
TEST(CalApiDataValues, ASoftwareMemoryLimitComesBackWithAllItsBits) {
    CdxSimulatedSession open;
    // Cut to 16 bits, 65536 would come back as 0 and 65537 as 1. The value -1 has all 32 bits set
    // and INT32_MIN the top bit alone, so both would change if the field were narrower or were
    // limited to positive numbers.
    for (int32_t megabytes : {65536, 65537, INT32_MAX, -1, INT32_MIN}) {
        SCOPED_TRACE(megabytes);
        EXPECT_EQ(qvK47Cal_SetSoftwareLimitedMemorySizeCalData(open.handle, megabytes, nullptr), 0);
        int32_t back = 0;
        bool valid = false;
        EXPECT_EQ(
            qvK47Cal_GetSoftwareLimitedMemorySizeCalData(open.handle, &back, &valid, nullptr), 0);
        EXPECT_EQ(back, megabytes);
        EXPECT_TRUE(valid);
    }
}

// --- lists and their copy-out ----------------------------------------------------------------

// Every calibration value is a number: a NaN or an infinity, alone or in a list, is refused
// naming its parameter and changes nothing; the next finite value is taken.
TEST(CalApiDataValues, ANaNOrAnInfinityIsRefusedNamingItsParameter) {
    CdxSimulatedSession open;
    const uint64_t h = open.handle;
    // These three keys must belong to entries the simulated session already holds. The values are
    // read before anything is set, and a key without an entry would fail the check inside the
    // reading lambdas.
    const CdxKey dc = {0, 1, 1, 0, 0, 3, 0};
    const CdxKey magnitude = {1, 0, 0, 0, 0, 4, 0};
    const CdxKey equalization = {0, 1, 1, 1, 0, 9, 0};
    // Pairs a setter taking one doubtful number with a reader of the whole stored value. The
    // parameter text serves as the trace label and as the name the refusal must report.
    struct Case {
        const char* parameter;
        std::function<int32_t(double, qverr_Status*)> set;
        std::function<std::vector<double>()> get;
    };
    // Returns the validity flag as one more number, so comparing the vectors before and after a
    // refused call also catches a change of the flag alone.
    const auto dcReference = [&] {
        double gain = 0, offset = 0;
        bool valid = false;
        EXPECT_EQ(qvK47Cal_GetDcReferenceCalData(h, CDX_KEY(dc), &gain, &offset, &valid, nullptr),
                  0);
        return std::vector<double>{gain, offset, double(valid)};
    };
    const auto dcGainOffset = [&] {
        double gain = 0, offset = 0;
        bool valid = false;
        EXPECT_EQ(
            qvK47Cal_GetDcGainOffsetCalData(h, CDX_KEY(dc), &gain, &offset, &valid, nullptr), 0);
        return std::vector<double>{gain, offset, double(valid)};
    };
    // The session's own entry may have any length up to 32, so the buffers are larger than the
    // lists set below, and the result is built from the reported counts and not from the capacity.
    // The base level goes last.
    const auto magnitudeResponse = [&] {
        double response[32] = {}, frequencies[32] = {}, baselevel = 0;
        int32_t responses = 0, frequencyCount = 0;
        bool valid = false;
        EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(magnitude), response, 32,
                                                       &responses, frequencies, 32,
                                                       &frequencyCount, &baselevel, &valid,
                                                       nullptr),
                  0);
        std::vector<double> out(response, response + responses);
        out.insert(out.end(), frequencies, frequencies + frequencyCount);
        out.push_back(baselevel);
        return out;
    };
    // Same approach as the magnitude response: the coefficients that were reported, followed by
    // the delay, so that a change of the count makes the vectors differ too.
    const auto equalizationFilter = [&] {
        double coefficients[32] = {}, delay = 0;
        int32_t count = 0;
        bool valid = false;
        EXPECT_EQ(qvK47Cal_GetEqualizationCalData(h, CDX_KEY(equalization), coefficients, 32, &count,
                                                  &delay, &valid, nullptr),
                  0);
        std::vector<double> out(coefficients, coefficients + count);
        out.push_back(delay);
        return out;
    };
    const std::vector<Case> cases = {
        {"externalTriggerDelay",
         [&](double v, qverr_Status* s) { return qvK47Cal_SetExternalTriggerDelayCalData(h, v, s); },
         [&] {
             double delay = 0;
             bool valid = false;
             EXPECT_EQ(qvK47Cal_GetExternalTriggerDelayCalData(h, &delay, &valid, nullptr), 0);
             return std::vector<double>{delay, double(valid)};
         }},
        {"systemLevelHealthVoltageLevel",
         [&](double v, qverr_Status* s) {
             return qvK47Cal_SetSystemLevelHealthVoltageLevelCalData(h, 1, v, s);
         },
         [&] {
             double level = 0;
             bool valid = false;
             EXPECT_EQ(
                 qvK47Cal_GetSystemLevelHealthVoltageLevelCalData(h, 1, &level, &valid, nullptr),
                 0);
             return std::vector<double>{level, double(valid)};
         }},
        {"gain",
         [&](double v, qverr_Status* s) {
             return qvK47Cal_SetDcReferenceCalData(h, CDX_KEY(dc), v, 1.0, s);
         },
         dcReference},
        {"offset",
         [&](double v, qverr_Status* s) {
             return qvK47Cal_SetDcGainOffsetCalData(h, CDX_KEY(dc), 1.0, v, s);
         },
         dcGainOffset},
        {"analogResponse",
         [&](double v, qverr_Status* s) {
             // The doubtful number sits second, behind a finite one, so a check that looked at the
             // first element alone would let it through. The frequencies below have it first,
             // which covers the other end.
             const double response[2] = {-1.0, v}, frequencies[2] = {1e6, 2e6};
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(magnitude), response, 2,
                                                         frequencies, 2, 0.5, s);
         },
         magnitudeResponse},
        {"frequencies",
         [&](double v, qverr_Status* s) {
             const double response[2] = {-1.0, -2.0}, frequencies[2] = {v, 2e6};
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(magnitude), response, 2,
                                                         frequencies, 2, 0.5, s);
         },
         magnitudeResponse},
        {"baselevel",
         [&](double v, qverr_Status* s) {
             // Both lists are finite here, which leaves the base level as the one argument that
             // can be refused.
             const double response[1] = {-1.0}, frequencies[1] = {1e6};
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(magnitude), response, 1,
                                                         frequencies, 1, v, s);
         },
         magnitudeResponse},
        {"coefficients",
         [&](double v, qverr_Status* s) {
             const double coefficients[2] = {0.5, v};
             return qvK47Cal_SetEqualizationCalData(h, CDX_KEY(equalization), coefficients, 2,
                                                    1e-12, s);
         },
         equalizationFilter},
        {"timedelay",
         [&](double v, qverr_Status* s) {
             const double coefficients[1] = {0.5};
             return qvK47Cal_SetEqualizationCalData(h, CDX_KEY(equalization), coefficients, 1, v,
                                                    s);
         },
         equalizationFilter},
        {"coefficients",
         [&](double v, qverr_Status* s) {
             // The last of three elements, so the whole list has to be examined before the value
             // is stored.
             const double coefficients[3] = {1.0, 2.0, v};
             return qvK47Cal_SetPhaseDacCalData(h, coefficients, 3, s);
         },
         [&] {
             double coefficients[32] = {};
             int32_t count = 0;
             bool valid = false;
             EXPECT_EQ(qvK47Cal_GetPhaseDacCalData(h, coefficients, 32, &count, &valid, nullptr), 0);
             std::vector<double> out(coefficients, coefficients + count);
             out.push_back(double(valid));
             return out;
         }},
    };
    // Both signs of infinity are tried because a check against an upper limit alone would let the
    // negative one pass.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Read once and compared after each of the three refused calls. The comparison would also
        // expose a stored NaN, since a NaN is unequal even to itself.
        const std::vector<double> before = c.get();
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
            Record r;
            EXPECT_EQ(c.set(bad, &r), kCdxInvalidParameter) << bad;
            EXPECT_EQ(cdxConstant(r.s), "qvapalerr_invalidParameter");
            EXPECT_EQ(cdxParameterNames(r.s), std::vector<std::string>{c.parameter});
            EXPECT_EQ(c.get(), before) << bad;
        }
        Record r;
        // The number -7.25 is exact in binary and so can be searched for by equality. Searching
        // the whole vector avoids having to know at which position each parameter ends up.
        EXPECT_EQ(c.set(-7.25, &r), 0) << r.text();
        const std::vector<double> after = c.get();
        EXPECT_NE(std::find(after.begin(), after.end(), -7.25), after.end());
    }
}

TEST(CalApiDataLists, ACapacityOfTheCountCopiesOneLessReportsTheSizeAndCopiesNothing) {
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    const CdxKey key = {0, 0, 1, 1, 0, 3, 0};
    // The elements are exact in binary, differ in sign and are in no sorted order, so a rearranged
    // or rounded copy is noticed.
    const double three[3] = {0.5, -1.5, 2.25};
    ASSERT_EQ(qvK47Cal_SetEqualizationCalData(h, CDX_KEY(key), three, 3, 7e-9, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetPhaseDacCalData(h, three, 3, nullptr), 0);

    // Brings both list getters to one signature so the same steps run on each.
    struct Getter {
        const char* name;
        std::function<int32_t(double*, uint32_t, int32_t*, bool*, qverr_Status*)> run;
    };
    const std::vector<Getter> getters = {
        {"equalization",
         [&](double* buffer, uint32_t capacity, int32_t* size, bool* valid, qverr_Status* s) {
             // The delay is read into a local and dropped. It cannot be null: the getter refuses a
             // null delay, as the null-pointer table shows.
             double delay = 0;
             return qvK47Cal_GetEqualizationCalData(h, CDX_KEY(key), buffer, capacity, size, &delay,
                                                    valid, s);
         }},
        {"phase DAC",
         [&](double* buffer, uint32_t capacity, int32_t* size, bool* valid, qverr_Status* s) {
             return qvK47Cal_GetPhaseDacCalData(h, buffer, capacity, size, valid, s);
         }},
    };
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        // One element longer than the capacity passed below. The fourth element is a guard: it
        // still holds 99 if the copy stopped at the third.
        std::vector<double> buffer(4, kCdxUntouched);
        int32_t size = 0;
        bool valid = false;
        Record r;
        EXPECT_EQ(g.run(buffer.data(), 3, &size, &valid, &r), 0) << r.text();
        EXPECT_EQ(buffer, (std::vector<double>{0.5, -1.5, 2.25, kCdxUntouched}));
        EXPECT_EQ(size, 3);

        // The vector has room for all three elements although the call is told 2. Nothing may be
        // copied, not even the two that would fit, so all three must still hold 99.
        std::vector<double> short2(3, kCdxUntouched);
        size = 0;
        valid = false;
        Record tooSmall;
        EXPECT_EQ(g.run(short2.data(), 2, &size, &valid, &tooSmall), kCdxBufferTooSmall);
        // The size and the flag are written although the call fails. A caller can therefore
        // allocate from the reported size of 3 and call again without a separate size query.
        EXPECT_EQ(size, 3);
        EXPECT_TRUE(valid);
        EXPECT_EQ(short2, std::vector<double>(3, kCdxUntouched));
        EXPECT_EQ(cdxConstant(tooSmall.s), "qvmxl::kErrorBufferTooSmallForString");
        EXPECT_EQ(Payload(tooSmall.s).member("translator"), "mxlator_qvK47API");
        // A short buffer names no parameter, unlike a null pointer or a value out of range, so the
        // constant is what identifies this error.
        EXPECT_TRUE(cdxParameterNames(tooSmall.s).empty());

        // A null buffer asks for the size only, whatever the capacity.
        size = 0;
        EXPECT_EQ(g.run(nullptr, 0, &size, &valid, nullptr), 0);
        EXPECT_EQ(size, 3);
    }
}

// With two lists in one call the order of the steps becomes visible: sizes first, then the analog
// response, then the frequencies. A failure at one step leaves the results of the earlier ones in
// the caller's memory.
TEST(CalApiDataLists, MagnitudeResponseReportsBothSizesBeforeCopyingInOrder) {
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    const CdxKey key = {1, 0, 0, 0, 0, 0, 0};
    // The lists have different lengths, 3 and 2, so that sizes swapped between them would be
    // noticed.
    const double analog[3] = {-0.5, -1.0, -3.0};
    const double hertz[2] = {1e8, 2e8};
    ASSERT_EQ(
        qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(key), analog, 3, hertz, 2, 0.75, nullptr),
        0);

    std::vector<double> a(3, kCdxUntouched), f(2, kCdxUntouched);
    int32_t aSize = 0, fSize = 0;
    double base = 0;
    bool valid = false;
    // Null buffers with capacity 0 turn the call into a query: it succeeds and reports both sizes,
    // the base level and the flag.
    EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(key), nullptr, 0, &aSize, nullptr, 0,
                                                   &fSize, &base, &valid, nullptr),
              0);
    EXPECT_EQ(aSize, 3);
    EXPECT_EQ(fSize, 2);
    EXPECT_EQ(base, 0.75);
    EXPECT_TRUE(valid);

    // The analog buffer is short: neither list is copied, both sizes are reported.
    aSize = fSize = 0;
    EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(key), a.data(), 2, &aSize, f.data(),
                                                   2, &fSize, &base, &valid, nullptr),
              kCdxBufferTooSmall);
    EXPECT_EQ(aSize, 3);
    EXPECT_EQ(fSize, 2);
    EXPECT_EQ(a, std::vector<double>(3, kCdxUntouched));
    EXPECT_EQ(f, std::vector<double>(2, kCdxUntouched));

    // The frequency buffer is short: the analog response is copied, the call fails.
    EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(key), a.data(), 3, nullptr, f.data(),
                                                   1, nullptr, &base, &valid, nullptr),
              kCdxBufferTooSmall);
    EXPECT_EQ(a, (std::vector<double>{-0.5, -1.0, -3.0}));
    EXPECT_EQ(f, std::vector<double>(2, kCdxUntouched));

    EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(key), a.data(), 3, nullptr, f.data(),
                                                   2, nullptr, &base, &valid, nullptr),
              0);
    EXPECT_EQ(f, (std::vector<double>{1e8, 2e8}));
}

// Separates an empty list from an absent one. The pointer decides whether there is a list and the
// count decides its length, so a count of 0 with a null pointer is still refused.
TEST(CalApiDataLists, ACountOfZeroStoresAnEmptyListANullListIsRefusedWhateverTheCount) {
    CdxRealSession open(4);
    const uint64_t h = open.handle;
    const CdxKey key = {0, 1, 0, 1, 0, 2, 0};
    // Gives the setters a pointer that is not null while the count says that no element is to be
    // taken.
    const double one = 1.0;
    EXPECT_EQ(qvK47Cal_SetPhaseDacCalData(h, &one, 0, nullptr), 0);
    EXPECT_EQ(qvK47Cal_SetEqualizationCalData(h, CDX_KEY(key), &one, 0, 0.0, nullptr), 0);
    EXPECT_EQ(qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(key), &one, 0, &one, 0, 0.0, nullptr),
              0);
    // The sizes start at 99 because 0 is the expected answer and could not otherwise be told from
    // an output that was left alone.
    int32_t size = 99, second = 99;
    double scalar = 0;
    bool valid = false;
    EXPECT_EQ(qvK47Cal_GetPhaseDacCalData(h, nullptr, 0, &size, &valid, nullptr), 0);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(valid);
    // Both outputs are set back, since the previous getter left exactly the values expected of the
    // next one.
    size = 99, valid = false;
    EXPECT_EQ(qvK47Cal_GetEqualizationCalData(h, CDX_KEY(key), nullptr, 0, &size, &scalar, &valid,
                                              nullptr),
              0);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(valid);
    size = 99, valid = false;
    EXPECT_EQ(qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(key), nullptr, 0, &size, nullptr, 0,
                                                   &second, &scalar, &valid, nullptr),
              0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(valid);

    struct Refused {
        const char* parameter;
        std::function<int32_t(qverr_Status*)> run;
    };
    const std::vector<Refused> refused = {
        {"coefficients",
         [&](qverr_Status* s) { return qvK47Cal_SetPhaseDacCalData(h, nullptr, 0, s); }},
        {"coefficients",
         [&](qverr_Status* s) { return qvK47Cal_SetPhaseDacCalData(h, nullptr, 4, s); }},
        {"coefficients",
         [&](qverr_Status* s) {
             return qvK47Cal_SetEqualizationCalData(h, CDX_KEY(key), nullptr, 0, 0.0, s);
         }},
        {"analogResponse",
         [&](qverr_Status* s) {
             // Both lists are null and the analog response is the one named, so the check follows
             // the order of the arguments and stops at the first.
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(key), nullptr, 0, nullptr, 0,
                                                         0.0, s);
         }},
        {"frequencies",
         [&](qverr_Status* s) {
             // The analog list is good here, which lets the check get as far as the frequencies.
             return qvK47Cal_SetMagnitudeResponseCalData(h, CDX_KEY(key), &one, 1, nullptr, 5, 0.0,
                                                         s);
         }},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.parameter);
        Record r;
        EXPECT_EQ(c.run(&r), kCdxNullPtr);
        EXPECT_EQ(cdxParameterNames(r.s), std::vector<std::string>{c.parameter});
    }
    // Nothing was stored by the refused calls.
    size = 99;
    EXPECT_EQ(qvK47Cal_GetPhaseDacCalData(h, nullptr, 0, &size, &valid, nullptr), 0);
    EXPECT_EQ(size, 0);
}

// --- null pointers ---------------------------------------------------------------------------

struct CdxNullCase {
    // The name the error must carry, letter for letter as the exports spell it. Where a row passes
    // several nulls it is the first of the checked ones in argument order, so the row also fixes
    // the order of the checks.
    const char* parameter;
    std::function<int32_t(uint64_t, qverr_Status*)> run;
};

std::vector<CdxNullCase> cdxNullCases() {
    // Targets for the pointers a row leaves good. They are static so that lambdas without a
    // capture can use them and so that they still exist after this function has returned. Their
    // contents do not matter, since every row is refused.
    static uint64_t u64;
    static double f64;
    static bool b;
    static uint16_t u16;
    static uint8_t u8;
    static int32_t i32;
    // Captured by copy in the rows that need it, because those functions run after this local is
    // gone.
    const CdxKey k = {0, 0, 0, 0, 0, 0, 0};
    using S = qverr_Status*;
    return {
        {"moduleAssemblyDate_MSB",
         [](uint64_t h, S s) {
             // All three pointers are null and the first is named. The next row repairs the first
             // two, which moves the error on to the flag.
             return qvK47Cal_GetModuleInfoCalData(h, nullptr, nullptr, nullptr, s);
         }},
        {"valid",
         [](uint64_t h, S s) { return qvK47Cal_GetModuleInfoCalData(h, &u64, &u64, nullptr, s); }},
        {"fifoCalSampleIndex",
         [](uint64_t h, S s) { return qvK47Cal_GetFifoCalSampleIndexCalData(h, nullptr, &b, s); }},
        {"externalTriggerDelay",
         [](uint64_t h, S s) {
             return qvK47Cal_GetExternalTriggerDelayCalData(h, nullptr, &b, s);
         }},
        {"softwareLimitedMemorySizeInMegaBytes",
         [](uint64_t h, S s) {
             return qvK47Cal_GetSoftwareLimitedMemorySizeCalData(h, nullptr, &b, s);
         }},
        {"systemLevelHealthVoltageLevel",
         [](uint64_t h, S s) {
             return qvK47Cal_GetSystemLevelHealthVoltageLevelCalData(h, 0, nullptr, &b, s);
         }},
        {"systemLevelHealthEnabled",
         [](uint64_t h, S s) {
             return qvK47Cal_GetSystemLevelHealthEnabledCalData(h, nullptr, &b, s);
         }},
        {"valid",
         [](uint64_t h, S s) { return qvK47Cal_GetTimebaseOffsetCalData(h, &u16, nullptr, s); }},
        {"offsetIsNegative",
         [k](uint64_t h, S s) {
             // The gain and the offset are good, and the last two pointers are both null, so the
             // sign flag has to be named before the validity flag.
             return qvK47Cal_GetAdcCalData(h, CDX_KEY(k), &u16, &u8, nullptr, nullptr, s);
         }},
        {"omicBandwdith",
         [k](uint64_t h, S s) { return qvK47Cal_GetOmicBwCalData(h, CDX_KEY(k), nullptr, &b, s); }},
        {"dacCode",
         [k](uint64_t h, S s) {
             return qvK47Cal_GetCompensatedAttenuationCalData(h, CDX_KEY(k), nullptr, &b, s);
         }},
        {"offset",
         [k](uint64_t h, S s) {
             return qvK47Cal_GetDcReferenceCalData(h, CDX_KEY(k), &f64, nullptr, nullptr, s);
         }},
        {"gain",
         [k](uint64_t h, S s) {
             return qvK47Cal_GetDcGainOffsetCalData(h, CDX_KEY(k), nullptr, nullptr, nullptr, s);
         }},
        {"baselevel",
         [k](uint64_t h, S s) {
             return qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(k), &f64, 1, &i32, &f64, 1,
                                                         &i32, nullptr, nullptr, s);
         }},
        {"valid",
         [k](uint64_t h, S s) {
             // The buffers and the size pointers are null as well, yet the flag is the one named.
             // For this getter those four may be null; the base level and the flag may not.
             return qvK47Cal_GetMagnitudeResponseCalData(h, CDX_KEY(k), nullptr, 0, nullptr,
                                                         nullptr, 0, nullptr, &f64, nullptr, s);
         }},
        {"timedelay",
         [k](uint64_t h, S s) {
             return qvK47Cal_GetEqualizationCalData(h, CDX_KEY(k), nullptr, 0, nullptr, nullptr, &b,
                                                    s);
         }},
        {"valid",
         [](uint64_t h, S s) {
             return qvK47Cal_GetPhaseDacCalData(h, nullptr, 0, nullptr, nullptr, s);
         }},
        {"externalCalPassword",
         [](uint64_t h, S s) { return qvK47Cal_CommitExternalCalDataToFlash(h, nullptr, 0, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_ReadFactoryCalDataFromXmlFile(h, nullptr, 1, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_WriteFactoryCalDataToXmlFile(h, nullptr, 0, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_ReadExternalCalDataFromXmlFile(h, nullptr, 1, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_WriteExternalCalDataToXmlFile(h, nullptr, 1, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_ReadSelfCalDataFromXmlFile(h, nullptr, 1, s); }},
        {"filename",
         [](uint64_t h, S s) { return qvK47Cal_WriteSelfCalDataToXmlFile(h, nullptr, 1, s); }},
        {"password",
         [](uint64_t h, S s) {
             // A length of 0 does not excuse a null password here. This differs from a password
             // change, where a null pointer with length 0 stands for the empty text.
             return qvK47Cal_SetExternalCalAdjustmentDateAndTemperature(h, 1, 2, nullptr, 0, 20.0,
                                                                        s);
         }},
        {"adjustmentDate_msb",
         [](uint64_t h, S s) {
             return qvK47Cal_GetExternalCalAdjustmentDateAndTemperature(h, nullptr, nullptr,
                                                                        nullptr, s);
         }},
        {"temperature",
         [](uint64_t h, S s) {
             return qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(h, &u64, &u64, nullptr, s);
         }},
        {"password",
         [](uint64_t h, S s) { return qvK47Cal_SetVerificationDate(h, 1, 2, nullptr, 4, s); }},
        {"verificationDate_lsb",
         [](uint64_t h, S s) { return qvK47Cal_GetVerificationDate(h, &u64, nullptr, s); }},
        {"password",
         [](uint64_t h, S s) { return qvK47Cal_SetCalibrationDueDate(h, 1, 2, nullptr, 0, s); }},
        {"calibrationDueDate_msb",
         [](uint64_t h, S s) { return qvK47Cal_GetCalibrationDueDate(h, nullptr, &u64, s); }},
        {"miscInfo",
         [](uint64_t h, S s) { return qvK47Cal_SetMiscInfo(h, nullptr, 1, nullptr, 0, s); }},
        {"password",
         [](uint64_t h, S s) { return qvK47Cal_SetMiscInfo(h, "a", 1, nullptr, 0, s); }},
    };
}

// Runs each row with the open handle and with an unknown one and expects the same answer. A handle
// looked up first would give another error for the second, so a caller with both mistakes learns
// of the pointer.
TEST(CalApiDataFrame, NullPointersAreNamedBeforeTheHandleIsLookedUp) {
    CdxSimulatedSession open;
    for (const CdxNullCase& c : cdxNullCases()) {
        SCOPED_TRACE(c.parameter);
        for (uint64_t handle : {open.handle, kCdxUnknownHandle}) {
            Record r;
            EXPECT_EQ(c.run(handle, &r), kCdxNullPtr);
            EXPECT_EQ(cdxConstant(r.s), "qvmxl::kErrorNULLPtr");
            EXPECT_EQ(cdxParameterNames(r.s), std::vector<std::string>{c.parameter});
        }
    }
}

// --- flash records and the password ------------------------------------------------------------

/// The default password of an installation without the setting.
std::string cdxDefaultPassword() {
    return qvK47API::kBuiltInDefaultPassword;
}

struct CdxDateRecord {
    // One row for each date kept in the flash. The getters return unsigned 64-bit numbers, with a
    // temperature included as its bit pattern, so the rows with and without a temperature share
    // one signature.
    const char* name;
    /// Writes the record of `seed` (the password given where one is needed).
    std::function<int32_t(uint64_t, uint64_t seed, const std::string& password, qverr_Status*)> set;
    /// Reads into outputs that start at 99.
    std::function<int32_t(uint64_t, std::vector<uint64_t>&, qverr_Status*)> get;
    // False for the self adjustment, whose setter has no password argument and ignores the one
    // passed to it. Password tests skip such rows.
    bool needsPassword;
};

// Copies the bits instead of converting the number, so -12.5 keeps its sign and fraction inside an
// unsigned vector. Going through memcpy is the way to read a double's bytes as an integer without
// breaking the language's aliasing rules.
uint64_t cdxBits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The order of the rows matters: tests pick the verification date by index 0, the external
// adjustment by 2 and the self adjustment by 3. New rows belong at the end.
std::vector<CdxDateRecord> cdxDateRecords() {
    return {
        {"verification date",
         [](uint64_t h, uint64_t seed, const std::string& p, qverr_Status* s) {
             // The low half is the complement of the high half, so the two differ for any seed and
             // a swap or a repeated half is noticed.
             return qvK47Cal_SetVerificationDate(h, seed, ~seed, p.data(), uint32_t(p.size()), s);
         },
         [](uint64_t h, std::vector<uint64_t>& out, qverr_Status* s) {
             uint64_t msb = 99, lsb = 99;
             const int32_t code = qvK47Cal_GetVerificationDate(h, &msb, &lsb, s);
             out = {msb, lsb};
             return code;
         },
         true},
        {"calibration due date",
         [](uint64_t h, uint64_t seed, const std::string& p, qverr_Status* s) {
             return qvK47Cal_SetCalibrationDueDate(h, seed, ~seed, p.data(), uint32_t(p.size()), s);
         },
         [](uint64_t h, std::vector<uint64_t>& out, qverr_Status* s) {
             uint64_t msb = 99, lsb = 99;
             const int32_t code = qvK47Cal_GetCalibrationDueDate(h, &msb, &lsb, s);
             out = {msb, lsb};
             return code;
         },
         true},
        {"external adjustment",
         [](uint64_t h, uint64_t seed, const std::string& p, qverr_Status* s) {
             // The temperature is fixed and does not follow the seed. It is negative and has a
             // fraction, and it differs from the 31.25 of the self adjustment, so the two records
             // cannot be taken for each other.
             return qvK47Cal_SetExternalCalAdjustmentDateAndTemperature(
                 h, seed, ~seed, p.data(), uint32_t(p.size()), -12.5, s);
         },
         [](uint64_t h, std::vector<uint64_t>& out, qverr_Status* s) {
             uint64_t msb = 99, lsb = 99;
             double temperature = 99;
             const int32_t code = qvK47Cal_GetExternalCalAdjustmentDateAndTemperature(
                 h, &msb, &lsb, &temperature, s);
             out = {msb, lsb, cdxBits(temperature)};
             return code;
         },
         true},
        {"self adjustment",
         [](uint64_t h, uint64_t seed, const std::string&, qverr_Status* s) {
             return qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(h, seed, ~seed, 31.25, s);
         },
         [](uint64_t h, std::vector<uint64_t>& out, qverr_Status* s) {
             uint64_t msb = 99, lsb = 99;
             double temperature = 99;
             const int32_t code =
                 qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(h, &msb, &lsb, &temperature, s);
             out = {msb, lsb, cdxBits(temperature)};
             return code;
         },
         false},
    };
}

TEST(CalApiStorage, DatesOfAnErasedModuleAreMissingUntilSetWithTheDefaultPassword) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    // Erasing first gives a known starting point with no date records, whatever the simulated
    // module came with.
    ASSERT_EQ(qvK47Cal_EraseCalFlash(h, nullptr), 0);
    const uint64_t date = 3849984000ull; // 2026-01-01, seconds since 1904
    for (const CdxDateRecord& c : cdxDateRecords()) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> out;
        Record missing;
        EXPECT_EQ(c.get(h, out, &missing), kCdxCorruptFlash);
        // A failed read must leave the outputs as they were. The dates then still hold 99, and a
        // temperature holds the bit pattern of 99.0, which is why two values are accepted.
        for (uint64_t v : out)
            EXPECT_TRUE(v == 99 || v == cdxBits(99)) << v;

        Record r;
        // The erase left no password behind, and the default is accepted all the same. This is
        // what allows an empty module to be set up.
        EXPECT_EQ(c.set(h, date, cdxDefaultPassword(), &r), 0) << r.text();
        EXPECT_EQ(c.get(h, out, &r), 0) << r.text();
        EXPECT_EQ(out[0], date);
        EXPECT_EQ(out[1], ~date);
    }
    std::vector<uint64_t> out;
    const std::vector<CdxDateRecord> records = cdxDateRecords();
    // Checked apart from the loop because the temperatures differ from row to row. The third
    // element exists for the two adjustment records alone.
    EXPECT_EQ(records[2].get(h, out, nullptr), 0);
    EXPECT_EQ(out[2], cdxBits(-12.5));
    EXPECT_EQ(records[3].get(h, out, nullptr), 0);
    EXPECT_EQ(out[2], cdxBits(31.25));
}

TEST(CalApiStorage, AChangedPasswordAndTheDefaultPassOthersFailAndWriteNothing) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    ASSERT_EQ(qvK47Cal_EraseCalFlash(h, nullptr), 0);
    // Two texts that differ from each other and from the default: one becomes the stored password
    // and the other stays wrong throughout the test.
    const std::string chosen = "teal-heron";
    const std::string other = "amber-owl";
    const std::vector<CdxDateRecord> records = cdxDateRecords();
    const CdxDateRecord& verification = records[0];

    // No digest stored yet: only the default can be judged.
    Record noDigest;
    // Without a stored digest the text cannot be compared with anything, so the answer is the
    // corrupt-memory code and not the wrong-password one. The same text is accepted once the
    // password has been changed to it.
    EXPECT_EQ(verification.set(h, 1, chosen, &noDigest), kCdxCorruptFlash);
    EXPECT_EQ(cdxConstant(noDigest.s), "qvmxl::kErrorCorruptNonvolatileMemory");

    const std::string byDefault = cdxDefaultPassword();
    Record change;
    EXPECT_EQ(qvK47Cal_ChangePassword(h, byDefault.data(), uint32_t(byDefault.size()),
                                      chosen.data(), uint32_t(chosen.size()), &change),
              0)
        << change.text();
    for (const CdxDateRecord& c : records) {
        if (!c.needsPassword)
            continue;
        SCOPED_TRACE(c.name);
        Record r;
        // The dates 10, 20 and 30 mark which call wrote last. The new password and the default
        // both store theirs and the wrong one is refused, so 20 must be what is read back.
        EXPECT_EQ(c.set(h, 10, chosen, &r), 0) << r.text();
        EXPECT_EQ(c.set(h, 20, byDefault, &r), 0) << r.text();
        Record wrong;
        EXPECT_EQ(c.set(h, 30, other, &wrong), kCdxWrongPassword);
        EXPECT_EQ(cdxConstant(wrong.s), "qvmxl::kErrorIncorrectPassword");
        // The text that was entered must not appear in the error, since a status may be logged or
        // shown.
        EXPECT_EQ(wrong.text().find(other), std::string::npos);
        std::vector<uint64_t> out;
        EXPECT_EQ(c.get(h, out, &r), 0);
        EXPECT_EQ(out[0], 20u);
    }

    // Only the given length counts.
    const std::string longer = chosen + "-and-more";
    EXPECT_EQ(
        qvK47Cal_SetVerificationDate(h, 40, 0, longer.data(), uint32_t(chosen.size()), nullptr), 0);
    EXPECT_EQ(
        qvK47Cal_SetVerificationDate(h, 50, 0, chosen.data(), uint32_t(chosen.size() - 1), nullptr),
        kCdxWrongPassword);

    // The external commit and a password change need it too.
    const std::vector<uint8_t> external = open.section(2);
    EXPECT_EQ(
        qvK47Cal_CommitExternalCalDataToFlash(h, other.data(), uint32_t(other.size()), nullptr),
        kCdxWrongPassword);
    EXPECT_EQ(open.section(2), external);
    EXPECT_EQ(qvK47Cal_ChangePassword(h, other.data(), uint32_t(other.size()), other.data(),
                                      uint32_t(other.size()), nullptr),
              kCdxWrongPassword);
    EXPECT_EQ(
        qvK47Cal_CommitExternalCalDataToFlash(h, chosen.data(), uint32_t(chosen.size()), nullptr),
        0);
    EXPECT_NE(open.section(2), external);
}

TEST(CalApiStorage, ANullNewPasswordIsTheEmptyTextOnlyWithLengthZero) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    const std::string byDefault = cdxDefaultPassword();
    // Stores a digest of the empty text. From then on an empty password matches, while the wrong
    // text gets the wrong-password code and not the corrupt-memory one of a module without a
    // digest.
    EXPECT_EQ(qvK47Cal_ChangePassword(h, byDefault.data(), uint32_t(byDefault.size()), nullptr, 0,
                                      nullptr),
              0);
    EXPECT_EQ(qvK47Cal_SetVerificationDate(h, 1, 2, "", 0, nullptr), 0);
    EXPECT_EQ(qvK47Cal_SetVerificationDate(h, 1, 2, "x", 1, nullptr), kCdxWrongPassword);
    // With the empty text stored, a null old password of length 0 passes too.
    EXPECT_EQ(qvK47Cal_ChangePassword(h, nullptr, 0, nullptr, 0, nullptr), 0);

    struct Case {
        const char* parameter;
        std::function<int32_t(qverr_Status*)> run;
    };
    // A null pointer with a length above 0 contradicts itself. It is reported as an internal error
    // with the parameter's name, not with the null-pointer code that other functions use.
    const std::vector<Case> cases = {
        {"newPassword",
         [&](qverr_Status* s) {
             return qvK47Cal_ChangePassword(h, byDefault.data(), uint32_t(byDefault.size()),
                                            nullptr, 3, s);
         }},
        {"oldPassword",
         [&](qverr_Status* s) { return qvK47Cal_ChangePassword(h, nullptr, 2, "x", 1, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        Record r;
        EXPECT_EQ(c.run(&r), kCdxInternal);
        EXPECT_EQ(cdxConstant(r.s), "Errors::internalSoftwareError");
        EXPECT_EQ(cdxParameterNames(r.s), std::vector<std::string>{c.parameter});
    }
    // The stored digest is still that of the empty text.
    EXPECT_EQ(qvK47Cal_SetVerificationDate(h, 1, 2, "", 0, nullptr), 0);
    EXPECT_EQ(qvK47Cal_SetVerificationDate(h, 1, 2, "x", 1, nullptr), kCdxWrongPassword);
}

TEST(CalApiStorage, MiscInfoOfOneToFourBytesAndItsWholeCopyOut) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    const std::string byDefault = cdxDefaultPassword();
    // Takes the text's length separately because the test passes lengths shorter than the text, as
    // well as a text with a zero byte inside, where strlen would stop early.
    const auto setInfo = [&](const char* text, uint32_t length, const std::string& password,
                             qverr_Status* s) {
        return qvK47Cal_SetMiscInfo(h, text, length, password.data(), uint32_t(password.size()), s);
    };
    struct Case {
        uint32_t length;
        int32_t code;
    };
    // Covers both ends of the allowed range and one step beyond each. The order matters for later:
    // the 4-byte set is the last to succeed, so WXYZ stays stored when the 5-byte one is refused.
    for (const Case& c :
         {Case{0, kCdxMiscInfoBadLength}, Case{1, 0}, Case{4, 0}, Case{5, kCdxMiscInfoTooLong}}) {
        SCOPED_TRACE(c.length);
        Record r;
        EXPECT_EQ(setInfo("WXYZV", c.length, byDefault, &r), c.code);
        if (c.code != 0) {
            EXPECT_EQ(cdxParameterNames(r.s), std::vector<std::string>{"miscInfo"});
        }
    }
    // The length is judged before the password.
    const std::string chosen = "slate-wren";
    ASSERT_EQ(qvK47Cal_ChangePassword(h, byDefault.data(), uint32_t(byDefault.size()),
                                      chosen.data(), uint32_t(chosen.size()), nullptr),
              0);
    // Five bytes with a wrong password get the length error and four bytes get the password error,
    // which fixes the order of the two checks.
    EXPECT_EQ(setInfo("ABCDE", 5, "wrong", nullptr), kCdxMiscInfoTooLong);
    EXPECT_EQ(setInfo("ABCD", 4, "wrong", nullptr), kCdxWrongPassword);

    // Six characters, though the call is told 5: the four stored bytes and the closing zero fill
    // the capacity, and the last # shows that nothing was written past it. It also shows that the
    // refused ABCD was not stored.
    char buffer[6] = {'#', '#', '#', '#', '#', '#'};
    int32_t size = 0;
    EXPECT_EQ(qvK47Cal_GetMiscInfo(h, buffer, 5, &size, nullptr), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(buffer, 6), std::string("WXYZ\0#", 6));

    char shortBuffer[4] = {'#', '#', '#', '#'};
    size = 0;
    Record r;
    // Room for the four bytes but not for the closing zero, so the call fails and copies nothing.
    // The size of 5 includes that zero and is the capacity to ask with next time.
    EXPECT_EQ(qvK47Cal_GetMiscInfo(h, shortBuffer, 4, &size, &r), kCdxBufferTooSmall);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(shortBuffer, 4), "####");
    EXPECT_EQ(cdxConstant(r.s), "qvmxl::kErrorBufferTooSmallForString");

    // Zero bytes are kept; a null buffer asks for the size.
    EXPECT_EQ(setInfo("a\0b", 3, chosen, nullptr), 0);
    EXPECT_EQ(qvK47Cal_GetMiscInfo(h, nullptr, 0, &size, nullptr), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(qvK47Cal_GetMiscInfo(h, buffer, 4, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\0", 4));
}

TEST(CalApiStorage, AfterAnEraseACommitMakesOnlyItsSectionValid) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    ASSERT_EQ(qvK47Cal_EraseCalFlash(h, nullptr), 0);
    // Erased flash reads as 0xFF, and a section spans 65536 bytes. Comparing whole sections
    // catches a stray write at any position.
    const std::vector<uint8_t> erased(0x10000, 0xFF);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(open.section(i), erased) << i;

    ASSERT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(h, nullptr), 0);
    const std::vector<uint8_t> factory = open.section(0);
    EXPECT_EQ(std::vector<uint8_t>(factory.begin(), factory.begin() + 4),
              (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
    // The commit of the factory data must have touched section 0 alone; the other eight are
    // compared with the erased pattern.
    for (uint32_t i = 1; i < 9; ++i)
        EXPECT_EQ(open.section(i), erased) << i;

    // The module opens with the factory section alone, not with all three.
    open.close();
    // A handle apart from the session's own, because this opening is expected to fail. Level 3
    // needs records that the erase removed; level 0 opens with the committed factory section
    // alone.
    uint64_t other = 0;
    EXPECT_NE(qvK47Cal_OpenHardwareSession(static_cast<int32_t>(open.fpga), 3, &other, nullptr), 0);
    open.open(0);
    EXPECT_NE(open.handle, 0u);
}

// --- XML files ---------------------------------------------------------------------------------

struct CdxXmlSection {
    // Labels the trace and also names the section's file in the temporary directory, so the names
    // must stay different from one another.
    const char* name;
    std::function<int32_t(uint64_t, const std::string&, qverr_Status*)> write;
    std::function<int32_t(uint64_t, const std::string&, qverr_Status*)> read;
    // Writes one value that belongs to the section, and get reads the same one back. A single
    // number is enough to tell which state the section is in, whatever else it holds.
    std::function<void(uint64_t, int32_t seed)> set;
    std::function<int32_t(uint64_t)> get;
};

// The order is relied on: the round-trip test takes the next row as the foreign file, and other
// tests read the factory export from index 0.
std::vector<CdxXmlSection> cdxXmlSections() {
    return {
        {"factory",
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             // The file name goes over as a pointer and a length. That is what lets the round-trip
             // test pass a name with a zero byte inside without its being cut on the test's side.
             return qvK47Cal_WriteFactoryCalDataToXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             return qvK47Cal_ReadFactoryCalDataFromXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, int32_t seed) {
             EXPECT_EQ(qvK47Cal_SetFifoCalSampleIndexCalData(h, seed, nullptr), 0);
         },
         [](uint64_t h) {
             int32_t index = 0;
             bool valid = false;
             EXPECT_EQ(qvK47Cal_GetFifoCalSampleIndexCalData(h, &index, &valid, nullptr), 0);
             return index;
         }},
        {"external",
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             return qvK47Cal_WriteExternalCalDataToXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             return qvK47Cal_ReadExternalCalDataFromXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, int32_t seed) {
             EXPECT_EQ(qvK47Cal_SetTimebaseOffsetCalData(h, uint16_t(seed), nullptr), 0);
         },
         [](uint64_t h) {
             uint16_t offset = 0;
             bool valid = false;
             EXPECT_EQ(qvK47Cal_GetTimebaseOffsetCalData(h, &offset, &valid, nullptr), 0);
             return int32_t(offset);
         }},
        {"self",
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             return qvK47Cal_WriteSelfCalDataToXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, const std::string& f, qverr_Status* s) {
             return qvK47Cal_ReadSelfCalDataFromXmlFile(h, f.data(), uint32_t(f.size()), s);
         },
         [](uint64_t h, int32_t seed) {
             // A list of one coefficient, which fits the getter's capacity of 1 below. A small
             // whole number converts to double and back without loss.
             const double coefficient = seed;
             EXPECT_EQ(qvK47Cal_SetPhaseDacCalData(h, &coefficient, 1, nullptr), 0);
         },
         [](uint64_t h) {
             double coefficient = 0;
             int32_t size = 0;
             bool valid = false;
             EXPECT_EQ(qvK47Cal_GetPhaseDacCalData(h, &coefficient, 1, &size, &valid, nullptr), 0);
             return int32_t(coefficient);
         }},
    };
}

/// Each section through its own file; another section's file is refused and leaves the
/// section as it was; a name with a zero byte inside is refused before any file is touched.
void expectCdxXmlRoundTrips(uint64_t h) {
    const xlatortest::TempDir dir;
    const std::vector<CdxXmlSection> sections = cdxXmlSections();
    for (const CdxXmlSection& s : sections) {
        SCOPED_TRACE(s.name);
        // Writes the file while the value is 3 and changes the value to 6 before reading. The 3
        // found afterwards can only have come from the file.
        s.set(h, 3);
        Record r;
        EXPECT_EQ(s.write(h, dir / s.name, &r), 0) << r.text();
        s.set(h, 6);
        EXPECT_EQ(s.read(h, dir / s.name, &r), 0) << r.text();
        EXPECT_EQ(s.get(h), 3);
    }
    // A second loop because it needs the files of all the sections. The modulo pairs each section
    // with the next one and the last with the first: factory reads external, external reads self,
    // self reads factory.
    for (size_t i = 0; i < sections.size(); ++i) {
        const CdxXmlSection& s = sections[i];
        const CdxXmlSection& other = sections[(i + 1) % sections.size()];
        SCOPED_TRACE(s.name);
        // A value that no file holds, so a section that was partly replaced by a refused read
        // would show.
        s.set(h, 9);
        Record refused;
        EXPECT_EQ(s.read(h, dir / other.name, &refused), kCdxSectionSignature);
        EXPECT_EQ(s.get(h), 9);

        // The length 5 is needed to keep the text after the zero; without it the constructor would
        // stop at once and append nothing. Used as a C string, the whole name would end at the
        // zero and mean the section's real file, which the write would then replace with 9.
        const std::string named = dir / s.name + std::string("\0.bak", 5);
        Record zero;
        EXPECT_EQ(s.write(h, named, &zero), kCdxInvalidParameter);
        EXPECT_EQ(cdxConstant(zero.s), "qvapalerr_invalidParameter");
        EXPECT_EQ(cdxParameterNames(zero.s), std::vector<std::string>{"filename"});
        EXPECT_EQ(s.read(h, named, &zero), kCdxInvalidParameter);
        EXPECT_EQ(s.get(h), 9);
        // The file the name would have reached still holds the value 3.
        EXPECT_EQ(s.read(h, dir / s.name, nullptr), 0);
        EXPECT_EQ(s.get(h), 3);

        Record missing;
        // Reading a file that is not there gives the internal error, and the value loaded just
        // before stays.
        EXPECT_EQ(s.read(h, dir / "missing", &missing), kCdxInternal);
        EXPECT_EQ(s.get(h), 3);
    }
}

TEST(CalApiStorage, EachSectionRoundTripsThroughAnXmlFile) {
    CdxRealSession open(3);
    expectCdxXmlRoundTrips(open.handle);
}

std::string cdxFileText(const std::string& path) {
    // Binary mode keeps the line endings as they are on disk, so a comparison of two texts
    // compares the files. A file that cannot be opened gives an empty text and no error of its
    // own.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Every field of the three sections, as the session's XML exports show them.
std::vector<std::string> cdxExports(uint64_t h) {
    // Writes into a directory of its own, so that an export cannot replace a file the calling test
    // is still using. The documents come back in the order of cdxXmlSections.
    const xlatortest::TempDir dir;
    std::vector<std::string> documents;
    for (const CdxXmlSection& s : cdxXmlSections()) {
        Record r;
        EXPECT_EQ(s.write(h, dir / s.name, &r), 0) << s.name << ": " << r.text();
        documents.push_back(cdxFileText(dir / s.name));
    }
    return documents;
}

TEST(CalApiStorage, EachSectionComesBackFromItsFlashBlob) {
    CdxRealSession open(3);
    const std::string byDefault = cdxDefaultPassword();
    // The numbers are chosen to suffer from any narrowing: -1e-300 is below the range of a float,
    // 6.02e23 is large, and one third has no finite binary form. The key has non-zero and zero
    // fields to go through storage as well.
    const double phase[2] = {0.125, -4.0};
    const CdxKey key = {1, 1, 0, 1, 1, 7, 0};
    const double response[3] = {-0.5, -1.0, -3.25}, frequencies[3] = {1e6, 5e8, 1.5e9};
    ASSERT_EQ(qvK47Cal_SetFifoCalSampleIndexCalData(open.handle, 21, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetModuleInfoCalData(open.handle, 3849984000ull, 1ull << 63, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetMagnitudeResponseCalData(open.handle, CDX_KEY(key), response, 3,
                                                   frequencies, 3, 0.75, nullptr),
              0);
    ASSERT_EQ(qvK47Cal_SetTimebaseOffsetCalData(open.handle, 77, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetDcReferenceCalData(open.handle, CDX_KEY(key), -1e-300, 6.02e23, nullptr),
              0);
    // Clears the flags of one channel, so that the stored sections contain entries that are not
    // valid as well as valid ones.
    ASSERT_EQ(qvK47Cal_InvalidateCompensatedAttenuationCalSection(open.handle, 1, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetPhaseDacCalData(open.handle, phase, 2, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetDcGainOffsetCalData(open.handle, CDX_KEY(key), 1.0 / 3, -0.0, nullptr),
              0);
    // Taken before the commits, while the values are still the ones just set. Closing and opening
    // again at level 3 then forces the second export to come from the flash and not from the
    // session's memory.
    const std::vector<std::string> before = cdxExports(open.handle);
    EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(open.handle, nullptr), 0);
    EXPECT_EQ(qvK47Cal_CommitExternalCalDataToFlash(open.handle, byDefault.data(),
                                                    uint32_t(byDefault.size()), nullptr),
              0);
    EXPECT_EQ(qvK47Cal_CommitSelfCalDataToFlash(open.handle, nullptr), 0);
    open.close();
    open.open(3);
    const std::vector<std::string> after = cdxExports(open.handle);
    // A hard stop, since the loop below indexes both vectors by the size of the second.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << cdxXmlSections()[i].name;

    // Equal exports would also result if a value were lost both times. Reading one or more known
    // values of each section directly closes that gap.
    int32_t index = 0;
    uint16_t timebase = 0;
    double read[2] = {0, 0};
    int32_t size = 0;
    bool valid = false;
    EXPECT_EQ(qvK47Cal_GetFifoCalSampleIndexCalData(open.handle, &index, &valid, nullptr), 0);
    EXPECT_EQ(index, 21);
    EXPECT_EQ(qvK47Cal_GetTimebaseOffsetCalData(open.handle, &timebase, &valid, nullptr), 0);
    EXPECT_EQ(timebase, 77);
    EXPECT_EQ(qvK47Cal_GetPhaseDacCalData(open.handle, read, 2, &size, &valid, nullptr), 0);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(read[0], 0.125);
    EXPECT_EQ(read[1], -4.0);
    EXPECT_TRUE(valid);
}

// A commit the flash refuses, keeps other bytes of (write-protected) or tears is reported.
// After it the module holds its old section, or none where the tear broke the record, never
// a wrong one; the backup made before is restored and committed as usual.
TEST(CalApiStorage, AFailedOrTornCommitIsReportedAndTheBackupCommitsAfterIt) {
    // The function switches a fault on or off. The flag tells which state to expect afterwards:
    // the old section still readable, or a record broken by the tear.
    struct Case {
        const char* name;
        std::function<void(const char* resource, bool on)> fault;
        int32_t code;
        bool sectionKept;
    };
    const std::vector<Case> cases = {
        {"failing write",
         [](const char* resource, bool on) {
             // The injected code must come back from the commit unchanged, which is why the row
             // expects -52024 and not the corrupt-memory code of the other two.
             if (on)
                 ASSERT_EQ(qvsim_injectRequest(resource, 0x00208144, -52024, 0, 0, 1), 0);
             else
                 ASSERT_EQ(qvsim_clearInjections(resource), 0);
         },
         -52024, true},
        {"write-protected flash",
         [](const char* resource, bool on) {
             ASSERT_EQ(qvsim_setWindowWriteProtected(resource, "calFlash", on ? 1 : 0), 0);
         },
         kCdxCorruptFlash, true},
        {"torn write",
         [](const char* resource, bool on) {
             // With a limit of 100 bytes the start of a write arrives and the rest is lost,
             // although the write itself reports success. The limit of -1 removes the restriction
             // again.
             ASSERT_EQ(qvsim_setWindowWriteLimit(resource, "calFlash", on ? 100 : -1), 0);
         },
         kCdxCorruptFlash, false},
    };
    const xlatortest::TempDir dir;
    const std::string backup = dir / "factory.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A module of its own for each fault, so the damage done by one row cannot influence the
        // next.
        CdxRealSession open(3);
        // Two states are remembered: the section as the module held it, and the one with the
        // sample index changed to 21. After the fault the flash must show the first or be
        // unreadable, and after the restore it must show the second.
        const std::string stored = cdxExports(open.handle)[0];
        ASSERT_EQ(qvK47Cal_SetFifoCalSampleIndexCalData(open.handle, 21, nullptr), 0);
        ASSERT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(open.handle, backup.data(),
                                                        uint32_t(backup.size()), nullptr),
                  0);
        const std::string changed = cdxFileText(backup);

        // The fault covers the commit alone. It is removed before the session is opened again, so
        // what follows sees the state of the flash and not a fault that is still active.
        c.fault(open.module.resource(), true);
        Record r;
        EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(open.handle, &r), c.code) << r.text();
        c.fault(open.module.resource(), false);
        open.close();

        uint64_t other = 0;
        if (c.sectionKept) {
            // Opening at level 3 loads the sections from the flash, and the export must equal the
            // one from before the failed commit.
            open.open(3);
            EXPECT_EQ(cdxExports(open.handle)[0], stored);
        } else {
            // A broken factory record makes the opening at level 3 fail. Level 0 still opens,
            // which gives a handle through which the backup can be read and committed.
            EXPECT_NE(
                qvK47Cal_OpenHardwareSession(static_cast<int32_t>(open.fpga), 3, &other, nullptr),
                0);
            open.open(0);
        }
        EXPECT_EQ(qvK47Cal_ReadFactoryCalDataFromXmlFile(open.handle, backup.data(),
                                                         uint32_t(backup.size()), nullptr),
                  0);
        // The restored section is in memory after the import and reaches the flash with this
        // commit. Opening at level 3 once more proves that the record is whole again.
        EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(open.handle, nullptr), 0);
        open.close();
        open.open(3);
        EXPECT_EQ(cdxExports(open.handle)[0], changed);
    }
}

// Every flash writer of a write-protected module reports that the flash did not keep its
// record, and the flash is unchanged; once writable, the same calls store their records.
TEST(CalApiStorage, FlashWritesTheModuleDidNotKeepAreErrors) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    const std::string byDefault = cdxDefaultPassword();
    const auto* password = byDefault.data();
    const auto length = uint32_t(byDefault.size());
    // The list is run twice, first protected and then writable, with the same functions. The
    // references they capture all live until the end of the test.
    std::vector<std::pair<const char*, std::function<int32_t(qverr_Status*)>>> writers = {
        {"factory commit",
         [&](qverr_Status* s) { return qvK47Cal_CommitFactoryCalDataToFlash(h, s); }},
        {"external commit",
         [&](qverr_Status* s) {
             return qvK47Cal_CommitExternalCalDataToFlash(h, password, length, s);
         }},
        {"self commit", [&](qverr_Status* s) { return qvK47Cal_CommitSelfCalDataToFlash(h, s); }},
        {"misc info",
         [&](qverr_Status* s) { return qvK47Cal_SetMiscInfo(h, "ab", 2, password, length, s); }},
        {"password",
         [&](qverr_Status* s) {
             // In the second run this really changes the password to another text. The rows after
             // it keep using the default, which is still accepted.
             return qvK47Cal_ChangePassword(h, password, length, "new", 3, s);
         }},
        {"erase", [&](qverr_Status* s) { return qvK47Cal_EraseCalFlash(h, s); }},
    };
    for (const CdxDateRecord& c : cdxDateRecords())
        writers.emplace_back(c.name, [&h, &byDefault, set = c.set](qverr_Status* s) {
            // The setter was copied into the lambda because the row it comes from belongs to a
            // temporary vector that is gone after the loop.
            return set(h, 1234, byDefault, s);
        });

    // Stores a record before the protection is switched on, so there is something that the refused
    // writes could have damaged. It is read back below as 5 and 6, which combine to 56.
    ASSERT_EQ(qvK47Cal_SetVerificationDate(h, 5, 6, password, length, nullptr), 0);
    std::vector<std::vector<uint8_t>> flash;
    for (uint32_t i = 0; i < 9; ++i)
        flash.push_back(open.section(i));
    ASSERT_EQ(qvsim_setWindowWriteProtected(open.module.resource(), "calFlash", 1), 0);
    // Each record differs from the one the flash holds: a write of the same bytes is kept.
    const double phase = 0.5;
    // These change the session's memory and succeed in spite of the protection; they make the
    // three sections differ from what the flash holds.
    ASSERT_EQ(qvK47Cal_SetFifoCalSampleIndexCalData(h, 21, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetTimebaseOffsetCalData(h, 99, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetPhaseDacCalData(h, &phase, 1, nullptr), 0);
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        Record r;
        EXPECT_EQ(write(&r), kCdxCorruptFlash);
        EXPECT_EQ(cdxConstant(r.s), "qvmxl::kErrorCorruptNonvolatileMemory");
    }
    // Compares all nine sections with the snapshot, so a write that changed another section than
    // its own would be found too.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(open.section(i), flash[i]) << i;
    uint64_t msb = 0, lsb = 0;
    EXPECT_EQ(qvK47Cal_GetVerificationDate(h, &msb, &lsb, nullptr), 0);
    EXPECT_EQ(msb * 10 + lsb, 56u);

    ASSERT_EQ(qvsim_setWindowWriteProtected(open.module.resource(), "calFlash", 0), 0);
    for (const auto& [name, write] : writers) {
        Record r;
        EXPECT_EQ(write(&r), 0) << name << ": " << r.text();
    }
    // Stored after the loop, in which the erase and the date rows have run, so 78 is read from a
    // flash that accepts records again.
    EXPECT_EQ(qvK47Cal_SetVerificationDate(h, 7, 8, password, length, nullptr), 0);
    EXPECT_EQ(qvK47Cal_GetVerificationDate(h, &msb, &lsb, nullptr), 0);
    EXPECT_EQ(msb * 10 + lsb, 78u);
}

// A key of a channel or ADC cores no model has, or a number that does not fit its field,
// refuses the whole import: the section keeps every entry it held.
TEST(CalApiStorage, AnImportWithADamagedIntegerIsRefusedWhole) {
    CdxSimulatedSession open;
    const uint64_t h = open.handle;
    const CdxKey key = {0, 0, 0, 0, 0, 0, 0};
    // Replaces the ADC entry that the simulated session holds for this key. The export taken next
    // contains the gain 1234, which one of the damaged documents relies on finding.
    ASSERT_EQ(qvK47Cal_SetAdcCalData(h, CDX_KEY(key), 1234, 5, 0, nullptr), 0);
    const xlatortest::TempDir dir;
    const std::string file = dir / "factory.xml";
    ASSERT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(h, file.data(), uint32_t(file.size()), nullptr),
              0);
    const std::string document = cdxFileText(file);
    // The section is changed after the export, so an import that got through, even in part, would
    // move the entry away from 4321, 6 and 1.
    ASSERT_EQ(qvK47Cal_SetAdcCalData(h, CDX_KEY(key), 4321, 6, 1, nullptr), 0);
    // Returns the three numbers and the flag together, so one comparison shows whether anything
    // about the entry has changed.
    const auto adc = [&] {
        uint16_t gain = 0;
        uint8_t offset = 0, negative = 0;
        bool valid = false;
        EXPECT_EQ(qvK47Cal_GetAdcCalData(h, CDX_KEY(key), &gain, &offset, &negative, &valid,
                                         nullptr),
                  0);
        return std::vector<int>{gain, offset, negative, valid};
    };
    // The replacements are numbers that could pass for good ones if they were cut to the field.
    // -64302 is 1234 in 16 bits, 262 is 6 in 8 bits, and 4294967295 is -1 in signed 32 bits. The
    // import has to notice them before any narrowing.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"<channel>0</channel>", "<channel>-1</channel>"},
             {"<adcCores>0</adcCores>", "<adcCores>4294967295</adcCores>"},
             {"<gain>1234</gain>", "<gain>-64302</gain>"},
             {"<bw>6</bw>", "<bw>262</bw>"},
         }) {
        SCOPED_TRACE(to);
        std::string damaged = document;
        const size_t at = damaged.find(from);
        // Stops the test if the text is absent, since the replacement would then have no valid
        // position and the document would not be damaged as intended.
        ASSERT_NE(at, std::string::npos);
        dir.write("damaged.xml", damaged.replace(at, from.size(), to));
        const std::string path = dir / "damaged.xml";
        Record r;
        EXPECT_EQ(qvK47Cal_ReadFactoryCalDataFromXmlFile(h, path.data(), uint32_t(path.size()), &r),
                  kCdxSectionSignature);
        const std::vector<testing_payload::Entry> entries = Payload(r.s).entries();
        // Exactly one entry is expected, so the next line can use index 0, and a damaged document
        // does not collect further complaints.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].usage, "Invalid Calibration Data");
        EXPECT_EQ(adc(), (std::vector<int>{4321, 6, 1, 1}));
    }
    // The same document without damage is accepted, which shows that the refusals came from the
    // altered number and not from the rest of the file.
    EXPECT_EQ(qvK47Cal_ReadFactoryCalDataFromXmlFile(h, file.data(), uint32_t(file.size()), nullptr),
              0);
    EXPECT_EQ(adc(), (std::vector<int>{1234, 5, 0, 1}));
}

// A document whose key says <valid>0</valid> still reads, as a stored file must: no query
// reaches that entry. Writing the section again, to a file or to the flash, is refused naming
// the section, its member and the key, and changes nothing; a good document mends it.
TEST(CalApiStorage, AKeyReadNotValidIsNamedWhenTheSectionIsWritten) {
    CdxRealSession open(3);
    const uint64_t h = open.handle;
    const CdxKey key = {0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(qvK47Cal_SetAdcCalData(h, CDX_KEY(key), 1234, 5, 0, nullptr), 0);
    const xlatortest::TempDir dir;
    const std::string good = dir / "factory.xml";
    ASSERT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(h, good.data(), uint32_t(good.size()), nullptr),
              0);
    std::string document = cdxFileText(good);
    // The first key of the document: the ADC entry of channel 0, one core.
    const size_t field = document.find("</inputAttenuation>");
    ASSERT_NE(field, std::string::npos);
    const size_t flag = document.find("<valid>1</valid>", field);
    ASSERT_NE(flag, std::string::npos);
    ASSERT_EQ(document.find_first_not_of(" \t\r\n", field + 19), flag);
    // Both texts are 16 characters long, so the rest of the document keeps its position and just
    // one digit differs.
    document.replace(flag, 16, "<valid>0</valid>");
    dir.write("notValid.xml", document);
    const std::string notValid = dir / "notValid.xml";

    Record read;
    EXPECT_EQ(qvK47Cal_ReadFactoryCalDataFromXmlFile(h, notValid.data(),
                                                     uint32_t(notValid.size()), &read),
              0)
        << read.text();
    // The key is out of reach; the other values of the section serve.
    uint16_t gain = 99;
    uint8_t offset = 99, negative = 99;
    bool valid = false;
    EXPECT_EQ(qvK47Cal_GetAdcCalData(h, CDX_KEY(key), &gain, &offset, &negative, &valid, nullptr),
              kCdxKeyNotFound);
    int32_t index = 99;
    EXPECT_EQ(qvK47Cal_GetFifoCalSampleIndexCalData(h, &index, &valid, nullptr), 0);

    const std::vector<uint8_t> flash = open.section(0);
    const std::string copy = dir / "copy.xml";
    // Shared by the write to a file and the commit, so both must report the same code, path and
    // comment. The ADC entry uses just the channel and the cores; the other fields appear as 1, 0,
    // 0, 9 and 2 although the key was set with zeros, so the unused fields are held with fixed
    // values.
    const auto expectKeyNamed = [](const Record& r) {
        EXPECT_EQ(r.s.code, kCdxSectionSignature);
        EXPECT_EQ(cdxConstant(r.s), "qvmxl::kErrorSoftwareFault");
        EXPECT_EQ(cdxParameterNames(r.s),
                  std::vector<std::string>{"adcCalData/item[channel=0 adcCores=0 impedance=1 "
                                           "bandwidth=0 coupling=0 verticalRange=9 "
                                           "inputAttenuation=2]/first/valid"});
        std::vector<std::string> comments;
        for (const testing_payload::Entry& e : Payload(r.s).entries())
            if (!e.comment.empty())
                comments.push_back(e.comment);
        EXPECT_EQ(comments, std::vector<std::string>{"The factory section holds a key marked "
                                                     "not valid, which cannot be written"});
    };
    Record toFile;
    EXPECT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(h, copy.data(), uint32_t(copy.size()), &toFile),
              kCdxSectionSignature);
    expectKeyNamed(toFile);
    // The refusal comes before the file is created, so no empty or partial document is left under
    // that name.
    EXPECT_FALSE(std::filesystem::exists(copy));
    Record toFlash;
    EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(h, &toFlash), kCdxSectionSignature);
    expectKeyNamed(toFlash);
    // The commit is refused before anything reaches the flash; the snapshot from before both
    // attempts still matches.
    EXPECT_EQ(open.section(0), flash);

    // Importing the good document replaces the section, and the unusable key goes with it. Setting
    // the ADC entry again is not needed.
    ASSERT_EQ(qvK47Cal_ReadFactoryCalDataFromXmlFile(h, good.data(), uint32_t(good.size()),
                                                     nullptr),
              0);
    Record mended;
    EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(h, &mended), 0) << mended.text();
    EXPECT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(h, copy.data(), uint32_t(copy.size()), nullptr),
              0);
    // The new export matches the first one byte for byte, so nothing of the refused document
    // remains in the section.
    EXPECT_EQ(cdxFileText(copy), cdxFileText(good));
    EXPECT_EQ(qvK47Cal_GetAdcCalData(h, CDX_KEY(key), &gain, &offset, &negative, &valid, nullptr),
              0);
    EXPECT_EQ(gain, 1234);
    EXPECT_EQ(offset, 5);
    EXPECT_TRUE(valid);
}

// --- a simulated K48 -----------------------------------------------------------------------

TEST(CalApiSimulatedStorage, FlashFunctionsSucceedAndChangeNothingXmlFilesWork) {
    CdxSimulatedSession open;
    const uint64_t h = open.handle;
    // Neither the default nor a password set before; the calls that take a password accept it,
    // since there is no stored digest to compare it with.
    const std::string password = "any-text";
    Record r;
    EXPECT_EQ(qvK47Cal_EraseCalFlash(h, &r), 0);
    EXPECT_EQ(qvK47Cal_CommitFactoryCalDataToFlash(h, &r), 0);
    EXPECT_EQ(qvK47Cal_CommitSelfCalDataToFlash(h, &r), 0);
    EXPECT_EQ(
        qvK47Cal_CommitExternalCalDataToFlash(h, password.data(), uint32_t(password.size()), &r),
        0);
    EXPECT_EQ(qvK47Cal_ChangePassword(h, password.data(), uint32_t(password.size()), "n", 1, &r),
              0);
    EXPECT_EQ(qvK47Cal_SetMiscInfo(h, "ab", 2, password.data(), uint32_t(password.size()), &r), 0);
    for (const CdxDateRecord& c : cdxDateRecords()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(h, 5, password, &r), 0);
        // The getters return 0 but leave the outputs at their starting 99, even right after a set.
        // A caller has to initialize the outputs, because the code does not reveal that nothing
        // was read.
        std::vector<uint64_t> out;
        EXPECT_EQ(c.get(h, out, &r), 0);
        for (uint64_t v : out)
            EXPECT_TRUE(v == 99 || v == cdxBits(99)) << v;
    }
    // The info is an empty text although ab was set above. The size of 1 is the closing zero
    // alone, and the two # after it show that nothing more was copied.
    char buffer[3] = {'#', '#', '#'};
    int32_t size = 0;
    EXPECT_EQ(qvK47Cal_GetMiscInfo(h, buffer, 3, &size, &r), 0);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(std::string(buffer, 3), std::string("\0##", 3));
    // One record went through all the calls above, so this checks that none of them left an error
    // in it.
    EXPECT_EQ(r.s.code, 0) << r.text();

    expectCdxXmlRoundTrips(h);
}

} // namespace
