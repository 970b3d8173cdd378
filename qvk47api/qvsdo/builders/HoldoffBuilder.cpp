/*
 * Holds the single explicit instantiation that the header declares extern.
 */
#include "qvsdo/builders/HoldoffBuilder.h"

namespace qvsdo {

template class HoldoffBuilder<unsigned long, 64u>;

} // namespace qvsdo
