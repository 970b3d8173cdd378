// Accessors: a rule's members that bind one input or output.
//
// Constructing one recruits the value interfaces of the bound object and adds the graph
// edge (the rule depends on what it reads; what it writes depends on the rule).
// Destroying it removes the edge. While the rule resolves, each operation is one call on a
// recruited interface: no look-up, no lock, no marking. A recruiting call that throws takes
// the edges already added back with it.
#pragma once

#include "atat/Strategies.h"
#include "midt/AttributeInterfaces.h"
#include "midt/Dependency.h"
#include "midt/Recruiters.h"
#include "support/errorCodes.h"
#include "support/errorPayload.h"

namespace midt {

/// Reads the value of a value node or the coerced value of an attribute.
template <class T> class CoercedReaderAccessor : public internal::ReadAccessorDependency {
public:
    CoercedReaderAccessor(DependencyEnabledInterface* rule,
                          CoercedReaderRecruiterInterface<T>& object)
        : ReadAccessorDependency(rule, object.recruitCoercedDependency()),
          reader(object.recruitCoercedReader()) {}
    CoercedReaderAccessor(const CoercedReaderAccessor&) = delete;
    CoercedReaderAccessor& operator=(const CoercedReaderAccessor&) = delete;
    virtual ~CoercedReaderAccessor() = default;

    virtual T read() const { return reader->readCoerced(); }

private:
    iattr::CoercedReaderAccessibleInterface<T>* reader;
};

/// Writes a value node or the coerced value of an attribute.
template <class T> class CoercedWriterAccessor : public internal::WriteAccessorDependency {
public:
    CoercedWriterAccessor(DependencyEnabledInterface* rule,
                          CoercedWriterRecruiterInterface<T>& object)
        : WriteAccessorDependency(rule, object.recruitCoercedDependency()),
          writer(object.recruitCoercedWriter()) {}
    CoercedWriterAccessor(const CoercedWriterAccessor&) = delete;
    CoercedWriterAccessor& operator=(const CoercedWriterAccessor&) = delete;
    virtual ~CoercedWriterAccessor() = default;

    virtual void write(const T& value) { writer->writeCoerced(value); }

private:
    iattr::CoercedWriterAccessibleInterface<T>* writer;
};

/// Hands out the bound attribute, so that error details can name it and its channel.
template <class T> class AttributeErrorInfoAccessor {
public:
    explicit AttributeErrorInfoAccessor(iattr::AttributeAccessibleInterface<T>* attribute)
        : attribute(attribute) {}
    AttributeErrorInfoAccessor(const AttributeErrorInfoAccessor&) = delete;
    AttributeErrorInfoAccessor& operator=(const AttributeErrorInfoAccessor&) = delete;
    virtual ~AttributeErrorInfoAccessor() = default;

    virtual iattr::AttributeInterface<T>& getAttribute() const { return attribute->getAttribute(); }

private:
    iattr::AttributeAccessibleInterface<T>* attribute;
};

template <class T>
class AttributeDesiredReaderAccessor : public AttributeErrorInfoAccessor<T>,
                                       public internal::ReadAccessorDependency {
public:
    AttributeDesiredReaderAccessor(DependencyEnabledInterface* rule,
                                   DesiredReaderAttributeRecruiterInterface<T>& object)
        : AttributeErrorInfoAccessor<T>(object.recruitErrorInfo()),
          ReadAccessorDependency(rule, object.recruitDesiredDependency()),
          desiredReader(object.recruitDesiredReader()) {}

    virtual T readDesired() const { return desiredReader->readDesired(); }

private:
    iattr::DesiredReaderAccessibleInterface<T>* desiredReader;
};

template <class T>
class AttributeCoercedReaderAccessor : public AttributeErrorInfoAccessor<T>,
                                       public internal::ReadAccessorDependency {
public:
    AttributeCoercedReaderAccessor(DependencyEnabledInterface* rule,
                                   CoercedReaderAttributeRecruiterInterface<T>& object)
        : AttributeErrorInfoAccessor<T>(object.recruitErrorInfo()),
          ReadAccessorDependency(rule, object.recruitCoercedDependency()),
          coercedReader(object.recruitCoercedReader()) {}

    virtual T readCoerced() const { return coercedReader->readCoerced(); }

private:
    iattr::CoercedReaderAccessibleInterface<T>* coercedReader;
};

/// A rule that writes an attribute's coerced value is downstream of its desired value and
/// upstream of its coerced value: changing the desired value marks the rule and, through
/// it, the coerced value.
template <class T>
class AttributeCoercedWriterAccessor : public AttributeErrorInfoAccessor<T>,
                                       public internal::WriteAccessorDependency,
                                       public internal::ReadAccessorDependency {
public:
    AttributeCoercedWriterAccessor(DependencyEnabledInterface* rule,
                                   CoercedWriterAttributeRecruiterInterface<T>& object)
        : AttributeErrorInfoAccessor<T>(object.recruitErrorInfo()),
          WriteAccessorDependency(rule, object.recruitCoercedDependency()),
          ReadAccessorDependency(rule, object.recruitDesiredDependency()),
          coercedWriter(object.recruitCoercedWriter()),
          coercedReader(object.recruitCoercedReader()),
          desiredReader(object.recruitDesiredReader()) {}

    virtual void writeCoerced(const T& value) { coercedWriter->writeCoerced(value); }
    virtual T readCoerced() const { return coercedReader->readCoerced(); }
    virtual T readDesired() const { return desiredReader->readDesired(); }

private:
    iattr::CoercedWriterAccessibleInterface<T>* coercedWriter;
    iattr::CoercedReaderAccessibleInterface<T>* coercedReader;
    iattr::DesiredReaderAccessibleInterface<T>* desiredReader;
};

} // namespace midt

/// The identifier of the accessor's attribute and, for a channel attribute, its channel.
template <class Accessor>
qverr::ErrorPayload qverr::ErrorPayload::addUsageAttribute(const Accessor& accessor) const {
    return atat::addAttributeUsage(*this, accessor.getAttribute().getId(),
                                   accessor.getAttribute().getChannelName());
}

template <class Accessor>
qverr::ErrorPayload qverr::ErrorPayload::addUsageAttributeOfReader(const Accessor& accessor) const {
    return addUsageAttribute(accessor);
}
