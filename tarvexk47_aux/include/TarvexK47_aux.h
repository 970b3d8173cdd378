/// Attribute configuration export/import of libtarvexk47_aux.
#pragma once

#if defined(__GNUC__)
#define TARVEXK47_AUX_EXPORT __attribute__((visibility("default")))
#else
#define TARVEXK47_AUX_EXPORT
#endif
