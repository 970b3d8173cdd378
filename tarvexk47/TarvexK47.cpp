// Exported IVI-C entry points of libtarvexk47.
#include "TarvexK47.h"
