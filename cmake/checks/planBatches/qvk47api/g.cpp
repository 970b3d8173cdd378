// Declares nothing file-local, but uses qv::shared through the headers it
// includes: beside f.cpp a call of shared would take f.cpp's helper.
#include "inner/wrap.h"
namespace qv {
int plainG() { return 7; }
}
