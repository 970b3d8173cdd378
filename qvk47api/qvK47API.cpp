// Exported device C API of libqvk47api.
#include "qvK47API.h"
