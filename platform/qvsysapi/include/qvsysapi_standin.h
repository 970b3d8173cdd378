/* Control interface of the system configuration stand-in (libqvsysapi.so).
 *
 * The stand-in answers from an in-memory device directory that a test
 * describes as JSON; every call reads the directory in force at that moment,
 * so a framework made earlier in the process sees a later directory.
 *
 *   {"devices": [
 *     {"properties": {"0x1000000": "key-1", "0x1024000": 1,
 *                     "0x101E000": "tarvexk47", "0x1016000": {"real": 25.5},
 *                     "0x1022000": {"bytes": [1, 2, ..., 16]},
 *                     "0x1015000": {"date": [2020, 3, 4]},
 *                     "0x1018000": {"error": -5}},
 *      "selfTest": 0,
 *      "selfCalibration": "0"}]}
 *
 * Property keys are hexadecimal identifiers. Values: a JSON integer (read as
 * int32, uint32 or real), a JSON number with a fraction or {"real": x} (real),
 * a string (counted wide string), {"bytes": [16 numbers]}, {"date": [year,
 * month, day, hour, minute, second]} (missing fields 0) and {"error": code},
 * which makes every read of that property fail with the code. Reading a
 * property the device does not have gives 0x80040371; reading it as another
 * type 0x80040380. "selfTest" is the self test's result (default 0),
 * "selfCalibration" the self-calibration's text (default "0").
 *
 * A filter property matches a device when a text of the device at that
 * identifier, or at the identifier plus an entry number below 0x1000, equals
 * the filter's value ignoring the case of the ASCII, Latin-1 and basic Greek
 * letters. A search without filter properties matches every device.
 *
 * Call log: one line per library call, for example
 *   qvsysInstantiateFramework3(1, 0, 2, "tarvexk47")
 *   findHardware("//localhost/tarvexk47", 2)
 *   getPropertyUInt32(0x103E000)
 */
#ifndef QV_QVSYSAPI_STANDIN_H
#define QV_QVSYSAPI_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#define QVSYSAPI_STANDIN_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the directory; null empties it. Returns 0, or -1 (directory
 * unchanged) when the text is not a directory as described above. */
QVSYSAPI_STANDIN_API int32_t qvsysapi_standin_setDirectory(const char* json);

/* Empties the directory, forgets injections and the log, releases a held
 * instantiation. Objects handed out stay valid. */
QVSYSAPI_STANDIN_API void qvsysapi_standin_reset(void);

/* The next `skip` calls of the named operation (as the log names it) pass, the
 * `times` calls after them (negative: all later calls) fail with `code` and
 * do nothing else. */
QVSYSAPI_STANDIN_API void qvsysapi_standin_inject(const char* operation, int32_t code, int32_t skip,
                                                  int32_t times);

QVSYSAPI_STANDIN_API size_t qvsysapi_standin_logSize(void);
QVSYSAPI_STANDIN_API const char* qvsysapi_standin_logLine(size_t index);
QVSYSAPI_STANDIN_API void qvsysapi_standin_clearLog(void);

/* Objects (frameworks, filters, enumerators, devices, interfaces) alive now. */
QVSYSAPI_STANDIN_API int32_t qvsysapi_standin_liveObjects(void);

/* While held (non-zero), qvsysInstantiateFramework3 logs its call and then
 * waits until the hold is released. */
QVSYSAPI_STANDIN_API void qvsysapi_standin_holdInstantiation(int32_t hold);

#ifdef __cplusplus
}
#endif

#endif /* QV_QVSYSAPI_STANDIN_H */
