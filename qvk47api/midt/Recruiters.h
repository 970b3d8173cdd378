// What an accessor asks of the object it binds to: the graph node to link its rule to and
// the value interfaces it reads and writes through. Value nodes answer the coerced
// recruiters only; attribute nodes answer all of them.
#pragma once

#include "midt/AttributeInterfaces.h"
#include "midt/Dependency.h"

namespace midt {

class CoercedDependencyRecruiterInterface {
public:
    virtual DependencyEnabledInterface* recruitCoercedDependency() = 0;
    virtual ~CoercedDependencyRecruiterInterface() = default;
};

template <class T>
class CoercedReaderRecruiterInterface : public virtual CoercedDependencyRecruiterInterface {
public:
    virtual iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() = 0;
};

template <class T>
class CoercedWriterRecruiterInterface : public virtual CoercedReaderRecruiterInterface<T> {
public:
    virtual iattr::CoercedWriterAccessibleInterface<T>* recruitCoercedWriter() = 0;
};

class DesiredDependencyRecruiterInterface {
public:
    virtual DependencyEnabledInterface* recruitDesiredDependency() = 0;
    virtual ~DesiredDependencyRecruiterInterface() = default;
};

/// The attribute behind a recruiter, for the identifier and channel of error details.
template <class T> class ErrorInfoAttributeRecruiterInterface {
public:
    virtual iattr::AttributeAccessibleInterface<T>* recruitErrorInfo() = 0;

protected:
    ~ErrorInfoAttributeRecruiterInterface() = default;
};

template <class T>
class DesiredReaderRecruiterInterface : public virtual DesiredDependencyRecruiterInterface {
public:
    virtual iattr::DesiredReaderAccessibleInterface<T>* recruitDesiredReader() = 0;
};

template <class T>
class DesiredWriterRecruiterInterface : public virtual DesiredDependencyRecruiterInterface {
public:
    virtual iattr::DesiredWriterAccessibleInterface<T>* recruitDesiredWriter() = 0;
};

template <class T>
class DesiredReaderAttributeRecruiterInterface
    : public virtual ErrorInfoAttributeRecruiterInterface<T>,
      public virtual DesiredReaderRecruiterInterface<T> {};

template <class T>
class DesiredWriterAttributeRecruiterInterface
    : public virtual ErrorInfoAttributeRecruiterInterface<T>,
      public virtual DesiredWriterRecruiterInterface<T> {};

template <class T>
class CoercedReaderAttributeRecruiterInterface
    : public virtual ErrorInfoAttributeRecruiterInterface<T>,
      public virtual CoercedReaderRecruiterInterface<T>,
      public virtual DesiredReaderAttributeRecruiterInterface<T> {};

template <class T>
class CoercedWriterAttributeRecruiterInterface
    : public virtual ErrorInfoAttributeRecruiterInterface<T>,
      public virtual CoercedWriterRecruiterInterface<T>,
      public virtual DesiredReaderAttributeRecruiterInterface<T> {};

} // namespace midt
