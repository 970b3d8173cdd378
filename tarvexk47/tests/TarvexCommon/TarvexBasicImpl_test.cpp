// The generic scope driver object: unsupported answers, configuration lists,
// the frequency-response coefficients, attribute registration and
// destruction.
#include <cstring>
#include <type_traits>

#include "TarvexCommon/APIAttributeValues.h"
#include "family/RecordingFamily.h"
#include "ivi/IviEngineFixture.h"
#include "measurement/measArray.h"
#include "measurement/measLib.h"

namespace tarvextest {
namespace {

using tarvexcommon::cTarvexBasicImpl;

// Every pointer argument points into this buffer, every number is 7; an
// operation that writes an output changes the buffer.
alignas(16) unsigned char sentinel[4096];

// The conversion takes its target from the parameter being filled, so one type serves every
// signature. The branch has to be chosen at compile time, because neither cast compiles for the
// other kind of type.
struct SentinelArgument {
    template <class T> operator T() const {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(sentinel);
        else
            return static_cast<T>(7);
    }
};

// The parameter types are deduced from the member pointer, so a table row needs nothing but a
// name. An operation taking a session, a ViInt32 and a ViReal64 pointer, for example, is called
// with vi, 7 and the buffer's address.
template <class... P>
ViStatus callWithSentinels(cTarvexBasicImpl& object,
                           ViStatus (cTarvexBasicImpl::*operation)(ViSession, P...), ViSession vi) {
    return (object.*operation)(vi, static_cast<P>(SentinelArgument{})...);
}

// The operations differ in their parameters. Hiding them behind one plain function signature lets
// a single array hold them all.
struct Operation {
    const char* name;
    ViStatus (*call)(cTarvexBasicImpl&, ViSession);
};

// The lambda captures nothing, so it converts to the plain function pointer in Operation. The name
// is also turned into text, which the trace prints when a row fails.
#define OPERATION(name)                                                                            \
    Operation {                                                                                    \
#name, [](cTarvexBasicImpl & object,                                                       \
                  ViSession vi) { return callWithSentinels(object, &cTarvexBasicImpl::name, vi); } \
    }

// The functions the driver does not support, as the driver's function table
// lists them (the family object later overrides some of them).
const Operation kUnsupported[] = {
    OPERATION(commit),
    OPERATION(commitFetch),
    OPERATION(fetchNL),
    OPERATION(fetchComplex),
    OPERATION(directDMAFetchBinary),
    OPERATION(setDDCFilterCoefficients),
    OPERATION(calSetSerialDACVoltageEeprom),
    OPERATION(calSetADCVoltageEeprom),
    OPERATION(calSetFREeprom),
    OPERATION(calGetSerialDACVoltageEeprom),
    OPERATION(calGetADCVoltageEeprom),
    OPERATION(calStart),
    OPERATION(calEnd),
    OPERATION(calChangePassword),
    OPERATION(calFetchCount),
    OPERATION(calFetchDate),
    OPERATION(calFetchTemperature),
    OPERATION(calFetchMiscInfo),
    OPERATION(calFetchInternalReference),
    OPERATION(calStoreMiscInfo),
    OPERATION(calStoreInternalReference),
    OPERATION(calSelfCalibrate),
    OPERATION(calAdjustRange),
    OPERATION(calAdjustFrequencyResponse),
    OPERATION(calAdjustVCXO),
    OPERATION(calAdjustDCM),
    OPERATION(calAdjustOffset),
    OPERATION(calAdjustOffsetRange),
    OPERATION(calAdjustAccessoryGainAndOffset),
    OPERATION(calSetAccessorySource),
    OPERATION(calAdjustCompensationAttenuator),
    OPERATION(calAdjustInternalReference),
    OPERATION(calRouteInternalReference),
    OPERATION(calMeasureRISDistribution),
    OPERATION(pokeSATCR),
    OPERATION(getStreamEndpointHandle),
    OPERATION(readRegister),
    OPERATION(writeRegister),
    OPERATION(writeSerial),
    OPERATION(readSerial),
    OPERATION(readEeprom),
    OPERATION(writeEeprom),
    OPERATION(readTAVOEeprom),
    OPERATION(writeTAVOEeprom),
    OPERATION(getNumberOfEepromFields),
    OPERATION(getConfiguredEepromFields),
    OPERATION(getEepromMap),
    OPERATION(setEepromMapValue),
    OPERATION(getEepromMapValue),
    OPERATION(getEepromMapName),
    OPERATION(flushEepromMap),
    OPERATION(configureMemory),
    OPERATION(memoryFetch),
    OPERATION(configureEqualizationFilterCoefficients),
    OPERATION(getEqualizationFilterCoefficients),
    OPERATION(getFrequencyResponse),
    OPERATION(downloadWave),
    OPERATION(getStartTimestampInformation),
    OPERATION(getScalingCoefficients),
    OPERATION(getNormalizationCoefficients),
    OPERATION(reserved206),
    OPERATION(reserved207),
    OPERATION(getRefTrigMasterTSCorrection),
    OPERATION(adjustRefTrigTS),
    OPERATION(digitalPotControl),
    OPERATION(reserved211),
    OPERATION(reserved212),
};

class TarvexBasicImpl : public ivitest::IviEngineTest {
protected:
    void SetUp() override {
        IviEngineTest::SetUp();
        vi = open();
        // The buffer is shared by all the tests in the process, so it is filled again for each
        // one.
        std::memset(sentinel, 0xA5, sizeof sentinel);
        // Clearing comes after the session is opened, so that the log holds just what the tested
        // operation calls.
        ivi_standin_clearLog();
    }
    static bool sentinelUntouched() {
        for (unsigned char byte : sentinel)
            if (byte != 0xA5)
                return false;
        return true;
    }

    ViSession vi = 0;
    RecordingFamily family;
};

TEST_F(TarvexBasicImpl, UnsupportedFunctionsSetErrorInformationAndWriteNothing) {
    // The count catches a row lost from the table, which the loop below could not notice.
    EXPECT_EQ(std::size(kUnsupported), 67u);
    const std::string setErrorInfo =
        "Ivi_SetErrorInfo(" + std::to_string(vi) + ", 0, 0xBFFA0011, 0, null)";
    for (const Operation& operation : kUnsupported) {
        SCOPED_TRACE(operation.name);
        ivi_standin_clearLog();
        EXPECT_EQ(operation.call(family, vi), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
        // The comparison covers the whole log: the operation must make this one engine call and no
        // other.
        EXPECT_EQ(log(), std::vector<std::string>{setErrorInfo});
        // Taking the error clears it, so the next operation cannot pass on information left by
        // this one.
        const Error error = takeError(vi);
        EXPECT_EQ(error.primary, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
        EXPECT_EQ(error.secondary, 0);
        EXPECT_EQ(error.elaboration, "");
        // The buffer is not refilled between operations, so the first failure reported here
        // belongs to the one that wrote; later ones would fail merely as a consequence.
        EXPECT_TRUE(sentinelUntouched());
    }
    // The calls go through the family object, yet it recorded none: the answers came from the
    // generic object and not from the recording overrides.
    EXPECT_TRUE(family.calls.empty());
}

TEST_F(TarvexBasicImpl, SampleRateAndRealArraySetsAnswerUnsupportedWithoutErrorInformation) {
    // These two return the same code as the table above, but make no engine call and leave the
    // session's error untouched. A caller learns of the refusal from the return value alone.
    const Operation silent[] = {OPERATION(configureSampleRate),
                                OPERATION(setAttributeViReal64Array)};
    for (const Operation& operation : silent) {
        SCOPED_TRACE(operation.name);
        ivi_standin_clearLog();
        EXPECT_EQ(operation.call(family, vi), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
        EXPECT_TRUE(log().empty());
        EXPECT_EQ(takeError(vi).primary, VI_SUCCESS);
        EXPECT_TRUE(sentinelUntouched());
    }
}

TEST_F(TarvexBasicImpl, ConfigurationListsAnswerTheirOwnCode) {
    // This differs from the function-not-supported code 0xBFFA0011, so these three operations
    // cannot simply join the table above.
    const ViStatus code = static_cast<ViStatus>(0xBFFA40B0);
    const Operation lists[] = {OPERATION(createConfigurationList),
                               OPERATION(createConfigurationListStep),
                               OPERATION(deleteConfigurationList)};
    for (const Operation& operation : lists) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(operation.call(family, vi), code);
        const Error error = takeError(vi);
        EXPECT_EQ(error.primary, code);
        EXPECT_EQ(error.elaboration, "");
        EXPECT_TRUE(sentinelUntouched());
    }
}

TEST_F(TarvexBasicImpl, FrequencyResponseCoefficientsAreFlat) {
    // Nine is neither of the values written, and the fifth element lies beyond the count of 4. The
    // call must give 1, 0, 0, 0 and leave that last 9 alone.
    ViReal32 coefficients[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(family.calGetFREeprom(vi, 4, coefficients), VI_SUCCESS);
    EXPECT_EQ(coefficients[0], 1.0f);
    EXPECT_EQ(coefficients[1], 0.0f);
    EXPECT_EQ(coefficients[2], 0.0f);
    EXPECT_EQ(coefficients[3], 0.0f);
    EXPECT_EQ(coefficients[4], 9.0f);

    // With a count of 1 only the leading 1 remains and no zeros follow it.
    ViReal32 one = 9;
    EXPECT_EQ(family.calGetFREeprom(vi, 1, &one), VI_SUCCESS);
    EXPECT_EQ(one, 1.0f);
    // Outside what callers pass: refused, nothing written.
    EXPECT_EQ(family.calGetFREeprom(vi, 0, coefficients), IVI_ERROR_INVALID_VALUE);
    // A null array has its own code, distinct from that of a count of 0, even though the count of
    // 2 is acceptable.
    EXPECT_EQ(family.calGetFREeprom(vi, 2, nullptr), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(coefficients[4], 9.0f);
}

TEST_F(TarvexBasicImpl, AddedAttributeObjectsAreOwnedAndANullOneIsAFailedAllocation) {
    // The null object is refused and not stored, which is why the size further down is 2 after
    // three calls.
    EXPECT_EQ(family.addAttributeObject(vi, nullptr), static_cast<ViStatus>(0xBFFF003C));
    EXPECT_EQ(takeError(vi).primary, static_cast<ViStatus>(0xBFFF003C));

    // The object passes to the family, which deletes it on destruction, so the test keeps no
    // pointer to it.
    EXPECT_EQ(family.addAttributeObject(vi, new tarvexcommon::tAPIAttributeI32(vi, 20, nullptr)),
              VI_SUCCESS);
    EXPECT_EQ(family.addAttributeObject(vi, new tarvexcommon::tAPIAttributeI32(vi, 10, nullptr)),
              VI_SUCCESS);
    EXPECT_EQ(family.attributeObjects.size(), 2u);
    EXPECT_EQ(takeError(vi).primary, VI_SUCCESS);
}

TEST_F(TarvexBasicImpl, AFreshObjectHasTheDocumentedDefaults) {
    EXPECT_EQ(family.channelCount, 0u);
    EXPECT_STREQ(family.p2pStreamNames, "default");
    EXPECT_EQ(family.p2pStreamCount, 1u);
    // The null measurement pointers are a state the destructor has to accept, since an object may
    // be destroyed before measurements are set up.
    EXPECT_EQ(family.measLibs, nullptr);
    EXPECT_EQ(family.measArrays, nullptr);
    EXPECT_EQ(family.channelMeasurementRecords, nullptr);
    EXPECT_EQ(family.attributeObjects.size(), 0u);
}

TEST_F(TarvexBasicImpl, TheTestFamilyRecordsItsOperationsAndAnswersAsScripted) {
    // Calling through the base reference reaches the recording overrides by virtual dispatch, the
    // way a caller that knows only the base class would.
    tarvexcommon::cTarvexBase& object = family;
    family.numWfms = 6;
    // Scripted answers are looked up by operation name. Those without an entry, such as
    // actualNumWfms and fetchCore here, answer VI_SUCCESS.
    family.results["initiateAcquisition"] = 0x3FFA0042;
    family.results["acquisitionStatus"] = IVI_ERROR_INVALID_VALUE;
    // The 5 is a marker: acquisitionStatus is scripted to fail and must not overwrite it, whereas
    // count has to become 6.
    ViInt32 count = 0, status = 5;
    EXPECT_EQ(object.actualNumWfms(vi, "0,1", &count), VI_SUCCESS);
    EXPECT_EQ(object.initiateAcquisition(vi), 0x3FFA0042);
    EXPECT_EQ(object.acquisitionStatus(vi, &status), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(object.fetchCore(vi, nullptr, 100, TARVEXK47_VAL_FETCH_INT16, nullptr, 2.5, nullptr,
                               nullptr),
              VI_SUCCESS);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(status, 5) << "no output after an error";
    const std::string v = std::to_string(vi);
    // A non-null output pointer is recorded as "out" and a null one as null, so the expected text
    // does not depend on addresses.
    EXPECT_EQ(family.calls,
              (std::vector<std::string>{
                  "actualNumWfms(" + v + ", \"0,1\", out)", "initiateAcquisition(" + v + ")",
                  "acquisitionStatus(" + v + ", out)",
                  "fetchCore(" + v + ", null, 100, 2, null, 2.5, null, null)"}));
}

// The record lives outside the objects because it is read after they are gone. Both destruction
// tests use it, so each clears it first.
std::vector<std::string> basicImplDestroyed;

class CountedArray : public measArray {
public:
    ~CountedArray() override { basicImplDestroyed.push_back("array"); }
};
class CountedLib : public measLib {
public:
    // A library works on an array it is given, so the array has to outlive it. This is the reason
    // for the order the first destruction test checks.
    explicit CountedLib(measArray* input) : measLib(input) {}
    ~CountedLib() override { basicImplDestroyed.push_back("library"); }
};
class CountedAttribute : public tarvexcommon::tAPIAttributeBool {
public:
    using tarvexcommon::tAPIAttributeBool::tAPIAttributeBool;
    ~CountedAttribute() override { basicImplDestroyed.push_back("attribute"); }
};

TEST(TarvexBasicImplDestruction, FreesTheLibrariesThenTheirArraysThenTheAttributeObjects) {
    basicImplDestroyed.clear();
    {
        // The inner scope ends the object's life before the record is compared.
        RecordingFamily object;
        object.channelCount = 1;
        // One channel comes with two arrays and two libraries, and the record must show both of
        // each. They are made with new because the object's destructor deletes them, elements and
        // pointer arrays alike.
        object.measArrays = new measArray* [2] { new CountedArray, new CountedArray };
        object.measLibs = new measLib* [2] {
            new CountedLib(object.measArrays[0]), new CountedLib(object.measArrays[1])
        };
        object.channelMeasurementRecords = new tarvexcommon::tChannelMeasurementRecord[1];
        ASSERT_EQ(object.addAttributeObject(0, new CountedAttribute(0, 1, nullptr)), VI_SUCCESS);
    }
    EXPECT_EQ(basicImplDestroyed,
              (std::vector<std::string>{"library", "library", "array", "array", "attribute"}));
}

TEST(TarvexBasicImplDestruction, WithoutMeasurementsOnlyTheAttributeObjectsAreFreed) {
    basicImplDestroyed.clear();
    {
        RecordingFamily object;
        // Four channels are declared but the measurement pointers stay null, so the destructor
        // must not go by the channel count alone.
        object.channelCount = 4;
        ASSERT_EQ(object.addAttributeObject(0, new CountedAttribute(0, 1, nullptr)), VI_SUCCESS);
    }
    EXPECT_EQ(basicImplDestroyed, std::vector<std::string>{"attribute"});
}

} // namespace
} // namespace tarvextest
