// In-place JSON writer and validating reader over fixed character buffers.
//
// Buffer layout (S bytes): text, terminator, zero bytes, 'J' in byte S-1.
// The writer never looks at S: the free space is the run of zero bytes after
// the terminator. Nothing here allocates; it runs while errors are raised.
//
// An insertion point is a position in the text, normally the closing bracket
// of the container being filled. Writers given null return null, so a chain
// of writes after a failure does nothing.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// {grow function, context}: the function returns the insertion point rebased
/// into a larger buffer, or null. A null function means "cannot grow".
typedef char* (*qvjson_GrowFn)(char* insertionPoint, void* context);
typedef struct qvjson_GrowCallback {
    qvjson_GrowFn grow;
    void* context;
} qvjson_GrowCallback;

enum {
    qvjson_kTypeError = 0,
    qvjson_kTypeNull = 1,
    qvjson_kTypeBool = 2,
    qvjson_kTypeNumber = 3,
    qvjson_kTypeString = 4,
    qvjson_kTypeArray = 5,
    qvjson_kTypeObject = 6,
};

enum {
    qvjson_kErrorNoText = 1,
    qvjson_kErrorString = 2,        ///< string expected or not closed
    qvjson_kErrorObject = 3,        ///< object expected or text ends inside one
    qvjson_kErrorArray = 4,         ///< array expected or text ends inside one
    qvjson_kErrorColon = 5,         ///< ':' expected after a member name
    qvjson_kErrorSeparator = 6,     ///< ',' or closing bracket expected
    qvjson_kErrorEscape = 7,        ///< invalid escape sequence
    qvjson_kErrorTrailingComma = 8, ///< closing bracket directly after ','
    qvjson_kErrorTooDeep = 9        ///< containers nested deeper than qvjson_kMaxDepth
};

/// Deepest nesting of objects and arrays the reader accepts (lua-cjson's
/// limit, so both readers agree on what a payload may hold).
enum { qvjson_kMaxDepth = 1000 };

typedef struct qvjson_Token {
    int32_t type;
    /// string: first body character; number: first character;
    /// array/object: opening bracket; error: where it was found.
    const char* start;
    size_t length;      ///< string body length (escapes not decoded) or number length
    bool nonInteger;    ///< number has a fraction or an exponent
    bool boolValue;
    int32_t errorCode;  ///< for type 0
} qvjson_Token;

// Buffer set-up --------------------------------------------------------------

/// Copies text (null keeps the buffer's text) into buffer, zero-fills, puts the
/// sentinel and returns the text's last character; null when it does not fit.
char* qvjson_initBuffer(char* buffer, size_t size, const char* text);

// Writers without growth (null key: bare value, as an array element) --------

char* qvjson_insertStringMember(char* at, const char* key, const char* value);
char* qvjson_insertBoolMember(char* at, const char* key, int flag);
char* qvjson_insertIntMember(char* at, const char* key, int32_t value);
char* qvjson_insertUIntMember(char* at, const char* key, uint32_t value);
char* qvjson_insertUInt64Member(char* at, const char* key, uint64_t value);
char* qvjson_insertObjectMember(char* at, const char* key);
char* qvjson_insertArrayMember(char* at, const char* key);
char* qvjson_insertRawMember(char* at, const char* key, const char* text);

// Writers with growth ---------------------------------------------------------

char* qvjson_addStringMember(char* at, const char* key, const char* value,
                             const qvjson_GrowCallback* grow);
/// value is a pointer to a character pointer (the first word of a string object).
char* qvjson_addStringMemberIndirect(char* at, const char* key, const char* const* value,
                                     const qvjson_GrowCallback* grow);
char* qvjson_addRawMemberIndirect(char* at, const char* key, const char* const* text,
                                  const qvjson_GrowCallback* grow);
char* qvjson_addIntMember(char* at, const char* key, int32_t value,
                          const qvjson_GrowCallback* grow);
char* qvjson_addUIntMember(char* at, const char* key, uint32_t value,
                           const qvjson_GrowCallback* grow);
char* qvjson_addUInt64Member(char* at, const char* key, uint64_t value,
                             const qvjson_GrowCallback* grow);
char* qvjson_addBoolMember(char* at, const char* key, int flag, const qvjson_GrowCallback* grow);
/// Returns the new object's '}' (the insertion point inside it).
char* qvjson_beginObjectMember(char* at, const char* key, const qvjson_GrowCallback* grow);
/// Returns the new array's ']'.
char* qvjson_beginArrayMember(char* at, const char* key, const qvjson_GrowCallback* grow);

/// One past the closing bracket of the container just filled.
char* qvjson_endObject(char* at);
char* qvjson_endArray(char* at);

// Reader ------------------------------------------------------------------------

const char* qvjson_scanValue(const char* text, qvjson_Token* token);
const char* qvjson_scanValueShallow(const char* text, qvjson_Token* token);
/// Position of the member's value (names compared after decoding), or null.
const char* qvjson_findMember(const char* objectText, const char* name);
/// Closing bracket of the object or array at p (validated), or null.
const char* qvjson_findValueEnd(const char* p);
const char* qvjson_firstMember(const char* objectText, const char** name, size_t* nameLength,
                               bool* found);
const char* qvjson_nextMember(const char* afterValue, const char** name, size_t* nameLength,
                              bool* found);
const char* qvjson_firstElement(const char* arrayText);
const char* qvjson_nextElement(const char* afterElement);
const char* qvjson_getString(const char* text, const char* defaultValue, size_t* length,
                             const char** next);
int32_t qvjson_getInt32(const char* text, int32_t defaultValue, const char** next);
bool qvjson_numberToInt32(const qvjson_Token* token, int32_t* value);
bool qvjson_numberToUInt32(const qvjson_Token* token, uint32_t* value);
/// Decodes a string body into UTF-8 (output holds length + 1 bytes); returns
/// the terminator written, or null on an invalid escape.
char* qvjson_unescapeString(const char* body, size_t length, char* output);

#ifdef __cplusplus
} // extern "C"
#endif
