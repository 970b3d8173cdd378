// The value types the scope's rules bind nodes and accessors with, instantiated once here
// so that every one of them is known to build.
#include <boost/optional.hpp>

#include <string>
#include <vector>

#include "atat/ValueTypes.h"
#include "midt/Accessors.h"
#include "midt/AttributeNodes.h"
#include "midt/ValueNodes.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace midt {

// Each entry is passed to the macro given as X, so one list can drive different expansions. A type
// with a comma outside parentheses, such as a map, would be split into two macro arguments and
// needs an alias first. List a type once: a second entry would repeat the same explicit
// instantiation, which C++ forbids.
#define QV_INTERMEDIATE_NODE_TYPES(X)                                                              \
    X(bool)                                                                                        \
    X(int)                                                                                         \
    X(unsigned int)                                                                                \
    X(unsigned long)                                                                               \
    X(double)                                                                                      \
    X(std::string)                                                                                 \
    X(qvsdo::ChannelSet)                                                                           \
    X(qvsdo::Interval)                                                                             \
    X(qvsdo::ClockingTerminal)                                                                     \
    X(qvsdo::TriggerCoupling)                                                                      \
    X(qvsdo::TriggerModifier)                                                                      \
    X(qvsdo::TriggerType)                                                                          \
    X(qvsdo::VerticalCoupling)                                                                     \
    X(boost::optional<qvsdo::TriggerSlope>)                                                        \
    X(boost::optional<qvsdo::TriggerWindowMode>)                                                   \
    X(boost::optional<qvsdo::DataTriggerTimeQualifier>)                                            \
    X(std::vector<double>)                                                                         \
    X(std::vector<std::string>)                                                                    \
    X(std::vector<qvsdo::TriggerCoupling>)                                                         \
    X(std::vector<qvsdo::ClockingTerminal>)                                                        \
    X(std::vector<qvsdo::CableSenseMode>)

// May share types with the list above, because it feeds a different template. An entry here brings
// no accessors: `long` gets a reference node but no coerced reader or writer from these two lists.
#define QV_REFERENCE_NODE_TYPES(X)                                                                 \
    X(int)                                                                                         \
    X(unsigned int)                                                                                \
    X(long)                                                                                        \
    X(unsigned long)                                                                               \
    X(double)                                                                                      \
    X(std::string)                                                                                 \
    X(qvsdo::ChannelSet)                                                                           \
    X(qvsdo::FetchDataType)                                                                        \
    X(qvsdo::FetchRelativeTo)

// Explicit instantiation compiles the members of a class template even when nothing calls them, so
// a value type lacking an operation they need fails here and not at some later use. X(bool)
// becomes three definitions: the node, its reader and its writer. The semicolons are part of the
// macro, which is why the list entries have no separators.
#define QV_INSTANTIATE_INTERMEDIATE(T)                                                             \
    template class IntermediateNode<T>;                                                            \
    template class CoercedReaderAccessor<T>;                                                       \
    template class CoercedWriterAccessor<T>;
#define QV_INSTANTIATE_REFERENCE(T) template class ReferenceNode<T>;
// Also supplies the coerced readers for int, unsigned int, double and std::string, so the constant
// nodes of those types below must not instantiate them again.
QV_INTERMEDIATE_NODE_TYPES(QV_INSTANTIATE_INTERMEDIATE)
QV_REFERENCE_NODE_TYPES(QV_INSTANTIATE_REFERENCE)
// Constant nodes; the readers of the scalar types come with the intermediate nodes.
template class ConstNode<int>;
template class ConstNode<unsigned int>;
template class ConstNode<double>;
template class ConstNode<std::string>;
// The intermediate list holds boost::optional of this type, which is a different type, so the
// plain one needs its own reader on the next line.
template class ConstNode<qvsdo::TriggerSlope>;
template class CoercedReaderAccessor<qvsdo::TriggerSlope>;
// From here on, constant nodes of vectors come in pairs with their reader, since none of these
// vector types is in the intermediate list. A constant of std::vector<qvsdo::TriggerCoupling>
// would need the node line alone, because that list already brings its reader.
template class ConstNode<std::vector<qvsdo::AcquisitionType>>;
template class CoercedReaderAccessor<std::vector<qvsdo::AcquisitionType>>;
template class ConstNode<std::vector<qvsdo::CalSignal>>;
template class CoercedReaderAccessor<std::vector<qvsdo::CalSignal>>;
template class ConstNode<std::vector<qvsdo::FetchDataType>>;
template class CoercedReaderAccessor<std::vector<qvsdo::FetchDataType>>;
template class ConstNode<std::vector<qvsdo::FetchRelativeTo>>;
template class CoercedReaderAccessor<std::vector<qvsdo::FetchRelativeTo>>;
// The intermediate list has the single TriggerModifier, not the vector; the same holds for
// VerticalCoupling below.
template class ConstNode<std::vector<qvsdo::TriggerModifier>>;
template class CoercedReaderAccessor<std::vector<qvsdo::TriggerModifier>>;
template class ConstNode<std::vector<qvsdo::VerticalCoupling>>;
template class CoercedReaderAccessor<std::vector<qvsdo::VerticalCoupling>>;

// Attribute nodes and the attribute accessors exist for every bindable attribute type.
#define QV_INSTANTIATE_ATTRIBUTE(T)                                                                \
    template class DependencyAttribute<T>;                                                         \
    template class AttributeErrorInfoAccessor<T>;                                                  \
    template class AttributeDesiredReaderAccessor<T>;                                              \
    template class AttributeCoercedReaderAccessor<T>;                                              \
    template class AttributeCoercedWriterAccessor<T>;
// Expands to five definitions for each type in the list, which comes from an included header, so a
// type added there is covered without an edit here. The accessor templates differ from those used
// above, so a type may appear in both places. Base classes of DependencyAttribute are instantiated
// only implicitly: their non-virtual members, such as getAttributeObject, are compiled when
// something uses them.
QV_ATTRIBUTE_VALUE_TYPES(QV_INSTANTIATE_ATTRIBUTE)

} // namespace midt
