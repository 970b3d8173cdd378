// Exported functions of libtarvexk47_aux.
#include "TarvexK47_aux.h"
