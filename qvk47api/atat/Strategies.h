// The three strategies an attribute delegates to, the comparison policy of the
// ranges, the ready-made strategies and the shared null objects.
//
// Strategies are shared and never owned by an attribute, so they keep no
// per-attribute state: every hook receives the attribute it works for.
#pragma once

#include <cstdint>
#include <string>

#include <boost/core/noncopyable.hpp>

#include "midt/AttributeInterfaces.h"
#include "qvsdo/compareWithTolerance.h"
#include "support/errorPayload.h"
#include "support/exception.h"
#include "support/unicode.h"

namespace atat {

/// Work done before an attribute's coerced value is read.
template <class T>
class Getter {
public:
    virtual ~Getter() = default;
    virtual void beforeGet(iattr::AttributeInterface<T>& attr) = 0;
    virtual void refresh(iattr::AttributeInterface<T>& attr) = 0;
};

/// Checks before and notifications after a change of the desired value.
template <class T>
class Setter {
public:
    virtual ~Setter() = default;
    virtual void beforeSet(iattr::AttributeInterface<T>& attr) = 0;
    virtual void beforeReset(iattr::AttributeInterface<T>& attr) = 0;
    virtual void afterSet(iattr::AttributeInterface<T>& attr) = 0;
    virtual void afterReset(iattr::AttributeInterface<T>& attr) = 0;
};

/// Validation and coercion of a new desired value.
template <class T>
class Range : private boost::noncopyable {
public:
    virtual ~Range() = default;
    virtual T coerce(const T& value) = 0;
    virtual bool isEqual(const T& a, const T& b) = 0;
};

/// Equality of two values: doubles within 1e-12 relative, texts without regard
/// to case, everything else exactly.
template <class T>
struct DefaultComparison {
    static bool isEqual(const T& a, const T& b) { return a == b; }
};

template <>
struct DefaultComparison<double> {
    static bool isEqual(double a, double b) { return qvsdo::compareWithTolerance(a, b) == 0; }
};

template <>
struct DefaultComparison<std::string> {
    static bool isEqual(const std::string& a, const std::string& b) {
        return qvunicode::compareIgnoringCase(a, b) == 0;
    }
};

/// Status code of the shared null ranges when they refuse a NaN.
inline constexpr int32_t kNotANumberCode = qverr::code(0xBFFA9126);
/// Status code of a refused set of a read-only attribute.
inline constexpr int32_t kReadOnlyCode = qverr::code(0xBFFA000D);

/// Appends the identifier usage and, for a non-empty channel, the channel usage.
qverr::ErrorPayload addAttributeUsage(qverr::ErrorPayload payload, int32_t id, const char* channel);

/// Names the library's translator in the exception's payload and appends the
/// attribute's usages. An exception without code gets no details.
void addAttributeContext(qverr::ExceptionBase& e, int32_t id, const char* channel);

namespace detail {
[[noreturn]] void throwNotANumber(int32_t code, double value);
[[noreturn]] void throwReadOnly(int32_t code, int32_t id, const char* channel, bool afterSet);
} // namespace detail

template <class T>
class NullGetter : public Getter<T> {
public:
    constexpr NullGetter() = default;
    void beforeGet(iattr::AttributeInterface<T>&) override {}
    void refresh(iattr::AttributeInterface<T>&) override {}
};

template <class T>
class NullSetter : public Setter<T> {
public:
    constexpr NullSetter() = default;
    void beforeSet(iattr::AttributeInterface<T>&) override {}
    void beforeReset(iattr::AttributeInterface<T>&) override {}
    void afterSet(iattr::AttributeInterface<T>&) override {}
    void afterReset(iattr::AttributeInterface<T>&) override {}
};

/// Setter of a read-only attribute: refuses sets, allows resets.
template <class T>
class NotSettable : public Setter<T> {
public:
    constexpr explicit NotSettable(int32_t errorCode) : errorCode(errorCode) {}
    void beforeSet(iattr::AttributeInterface<T>& attr) override {
        detail::throwReadOnly(errorCode, attr.getId(), attr.getChannelName(), false);
    }
    void beforeReset(iattr::AttributeInterface<T>&) override {}
    void afterSet(iattr::AttributeInterface<T>& attr) override {
        detail::throwReadOnly(errorCode, attr.getId(), attr.getChannelName(), true);
    }
    void afterReset(iattr::AttributeInterface<T>&) override {}

    const int32_t errorCode;
};

/// Passes every value unchanged, except that a double NaN is refused.
template <class T, class Comparison = DefaultComparison<T>>
class NullRange : public Range<T> {
public:
    constexpr explicit NullRange(int32_t errorCode) : errorCode(errorCode) {}
    T coerce(const T& value) override {
        if constexpr (std::is_same_v<T, double>) {
            if (value != value) {
                detail::throwNotANumber(errorCode, value);
            }
        }
        return value;
    }
    bool isEqual(const T& a, const T& b) override { return Comparison::isEqual(a, b); }

    const int32_t errorCode;
};

// One shared null object of each kind per value type, constant-initialised so
// that it is ready before any code of the library runs and outlives every
// attribute.
template <class T>
inline constinit NullRange<T> sharedNullRange{kNotANumberCode};
template <class T>
inline constinit NullGetter<T> sharedNullGetter{};
template <class T>
inline constinit NullSetter<T> sharedNullSetter{};

} // namespace atat
