// A read-only attribute whose value is computed on every read.
#pragma once

#include <boost/function.hpp>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "atat/FunctorGetter.h"

namespace atat {

/// Holds the function, its getter, a read-only setter and the attribute
/// (session-wide, dirty, default T()). The attribute is added to the registry
/// at construction; the destructor does not remove it.
template <class T>
class FunctorAttribute {
public:
    FunctorAttribute(int32_t id, AttributeRegistry& registry, const boost::function<T()>& function)
        : function(function),
          getter(this->function),
          setter(kReadOnlyCode),
          attribute(id, nullptr, true, T(), nullptr, &getter, &setter) {
        registry.add(&attribute);
    }

    FunctorAttribute(const FunctorAttribute&) = delete;
    FunctorAttribute& operator=(const FunctorAttribute&) = delete;

    Attribute<T>& getAttribute() { return attribute; }

private:
    boost::function<T()> function;
    FunctorGetter<T> getter;
    NotSettable<T> setter;
    Attribute<T> attribute;
};

} // namespace atat
