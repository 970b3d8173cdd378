/// Device C API of libqvk47api.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define QVK47API_EXPORT __attribute__((visibility("default")))
#else
#define QVK47API_EXPORT
#endif
