/// IVI-C entry points of libtarvexk47.
#pragma once

#include "IviEngine.h"

#if defined(__GNUC__)
#define TARVEXK47_EXPORT __attribute__((visibility("default")))
#else
#define TARVEXK47_EXPORT
#endif
