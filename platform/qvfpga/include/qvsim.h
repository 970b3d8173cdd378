/* Control interface of the simulated module: the stand-in for the FPGA
 * interface library (libQvFpga.so.13) together with the simulated kernel
 * driver of the Garnel family. None of this exists in the real library.
 *
 * A module stands for one device resource. It exists only after
 * qvsim_createModule; QvFpgaDll_Open on any other resource fails. Everything a
 * module knows lives in its own object: FPGA sessions opened on it, its FIFOs,
 * the driver's settings records, its device-memory windows, the call log,
 * counters, injected faults and canned driver answers.
 *
 * FPGA interface library (QvFpgaDll_*, declared in qvk47api/hardware/QvFpgaDll.h):
 * - Open needs a module for the resource and an existing bitfile file; session
 *   handles are non-zero and never have bit 0x2000 set. Download, Run and Close
 *   are counted; closing a session leaves the module as it is.
 * - ClientFunctionCall function 3 writes "/dev/qvsim/<resource>" with its NUL
 *   into the QvFpgaDll_BufferRecord's buffer (too small: QVSIM_ERROR_BUFFER_TOO_SMALL).
 * - GetBitfileSignature writes QVSIM_SIGNATURE_WORD0..3.
 * - FIFOs: "acq.status fifo N" (uint64 elements) and "acq.fetch fifo N" (uint8
 *   elements), N a decimal number 0 to 255; each FIFO keeps one index for the
 *   life of its module. A FIFO is a ring of `depth` elements (4096 until
 *   configured). Configure makes the depth the next power of two at least the
 *   requested depth (at least 16, at most 2^32 bytes of elements: deeper is
 *   QVSIM_ERROR_INVALID_PARAMETER) and keeps the elements held; a ring takes
 *   memory only where elements have been. Stop discards
 *   what the FIFO holds; a read or acquire of a stopped FIFO starts it. A read
 *   of count 0 answers the elements available. A read or acquire waits for its
 *   count until the time-out, never longer than QVSIM_LONGEST_WAIT_MS (also for
 *   0xFFFFFFFF); time-out 0 never waits; at the time-out nothing is taken and
 *   QVSIM_ERROR_TIMEOUT is returned. An acquire hands out contiguous elements
 *   in place, so it may return fewer than asked where the ring wraps; releases
 *   free the oldest acquired elements first. Reads of a count above 0 are
 *   refused while elements are acquired (QVSIM_ERROR_ELEMENTS_HELD). Writes,
 *   write acquisitions and peer-to-peer end points are not supported (the
 *   FIFOs run from the device to the host). Properties keep the last value set
 *   (0 before).
 *
 * Simulated kernel driver, reached through the system-call seam below with
 * the path "/dev/qvsim/<resource>":
 * - A request whose code's size field is not 32, or whose descriptor's input
 *   or output size differs from the driver's own table, fails with EINVAL; an
 *   unknown code with ENOTTY; a closed descriptor with EBADF; a descriptor of
 *   a destroyed module with ENODEV. read and write fail with ENOTSUP, mmap
 *   with ENODEV.
 * - getAttribute 2 answers the module's PCI product identifier (other
 *   identifiers: driver status -52005).
 * - Settings records (sample clock, ADC, decimation, analog front end per
 *   channel, front-end control, fetch channel selection, channel enable,
 *   filter select, equalization per channel, trigger settings, averaging and
 *   sync pulse, Synx trigger per line) are written to a pending copy and read
 *   back from it; commitSettings makes the pending copies the committed ones;
 *   resetDevice returns every record to its power-on value. Channels 0 and 1
 *   exist (others: driver status -52005).
 * - getChannelOverloadMask answers the overload byte, which
 *   clearChannelOverload clears unless the overload persists.
 * - Canned answers installed at creation: command5A 1, command5C 'B' (0x42),
 *   getCpldRevisionDate 0x2021-0x06-0x15T0x10, command42 26 capability bytes
 *   of 1, getDeviceStatus five bytes of 0, readTempSensor 4500 / 100,
 *   readPowerSensor 1250 / 100, command37 (averaging block length) 64 (see
 *   qvsim_setResponse). Every other
 *   request without behaviour of its own answers status 0 and leaves the
 *   output block as the caller preset it (the last input block is kept, see
 *   qvsim_lastRequestInput).
 * - Acquisition block (requests 0xC0200116 to 0xC020012D and 0xC020013E; the
 *   settings records in the layouts of the engine's command control):
 *   - Traits (0xC0200116), 64 bytes: fetch FIFO number 0, status FIFO number
 *     1, transfer granule 64 bytes, memory word 256 bits, memory 0x20000000
 *     bytes (capped by a non-zero limit of initializeCommandControl), no
 *     variable-sized records, no immediate triggers, unnamed fields 0. Sample
 *     traits: 8-bit channel samples, 4 (K47) or 8 (other products) samples per
 *     clock, channelCount = the enabled channels of the committed channel
 *     enable record (none enabled counts as channel 0), sampleBits = 8 x
 *     channelCount. Lane traits: sampleBytes 1, sampleLanes = alignmentLanes =
 *     the data lanes below. Module creation and initializeCommandControl set
 *     all of them; 0xC0200117 and 0xC0200118 recompute only the sample or the
 *     lane group from the committed records; nothing else changes them.
 *   - Data lanes: the channels of the committed fetch channel selection
 *     (0xC0200110: its slot mask maps fetch-word slots to the enabled channels
 *     in groups of the enabled count rounded up to a power of two), ascending;
 *     all enabled channels when the mask names none.
 *   - Settings: 0xC0200119 to 0xC020011F write the settings record (whole,
 *     record layout, trigger samples, immediate triggers, initialise flag,
 *     grant times); 0xC0200120 to 0xC0200126 commit portion 0 (all), 1, 2, 3,
 *     the flag, 4 and 5. The block is configured once the record layout and
 *     the trigger samples are committed; stop (0xC0200128) unconfigures it.
 *   - Start (0xC0200127) on a configured block begins an acquisition of the
 *     committed settings (else it does nothing); abort (0xC0200129) and stop
 *     end it and drop the status messages and record-request data not yet in
 *     their FIFOs. Record r is stored in slot r mod recordSlots.
 *   - Records: a record starts at stream position P (in bits; record 0 at 0)
 *     and acquires samples until the trigger point, pretriggerSamples + the
 *     trigger delay; there the reference trigger comes (at once, or with
 *     QVSIM_TIMING_SOFTWARE_TRIGGER when a software trigger is pending, never
 *     with QVSIM_TIMING_TRIGGER_NEVER; a waiting record keeps acquiring) at
 *     sample T = the samples acquired then; the record completes at T +
 *     posttriggerSamples samples, and the next one starts at that end rounded
 *     up to a whole clock (sampleBits x samples per clock). An endless record
 *     (finite samples off) never completes; the acquisition ends after
 *     numRecords records of a finite number.
 *   - Status messages into "acq.status fifo 1" (two words: type, payload), per
 *     record in this order: record start {2, P}; trigger counts {7,
 *     pretriggerSamples | posttriggerSamples << 32} (0 for an endless record);
 *     at the trigger min(4, maxTimestampsPerRecord) timestamps {1, ID << 61 |
 *     value} with IDs 1 to 4 and values S = 0x1000 + D x P / sampleBits (start),
 *     S + D x T (reference), 0 (sub-sample position), S + D x T (synchronized
 *     reference), counted in ticks of the converters' clock (the model's
 *     highest real-time rate, twice that interleaved): D is the committed
 *     decimation factor (0 counts as 1); reference trigger {4, P + T x
 *     sampleBits}; correction {6, r mod 4}; at the end record complete {3, 0}.
 *   - Timing (qvsim_setAcquisitionTiming): QVSIM_TIMING_INSTANT acquires a
 *     finite acquisition (finite records and samples) whole at start; every
 *     other acquisition, and every one in the other modes, advances by
 *     samplesPerPoll samples at each poll, a count-only read of the status
 *     FIFO; a record that completes within a poll lets the next one start
 *     with the samples left.
 *   - Record progress (0xC020012A) answers exactly one message {5, P + samples
 *     acquired x sampleBits} of the record in progress (P of the next record
 *     between records), or the words set with qvsim_setRecordProgressAnswer
 *     (into their own FIFO) instead.
 *   - Record request (0xC020012B, the 48-byte command): n = lengthBits /
 *     sampleBits samples from sample (startBit - P) / sampleBits of record
 *     recordNumber go to "acq.fetch fifo 0", each sample one byte per data
 *     lane, value (7 i + 3 floor(i / 256) + 89 c + 53 r) mod 256 for sample i
 *     of channel c of record r; then padding bytes 0xA5 to whole transfer
 *     granules: pad = (q - n mod q) mod q samples, q = granule / (sampleBytes x
 *     alignmentLanes), times sampleBytes x sampleLanes bytes; then the
 *     request-done message {0, flag} on the status FIFO, flag 1 when the slot
 *     holds a later record, the range starts before the oldest sample the
 *     slot's ring of recordStride memory words still holds, or an overwrite
 *     is injected.
 *   - Data overflow (0xC020012C) answers the flag of qvsim_setDataOverflow;
 *     0xC020012D answers 0.
 *   - Pushing is lazy: whatever waits goes into the FIFOs (up to their room,
 *     status messages whole) after each request of the block and before each
 *     FIFO call of the module.
 * - Windows: "eepromWindow" (0x8000 bytes) and "calFlash" (0xB0000 bytes: nine
 *   64 KiB sections from 0x20000). Requests 0x208140 fill, 0x208144 and
 *   0x208146 write, 0x208145 and 0x208147 read, 0x208148 erases (0xFF) a range.
 *   An unknown window answers -52006, a range past the end -52005. A window
 *   made write-protected (qvsim_setWindowWriteProtected) answers writes with
 *   status 0 and keeps its bytes; one given a write limit
 *   (qvsim_setWindowWriteLimit) answers them with status 0 and takes only their
 *   first bytes, as a torn write leaves them. With an
 *   image directory the windows live in the files "eepromWindow.img" and
 *   "calFlash.img" there and survive the module. A fresh EEPROM is all 0xFF; a
 *   fresh calibration flash (no image file of its size) starts as the default
 *   flash image QVSIM_DEFAULT_FLASH_IMAGE beside this library, made at build
 *   time from the driver's model defaults: valid factory, self-calibration and
 *   external blobs in sections 0 to 2, sections 3 to 8 erased. Without that
 *   file it starts all 0xFF.
 *
 * - Routing (requests 0x00208000 to 0x0020800B): request 8 writes the scripted
 *   topography name (qvsim_setRoutingTopographyName; "garnelTriggerRouting_3a"
 *   with its NUL at creation) into the buffer the block names, up to its size.
 *   Request 1 keeps the seeds and destinations it is given, writes the scripted
 *   candidates (up to the capacity the block gives) and answers their count and
 *   the scripted result word. Request 3
 *   answers the scripted holders' count; with any holders it writes them (up to
 *   the capacity) and answers -89137. Request 7 answers the scripted path's
 *   length; a path longer than the capacity answers -52019 and writes nothing,
 *   else its ids are written. Other routing requests answer 0.
 * - Notification registration: 0x4010FF00 (its argument the address of
 *   {identifier uint64, port uint32, index uint32}) registers, 0xFF01 (its
 *   argument the index) cancels the registration of that index; both succeed
 *   and are logged "ioctl armNotification" / "ioctl disarmNotification". The
 *   driver sends nothing itself: tests send from a netlink socket of their own.
 *
 * Log lines (one per call, in call order): "QvFpgaDll_<function>" with the FIFO,
 * the name looked up or the client function in parentheses where there is one
 * ("QvFpgaDll_StopFifo(acq.fetch fifo 0)", "QvFpgaDll_FindRegisterPrivate(name)",
 * "QvFpgaDll_ClientFunctionCall(3)"); "open", "close";
 * "ioctl <method>" for a request that reached the driver's table; "ioctl
 * 0x<code> refused: <reason>" for one refused before. A call that fails or warns
 * gets " -> <code>" (" -> errno <n>" for a failed system call, " -> D <n>"
 * for a driver status).
 *
 * Every function is thread-safe. Functions returning int32_t return 0 or a
 * QVSIM_ERROR_* code. */
#ifndef QVSIM_H
#define QVSIM_H

#include <stddef.h>
#include <stdint.h>

#define QVSIM_API __attribute__((visibility("default")))

/* Statuses of the FPGA library stand-in and of the control interface. */
#define QVSIM_ERROR_INVALID_SESSION (-61001)
#define QVSIM_ERROR_RESOURCE_NOT_FOUND (-61002)
#define QVSIM_ERROR_BITFILE_NOT_FOUND (-61003)
#define QVSIM_ERROR_NAME_NOT_FOUND (-61004)
#define QVSIM_ERROR_INVALID_PARAMETER (-61005)
#define QVSIM_ERROR_TIMEOUT (-61006)
#define QVSIM_ERROR_ELEMENTS_HELD (-61007)
#define QVSIM_ERROR_BUFFER_TOO_SMALL (-61008)
#define QVSIM_ERROR_NOT_SUPPORTED (-61009)
#define QVSIM_ERROR_EXISTS (-61010)
#define QVSIM_ERROR_IMAGE_FILE (-61011)

#define QVSIM_DEVICE_PREFIX "/dev/qvsim/"
#define QVSIM_DEFAULT_FLASH_IMAGE "calFlash.default.img"
#define QVSIM_LONGEST_WAIT_MS 5000u
#define QVSIM_SIGNATURE_WORD0 0x47524E4Cu
#define QVSIM_SIGNATURE_WORD1 0x51565349u
#define QVSIM_SIGNATURE_WORD2 0x00000001u
#define QVSIM_SIGNATURE_WORD3 0x20210615u

#ifdef __cplusplus
extern "C" {
#endif

/* A module for `resource` (1 to 200 characters, no '/') answering `productId`
 * (the family's are 0x7C47, 0x7C48 and 0x7C49; any value is taken). With an
 * image directory (which must exist) the windows are loaded from and kept in
 * its image files; with null they live in memory only. QVSIM_ERROR_EXISTS when
 * the resource has a module. */
QVSIM_API int32_t qvsim_createModule(const char* resource, uint32_t productId,
                                     const char* imageDirectory);
/* Forgets the module: its sessions become invalid, its open device files
 * report ENODEV; image files stay. */
QVSIM_API int32_t qvsim_destroyModule(const char* resource);
/* Destroys every module. */
QVSIM_API void qvsim_reset(void);

/* Faults. The next `skip` calls pass, the `times` calls after them (negative:
 * all later calls) are hit. A later injection for the same target replaces the
 * earlier one. */
/* FPGA function by name ("QvFpgaDll_StopFifo"): a negative code fails the call
 * without effect, a positive one is returned after the call did its work. */
QVSIM_API int32_t qvsim_injectFpgaStatus(const char* resource, const char* function,
                                         int32_t code, int32_t skip, int32_t times);
/* Driver request by code: errnoValue != 0 fails the system call with that
 * errno; else a negative driverStatus is answered without doing the work, a
 * positive one after it. */
QVSIM_API int32_t qvsim_injectRequest(const char* resource, uint32_t request,
                                      int32_t driverStatus, int32_t errnoValue, int32_t skip,
                                      int32_t times);
QVSIM_API int32_t qvsim_clearInjections(const char* resource);

/* Log and counters. The count of a name is how often the FPGA function, the
 * driver request (by method name, "commitSettings") or "open"/"close" of the
 * device file was called since creation or the last qvsim_clearLog. */
QVSIM_API size_t qvsim_logSize(const char* resource);
/* Copies line `index` (truncated, NUL-terminated) and returns its full length;
 * 0 for a line that does not exist. */
QVSIM_API size_t qvsim_logLine(const char* resource, size_t index, char* buffer,
                               size_t capacity);
QVSIM_API int64_t qvsim_count(const char* resource, const char* name);
/* Clears the log and the counters. */
QVSIM_API int32_t qvsim_clearLog(const char* resource);
/* Logging on (at creation) or off: while off, calls are neither logged nor
 * counted (faults are still injected), so that a measurement times the
 * module's work without its bookkeeping. */
QVSIM_API int32_t qvsim_setLogging(const char* resource, int on);
/* A pause planted in the module's work, for tests of what a thread leaves
 * half-done: the next call whose log line starts with `line` runs
 * `hook(context)` under the stand-in's lock while its line is being logged
 * (with logging on), once (a driver request, "ioctl <method>", has its module marked as being
 * changed then; a device file's "open" or "close" only its log). A later
 * hook replaces an earlier one; a null hook removes it. */
typedef void (*qvsim_LogHook)(void* context);
QVSIM_API int32_t qvsim_setLogHook(const char* resource, const char* line, qvsim_LogHook hook,
                                   void* context);

/* Driver state. */
/* Output bytes 0 .. size-1 of `request` are answered with `bytes` after the
 * request's own behaviour (size 0 removes the answer); at most up to the
 * driver status. */
QVSIM_API int32_t qvsim_setResponse(const char* resource, uint32_t request, const void* bytes,
                                    size_t size);
/* Copies the last input block the driver accepted for `request`; returns its
 * size (0 when none came). */
QVSIM_API size_t qvsim_lastRequestInput(const char* resource, uint32_t request, void* buffer,
                                        size_t capacity);
/* A settings record, named by the code of the request that writes it and its
 * channel or line (0 for single records): the pending copy, or the committed
 * one. Returns the record's size, 0 for an unknown record. */
QVSIM_API size_t qvsim_readRecord(const char* resource, uint32_t writeRequest, uint32_t index,
                                  int committed, void* buffer, size_t capacity);
/* Overload bits, bit n for channel n; a persistent overload survives
 * clearChannelOverload. */
QVSIM_API int32_t qvsim_setChannelOverload(const char* resource, uint8_t mask, int persistent);

/* The acquisition block's answer to each record-progress request: `count`
 * words appended to "acq.status fifo <fifo>" (up to its free room) in place of
 * its own progress message; count 0 restores its own. */
QVSIM_API int32_t qvsim_setRecordProgressAnswer(const char* resource, uint32_t fifo,
                                                const uint64_t* words, size_t count);

/* Routing side (see above). Records as the driver writes them. */
#define QVSIM_ROUTE_SEED_BYTES 12
#define QVSIM_ROUTE_CANDIDATE_BYTES 20
#define QVSIM_RESERVATION_HOLDER_BYTES 16
/* `size` bytes as they stand (no terminator added). */
QVSIM_API int32_t qvsim_setRoutingTopographyName(const char* resource, const void* bytes,
                                                 size_t size);
QVSIM_API int32_t qvsim_setRoutingCandidates(const char* resource, const void* records,
                                             size_t count, uint32_t resultWord);
/* The seed records and destination ids of the last calculation (request 1):
 * copies up to `capacity` of them and returns how many there were. */
QVSIM_API size_t qvsim_lastRoutingSeeds(const char* resource, void* records, size_t capacity);
QVSIM_API size_t qvsim_lastRoutingDestinations(const char* resource, uint32_t* ids,
                                               size_t capacity);
/* Count 0: reservations succeed. */
QVSIM_API int32_t qvsim_setRoutingHolders(const char* resource, const void* records,
                                          size_t count);
QVSIM_API int32_t qvsim_setRoutingPath(const char* resource, const uint32_t* ids, size_t count);
/* The registered notification; QVSIM_ERROR_NAME_NOT_FOUND when none is. */
QVSIM_API int32_t qvsim_notificationRegistration(const char* resource, uint64_t* identifier,
                                                 uint32_t* port, uint32_t* index);

/* Window contents, without a driver request and without a log line: `count`
 * bytes at `offset` of the window named `window`. QVSIM_ERROR_NAME_NOT_FOUND
 * for an unknown window, QVSIM_ERROR_INVALID_PARAMETER for a range past its
 * end. */
QVSIM_API int32_t qvsim_readWindow(const char* resource, const char* window, uint64_t offset,
                                   void* buffer, uint64_t count);
/* Write protection of a window against the driver's write requests (not against
 * qvsim_writeWindow); QVSIM_ERROR_NAME_NOT_FOUND for an unknown window. */
QVSIM_API int32_t qvsim_setWindowWriteProtected(const char* resource, const char* window,
                                                int protect);
/* Torn writes: each of the driver's later writes to the window stores only its first
 * `bytes` bytes, the rest of its range keeping the old contents, and answers status 0;
 * a negative count restores whole writes. QVSIM_ERROR_NAME_NOT_FOUND for an unknown
 * window. */
QVSIM_API int32_t qvsim_setWindowWriteLimit(const char* resource, const char* window,
                                            int64_t bytes);
QVSIM_API int32_t qvsim_writeWindow(const char* resource, const char* window, uint64_t offset,
                                    const void* bytes, uint64_t count);
/* Calibration flash sections 0 to 8 (store order, 64 KiB each from 0x20000 of
 * "calFlash"): erase makes every byte 0xFF; corrupt inverts the byte at section
 * offset 8, which breaks a valid record (its first payload byte, or its CRC
 * when the payload is empty). QVSIM_ERROR_INVALID_PARAMETER for another
 * section. */
QVSIM_API int32_t qvsim_eraseFlashSection(const char* resource, uint32_t section);
QVSIM_API int32_t qvsim_corruptFlashSection(const char* resource, uint32_t section);

/* Acquisition timing: QVSIM_TIMING_* and the samples a poll advances (1000
 * at creation), and the samples the trigger point lies after the pretrigger
 * samples (0 at creation). */
#define QVSIM_TIMING_INSTANT 0
#define QVSIM_TIMING_PER_POLL 1
#define QVSIM_TIMING_TRIGGER_NEVER 2
#define QVSIM_TIMING_SOFTWARE_TRIGGER 3
QVSIM_API int32_t qvsim_setAcquisitionTiming(const char* resource, int32_t mode,
                                             uint64_t samplesPerPoll, uint64_t triggerDelay);
/* One reference trigger for QVSIM_TIMING_SOFTWARE_TRIGGER (they add up). */
QVSIM_API int32_t qvsim_sendSoftwareTrigger(const char* resource);
/* The flag the data-overflow request answers (clear at creation). */
QVSIM_API int32_t qvsim_setDataOverflow(const char* resource, int overflow);
/* The next `requests` request-done messages report their data overwritten. */
QVSIM_API int32_t qvsim_injectOverwrite(const char* resource, uint32_t requests);
/* The timestamp words record `record` sends at its trigger, as they stand
 * (at most maxTimestampsPerRecord of them), in place of its own four; count 0
 * restores its own. */
QVSIM_API int32_t qvsim_setRecordTimestamps(const char* resource, uint64_t record,
                                            const uint64_t* words, size_t count);
/* An acquire of "acq.fetch fifo <fifo>" hands out at most `elements` elements
 * (0: no limit), for short chunks. */
QVSIM_API int32_t qvsim_setFetchChunkLimit(const char* resource, uint32_t fifo,
                                           size_t elements);

/* FIFO data from the device: appends up to the free room of the FIFO named
 * "acq.status fifo <fifo>" / "acq.fetch fifo <fifo>"; returns the elements taken. */
QVSIM_API size_t qvsim_pushStatusMessages(const char* resource, uint32_t fifo,
                                          const uint64_t* words, size_t count);
QVSIM_API size_t qvsim_pushFetchData(const char* resource, uint32_t fifo, const uint8_t* bytes,
                                     size_t count);

#ifdef __cplusplus
}

namespace qvK47API::nQVAPAL000 {
class iDeviceSystemCalls;
}

/* The system calls of the simulated kernel driver: hand it to a device-file
 * proxy (tDeviceInterfaceProxy) to reach the modules' device files. Owned by
 * the library; valid while it is loaded. */
extern "C" QVSIM_API qvK47API::nQVAPAL000::iDeviceSystemCalls* qvsim_deviceSystemCalls(void);
#endif

#endif
