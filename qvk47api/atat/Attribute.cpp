/*
 * Instantiates Attribute once per listed value type, matching the header's extern declarations.
 */
#include "atat/Attribute.h"

namespace atat {

#define QV_DEFINE_ATTRIBUTE(T) template class Attribute<T>;
QV_ATTRIBUTE_VALUE_TYPES(QV_DEFINE_ATTRIBUTE)
#undef QV_DEFINE_ATTRIBUTE

} // namespace atat
