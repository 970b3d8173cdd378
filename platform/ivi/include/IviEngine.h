/* Interface of the IVI engine (libivi.so) as this driver stack uses it.
 *
 * Our own header, written from the public IVI-C interface: the IVI-C value
 * types, the callback shapes, the range-table layout, the attribute, option
 * and type codes, the error codes the stack relies on, and the prototypes of
 * the 234 engine functions. It is plain C: the plug-in's public header
 * includes it, and so do C clients of the plug-in.
 *
 * The engine functions are declared from one table, IVI_ENGINE_FUNCTIONS
 * (X(result, name, parameters, arguments)), in
 * the order in which the plug-in binds them by name; the same table gives the
 * stand-in its exports and the plug-in its name list.
 *
 * Behaviour every caller may rely on (the stand-in in platform/ivi follows it):
 * - Statuses: 0 success, positive a warning, negative an error. The size
 *   queries (string gets with buffer size 0, Ivi_GetAttributeName, the
 *   coercion and interchange strings) return a positive size, not a warning.
 * - A failing engine call records its error as the error information of the
 *   session (overwrite false, no elaboration); calls without a valid session
 *   record it for the process (session 0).
 * - Callbacks run whether or not the session simulates. Every attribute the
 *   plug-in registers with callbacks carries flag 0x4000
 *   (IVI_VAL_CALLBACK_ATTRIBUTE); the texts that describe the plug-in call it
 *   "callbacks also when simulating" in one place and "coerceable only by the
 *   instrument" in another. The engine stores the flag and gives it no
 *   meaning; nothing may depend on either label.
 * - Ivi_GetErrorInfo returns the error information and clears it.
 *   Ivi_ParamPositionError(n) is 0xBFFC0000 + n.
 * - Ivi_GetNthChannelString and Ivi_GetNthRepCapName past the last name
 *   succeed with a null name; an index below 1 fails with
 *   IVI_ERROR_INVALID_VALUE.
 * - Typed access to an attribute of another type, and Ivi_GetAttrCallback with
 *   another type code, fail with IVI_ERROR_TYPES_DO_NOT_MATCH (0xBFFA0015).
 *   Adding an attribute whose id exists fails with
 *   IVI_ERROR_ITEM_ALREADY_EXISTS.
 */
#ifndef QV_IVI_ENGINE_H
#define QV_IVI_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define IVI_ENGINE_API __attribute__((visibility("default")))
#else
#define IVI_ENGINE_API
#endif

/* ---- IVI-C value types ----------------------------------------------------- */

typedef int8_t ViInt8;
typedef uint8_t ViUInt8;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef int64_t ViInt64;
typedef uint64_t ViUInt64;
typedef float ViReal32;
typedef double ViReal64;
typedef char ViChar;
typedef unsigned char ViByte;
typedef ViUInt16 ViBoolean;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViUInt32 ViSession;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViAttr;
typedef void* ViAddr;
typedef ViInt32 IviAttrFlags;

#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_NULL 0
#define VI_SUCCESS ((ViStatus)0)

/* ---- statuses -------------------------------------------------------------- */

#define IVI_ERROR_BASE ((ViStatus)0xBFFA0000)
#define IVI_WARN_BASE ((ViStatus)0x3FFA0000)
/* Ivi_ParamPositionError(n) = IVI_ERROR_PARAMETER_BASE + n. */
#define IVI_ERROR_PARAMETER_BASE ((ViStatus)0xBFFC0000)

#define IVI_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000C)   /* unknown attribute id */
#define IVI_ERROR_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000D)   /* flag 0x4, or 0x10 with option 0x1 */
#define IVI_ERROR_ATTR_NOT_READABLE ((ViStatus)0xBFFA000E)   /* flag 0x2, or 0x8 with option 0x1 */
#define IVI_ERROR_INVALID_PARAMETER ((ViStatus)0xBFFA000F)   /* a required pointer is null */
#define IVI_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010)       /* range check, index out of range */
#define IVI_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011)
#define IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012)
#define IVI_ERROR_INVALID_TYPE ((ViStatus)0xBFFA0014)
#define IVI_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)0xBFFA0015)
#define IVI_ERROR_ITEM_ALREADY_EXISTS ((ViStatus)0xBFFA0017)
#define IVI_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020)
#define IVI_ERROR_DUPLICATE_CHANNEL_STRING ((ViStatus)0xBFFA003E)
/* A repeated attribute used without a name of its repeated capability. */
#define IVI_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044)
#define IVI_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004B)
#define IVI_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004C)
#define IVI_ERROR_BAD_CHANNEL_NAME ((ViStatus)0xBFFA0054)
#define IVI_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056)
#define IVI_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190)
/* Codes of this engine that the public list has no meaning for, from the
 * range the public list leaves to an engine (0xBFFA1000 to 0xBFFA1FFF). */
#define IVI_ERROR_LOCK_NOT_HELD ((ViStatus)0xBFFA1F01) /* unlock by a thread without the lock */

/* ---- attribute flags, option flags, type codes ----------------------------- */

#define IVI_VAL_NOT_READABLE 0x2
#define IVI_VAL_NOT_WRITABLE 0x4
#define IVI_VAL_NOT_USER_READABLE 0x8
#define IVI_VAL_NOT_USER_WRITABLE 0x10
#define IVI_VAL_HIDDEN (IVI_VAL_NOT_USER_READABLE | IVI_VAL_NOT_USER_WRITABLE)
#define IVI_VAL_NEVER_CACHE 0x20
#define IVI_VAL_MULTI_CHANNEL 0x400
/* Stored, no meaning to the engine (see the top of this header). */
#define IVI_VAL_CALLBACK_ATTRIBUTE 0x4000

/* Option flags of the get, set and check functions. */
#define IVI_VAL_DIRECT_USER_CALL 0x1          /* refuse user-hidden attributes */
#define IVI_VAL_DONT_MARK_AS_SET_BY_USER 0x4  /* a set leaves the set-by-user mark alone */

/* Type codes of Ivi_GetAttributeType and Ivi_Get/SetAttrCallback. */
#define IVI_VAL_INT32 1
#define IVI_VAL_INT64 2
#define IVI_VAL_REAL64 4
#define IVI_VAL_STRING 5
#define IVI_VAL_ADDR 10
#define IVI_VAL_SESSION 11
#define IVI_VAL_BOOLEAN 13

/* Callback kinds of Ivi_Get/SetAttrCallback. */
#define IVI_VAL_READ_CALLBACK 1
#define IVI_VAL_WRITE_CALLBACK 2
#define IVI_VAL_CHECK_CALLBACK 3
#define IVI_VAL_COERCE_CALLBACK 4
#define IVI_VAL_COMPARE_CALLBACK 5

/* Classes of Ivi_GetViReal64Type. */
#define IVI_VAL_TYPE_NORMAL 0
#define IVI_VAL_TYPE_NAN 1
#define IVI_VAL_TYPE_PINF 2
#define IVI_VAL_TYPE_NINF 3

/* Pseudo channel name: a set, reset or invalidation reaches every instance. */
#define IVI_ALL_CHANNELS "IVI_ALL_CHANNELS"

/* ---- inherent attributes -------------------------------------------------- */

#define IVI_ATTR_RANGE_CHECK 1050002u                   /* ViBoolean, default VI_TRUE */
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS 1050003u       /* ViBoolean, default VI_FALSE */
#define IVI_ATTR_CACHE 1050004u                         /* ViBoolean, default VI_TRUE */
#define IVI_ATTR_SIMULATE 1050005u                      /* ViBoolean, default VI_FALSE */
#define IVI_ATTR_RECORD_COERCIONS 1050006u              /* ViBoolean, default VI_FALSE */
#define IVI_ATTR_DRIVER_SETUP 1050007u                  /* ViString */
#define IVI_ATTR_INTERCHANGE_CHECK 1050021u             /* ViBoolean, default VI_FALSE */
#define IVI_ATTR_PRIMARY_ERROR 1050101u                 /* ViInt32, the error information */
#define IVI_ATTR_SECONDARY_ERROR 1050102u               /* ViInt32, the error information */
#define IVI_ATTR_ERROR_ELABORATION 1050103u             /* ViString, the error information */
#define IVI_ATTR_CHANNEL_COUNT 1050203u                 /* ViInt32, set by Ivi_BuildChannelTable */
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX 1050302u        /* ViString */
#define IVI_ATTR_RESOURCE_DESCRIPTOR 1050304u           /* ViString */
#define IVI_ATTR_LOGICAL_NAME 1050305u                  /* ViString */
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327u   /* ViString */
#define IVI_ATTR_GROUP_CAPABILITIES 1050401u            /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION 1050503u /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION 1050504u /* ViInt32 */
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510u  /* ViString */
#define IVI_ATTR_INSTRUMENT_MANUFACTURER 1050511u       /* ViString */
#define IVI_ATTR_INSTRUMENT_MODEL 1050512u              /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR 1050513u        /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514u   /* ViString */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515u /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516u /* ViInt32 */
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION 1050551u      /* ViString */
#define IVI_ATTR_ENGINE_REVISION 1050553u               /* ViString */
#define IVI_ATTR_ENGINE_ADDRESS 1050603u                /* ViAddr, hidden */
#define IVI_ATTR_ENGINE_BOOLEAN 1050704u                /* ViBoolean, hidden */

/* ---- range tables ---------------------------------------------------------- */

#define IVI_VAL_DISCRETE 0 /* a value must equal an entry's discreteOrMinValue */
#define IVI_VAL_RANGED 1   /* a value must lie in an entry's [min, max] */
#define IVI_VAL_COERCED 2  /* as ranged; the value becomes the entry's coercedValue */

typedef struct IviRangeTableEntry {
    ViReal64 discreteOrMinValue;
    ViReal64 maxValue;
    ViReal64 coercedValue;
    ViString cmdString; /* IVI_RANGE_TABLE_END_STRING marks the end; VI_NULL: no command */
    ViInt32 cmdValue;
} IviRangeTableEntry;

typedef struct IviRangeTable {
    ViInt32 type; /* IVI_VAL_DISCRETE, IVI_VAL_RANGED or IVI_VAL_COERCED */
    ViBoolean hasMin;
    ViBoolean hasMax;
    ViString customInfo;
    IviRangeTableEntry* rangeValues;
} IviRangeTable;
typedef IviRangeTable* IviRangeTablePtr;

#define IVI_RANGE_TABLE_END_STRING ((ViString)(-1))
#define IVI_RANGE_TABLE_LAST_ENTRY {0.0, 0.0, 0.0, IVI_RANGE_TABLE_END_STRING, 0}

typedef struct IviStringValueTableEntry {
    ViInt32 value;
    ViConstString string; /* VI_NULL marks the end of the table */
} IviStringValueTableEntry;

/* ---- callback shapes ------------------------------------------------------- */

/* Read, write, check, coerce and compare callbacks per value type. The engine
 * passes the coerced instance name as channelName ("" for a session-wide
 * attribute) and 0 as the I/O session. A compare callback sets *result to 0
 * when both values count as equal. */
#define IVI_DECLARE_CALLBACKS(Suffix, T)                                                           \
    typedef ViStatus(*ReadAttr##Suffix##_CallbackPtr)(                                   \
        ViSession vi, ViSession io, ViConstString channelName, ViAttr attributeId, T* value);      \
    typedef ViStatus(*WriteAttr##Suffix##_CallbackPtr)(                                  \
        ViSession vi, ViSession io, ViConstString channelName, ViAttr attributeId, T value);       \
    typedef ViStatus(*CheckAttr##Suffix##_CallbackPtr)(                                  \
        ViSession vi, ViConstString channelName, ViAttr attributeId, T value);                     \
    typedef ViStatus(*CoerceAttr##Suffix##_CallbackPtr)(                                 \
        ViSession vi, ViConstString channelName, ViAttr attributeId, T value, T* coercedValue);    \
    typedef ViStatus(*CompareAttr##Suffix##_CallbackPtr)(                                \
        ViSession vi, ViConstString channelName, ViAttr attributeId, T coercedNewValue,            \
        T cacheValue, ViInt32* result);

IVI_DECLARE_CALLBACKS(ViInt32, ViInt32)
IVI_DECLARE_CALLBACKS(ViInt64, ViInt64)
IVI_DECLARE_CALLBACKS(ViReal64, ViReal64)
IVI_DECLARE_CALLBACKS(ViBoolean, ViBoolean)
IVI_DECLARE_CALLBACKS(ViSession, ViSession)
IVI_DECLARE_CALLBACKS(ViAddr, ViAddr)
#undef IVI_DECLARE_CALLBACKS

/* String callbacks: a read callback (and a coerce callback) hands its text to
 * the engine with Ivi_SetValInStringCallback before it returns; a read
 * callback receives the value the engine holds. */
typedef ViStatus(*ReadAttrViString_CallbackPtr)(ViSession vi, ViSession io,
                                                          ViConstString channelName,
                                                          ViAttr attributeId,
                                                          const ViConstString cacheValue);
typedef ViStatus(*WriteAttrViString_CallbackPtr)(ViSession vi, ViSession io,
                                                           ViConstString channelName,
                                                           ViAttr attributeId, ViConstString value);
typedef ViStatus(*CheckAttrViString_CallbackPtr)(ViSession vi, ViConstString channelName,
                                                           ViAttr attributeId, ViConstString value);
typedef ViStatus(*CoerceAttrViString_CallbackPtr)(ViSession vi,
                                                            ViConstString channelName,
                                                            ViAttr attributeId, ViConstString value);
typedef ViStatus(*CompareAttrViString_CallbackPtr)(ViSession vi,
                                                             ViConstString channelName,
                                                             ViAttr attributeId,
                                                             ViConstString coercedNewValue,
                                                             ViConstString cacheValue,
                                                             ViInt32* result);

typedef ViStatus(*RangeTableCallbackPtr)(ViSession vi, ViConstString channelName,
                                                   ViAttr attributeId,
                                                   IviRangeTablePtr* rangeTablePtr);

/* ---- the engine functions ------------------------------------------------- */

/* X(result type, name, parameter list), in the plug-in's binding order.
 *
 * Sessions. Ivi_SpecificDriverNew reads the option string as comma-separated
 * Name=Value entries (names compared without case): Simulate, RangeCheck,
 * QueryInstrStatus, Cache, RecordCoercions and InterchangeCheck take 1, 0,
 * true, false, VI_TRUE or VI_FALSE; DriverSetup takes the text up to the next
 * ',' unchanged (';' and ':' included) into IVI_ATTR_DRIVER_SETUP. Another
 * name fails with IVI_ERROR_BAD_OPTION_NAME, another value or an entry
 * without '=' with IVI_ERROR_BAD_OPTION_VALUE; a later entry overrides an
 * earlier one. Ivi_GetInfoFromResourceName resolves a logical name to its
 * resource and option string (256-byte buffers); other names pass unchanged.
 *
 * Session lock. Ivi_LockSession and Ivi_UnlockSession are counted and
 * re-entrant for the owning thread; another thread waits until the last
 * unlock. With a non-null callerHasLock the call does nothing when the flag
 * already says so (VI_TRUE for a lock, VI_FALSE for an unlock) and sets it
 * otherwise. An unlock by a thread that holds no lock fails with
 * IVI_ERROR_LOCK_NOT_HELD and changes nothing; a disposed session cannot be
 * locked (IVI_ERROR_INVALID_SESSION_HANDLE). Every attribute function takes
 * the same lock for its duration, so callbacks run under it. In a forked
 * child, a hold of a thread that did not survive the fork is dropped at the
 * lock's next use (the forking thread keeps its own), so that the child can
 * go on with the session and close it. When that thread was changing the
 * engine's own records of the session (not while a callback ran), they may
 * be half-changed: every function that reads or changes the session's
 * attributes or tables then fails with IVI_ERROR_INVALID_SESSION_HANDLE (or
 * answers VI_FALSE), and Ivi_Dispose removes the session without freeing it.
 *
 * Attributes. A set checks (when range checking is on: the check callback,
 * else the range table; IVI_ERROR_INVALID_VALUE outside it), coerces (the
 * coerce callback, else a coerced range table), then runs the write callback
 * unless the cache already holds that value, stores the value and marks it set
 * by the user unless option 0x4 is given. A get runs the read callback unless
 * the cache holds a valid value; without a read callback the engine answers
 * the value it holds. The cache is used only while IVI_ATTR_CACHE is true and
 * for attributes without IVI_VAL_NEVER_CACHE. A repeated attribute needs one
 * name of its repeated capability (IVI_ALL_CHANNELS reaches all of them for
 * sets, resets and invalidations); a session-wide attribute ignores the
 * channel name. Ivi_ResetAttribute restores the default, clears the
 * set-by-user mark and invalidates the cached value. String gets with buffer
 * size 0 return the size needed (with the NUL); a smaller buffer receives the
 * beginning of the text and the same size; a negative size copies without
 * limit. Names of repeated capabilities are matched without case.
 *
 * Repeated capabilities. Ivi_BuildChannelTable builds the table of "Channel"
 * and sets IVI_ATTR_CHANNEL_COUNT; Ivi_BuildRepCapTable builds any table (a
 * rebuilt table replaces the old one). Lists are comma-separated, blanks
 * around names removed; an empty name fails with IVI_ERROR_BAD_CHANNEL_NAME,
 * a repeated one with IVI_ERROR_DUPLICATE_CHANNEL_STRING. Coercion answers the
 * table's own spelling, IVI_ERROR_UNKNOWN_CHANNEL_NAME for a name (or table)
 * it does not know; indices count from 1. Names handed out stay valid until
 * their table is rebuilt or the session disposed.
 *
 * Error information. Ivi_SetErrorInfo keeps the first error unless told to
 * overwrite; an error replaces a warning; the elaboration keeps up to 1023
 * bytes and Ivi_GetErrorInfo hands back up to 255 of them, each time up to the
 * last UTF-8 character that fits whole. Session 0, and any handle that names
 * no session, stands for the process. IVI_ATTR_PRIMARY_ERROR,
 * IVI_ATTR_SECONDARY_ERROR and IVI_ATTR_ERROR_ELABORATION read it without
 * clearing it, also for session 0.
 *
 * Range tables. Look-ups by value take the first entry that holds the value
 * (discreteOrMinValue <= value <= maxValue, or equality for discrete tables);
 * indices count from 0; a value or index outside the table fails with
 * IVI_ERROR_INVALID_VALUE. The 64-bit look-ups go through the table's reals. */
// clang-format off
#define IVI_ENGINE_FUNCTIONS(X) \
    X(ViStatus, Ivi_SpecificDriverNew, (ViConstString specificPrefix, ViConstString optionString, ViSession* newVi), (specificPrefix, optionString, newVi)) \
    X(ViStatus, Ivi_ApplyDefaultSetup, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_GetSpecificDriverStatusDesc, (ViSession vi, ViStatus statusCode, ViChar messageBuf[], const IviStringValueTableEntry additionalTableToSearch[]), (vi, statusCode, messageBuf, additionalTableToSearch)) \
    X(ViBoolean, Ivi_NeedToCheckStatus, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_SetNeedToCheckStatus, (ViSession vi, ViBoolean needToCheckStatus), (vi, needToCheckStatus)) \
    X(ViStatus, Ivi_QueueInstrSpecificError, (ViSession vi, ViInt32 instrErrorCode, ViConstString errorMessage), (vi, instrErrorCode, errorMessage)) \
    X(ViStatus, Ivi_DequeueInstrSpecificError, (ViSession vi, ViInt32* instrErrorCode, ViChar errorMessage[]), (vi, instrErrorCode, errorMessage)) \
    X(ViStatus, Ivi_ClearInstrSpecificErrorQueue, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_InstrSpecificErrorQueueSize, (ViSession vi, ViInt32* numErrors), (vi, numErrors)) \
    X(ViStatus, Ivi_WriteInstrData, (ViSession vi, ViConstString writeBuffer), (vi, writeBuffer)) \
    X(ViStatus, Ivi_ReadInstrData, (ViSession vi, ViInt32 numBytes, ViChar rdBuf[], ViInt32* bytesRead), (vi, numBytes, rdBuf, bytesRead)) \
    X(ViStatus, Ivi_ReadToFile, (ViSession vi, ViConstString filename, ViInt32 maxBytesToRead, ViInt32 fileAction, ViInt32* totalBytesWritten), (vi, filename, maxBytesToRead, fileAction, totalBytesWritten)) \
    X(ViStatus, Ivi_WriteFromFile, (ViSession vi, ViConstString filename, ViInt32 numBytesToWrite, ViInt32 byteOffset, ViInt32* returnCount), (vi, filename, numBytesToWrite, byteOffset, returnCount)) \
    X(ViStatus, Ivi_viWrite, (ViSession vi, const ViByte buffer[], ViInt32 count, ViUInt32* returnCount), (vi, buffer, count, returnCount)) \
    X(ViStatus, Ivi_viRead, (ViSession vi, ViByte buffer[], ViInt32 count, ViUInt32* returnCount), (vi, buffer, count, returnCount)) \
    X(ViStatus, Ivi_PerformClassInterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, Ivi_ClassDriverNew, (ViConstString classPrefix, ViConstString optionString, ViSession* newVi), (classPrefix, optionString, newVi)) \
    X(ViStatus, Ivi_ClassFunctionCapabilities, (ViSession vi, ViConstString functionName, ViBoolean* supported), (vi, functionName, supported)) \
    X(ViStatus, Ivi_GetClassDriverStatusDesc, (ViSession vi, ViStatus statusCode, ViChar messageBuf[], const IviStringValueTableEntry additionalTableToSearch[]), (vi, statusCode, messageBuf, additionalTableToSearch)) \
    X(ViSession, Ivi_SpecificDriverSession, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_SetSpecificDriverSession, (ViSession vi, ViSession specificDriverVi), (vi, specificDriverVi)) \
    X(ViStatus, Ivi_LoadSimulationDriver, (ViSession vi, ViConstString simulationPrefix), (vi, simulationPrefix)) \
    X(ViStatus, Ivi_GetSimulationSession, (ViSession vi, ViSession* simulationVi), (vi, simulationVi)) \
    X(ViStatus, Ivi_CloseSimulationSession, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_GetFunctionPtr, (ViSession vi, ViInt32 functionId, ViAddr* functionPtr), (vi, functionId, functionPtr)) \
    X(ViStatus, Ivi_GetFunctionPtrByName, (ViSession vi, ViConstString functionName, ViAddr* functionPtr), (vi, functionName, functionPtr)) \
    X(ViStatus, Ivi_GetSimulationDriverFunctionPtr, (ViSession vi, ViConstString functionName, ViAddr* functionPtr), (vi, functionName, functionPtr)) \
    X(ViStatus, Ivi_SimulationDriverNew, (ViConstString simulationPrefix, ViConstString optionString, ViSession* newVi), (simulationPrefix, optionString, newVi)) \
    X(ViStatus, Ivi_ApplySimulationDriverDefaultSetup, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_ValidateSession, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_SessionIsAvailable, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_Dispose, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_LockSession, (ViSession vi, ViBoolean * callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Ivi_UnlockSession, (ViSession vi, ViBoolean * callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Ivi_BuildChannelTable, (ViSession vi, ViConstString defaultChannelList, ViBoolean allowUnknownChannels, ViAddr reserved), (vi, defaultChannelList, allowUnknownChannels, reserved)) \
    X(ViStatus, Ivi_AddToChannelTable, (ViSession vi, ViConstString channelsToAdd), (vi, channelsToAdd)) \
    X(ViStatus, Ivi_RestrictAttrToChannels, (ViSession vi, ViAttr attributeId, ViConstString channels), (vi, attributeId, channels)) \
    X(ViStatus, Ivi_ValidateAttrForChannel, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Ivi_CoerceChannelName, (ViSession vi, ViConstString channelName, ViConstString * coercedChannelName), (vi, channelName, coercedChannelName)) \
    X(ViStatus, Ivi_GetChannelIndex, (ViSession vi, ViConstString channelName, ViInt32 * channelIndex), (vi, channelName, channelIndex)) \
    X(ViStatus, Ivi_GetNthChannelString, (ViSession vi, ViInt32 index, ViConstString * channelString), (vi, index, channelString)) \
    X(ViStatus, Ivi_GetUserChannelName, (ViSession vi, ViConstString coercedChannelName, ViConstString * userChannelName), (vi, coercedChannelName, userChannelName)) \
    X(ViStatus, Ivi_BuildRepCapTable, (ViSession vi, ViConstString repCapIdentifier, ViConstString repCapNameList), (vi, repCapIdentifier, repCapNameList)) \
    X(ViStatus, Ivi_AddToRepCapTable, (ViSession vi, ViConstString repCapIdentifier, ViConstString repCapNamesToAdd), (vi, repCapIdentifier, repCapNamesToAdd)) \
    X(ViStatus, Ivi_RestrictAttrToInstances, (ViSession vi, ViAttr attributeId, ViConstString repCapNames), (vi, attributeId, repCapNames)) \
    X(ViStatus, Ivi_ValidateAttrForRepCapName, (ViSession vi, ViConstString repCapName, ViAttr attributeId), (vi, repCapName, attributeId)) \
    X(ViStatus, Ivi_CoerceRepCapName, (ViSession vi, ViConstString repCapIdentifier, ViConstString repCapName, ViConstString * coercedRepCapName), (vi, repCapIdentifier, repCapName, coercedRepCapName)) \
    X(ViStatus, Ivi_GetRepCapIndex, (ViSession vi, ViConstString repCapIdentifier, ViConstString repCapName, ViInt32 * index), (vi, repCapIdentifier, repCapName, index)) \
    X(ViStatus, Ivi_GetNthRepCapName, (ViSession vi, ViConstString repCapIdentifier, ViInt32 index, ViConstString * repCapName), (vi, repCapIdentifier, index, repCapName)) \
    X(ViStatus, Ivi_GetAttributeRepCapName, (ViSession vi, ViAttr attributeId, ViConstString * repCapIdentifier), (vi, attributeId, repCapIdentifier)) \
    X(ViStatus, Ivi_ValidateAttribute, (ViSession vi, ViAttr attributeId), (vi, attributeId)) \
    X(ViBoolean, Ivi_AttributeIsAvailable, (ViSession vi, ViAttr attributeId), (vi, attributeId)) \
    X(ViStatus, Ivi_ResetAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Ivi_DeleteAttribute, (ViSession vi, ViAttr attributeId), (vi, attributeId)) \
    X(ViStatus, Ivi_AddAttributeViInt32, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViInt32 defaultValue, IviAttrFlags flags, ReadAttrViInt32_CallbackPtr readCallback, WriteAttrViInt32_CallbackPtr writeCallback, IviRangeTablePtr rangeTable), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable)) \
    X(ViStatus, Ivi_AddAttributeViInt64, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViInt64 defaultValue, IviAttrFlags flags, ReadAttrViInt64_CallbackPtr readCallback, WriteAttrViInt64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable)) \
    X(ViStatus, Ivi_AddAttributeViReal64, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViReal64 defaultValue, IviAttrFlags flags, ReadAttrViReal64_CallbackPtr readCallback, WriteAttrViReal64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable, ViInt32 comparePrecision), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable, comparePrecision)) \
    X(ViStatus, Ivi_AddAttributeViString, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViConstString defaultValue, IviAttrFlags flags, ReadAttrViString_CallbackPtr readCallback, WriteAttrViString_CallbackPtr writeCallback), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddAttributeViBoolean, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViBoolean defaultValue, IviAttrFlags flags, ReadAttrViBoolean_CallbackPtr readCallback, WriteAttrViBoolean_CallbackPtr writeCallback), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddAttributeViSession, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViSession defaultValue, IviAttrFlags flags, ReadAttrViSession_CallbackPtr readCallback, WriteAttrViSession_CallbackPtr writeCallback), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddAttributeViAddr, (ViSession vi, ViAttr attributeId, ViConstString attributeName, ViAddr defaultValue, IviAttrFlags flags, ReadAttrViAddr_CallbackPtr readCallback, WriteAttrViAddr_CallbackPtr writeCallback), (vi, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViInt32, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViInt32 defaultValue, IviAttrFlags flags, ReadAttrViInt32_CallbackPtr readCallback, WriteAttrViInt32_CallbackPtr writeCallback, IviRangeTablePtr rangeTable), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViInt64, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViInt64 defaultValue, IviAttrFlags flags, ReadAttrViInt64_CallbackPtr readCallback, WriteAttrViInt64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViReal64, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViReal64 defaultValue, IviAttrFlags flags, ReadAttrViReal64_CallbackPtr readCallback, WriteAttrViReal64_CallbackPtr writeCallback, IviRangeTablePtr rangeTable, ViInt32 comparePrecision), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback, rangeTable, comparePrecision)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViString, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViConstString defaultValue, IviAttrFlags flags, ReadAttrViString_CallbackPtr readCallback, WriteAttrViString_CallbackPtr writeCallback), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViBoolean, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViBoolean defaultValue, IviAttrFlags flags, ReadAttrViBoolean_CallbackPtr readCallback, WriteAttrViBoolean_CallbackPtr writeCallback), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViSession, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViSession defaultValue, IviAttrFlags flags, ReadAttrViSession_CallbackPtr readCallback, WriteAttrViSession_CallbackPtr writeCallback), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_AddRepeatedAttributeViAddr, (ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId, ViConstString attributeName, ViAddr defaultValue, IviAttrFlags flags, ReadAttrViAddr_CallbackPtr readCallback, WriteAttrViAddr_CallbackPtr writeCallback), (vi, repCapIdentifier, attributeId, attributeName, defaultValue, flags, readCallback, writeCallback)) \
    X(ViStatus, Ivi_SetAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViConstString value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViSession value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_SetAttributeViAddr, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViAddr value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViConstString value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViSession value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_CheckAttributeViAddr, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViAddr value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt64 * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViReal64 * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViString, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViInt32 bufSize, ViChar value[]), (vi, channelName, attributeId, optionFlags, bufSize, value)) \
    X(ViStatus, Ivi_GetAttributeViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViBoolean * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViSession, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViSession * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_GetAttributeViAddr, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 optionFlags, ViAddr * value), (vi, channelName, attributeId, optionFlags, value)) \
    X(ViStatus, Ivi_InvalidateAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Ivi_InvalidateAllAttributes, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_AddAttributeInvalidation, (ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate, ViBoolean invalidateInSameChannelOnly), (vi, attributeId, attributeToInvalidate, invalidateInSameChannelOnly)) \
    X(ViStatus, Ivi_DeleteAttributeInvalidation, (ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate), (vi, attributeId, attributeToInvalidate)) \
    X(ViStatus, Ivi_GetInvalidationList, (ViSession vi, ViAttr attributeId, ViAttr * *invalidationList), (vi, attributeId, invalidationList)) \
    X(ViStatus, Ivi_DisposeInvalidationList, (ViAttr * invalidationList), (invalidationList)) \
    X(ViStatus, Ivi_AttributeIsCached, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean * isCached), (vi, channelName, attributeId, isCached)) \
    X(ViStatus, Ivi_GetCoercedValViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value, ViInt32 * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_GetCoercedValViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value, ViReal64 * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_GetNextCoercionInfo, (ViSession vi, ViAttr * attributeId, ViInt32 bufferSize, ViChar channelName[], ViChar desiredValue[], ViChar coercedValue[]), (vi, attributeId, bufferSize, channelName, desiredValue, coercedValue)) \
    X(ViStatus, Ivi_GetNextCoercionString, (ViSession vi, ViInt32 bufferSize, ViChar coercionRecord[]), (vi, bufferSize, coercionRecord)) \
    X(ViStatus, Ivi_SetAttrRangeTableCallback, (ViSession vi, ViAttr attributeId, RangeTableCallbackPtr rangeTableCallback), (vi, attributeId, rangeTableCallback)) \
    X(ViStatus, Ivi_DefaultCheckCallbackViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Ivi_DefaultCoerceCallbackViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value, ViInt32 * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_DefaultCheckCallbackViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Ivi_DefaultCoerceCallbackViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 value, ViInt64 * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_DefaultCheckCallbackViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value), (vi, channelName, attributeId, value)) \
    X(ViStatus, Ivi_DefaultCoerceCallbackViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value, ViReal64 * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_DefaultCompareCallbackViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 coercedNewValue, ViReal64 cacheValue, ViInt32 * result), (vi, channelName, attributeId, coercedNewValue, cacheValue, result)) \
    X(ViStatus, Ivi_DefaultCoerceCallbackViBoolean, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value, ViBoolean * coercedValue), (vi, channelName, attributeId, value, coercedValue)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViInt32, (ViSession vi, ViAttr attributeId, ReadAttrViInt32_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViInt64, (ViSession vi, ViAttr attributeId, ReadAttrViInt64_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViReal64, (ViSession vi, ViAttr attributeId, ReadAttrViReal64_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViString, (ViSession vi, ViAttr attributeId, ReadAttrViString_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViBoolean, (ViSession vi, ViAttr attributeId, ReadAttrViBoolean_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViSession, (ViSession vi, ViAttr attributeId, ReadAttrViSession_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrReadCallbackViAddr, (ViSession vi, ViAttr attributeId, ReadAttrViAddr_CallbackPtr readCallback), (vi, attributeId, readCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViInt32, (ViSession vi, ViAttr attributeId, WriteAttrViInt32_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViInt64, (ViSession vi, ViAttr attributeId, WriteAttrViInt64_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViReal64, (ViSession vi, ViAttr attributeId, WriteAttrViReal64_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViString, (ViSession vi, ViAttr attributeId, WriteAttrViString_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViBoolean, (ViSession vi, ViAttr attributeId, WriteAttrViBoolean_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViSession, (ViSession vi, ViAttr attributeId, WriteAttrViSession_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrWriteCallbackViAddr, (ViSession vi, ViAttr attributeId, WriteAttrViAddr_CallbackPtr writeCallback), (vi, attributeId, writeCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViInt32, (ViSession vi, ViAttr attributeId, CheckAttrViInt32_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViInt64, (ViSession vi, ViAttr attributeId, CheckAttrViInt64_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViReal64, (ViSession vi, ViAttr attributeId, CheckAttrViReal64_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViString, (ViSession vi, ViAttr attributeId, CheckAttrViString_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViBoolean, (ViSession vi, ViAttr attributeId, CheckAttrViBoolean_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViSession, (ViSession vi, ViAttr attributeId, CheckAttrViSession_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCheckCallbackViAddr, (ViSession vi, ViAttr attributeId, CheckAttrViAddr_CallbackPtr checkCallback), (vi, attributeId, checkCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViInt32, (ViSession vi, ViAttr attributeId, CoerceAttrViInt32_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViInt64, (ViSession vi, ViAttr attributeId, CoerceAttrViInt64_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViReal64, (ViSession vi, ViAttr attributeId, CoerceAttrViReal64_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViString, (ViSession vi, ViAttr attributeId, CoerceAttrViString_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViBoolean, (ViSession vi, ViAttr attributeId, CoerceAttrViBoolean_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViAddr, (ViSession vi, ViAttr attributeId, CoerceAttrViAddr_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCoerceCallbackViSession, (ViSession vi, ViAttr attributeId, CoerceAttrViSession_CallbackPtr coerceCallback), (vi, attributeId, coerceCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViInt32, (ViSession vi, ViAttr attributeId, CompareAttrViInt32_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViInt64, (ViSession vi, ViAttr attributeId, CompareAttrViInt64_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViReal64, (ViSession vi, ViAttr attributeId, CompareAttrViReal64_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViString, (ViSession vi, ViAttr attributeId, CompareAttrViString_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViBoolean, (ViSession vi, ViAttr attributeId, CompareAttrViBoolean_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViSession, (ViSession vi, ViAttr attributeId, CompareAttrViSession_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViStatus, Ivi_SetAttrCompareCallbackViAddr, (ViSession vi, ViAttr attributeId, CompareAttrViAddr_CallbackPtr compareCallback), (vi, attributeId, compareCallback)) \
    X(ViSession, Ivi_IOSession, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_RangeChecking, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_QueryInstrStatus, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_Simulating, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_UseSpecificSimulation, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_Spying, (ViSession vi), (vi)) \
    X(ViBoolean, Ivi_InterchangeCheck, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_SetAttrComparePrecision, (ViSession vi, ViAttr attributeId, ViInt32 comparePrecision), (vi, attributeId, comparePrecision)) \
    X(ViStatus, Ivi_GetAttrComparePrecision, (ViSession vi, ViAttr attributeId, ViInt32 * comparePrecision), (vi, attributeId, comparePrecision)) \
    X(ViStatus, Ivi_GetNumAttributes, (ViSession vi, ViInt32 * numAttributes), (vi, numAttributes)) \
    X(ViStatus, Ivi_GetNthAttribute, (ViSession vi, ViInt32 index, ViAttr * attributeId), (vi, index, attributeId)) \
    X(ViStatus, Ivi_GetAttributeFlags, (ViSession vi, ViAttr attributeId, IviAttrFlags * flags), (vi, attributeId, flags)) \
    X(ViStatus, Ivi_SetAttributeFlags, (ViSession vi, ViAttr attributeId, IviAttrFlags flags), (vi, attributeId, flags)) \
    X(ViStatus, Ivi_GetAttributeType, (ViSession vi, ViAttr attributeId, ViInt32 * attributeType), (vi, attributeId, attributeType)) \
    X(ViStatus, Ivi_GetAttributeName, (ViSession vi, ViAttr attributeId, ViInt32 bufferSize, ViChar attributeName[]), (vi, attributeId, bufferSize, attributeName)) \
    X(ViStatus, Ivi_GetAttrMinMaxViInt32, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 * minValue, ViInt32 * maxValue, ViBoolean * hasMin, ViBoolean * hasMax), (vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax)) \
    X(ViStatus, Ivi_GetAttrMinMaxViInt64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt64 * minValue, ViInt64 * maxValue, ViBoolean * hasMin, ViBoolean * hasMax), (vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax)) \
    X(ViStatus, Ivi_GetAttrMinMaxViReal64, (ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 * minValue, ViReal64 * maxValue, ViBoolean * hasMin, ViBoolean * hasMax), (vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax)) \
    X(ViBoolean, Ivi_AttributeWasSetByUser, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViBoolean, Ivi_AttributeEverSetByUser, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Ivi_SetErrorInfo, (ViSession vi, ViBoolean overrideExistingError, ViStatus primaryError, ViStatus secondaryError, ViConstString errorElaboration), (vi, overrideExistingError, primaryError, secondaryError, errorElaboration)) \
    X(ViStatus, Ivi_GetErrorInfo, (ViSession vi, ViStatus * primaryError, ViStatus * secondaryError, ViChar errorElaboration[]), (vi, primaryError, secondaryError, errorElaboration)) \
    X(ViStatus, Ivi_ClearErrorInfo, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_GetErrorMessage, (ViStatus statusCode, ViChar messageBuf[]), (statusCode, messageBuf)) \
    X(ViStatus, Ivi_GetAttrRangeTable, (ViSession vi, ViConstString channelName, ViAttr attributeId, IviRangeTablePtr * rangeTable), (vi, channelName, attributeId, rangeTable)) \
    X(ViStatus, Ivi_ValidateRangeTable, (IviRangeTablePtr rangeTable), (rangeTable)) \
    X(ViStatus, Ivi_GetRangeTableNumEntries, (IviRangeTablePtr rangeTable, ViInt32 * numEntries), (rangeTable, numEntries)) \
    X(ViStatus, Ivi_GetViInt32EntryFromValue, (ViInt32 value, IviRangeTablePtr rangeTable, ViInt32 * discreteOrMinValue, ViInt32 * maxValue, ViInt32 * coercedValue, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (value, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViInt32EntryFromString, (ViConstString cmdString, IviRangeTablePtr rangeTable, ViInt32 * discreteOrMinValue, ViInt32 * maxValue, ViInt32 * coercedValue, ViInt32 * tableIndex, ViInt32 * cmdValue), (cmdString, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdValue)) \
    X(ViStatus, Ivi_GetViInt32EntryFromIndex, (ViInt32 index, IviRangeTablePtr rangeTable, ViInt32 * discreteOrMinValue, ViInt32 * maxValue, ViInt32 * coercedValue, ViString * cmdString, ViInt32 * cmdValue), (index, rangeTable, discreteOrMinValue, maxValue, coercedValue, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViInt32EntryFromCmdValue, (ViInt32 cmdValue, IviRangeTablePtr rangeTable, ViInt32 * discreteOrMinValue, ViInt32 * maxValue, ViInt32 * coercedValue, ViInt32 * tableIndex, ViString * cmdString), (cmdValue, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString)) \
    X(ViStatus, Ivi_GetViInt32EntryFromCoercedVal, (ViInt32 coercedValue, IviRangeTablePtr rangeTable, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (coercedValue, rangeTable, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViInt64EntryFromValue, (ViInt64 value, IviRangeTablePtr rangeTable, ViInt64 * discreteOrMinValue, ViInt64 * maxValue, ViInt64 * coercedValue, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (value, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViInt64EntryFromString, (ViConstString cmdString, IviRangeTablePtr rangeTable, ViInt64 * discreteOrMinValue, ViInt64 * maxValue, ViInt64 * coercedValue, ViInt32 * tableIndex, ViInt32 * cmdValue), (cmdString, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdValue)) \
    X(ViStatus, Ivi_GetViInt64EntryFromIndex, (ViInt32 index, IviRangeTablePtr rangeTable, ViInt64 * discreteOrMinValue, ViInt64 * maxValue, ViInt64 * coercedValue, ViString * cmdString, ViInt32 * cmdValue), (index, rangeTable, discreteOrMinValue, maxValue, coercedValue, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViInt64EntryFromCmdValue, (ViInt32 cmdValue, IviRangeTablePtr rangeTable, ViInt64 * discreteOrMinValue, ViInt64 * maxValue, ViInt64 * coercedValue, ViInt32 * tableIndex, ViString * cmdString), (cmdValue, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString)) \
    X(ViStatus, Ivi_GetViInt64EntryFromCoercedVal, (ViInt64 coercedValue, IviRangeTablePtr rangeTable, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (coercedValue, rangeTable, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViReal64EntryFromValue, (ViReal64 value, IviRangeTablePtr rangeTable, ViReal64 * discreteOrMinValue, ViReal64 * maxValue, ViReal64 * coercedValue, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (value, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViReal64EntryFromString, (ViConstString cmdString, IviRangeTablePtr rangeTable, ViReal64 * discreteOrMinValue, ViReal64 * maxValue, ViReal64 * coercedValue, ViInt32 * tableIndex, ViInt32 * cmdValue), (cmdString, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdValue)) \
    X(ViStatus, Ivi_GetViReal64EntryFromIndex, (ViInt32 index, IviRangeTablePtr rangeTable, ViReal64 * discreteOrMinValue, ViReal64 * maxValue, ViReal64 * coercedValue, ViString * cmdString, ViInt32 * cmdValue), (index, rangeTable, discreteOrMinValue, maxValue, coercedValue, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetViReal64EntryFromCmdValue, (ViInt32 cmdValue, IviRangeTablePtr rangeTable, ViReal64 * discreteOrMinValue, ViReal64 * maxValue, ViReal64 * coercedValue, ViInt32 * tableIndex, ViString * cmdString), (cmdValue, rangeTable, discreteOrMinValue, maxValue, coercedValue, tableIndex, cmdString)) \
    X(ViStatus, Ivi_GetViReal64EntryFromCoercedVal, (ViReal64 coercedValue, IviRangeTablePtr rangeTable, ViInt32 * tableIndex, ViString * cmdString, ViInt32 * cmdValue), (coercedValue, rangeTable, tableIndex, cmdString, cmdValue)) \
    X(ViStatus, Ivi_GetStoredRangeTablePtr, (ViSession vi, ViAttr attributeId, IviRangeTablePtr * rangeTable), (vi, attributeId, rangeTable)) \
    X(ViStatus, Ivi_SetStoredRangeTablePtr, (ViSession vi, ViAttr attributeId, IviRangeTablePtr rangeTable), (vi, attributeId, rangeTable)) \
    X(ViStatus, Ivi_RangeTableNew, (ViSession vi, ViInt32 numEntries, ViInt32 typeOfTable, ViBoolean hasMin, ViBoolean hasMax, IviRangeTablePtr * rangeTable), (vi, numEntries, typeOfTable, hasMin, hasMax, rangeTable)) \
    X(ViStatus, Ivi_RangeTableFree, (ViSession vi, IviRangeTablePtr rangeTable, ViBoolean freeCmdStrings), (vi, rangeTable, freeCmdStrings)) \
    X(ViStatus, Ivi_SetRangeTableEntry, (IviRangeTablePtr rangeTable, ViInt32 index, ViReal64 discreteOrMinValue, ViReal64 maxValue, ViReal64 coercedValue, ViConstString cmdString, ViInt32 cmdValue), (rangeTable, index, discreteOrMinValue, maxValue, coercedValue, cmdString, cmdValue)) \
    X(ViStatus, Ivi_SetRangeTableEntryViInt64, (IviRangeTablePtr rangeTable, ViInt32 index, ViInt64 discreteOrMinValue, ViInt64 maxValue, ViInt64 coercedValue, ViConstString cmdString, ViInt32 cmdValue), (rangeTable, index, discreteOrMinValue, maxValue, coercedValue, cmdString, cmdValue)) \
    X(ViStatus, Ivi_SetRangeTableEnd, (IviRangeTablePtr rangeTable, ViInt32 index), (rangeTable, index)) \
    X(ViStatus, Ivi_GetConfigStoreHandle, (ViAddr * configStoreHandle), (configStoreHandle)) \
    X(ViStatus, Ivi_AttachToConfigStoreHandle, (ViAddr configStoreHandle), (configStoreHandle)) \
    X(ViStatus, Ivi_GetInfoFromResourceName, (ViConstRsrc resourceName, ViConstString optionString, ViChar newResourceName[], ViChar newOptionString[], ViBoolean * isLogicalName), (resourceName, optionString, newResourceName, newOptionString, isLogicalName)) \
    X(ViStatus, Ivi_GetLogicalNamesList, (ViConstString className, ViInt32 * numNames, ViAddr * logicalNamesList), (className, numNames, logicalNamesList)) \
    X(ViStatus, Ivi_GetNthLogicalName, (ViAddr logicalNamesList, ViInt32 index, ViInt32 bufferSize, ViChar logicalName[]), (logicalNamesList, index, bufferSize, logicalName)) \
    X(ViStatus, Ivi_DisposeLogicalNamesList, (ViAddr logicalNamesList), (logicalNamesList)) \
    X(ViStatus, Ivi_GetNextInterchangeCheckString, (ViSession vi, ViInt32 bufferSize, ViChar interchangeWarning[]), (vi, bufferSize, interchangeWarning)) \
    X(ViStatus, Ivi_ClearInterchangeWarnings, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_ResetInterchangeCheck, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_LogInterchangeWarning, (ViSession vi, ViConstString warning), (vi, warning)) \
    X(ViStatus, Ivi_Alloc, (ViSession vi, ViInt32 memBlockSize, ViAddr * memBlockPtr), (vi, memBlockSize, memBlockPtr)) \
    X(ViStatus, Ivi_Free, (ViSession vi, ViAddr memBlockPtr), (vi, memBlockPtr)) \
    X(ViStatus, Ivi_FreeAll, (ViSession vi), (vi)) \
    X(ViStatus, Ivi_SetValInStringCallback, (ViSession vi, ViAttr attributeId, ViConstString value), (vi, attributeId, value)) \
    X(ViStatus, Ivi_GetStringFromTable, (const IviStringValueTableEntry table[], ViInt32 value, ViConstString * string), (table, value, string)) \
    X(ViStatus, Ivi_GetValueFromTable, (const IviStringValueTableEntry table[], ViConstString string, ViInt32 * value), (table, string, value)) \
    X(ViStatus, Ivi_CheckNumericRange, (ViReal64 value, ViReal64 minValue, ViReal64 maxValue, ViStatus errorCode), (value, minValue, maxValue, errorCode)) \
    X(ViStatus, Ivi_CheckBooleanRange, (ViBoolean value, ViStatus errorCode), (value, errorCode)) \
    X(ViStatus, Ivi_CoerceBoolean, (ViBoolean value, ViBoolean * coercedValue), (value, coercedValue)) \
    X(ViStatus, Ivi_CompareWithPrecision, (ViInt32 comparePrecision, ViReal64 a, ViReal64 b, ViInt32 * result), (comparePrecision, a, b, result)) \
    X(ViStatus, Ivi_GetViReal64Type, (ViReal64 value, ViInt32 * type), (value, type)) \
    X(ViReal64*, Ivi_GetPtrToSpecialViReal64Value, (ViInt32 type), (type)) \
    X(ViStatus, Ivi_LockSession_Class, (ViSession vi, ViBoolean * callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Ivi_UnlockSession_Class, (ViSession vi, ViBoolean * callerHasLock), (vi, callerHasLock)) \
    X(ViStatus, Ivi_SetAttrCallback, (ViSession vi, ViAttr attributeId, ViInt32 callbackType, ViInt32 callbackKind, ViAddr callback), (vi, attributeId, callbackType, callbackKind, callback)) \
    X(ViStatus, Ivi_GetAttrCallback, (ViSession vi, ViAttr attributeId, ViInt32 callbackType, ViInt32 callbackKind, ViAddr * callback), (vi, attributeId, callbackType, callbackKind, callback)) \
    X(ViStatus, Ivi_GetErrorMessageLocalized, (ViStatus statusCode, ViConstString locale, ViInt32 bufferSize, ViChar messageBuf[]), (statusCode, locale, bufferSize, messageBuf)) \
    X(ViStatus, Ivi_GetSpyingFromLogicalName, (ViConstString logicalName, ViBoolean * spying), (logicalName, spying)) \
    X(ViStatus, Ivi_LogInterchangeWarning2, (ViSession vi, ViConstString functionName, ViConstString warning), (vi, functionName, warning)) \
    X(ViStatus, Ivi_ParamPositionError, (ViInt32 parameterPosition), (parameterPosition)) \
    X(ViStatus, Ivi_InterchangeCheckAttribute, (ViSession vi, ViConstString channelName, ViAttr attributeId), (vi, channelName, attributeId)) \
    X(ViStatus, Ivi_PerformInterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, Ivi_SetInterchangeCheckMethod, (ViSession vi, ViAddr interchangeCheckMethod), (vi, interchangeCheckMethod)) \
    X(ViStatus, IviDCPwr_InterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, IviDmm_InterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, IviFgen_InterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, IviScope_InterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, IviSwtch_InterchangeCheck, (ViSession vi, ViConstString functionName), (vi, functionName)) \
    X(ViStatus, IviDmm_DisableUnusedExtensions, (ViSession vi), (vi)) \
    X(ViStatus, IviFgen_DisableUnusedExtensions, (ViSession vi), (vi)) \
    X(ViStatus, IviScope_DisableUnusedExtensions, (ViSession vi), (vi))
// clang-format on

#define IVI_ENGINE_DECLARE(result, name, params, args) IVI_ENGINE_API result name params;
IVI_ENGINE_FUNCTIONS(IVI_ENGINE_DECLARE)
#undef IVI_ENGINE_DECLARE

#ifdef __cplusplus
}
#endif

#endif /* QV_IVI_ENGINE_H */
