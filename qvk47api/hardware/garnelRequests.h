// The kernel-driver requests of the Garnel family, one row per proxy method, in
// slot order: the family's own command set, then the platform interfaces
// (attribute, configuration, io, irq, fifo, flash, peer-to-peer, configure
// personality, arm and routing). The device-window requests live with their own
// interface (iInterfaceProxy_deviceWindow.h). The interfaces declare their
// methods from these rows and tInterfaceProxy_garnel.cpp defines them, so a
// method's signature, code and block layout are written once, here.
//
// Row: X(kind, name, request code, result type, (parameters),
//        input block size, (input fields), output block size, (output fields),
//        offset of the driver's status in the output block)
//
//   kind          STD: the standard request (skips on an earlier error, records
//                 the driver's status); NOSTATUS: no status argument, no output
//                 block, nothing reported.
//   input fields  QV_IN(offset, argument)            the argument's bytes
//                 QV_IN_BYTES(offset, pointer, n)    n bytes the pointer leads to
//                 QV_IN_ADDRESS(offset, pointer)     the pointer as a 64-bit address
//                 QV_IN_POINTEE(offset, pointer)     the value an in/out pointer leads to
//                 QV_STATUS(offset)                  the caller's status code (int32)
//                 QV_PRESET(offset, value)           output bytes set before the request
//   output fields QV_OUT(offset, pointer)            copied to the pointer (skipped for null)
//                 QV_OUT_BYTES(offset, pointer, n)   n bytes copied to the pointer
//                 QV_RESULT(offset)                  the method's result (last)
//
// Records the driver and the hardware layer share (DeviceSettingsRecords.h)
// travel as their structures; other records as pointers to their bytes. Bytes
// that no field names are zero.
#pragma once

#include <cstdint>

#include "hardware/DeviceSettingsRecords.h"
#include "support/qvapal_status.h"

// Slot order is not code order: 0x160, 0x161 and 0x13E come before 0x116, and 0x151 sits between
// 0x133 and 0x134, so sorting the rows by code would move methods. Offsets are literal byte
// positions, not C++ alignment: command48 puts its 32-bit b at 1, right after the one-byte a, and
// its status at 8. Presets go into the output block, so getAfeChannelSettings can use offset 0 for
// both its preset and its input a. command39 hands back 421 at 6 and 10 unless the driver
// overwrites them. command3F and command40 pass an address, so that memory must stay valid during
// the request.
#define QV_GARNEL_FAMILY_REQUESTS(X)                                                               \
    X(STD, command01, 0x80200101, std::uint32_t, (std::uint32_t a,                                 \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 8, (QV_RESULT(0)), 4)          \
    X(STD, command02, 0x40200102, void, (std::uint32_t a, std::uint32_t b,                         \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, commitSettings, 0xC0200104, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)),    \
      4, (), 0)                                                                                    \
    X(STD, setSampleClockSettings, 0xC0200105, void, (SampleClockRecord a,                         \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_STATUS(16)), 4, (), 0)                    \
    X(STD, setAdcSettings, 0xC0200106, void, (AdcSettingsRecord a,                                 \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_STATUS(12)), 4, (), 0)                    \
    X(STD, getSampleClockSettings, 0x80200107, void, (SampleClockRecord* a,                        \
      nQVAPALS100::tStatus& status), 4, (QV_PRESET(0, SampleClockRecord{}) QV_STATUS(0)), 24,      \
      (QV_OUT(0, a)), 16)                                                                          \
    X(STD, calibrateAdc, 0xC0200108, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,   \
      (), 0)                                                                                       \
    X(STD, setDecimationFactor, 0xC0200109, void, (std::uint16_t a,                                \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, setAfeChannelSettings, 0xC020010A, void, (std::uint32_t a, AfeChannelSettings b,        \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(20)), 4, (), 0)        \
    X(STD, setFrontEndControl, 0xC020010B, void, (FrontEndControlRecord a,                         \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_STATUS(8)), 4, (), 0)                     \
    X(STD, command0C, 0x8020010C, void, (std::uint32_t a, std::uint64_t b, std::uint32_t c,        \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_STATUS(20)),     \
      4, (), 0)                                                                                    \
    X(STD, command0D, 0x4020010D, void, (std::uint32_t a, std::uint64_t b, std::uint32_t c,        \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_STATUS(20)),     \
      4, (), 0)                                                                                    \
    X(STD, getAfeChannelSettings, 0x8020010E, void, (std::uint32_t a, AfeChannelSettings* b,       \
      nQVAPALS100::tStatus& status), 8, (QV_PRESET(0, AfeChannelSettings{}) QV_IN(0, a)            \
      QV_STATUS(4)), 20, (QV_OUT(0, b)), 16)                                                       \
    X(STD, getFrontEndControl, 0x8020010F, void, (FrontEndControlRecord* a,                        \
      nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 12, (QV_OUT(0, a)), 8)                     \
    X(STD, setFetchChannelSelect, 0xC0200110, void, (std::uint32_t a,                              \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, setChannelEnableSettings, 0xC0200111, void, (ChannelEnableRecord a,                     \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_STATUS(8)), 4, (), 0)                     \
    X(STD, getChannelEnableSettings, 0x80200112, void, (ChannelEnableRecord* a,                    \
      nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 12, (QV_OUT(0, a)), 8)                     \
    X(STD, initiate, 0xC0200113, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4, (),   \
      0)                                                                                           \
    X(STD, readTempSensor, 0x80200114, void, (std::uint8_t a, std::uint32_t* b,                    \
      std::uint32_t* c, nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 12,          \
      (QV_OUT(0, b) QV_OUT(4, c)), 8)                                                              \
    X(STD, readPowerSensor, 0x80200115, void, (std::uint8_t a, std::uint32_t* b,                   \
      std::uint32_t* c, nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 12,          \
      (QV_OUT(0, b) QV_OUT(4, c)), 8)                                                              \
    X(STD, changeTempThreshold, 0x80200160, void, (std::uint16_t a,                                \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, changePowerThreshold, 0x80200161, void, (std::uint16_t a,                               \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, initializeCommandControl, 0xC020013E, void, (std::uint64_t a,                           \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_STATUS(8)), 4, (), 0)                     \
    X(STD, command16, 0xC0200116, void, (void* a, nQVAPALS100::tStatus& status, std::uint8_t b),   \
      8, (QV_STATUS(0) QV_IN(4, b)), 72, (QV_OUT_BYTES(0, a, 61)), 64)                             \
    X(STD, command17, 0xC0200117, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command18, 0xC0200118, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command19, 0xC0200119, void, (const void* a, nQVAPALS100::tStatus& status), 80,         \
      (QV_IN_BYTES(0, a, 68) QV_STATUS(72)), 4, (), 0)                                             \
    X(STD, command1A, 0xC020011A, void, (const void* a, nQVAPALS100::tStatus& status), 40,         \
      (QV_IN_BYTES(0, a, 32) QV_STATUS(32)), 4, (), 0)                                             \
    X(STD, command1B, 0xC020011B, void, (const void* a, nQVAPALS100::tStatus& status), 32,         \
      (QV_IN_BYTES(0, a, 20) QV_STATUS(24)), 4, (), 0)                                             \
    X(STD, command1C, 0xC020011C, void, (const void* a, nQVAPALS100::tStatus& status), 8,          \
      (QV_IN_BYTES(0, a, 3) QV_STATUS(4)), 4, (), 0)                                               \
    X(STD, command1D, 0xC020011D, void, (const void* a, nQVAPALS100::tStatus& status), 8,          \
      (QV_IN_BYTES(0, a, 1) QV_STATUS(4)), 4, (), 0)                                               \
    X(STD, command1E, 0xC020011E, void, (std::uint32_t a, nQVAPALS100::tStatus& status), 8,        \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, command1F, 0xC020011F, void, (std::uint32_t a, nQVAPALS100::tStatus& status), 8,        \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, command20, 0xC0200120, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command21, 0xC0200121, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command22, 0xC0200122, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command23, 0xC0200123, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command24, 0xC0200124, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command25, 0xC0200125, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command26, 0xC0200126, void, (nQVAPALS100::tStatus& status, std::uint8_t a), 8,         \
      (QV_STATUS(0) QV_IN(4, a)), 4, (), 0)                                                        \
    X(STD, command27, 0xC0200127, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command28, 0xC0200128, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command29, 0xC0200129, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command2A, 0xC020012A, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, command2B, 0xC020012B, void, (const void* a, nQVAPALS100::tStatus& status), 56,         \
      (QV_IN_BYTES(0, a, 48) QV_STATUS(48)), 4, (), 0)                                             \
    X(STD, command2C, 0xC020012C, void, (std::uint8_t* a, nQVAPALS100::tStatus& status), 4,        \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, command2D, 0xC020012D, void, (std::uint8_t* a, nQVAPALS100::tStatus& status), 4,        \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, configureSynxDividers, 0xC020012E, void, (std::uint32_t a, std::uint32_t b,             \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, commitSynxTrigger, 0xC020012F, void, (std::uint32_t a, const void* b,                   \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN_BYTES(4, b, 3) QV_STATUS(8)), 4, (),   \
      0)                                                                                           \
    X(STD, enableTdc, 0xC0200130, void, (std::uint8_t a, nQVAPALS100::tStatus& status), 8,         \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, sendTdcSyncPulse, 0xC0200131, void, (nQVAPALS100::tStatus& status), 4,                  \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, fetchTdcMeasurement, 0xC0200132, void, (std::uint32_t a, void* b, void* c,              \
      std::uint64_t* d, nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 48,          \
      (QV_OUT_BYTES(0, b, 16) QV_OUT_BYTES(16, c, 16) QV_OUT(32, d)), 40)                          \
    X(STD, makeSynxCoarseAdjustment, 0xC0200133, void, (std::uint32_t a, std::uint32_t b,          \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, enableSynx, 0xC0200151, void, (std::uint8_t a, nQVAPALS100::tStatus& status), 8,        \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, command34, 0xC0200134, void, (const void* a, nQVAPALS100::tStatus& status), 32,         \
      (QV_IN_BYTES(0, a, 24) QV_STATUS(24)), 4, (), 0)                                             \
    X(STD, command35, 0xC0200135, void, (std::uint32_t a, std::uint64_t* b, std::uint64_t* c,      \
      std::uint16_t* d, std::uint16_t* e, nQVAPALS100::tStatus& status), 8, (QV_IN(0, a)           \
      QV_STATUS(4)), 24, (QV_OUT(0, b) QV_OUT(8, c) QV_OUT(16, d) QV_OUT(18, e)), 20)              \
    X(STD, command37, 0xC0200137, void, (std::uint32_t* a, nQVAPALS100::tStatus& status), 4,       \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, waitUntilSettled, 0xC0200138, void, (nQVAPALS100::tStatus& status), 4,                  \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, command39, 0x80200139, void, (void* a, nQVAPALS100::tStatus& status), 4,                \
      (QV_PRESET(6, std::uint16_t{421}) QV_PRESET(10, std::uint16_t{421}) QV_STATUS(0)), 16,       \
      (QV_OUT_BYTES(0, a, 12)), 12)                                                                \
    X(STD, getChannelOverloadMask, 0x8020013A, void, (std::uint8_t* a,                             \
      nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                      \
    X(STD, clearChannelOverload, 0xC020013B, void, (nQVAPALS100::tStatus& status), 4,              \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, command3C, 0xC020013C, void, (const FilterSelectRegister& a,                            \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, command3D, 0xC020013D, void, (std::uint32_t* a, nQVAPALS100::tStatus& status), 4,       \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, command3F, 0xC020013F, void, (const void* a, std::uint32_t b, std::uint8_t c,           \
      std::uint8_t d, nQVAPALS100::tStatus& status), 24, (QV_IN_ADDRESS(0, a) QV_IN(8, b)          \
      QV_IN(12, c) QV_IN(13, d) QV_STATUS(16)), 4, (), 0)                                          \
    X(STD, command40, 0xC0200140, void, (void* a, std::uint32_t b, std::uint8_t c,                 \
      std::uint8_t* d, nQVAPALS100::tStatus& status), 24, (QV_IN_ADDRESS(0, a) QV_IN(8, b)         \
      QV_IN(12, c) QV_STATUS(16)), 8, (QV_OUT(0, d)), 4)                                           \
    X(STD, getDeviceStatus, 0x80200141, void, (void* a, nQVAPALS100::tStatus& status), 4,          \
      (QV_STATUS(0)), 12, (QV_OUT_BYTES(0, a, 5)), 8)                                              \
    X(STD, command42, 0x80200142, void, (void* a, nQVAPALS100::tStatus& status), 4,                \
      (QV_STATUS(0)), 32, (QV_OUT_BYTES(0, a, 26)), 28)                                            \
    X(STD, setTriggerSettings, 0xC0200143, void, (const void* a, nQVAPALS100::tStatus& status),    \
      56, (QV_IN_BYTES(0, a, 48) QV_STATUS(48)), 4, (), 0)                                         \
    X(STD, getTriggerSettings, 0x80200144, void, (void* a, nQVAPALS100::tStatus& status), 4,       \
      (QV_STATUS(0)), 56, (QV_OUT_BYTES(0, a, 48)), 48)                                            \
    X(STD, command45, 0xC0200145, void, (std::uint8_t a, nQVAPALS100::tStatus& status), 8,         \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, command46, 0xC0200146, void, (std::uint8_t* a, nQVAPALS100::tStatus& status), 4,        \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, command47, 0xC0200147, void, (const void* a, nQVAPALS100::tStatus& status), 32,         \
      (QV_IN_BYTES(0, a, 24) QV_STATUS(24)), 4, (), 0)                                             \
    X(STD, command48, 0xC0200148, void, (std::uint8_t a, std::uint32_t b,                          \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(1, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, command49, 0xC0200149, void, (std::uint8_t a, std::uint8_t b,                           \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_IN(1, b) QV_STATUS(4)), 4, (), 0)          \
    X(STD, command4A, 0xC020014A, void, (std::uint8_t a, std::uint64_t b,                          \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, command4B, 0xC020014B, void, (std::uint8_t a, std::uint8_t b,                           \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_IN(1, b) QV_STATUS(4)), 4, (), 0)          \
    X(STD, command4C, 0xC020014C, void, (std::uint8_t a, std::uint8_t b,                           \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_IN(1, b) QV_STATUS(4)), 4, (), 0)          \
    X(STD, command4E, 0xC020014E, void, (std::uint8_t a, const void* b,                            \
      nQVAPALS100::tStatus& status), 40, (QV_IN(0, a) QV_IN_BYTES(8, b, 24) QV_STATUS(32)), 4,     \
      (), 0)                                                                                       \
    X(STD, command4F, 0xC020014F, void, (std::uint8_t a, std::uint8_t b,                           \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_IN(1, b) QV_STATUS(4)), 4, (), 0)          \
    X(STD, readDeviceTimestamp, 0xC0200150, void, (std::uint64_t* a,                               \
      nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 16, (QV_OUT(0, a)), 8)                     \
    X(STD, command52, 0xC0200152, void, (void* a, nQVAPALS100::tStatus& status), 4,                \
      (QV_STATUS(0)), 32, (QV_OUT_BYTES(0, a, 24)), 24)                                            \
    X(STD, setProbeCompensationSignal, 0xC0200153, void, (std::uint8_t a,                          \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, beginSession, 0xC0200154, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,   \
      (), 0)                                                                                       \
    X(STD, endSession, 0xC0200155, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,     \
      (), 0)                                                                                       \
    X(STD, getIoConnectorDelay, 0xC0200156, void, (std::uint16_t* a,                               \
      nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                      \
    X(STD, commitDigitalSclkAdjustment, 0xC0200157, void, (std::uint16_t a,                        \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                      \
    X(STD, command58, 0xC0200158, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \
    X(STD, resetDevice, 0xC0200159, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,    \
      (), 0)                                                                                       \
    X(STD, command5A, 0xC020015A, void, (std::uint8_t* a, nQVAPALS100::tStatus& status), 4,        \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, getCpldRevisionDate, 0xC020015B, void, (std::uint16_t* a, std::uint8_t* b,              \
      std::uint8_t* c, std::uint8_t* d, nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 12,      \
      (QV_OUT(0, a) QV_OUT(2, b) QV_OUT(3, c) QV_OUT(4, d)), 8)                                    \
    X(STD, command5C, 0xC020015C, void, (std::uint16_t* a, nQVAPALS100::tStatus& status), 4,       \
      (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                        \
    X(STD, command5D, 0xC020015D, void, (std::uint32_t a, nQVAPALS100::tStatus& status), 8,        \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, configureSystemLevelHealthPulse, 0xC020015E, void, (std::uint32_t a, std::uint8_t b,    \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, command5F, 0xC020015F, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,      \
      (), 0)                                                                                       \

// The blank line after the last row ends this macro. That row still carries a backslash, so
// removing the blank line would splice the next #define into this one. A // comment between rows
// would also swallow the rest of the macro, because lines are joined before comments are dropped.
// The status keeps a four-byte boundary even behind a small result: attributeRequest02 returns one
// byte from offset 0, yet its status is at 4 and the block is 8 bytes, the same as for the 32-bit
// result of getAttribute. The codes here have 0x83 as their second-lowest byte, where the family's
// own set has 0x01.
#define QV_FPX_ATTRIBUTE_REQUESTS(X)                                                               \
    X(STD, getAttribute, 0x80208300, std::uint32_t, (std::uint32_t a,                              \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 8, (QV_RESULT(0)), 4)          \
    X(STD, setAttribute, 0x40208301, void, (std::uint32_t a, std::uint32_t b,                      \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, attributeRequest02, 0x80208302, std::uint8_t, (nQVAPALS100::tStatus& status), 4,        \
      (QV_STATUS(0)), 8, (QV_RESULT(0)), 4)                                                        \

// configurationRequest0B is the one NOSTATUS row in these tables. Its output block size is 0 and
// the trailing status offset 0 points at nothing; a caller has no way to learn from it that the
// request failed. Its fields end at byte 9, but the block is 16 bytes, rounded up to the
// eight-byte alignment of a. configurationRequest0C fills the same 16 bytes completely, with a at
// 0, b at 8 and the status at 12. Requests 0D, 0E and 0F have identical signatures and layouts and
// differ only in their code, so the compiler would not notice two swapped codes.
#define QV_FPX_CONFIGURATION_REQUESTS(X)                                                           \
    X(NOSTATUS, configurationRequest0B, 0x4020830B, void, (std::uint64_t a, std::uint8_t b), 16,   \
      (QV_IN(0, a) QV_IN(8, b)), 0, (), 0)                                                         \
    X(STD, configurationRequest0C, 0x4020830C, void, (std::uint64_t a, std::uint32_t b,            \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, configurationRequest0D, 0x4020830D, void, (nQVAPALS100::tStatus& status), 4,            \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, configurationRequest0E, 0x4020830E, void, (nQVAPALS100::tStatus& status), 4,            \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, configurationRequest0F, 0x4020830F, void, (nQVAPALS100::tStatus& status), 4,            \
      (QV_STATUS(0)), 4, (), 0)                                                                    \
    X(STD, configurationRequest10, 0x40208310, void, (std::uint32_t a, std::uint32_t b,            \
      std::uint64_t c, std::uint64_t d, std::uint64_t e, std::uint64_t f,                          \
      nQVAPALS100::tStatus& status), 48, (QV_IN(0, a) QV_IN(4, b) QV_IN(8, c) QV_IN(16, d)         \
      QV_IN(24, e) QV_IN(32, f) QV_STATUS(40)), 4, (), 0)                                          \

// In ioRequest14 and ioRequest15 the 64-bit b starts at 8, which leaves bytes 4 to 7 after a
// unnamed and therefore zero. The three 32-bit values follow at 16, 20 and 24, and the status at
// 28 completes the 32 bytes without tail padding. The two rows differ only in name and code,
// 0x80208314 against 0x40208315. The leading digit of a code cannot be worked out from a row's
// shape: ioRequest16 and ioRequest18 both return a 32-bit result, yet one code starts with 8 and
// the other with 0. Codes have to be carried over digit by digit.
#define QV_FPX_IO_REQUESTS(X)                                                                      \
    X(STD, ioRequest14, 0x80208314, void, (std::uint32_t a, std::uint64_t b, std::uint32_t c,      \
      std::uint32_t d, std::uint32_t e, nQVAPALS100::tStatus& status), 32, (QV_IN(0, a)            \
      QV_IN(8, b) QV_IN(16, c) QV_IN(20, d) QV_IN(24, e) QV_STATUS(28)), 4, (), 0)                 \
    X(STD, ioRequest15, 0x40208315, void, (std::uint32_t a, std::uint64_t b, std::uint32_t c,      \
      std::uint32_t d, std::uint32_t e, nQVAPALS100::tStatus& status), 32, (QV_IN(0, a)            \
      QV_IN(8, b) QV_IN(16, c) QV_IN(20, d) QV_IN(24, e) QV_STATUS(28)), 4, (), 0)                 \
    X(STD, ioRequest16, 0x80208316, std::uint32_t, (std::uint32_t a,                               \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 8, (QV_RESULT(0)), 4)          \
    X(STD, ioRequest17, 0x40208317, void, (std::uint32_t a, std::uint32_t b,                       \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, ioRequest18, 0x00208318, std::uint32_t, (nQVAPALS100::tStatus& status), 4,              \
      (QV_STATUS(0)), 8, (QV_RESULT(0)), 4)                                                        \

// irqRequest20 hands back two values in one 12-byte output block: the 32-bit result at 0, one byte
// for c at 4, and the driver's status at 8. QV_RESULT stands last in the field list although its
// bytes come first in the block; list order is the order of handling, while the offset alone
// decides the position. A caller that does not need the byte can pass null for c and still gets
// the result. Requests 1E and 1F carry nothing but the status, so each of their blocks is four
// bytes long.
#define QV_FPX_IRQ_REQUESTS(X)                                                                     \
    X(STD, irqRequest1E, 0x4020831E, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,   \
      (), 0)                                                                                       \
    X(STD, irqRequest1F, 0x4020831F, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)), 4,   \
      (), 0)                                                                                       \
    X(STD, irqRequest20, 0x40208320, std::uint32_t, (std::uint32_t a, std::uint32_t b,             \
      std::uint8_t* c, nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b)                 \
      QV_STATUS(8)), 12, (QV_OUT(4, c) QV_RESULT(0)), 8)                                           \

// The rows here all begin with a 64-bit a at 0 and a 32-bit b at 8. What follows decides where the
// status goes: with nothing more it takes 12 and the block is 16 bytes, but a 64-bit c has to
// start at 16, which leaves 12 to 15 zero. fifoRequest2C then has its status at 24, ends at 28 and
// is rounded up to 32. fifoRequest2E copies exactly 32 bytes from c to 16 through 47, puts the
// status at 48 and rounds 52 up to 56. No length is passed for c, so it must lead to at least 32
// readable bytes.
#define QV_FPX_FIFO_REQUESTS(X)                                                                    \
    X(STD, fifoRequest28, 0x40208328, void, (std::uint64_t a, std::uint32_t b,                     \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, fifoRequest29, 0x40208329, void, (std::uint64_t a, std::uint32_t b,                     \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, fifoRequest2A, 0x4020832A, void, (std::uint64_t a, std::uint32_t b,                     \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, fifoRequest2B, 0x4020832B, std::uint64_t, (std::uint64_t a, std::uint32_t b,            \
      std::uint64_t c, std::uint32_t d, std::uint8_t* e, nQVAPALS100::tStatus& status), 32,        \
      (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_STATUS(28)), 16, (QV_OUT(8, e)         \
      QV_RESULT(0)), 12)                                                                           \
    X(STD, fifoRequest2C, 0x4020832C, void, (std::uint64_t a, std::uint32_t b, std::uint64_t c,    \
      nQVAPALS100::tStatus& status), 32, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_STATUS(24)),     \
      4, (), 0)                                                                                    \
    X(STD, fifoRequest2D, 0x4020832D, void, (std::uint64_t a, std::uint32_t b,                     \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, fifoRequest2E, 0x4020832E, void, (std::uint64_t a, std::uint32_t b, const void* c,      \
      nQVAPALS100::tStatus& status), 56, (QV_IN(0, a) QV_IN(8, b) QV_IN_BYTES(16, c, 32)           \
      QV_STATUS(48)), 4, (), 0)                                                                    \

// The status offset belongs to each row and moves with the arguments: 12 in flashRequest32 behind
// a 64-bit and a 32-bit value, 4 in flashRequest33 behind a single 32-bit value, and 0 where there
// is no argument. Changing a parameter's type therefore means redoing the offsets and the block
// size in the same row. As these are standard requests, a caller that passes one status through
// several of them stops at the first failure: if flashRequest32 reports an error, a following
// flashRequest33 with that status is not sent.
#define QV_FPX_FLASH_REQUESTS(X)                                                                   \
    X(STD, flashRequest32, 0x40208332, void, (std::uint64_t a, std::uint32_t b,                    \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, flashRequest33, 0x40208333, void, (std::uint32_t a, nQVAPALS100::tStatus& status), 8,   \
      (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                        \
    X(STD, flashRequest34, 0x80208334, std::uint32_t, (nQVAPALS100::tStatus& status), 4,           \
      (QV_STATUS(0)), 8, (QV_RESULT(0)), 4)                                                        \
    X(STD, flashRequest35, 0x40208335, void, (nQVAPALS100::tStatus& status), 4, (QV_STATUS(0)),    \
      4, (), 0)                                                                                    \

// A table of one row, kept in its own macro so that it can be expanded separately from its
// neighbours. The combined list at the end expands it between the flash and the personality rows,
// so a row added here shifts the slot of configurePersonality and of every arm and routing request
// behind it. The input is a at 0 with the status at 4, and the output is the result at 0 with the
// status at 4, so both blocks are 8 bytes.
#define QV_FPX_P2P_REQUESTS(X)                                                                     \
    X(STD, p2pRequest3C, 0x8020833C, std::uint32_t, (std::uint32_t a,                              \
      nQVAPALS100::tStatus& status), 8, (QV_IN(0, a) QV_STATUS(4)), 8, (QV_RESULT(0)), 4)          \

// The arguments form three pairs of a 64-bit and a 32-bit value, at 0 and 8, 16 and 24, and 32 and
// 40. The first two pairs each leave four zero bytes behind them, at 12 and 28, so that the next
// 64-bit value is aligned. In the last pair the status takes that gap at 44, which makes the block
// exactly 48 bytes. The code 0x4020830A lies just below the configuration requests, which start at
// 0x0B, but the slot comes after the peer-to-peer row; the row must not be moved to follow its
// code.
#define QV_FPX_PERSONALITY_REQUESTS(X)                                                             \
    X(STD, configurePersonality, 0x4020830A, void, (std::uint64_t a, std::uint32_t b,              \
      std::uint64_t c, std::uint32_t d, std::uint64_t e, std::uint32_t f, std::uint8_t* g,         \
      nQVAPALS100::tStatus& status), 48, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_IN(24, d)        \
      QV_IN(32, e) QV_IN(40, f) QV_STATUS(44)), 8, (QV_OUT(0, g)), 4)                              \

// Most rows start with the 64-bit a and b at 0 and 8 and c at 16. A fourth argument goes to 20 if
// it is 32 bits or smaller, as in armRequest00, and to 24 if it is 64 bits, as in armRequest0C,
// where 20 to 23 stay zero. In armRequest11 d is both input and output: its value is sent at 20
// and then replaced from offset 0 of the output block, so it must be set before the call. The
// 64-bit results take eight bytes, which moves the driver's status to 8 and the output size to 16.
// Codes 0x06 and 0x07 have no row.
#define QV_ARM_REQUESTS(X)                                                                         \
    X(STD, armRequest00, 0x00208100, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint32_t d, std::uint8_t e, nQVAPALS100::tStatus& status), 32, (QV_IN(0, a)             \
      QV_IN(8, b) QV_IN(16, c) QV_IN(20, d) QV_IN(24, e) QV_STATUS(28)), 4, (), 0)                 \
    X(STD, armRequest01, 0x00208101, std::uint32_t, (std::uint64_t a, std::uint64_t b,             \
      std::uint32_t c, nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)    \
      QV_STATUS(20)), 8, (QV_RESULT(0)), 4)                                                        \
    X(STD, armRequest02, 0x00208102, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint8_t d, nQVAPALS100::tStatus& status), 32, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)     \
      QV_IN(20, d) QV_STATUS(24)), 4, (), 0)                                                       \
    X(STD, armRequest03, 0x00208103, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_STATUS(20)),     \
      4, (), 0)                                                                                    \
    X(STD, armRequest04, 0x00208104, std::uint64_t, (nQVAPALS100::tStatus& status), 4,             \
      (QV_STATUS(0)), 16, (QV_RESULT(0)), 8)                                                       \
    X(STD, armRequest05, 0x00208105, void, (std::uint64_t a, nQVAPALS100::tStatus& status), 16,    \
      (QV_IN(0, a) QV_STATUS(8)), 4, (), 0)                                                        \
    X(STD, armRequest08, 0x00208108, void, (std::uint64_t a, std::uint64_t b, std::uint8_t c,      \
      nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_STATUS(20)),     \
      4, (), 0)                                                                                    \
    X(STD, armRequest09, 0x00208109, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint32_t d, nQVAPALS100::tStatus& status), 32, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)    \
      QV_IN(20, d) QV_STATUS(24)), 4, (), 0)                                                       \
    X(STD, armRequest0A, 0x0020810A, std::uint32_t, (std::uint64_t a, std::uint64_t b,             \
      std::uint32_t c, nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)    \
      QV_STATUS(20)), 8, (QV_RESULT(0)), 4)                                                        \
    X(STD, armRequest0B, 0x0020810B, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint64_t d, std::uint64_t e, std::uint8_t f, nQVAPALS100::tStatus& status), 48,         \
      (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_IN(32, e) QV_IN(40, f)                 \
      QV_STATUS(44)), 4, (), 0)                                                                    \
    X(STD, armRequest0C, 0x0020810C, std::uint64_t, (std::uint64_t a, std::uint64_t b,             \
      std::uint32_t c, std::uint64_t d, nQVAPALS100::tStatus& status), 40, (QV_IN(0, a)            \
      QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_STATUS(32)), 16, (QV_RESULT(0)), 8)                 \
    X(STD, armRequest0D, 0x0020810D, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint64_t d, std::uint64_t e, nQVAPALS100::tStatus& status), 48, (QV_IN(0, a)            \
      QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_IN(32, e) QV_STATUS(40)), 4, (), 0)                 \
    X(STD, armRequest0E, 0x0020810E, std::uint64_t, (std::uint64_t a, std::uint64_t b,             \
      std::uint32_t c, std::uint64_t d, nQVAPALS100::tStatus& status), 40, (QV_IN(0, a)            \
      QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_STATUS(32)), 16, (QV_RESULT(0)), 8)                 \
    X(STD, armRequest0F, 0x0020810F, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint64_t d, std::uint8_t e, nQVAPALS100::tStatus& status), 40, (QV_IN(0, a)             \
      QV_IN(8, b) QV_IN(16, c) QV_IN(24, d) QV_IN(32, e) QV_STATUS(36)), 4, (), 0)                 \
    X(STD, armRequest10, 0x00208110, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint64_t d, nQVAPALS100::tStatus& status), 40, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)    \
      QV_IN(24, d) QV_STATUS(32)), 4, (), 0)                                                       \
    X(STD, armRequest11, 0x00208111, void, (std::uint64_t a, std::uint64_t b, std::uint32_t c,     \
      std::uint32_t* d, std::uint64_t e, std::uint64_t f, nQVAPALS100::tStatus& status), 48,       \
      (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c) QV_IN_POINTEE(20, d) QV_IN(24, e) QV_IN(32, f)         \
      QV_STATUS(40)), 8, (QV_OUT(0, d)), 4)                                                        \
    X(STD, armRequest12, 0x00208112, std::uint64_t, (nQVAPALS100::tStatus& status), 4,             \
      (QV_STATUS(0)), 16, (QV_RESULT(0)), 8)                                                       \
    X(STD, armRequest13, 0x00208113, void, (std::uint64_t a, nQVAPALS100::tStatus& status), 16,    \
      (QV_IN(0, a) QV_STATUS(8)), 4, (), 0)                                                        \

// routingRequest01 sends the value behind h at 48, then writes the driver's answer back to h from
// output offset 4, while the result comes from 0 and the status from 8. routingRequest03 and
// routingRequest07 treat c the same way, so these pointers need a meaningful value before the
// call. routingRequest0B ends at byte 20 and is padded to 24 because a is 64 bits wide. There is
// no row for code 0x09. The last row's backslash joins the comment line below to this macro, where
// it is dropped; that line must not end in a backslash itself, or the next #define would be
// absorbed too.
#define QV_ROUTING_REQUESTS(X)                                                                     \
    X(STD, routingRequest00, 0x00208000, void, (std::uint32_t* a, nQVAPALS100::tStatus& status),   \
      4, (QV_STATUS(0)), 8, (QV_OUT(0, a)), 4)                                                     \
    X(STD, routingRequest01, 0x00208001, std::uint32_t, (std::uint64_t a, std::uint64_t b,         \
      std::uint32_t c, std::uint64_t d, std::uint32_t e, std::uint32_t f, std::uint64_t g,         \
      std::uint32_t* h, nQVAPALS100::tStatus& status), 56, (QV_IN(0, a) QV_IN(8, b) QV_IN(16, c)   \
      QV_IN(24, d) QV_IN(32, e) QV_IN(36, f) QV_IN(40, g) QV_IN_POINTEE(48, h) QV_STATUS(52)),     \
      12, (QV_OUT(4, h) QV_RESULT(0)), 8)                                                          \
    X(STD, routingRequest02, 0x00208002, void, (std::uint32_t a, nQVAPALS100::tStatus& status),    \
      8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                     \
    X(STD, routingRequest03, 0x00208003, void, (std::uint32_t a, std::uint64_t b,                  \
      std::uint32_t* c, nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b)                \
      QV_IN_POINTEE(16, c) QV_STATUS(20)), 8, (QV_OUT(0, c)), 4)                                   \
    X(STD, routingRequest04, 0x00208004, void, (std::uint32_t a, nQVAPALS100::tStatus& status),    \
      8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                     \
    X(STD, routingRequest05, 0x00208005, void, (std::uint32_t a, nQVAPALS100::tStatus& status),    \
      8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                     \
    X(STD, routingRequest06, 0x00208006, void, (std::uint32_t a, nQVAPALS100::tStatus& status),    \
      8, (QV_IN(0, a) QV_STATUS(4)), 4, (), 0)                                                     \
    X(STD, routingRequest07, 0x00208007, void, (std::uint32_t a, std::uint64_t b,                  \
      std::uint32_t* c, nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b)                \
      QV_IN_POINTEE(16, c) QV_STATUS(20)), 8, (QV_OUT(0, c)), 4)                                   \
    X(STD, routingRequest08, 0x00208008, void, (std::uint64_t a, std::uint32_t b,                  \
      nQVAPALS100::tStatus& status), 16, (QV_IN(0, a) QV_IN(8, b) QV_STATUS(12)), 4, (), 0)        \
    X(STD, routingRequest0A, 0x0020800A, void, (std::uint32_t a, std::uint32_t b,                  \
      nQVAPALS100::tStatus& status), 12, (QV_IN(0, a) QV_IN(4, b) QV_STATUS(8)), 4, (), 0)         \
    X(STD, routingRequest0B, 0x0020800B, std::uint32_t, (std::uint64_t a, std::uint32_t b,         \
      std::uint32_t c, nQVAPALS100::tStatus& status), 24, (QV_IN(0, a) QV_IN(8, b) QV_IN(12, c)    \
      QV_STATUS(16)), 8, (QV_RESULT(0)), 4)                                                        \
/// Every row of the proxy in slot order (153 requests).
#define QV_GARNEL_PROXY_REQUESTS(X)                                                                \
    QV_GARNEL_FAMILY_REQUESTS(X)                                                                   \
    QV_FPX_ATTRIBUTE_REQUESTS(X)                                                                   \
    QV_FPX_CONFIGURATION_REQUESTS(X)                                                               \
    QV_FPX_IO_REQUESTS(X)                                                                          \
    QV_FPX_IRQ_REQUESTS(X)                                                                         \
    QV_FPX_FIFO_REQUESTS(X)                                                                        \
    QV_FPX_FLASH_REQUESTS(X)                                                                       \
    QV_FPX_P2P_REQUESTS(X)                                                                         \
    QV_FPX_PERSONALITY_REQUESTS(X)                                                                 \
    QV_ARM_REQUESTS(X)                                                                             \
    QV_ROUTING_REQUESTS(X)
