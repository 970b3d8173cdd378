// Value types of the outside trigger-clock synchronisation library (libqvajel).
//
// The library is loaded by name at run time and ships no header we may use, so the
// two enumerations its attributes carry are declared here. Both travel as 32-bit
// integers through the attribute API and a public set stores any integer; the fixed
// underlying type keeps every int32 value a valid value in C++.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define QVAJEL_ENUM_BASE : int32_t
extern "C" {
#else
#define QVAJEL_ENUM_BASE
#endif

/// Trigger kind as the synchronisation library sees it.
typedef enum qvajel_TriggerType QVAJEL_ENUM_BASE {
    qvajel_TriggerType_Window = 0,
    qvajel_TriggerType_AnalogEdge = 1,
    qvajel_TriggerType_Digital = 2,
    qvajel_TriggerType_Immediate = 4,
    qvajel_TriggerType_Software = 5,
    qvajel_TriggerType_Video = 6
} qvajel_TriggerType;

/// Trigger edge as the synchronisation library sees it.
typedef enum qvajel_Edge QVAJEL_ENUM_BASE {
    qvajel_Edge_Rising = 0,
    qvajel_Edge_Falling = 1
} qvajel_Edge;

#ifdef __cplusplus
} // extern "C"

static_assert(sizeof(qvajel_TriggerType) == 4, "carried as a 32-bit integer");
static_assert(sizeof(qvajel_Edge) == 4, "carried as a 32-bit integer");
#endif

#undef QVAJEL_ENUM_BASE
