/* The calls of the FPGA interface library libQvFpga (soname libQvFpga.so.13)
 * that this stack makes, as it relies on them. Every call returns an int32
 * status: 0 success, negative an error, positive a warning. An FPGA session is
 * a uint32 handle; a FIFO is named by its number within the running bitfile.
 * Out values are written on success. */
#ifndef QVFPGADLL_H
#define QVFPGADLL_H

#include <stddef.h>
#include <stdint.h>

/* Keeps the declared symbols visible to the dynamic linker even when a build hides symbols by
   default, as with -fvisibility=hidden. The attribute syntax is that of GCC and Clang. */
#define QVFPGADLL_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Attributes the stack passes. */
#define QVFPGADLL_OPEN_ATTRIBUTE 0x80000000u
#define QVFPGADLL_CLOSE_ATTRIBUTE 1u
/* Client function that yields the NUL-terminated path of the device's kernel
 * driver node into the buffer of a QvFpgaDll_BufferRecord. */
#define QVFPGADLL_FUNCTION_DEVICE_NODE 3u
/* Look-ups name every resource kind. */
#define QVFPGADLL_ANY_RESOURCE 0xFFFFFFFFu

/* A caller's buffer and its capacity in bytes (16 bytes). */
typedef struct QvFpgaDll_BufferRecord {
    /* The caller supplies this memory; the record only points to it, so the buffer must outlive
       the call that fills it. */
    void* buffer;
    /* With 8-byte pointers the record is 8 + 4 bytes plus 4 of tail padding, which gives the 16
       stated above. A path's terminating NUL counts too: a capacity of 16 leaves room for 15
       characters. */
    uint32_t capacity;
} QvFpgaDll_BufferRecord;

/* Sessions and bitfiles. `signature` may be null. */
QVFPGADLL_API int32_t QvFpgaDll_Open(const char* bitfilePath, const char* signature,
                                     const char* resource, uint32_t attribute,
                                     uint32_t* session);
/* The handle is passed by value, so the caller's variable still holds the old number afterwards
   and must not be used for further calls. */
QVFPGADLL_API int32_t QvFpgaDll_Close(uint32_t session, uint32_t attribute);
/* As warnings are positive, test for a status below 0 to find failure; a test for nonzero would
   also reject a call that succeeded with a warning. */
QVFPGADLL_API int32_t QvFpgaDll_Download(uint32_t session);
QVFPGADLL_API int32_t QvFpgaDll_Run(uint32_t session, uint32_t attribute);
/* The untyped pointers let one entry point serve different functions, so the compiler cannot check
   that the records fit the function number. Sizes are passed for the in-out and output records but
   not for the input, whose layout must therefore follow from the function. */
QVFPGADLL_API int32_t QvFpgaDll_ClientFunctionCall(uint32_t session, uint32_t function,
                                                   const void* input, void* inOut,
                                                   size_t inOutSize, void* output,
                                                   size_t outputSize);
/* `count` holds the words the array takes and receives the words written. */
QVFPGADLL_API int32_t QvFpgaDll_GetBitfileSignature(uint32_t session, uint32_t* signature,
                                                    size_t* count);
/* The number found is what the FIFO calls below take as their fifo argument. It belongs to the
   running bitfile, so look it up again after another bitfile is loaded instead of keeping it. */
QVFPGADLL_API int32_t QvFpgaDll_FindFifoPrivate(uint32_t session, const char* name,
                                                uint32_t kind, uint32_t* index);
/* Register and FIFO numbers are both plain uint32 values, so the compiler will not notice if one
   is passed for the other. The calls below take FIFO numbers only. */
QVFPGADLL_API int32_t QvFpgaDll_FindRegisterPrivate(uint32_t session, const char* name,
                                                    uint32_t kind, uint32_t* index);

/* DMA FIFOs. Counts and depths are in elements; time-outs in milliseconds. */
QVFPGADLL_API int32_t QvFpgaDll_ConfigureFifo2(uint32_t session, uint32_t fifo,
                                               size_t requestedDepth, size_t* actualDepth);
/* Session and FIFO number together name the FIFO; the number alone does not tell two sessions
   apart. */
QVFPGADLL_API int32_t QvFpgaDll_StartFifo(uint32_t session, uint32_t fifo);
QVFPGADLL_API int32_t QvFpgaDll_StopFifo(uint32_t session, uint32_t fifo);
/* Copies into the caller's array, which must have room for count elements. With one-byte elements,
   the count is also the size in bytes. */
QVFPGADLL_API int32_t QvFpgaDll_ReadFifoU8(uint32_t session, uint32_t fifo, uint8_t* data,
                                           size_t count, uint32_t timeout,
                                           size_t* elementsRemaining);
/* The count is still in elements, so the array needs eight times as many bytes: a count of 1024
   needs 8192. */
QVFPGADLL_API int32_t QvFpgaDll_ReadFifoU64(uint32_t session, uint32_t fifo, uint64_t* data,
                                            size_t count, uint32_t timeout,
                                            size_t* elementsRemaining);
/* The last output tells of empty room left for writing, whereas the read calls report elements
   still waiting to be read. */
QVFPGADLL_API int32_t QvFpgaDll_WriteFifoU8(uint32_t session, uint32_t fifo, const uint8_t* data,
                                            size_t count, uint32_t timeout,
                                            size_t* emptyElementsRemaining);
QVFPGADLL_API int32_t QvFpgaDll_WriteFifoU64(uint32_t session, uint32_t fifo,
                                             const uint64_t* data, size_t count,
                                             uint32_t timeout, size_t* emptyElementsRemaining);
/* Yields a pointer to the elements instead of filling an array of the caller's. The number
   acquired is returned apart from the number asked for, so go by the former when walking the
   elements and when handing them back with QvFpgaDll_ReleaseFifoElements. */
QVFPGADLL_API int32_t QvFpgaDll_AcquireFifoReadElementsU8(uint32_t session, uint32_t fifo,
                                                          uint8_t** elements, size_t count,
                                                          uint32_t timeout,
                                                          size_t* elementsAcquired,
                                                          size_t* elementsRemaining);
QVFPGADLL_API int32_t QvFpgaDll_AcquireFifoReadElementsU64(uint32_t session, uint32_t fifo,
                                                           uint64_t** elements, size_t count,
                                                           uint32_t timeout,
                                                           size_t* elementsAcquired,
                                                           size_t* elementsRemaining);
/* The caller writes its data through the returned pointer, so the elements must be filled before
   they are released. */
QVFPGADLL_API int32_t QvFpgaDll_AcquireFifoWriteElementsU8(uint32_t session, uint32_t fifo,
                                                           uint8_t** elements, size_t count,
                                                           uint32_t timeout,
                                                           size_t* elementsAcquired,
                                                           size_t* elementsRemaining);
QVFPGADLL_API int32_t QvFpgaDll_AcquireFifoWriteElementsU64(uint32_t session, uint32_t fifo,
                                                            uint64_t** elements, size_t count,
                                                            uint32_t timeout,
                                                            size_t* elementsAcquired,
                                                            size_t* elementsRemaining);
/* Serves both directions and both element widths, so the count is in elements here too: 512
   acquired U64 elements are released as 512, not as 4096 bytes. The pointer must not be used once
   its elements are released. */
QVFPGADLL_API int32_t QvFpgaDll_ReleaseFifoElements(uint32_t session, uint32_t fifo,
                                                    size_t count);
QVFPGADLL_API int32_t QvFpgaDll_GetPeerToPeerFifoEndpoint(uint32_t session, uint32_t fifo,
                                                          uint32_t* endpoint);
/* C has no overloading, so the value's type is part of the name. The property number does not
   carry its type, and the compiler cannot tell when a property is set through the wrong variant. */
QVFPGADLL_API int32_t QvFpgaDll_SetFifoPropertyI32(uint32_t session, uint32_t fifo,
                                                   uint32_t property, int32_t value);
QVFPGADLL_API int32_t QvFpgaDll_SetFifoPropertyU32(uint32_t session, uint32_t fifo,
                                                   uint32_t property, uint32_t value);
QVFPGADLL_API int32_t QvFpgaDll_SetFifoPropertyI64(uint32_t session, uint32_t fifo,
                                                   uint32_t property, int64_t value);
QVFPGADLL_API int32_t QvFpgaDll_SetFifoPropertyU64(uint32_t session, uint32_t fifo,
                                                   uint32_t property, uint64_t value);
/* Here the pointer itself is the property's value, not the address of a value to read. */
QVFPGADLL_API int32_t QvFpgaDll_SetFifoPropertyPtr(uint32_t session, uint32_t fifo,
                                                   uint32_t property, void* value);
/* The value is written on success, so check the status before using it or give the variable a
   value beforehand. */
QVFPGADLL_API int32_t QvFpgaDll_GetFifoPropertyI32(uint32_t session, uint32_t fifo,
                                                   uint32_t property, int32_t* value);
QVFPGADLL_API int32_t QvFpgaDll_GetFifoPropertyU32(uint32_t session, uint32_t fifo,
                                                   uint32_t property, uint32_t* value);
QVFPGADLL_API int32_t QvFpgaDll_GetFifoPropertyI64(uint32_t session, uint32_t fifo,
                                                   uint32_t property, int64_t* value);
QVFPGADLL_API int32_t QvFpgaDll_GetFifoPropertyU64(uint32_t session, uint32_t fifo,
                                                   uint32_t property, uint64_t* value);
/* Takes the address of a pointer variable, since the property's value is itself a pointer. */
QVFPGADLL_API int32_t QvFpgaDll_GetFifoPropertyPtr(uint32_t session, uint32_t fifo,
                                                   uint32_t property, void** value);
/* Takes no property or value, so whatever it commits must come from earlier calls for the same
   session and FIFO. */
QVFPGADLL_API int32_t QvFpgaDll_CommitFifoConfiguration(uint32_t session, uint32_t fifo);

#ifdef __cplusplus
}
#endif

#endif
