// The facets through which the rest of the library sees an attribute.
//
// Every attribute of a session is one atat::Attribute<T> implementing all of
// them; each consumer holds the narrowest facet it needs and reaches the others
// by dynamic_cast (the registry stores the untyped AttributeBaseInterface, the
// C API cross-casts it to the public face of its C type).
#pragma once

#include <cstdint>
#include <type_traits>

namespace iattr {

class AuthorshipInfoInterface {
public:
    /// The desired value was last written by a rule (writeDesired).
    virtual bool isAuthorDesiredWriter() const = 0;
    /// The desired value was last written through the public set.
    virtual bool isAuthorApi() const = 0;
    virtual ~AuthorshipInfoInterface() = default;
};

class AttributeInfoBaseInterface : public virtual AuthorshipInfoInterface {
public:
    virtual int32_t getId() const = 0;
    /// Never null; "" for a session-wide attribute.
    virtual const char* getChannelName() const = 0;
};

class DirtyableInterface {
public:
    virtual void setDirty(bool dirty) = 0;
    virtual bool isDirty() const = 0;
    virtual ~DirtyableInterface() = default;
};

class ResetableInterface {
public:
    virtual void reset() = 0;
    virtual ~ResetableInterface() = default;
};

class AttributeBaseInterface : public AttributeInfoBaseInterface,
                               public DirtyableInterface,
                               public ResetableInterface {};

/// How a value type crosses the public attribute API: enumerations as int32.
template <class T>
using PublicForm = std::conditional_t<std::is_enum_v<T>, int, T>;

/// The public face, one per C type of the device API (bool, int, unsigned int,
/// long, unsigned long, double, std::string).
template <class U>
class PublicAPIAttributeInterface {
public:
    virtual void set(U value) = 0;
    /// The coerced value, after the read strategy ran.
    virtual U get() = 0;
    virtual U getDesired() = 0;
    virtual ~PublicAPIAttributeInterface() = default;
};

/// The typed operations of an attribute, plus its public face.
///
/// For a plain type the public face is the typed API itself. For an enumeration
/// the public face works on int; its int value is stored as the enumerator
/// unchanged (the range or the rule graph judges it). The typed operations carry
/// their own names so that both faces can live on one object.
template <class T>
class APIAttribute : public AttributeBaseInterface, public PublicAPIAttributeInterface<PublicForm<T>> {
public:
    using PublicType = PublicForm<T>;

    virtual void setValue(const T& value) = 0;
    virtual T getValue() = 0;
    virtual T getDesiredValue() = 0;

    void set(PublicType value) override {
        const T copy = static_cast<T>(value);
        setValue(copy);
    }
    PublicType get() override { return static_cast<PublicType>(getValue()); }
    PublicType getDesired() override { return static_cast<PublicType>(getDesiredValue()); }
};

template <class T>
class AttributeInterface;

template <class T>
class AttributeAccessibleInterface {
public:
    virtual AttributeInterface<T>& getAttribute() = 0;
    virtual ~AttributeAccessibleInterface() = default;
};

template <class T>
class CoercedReaderAccessibleInterface {
public:
    virtual T readCoerced() const = 0;
    virtual ~CoercedReaderAccessibleInterface() = default;
};

template <class T>
class CoercedWriterAccessibleInterface {
public:
    /// Stores the coerced value only: no range, no hook, no dirty change.
    virtual void writeCoerced(const T& value) = 0;
    virtual ~CoercedWriterAccessibleInterface() = default;
};

template <class T>
class DesiredReaderAccessibleInterface {
public:
    virtual T readDesired() const = 0;
    virtual ~DesiredReaderAccessibleInterface() = default;
};

template <class T>
class DesiredWriterAccessibleInterface : public DesiredReaderAccessibleInterface<T>,
                                         public virtual AuthorshipInfoInterface {
public:
    virtual void writeDesired(const T& value) = 0;
};

template <class T>
class DefaultInfoInterface {
public:
    virtual T readDefault() const = 0;
    virtual ~DefaultInfoInterface() = default;
};

/// Every facet of one attribute of value type T.
template <class T>
class AttributeInterface : public virtual APIAttribute<T>,
                           public virtual AttributeAccessibleInterface<T>,
                           public virtual CoercedReaderAccessibleInterface<T>,
                           public virtual CoercedWriterAccessibleInterface<T>,
                           public virtual DesiredWriterAccessibleInterface<T>,
                           public virtual DefaultInfoInterface<T> {};

} // namespace iattr
