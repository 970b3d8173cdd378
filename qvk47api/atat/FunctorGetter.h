// Read strategy of a computed attribute: every read runs a function and stores
// its result as the coerced value.
#pragma once

#include <boost/function.hpp>

#include "atat/Strategies.h"

namespace atat {

template <class T, class Function = boost::function<T()>>
class FunctorGetter : public Getter<T> {
public:
    /// Keeps the address of `function`, which must outlive the getter.
    explicit FunctorGetter(const Function& function) : function(&function) {}

    void beforeGet(iattr::AttributeInterface<T>&) override {}

    void refresh(iattr::AttributeInterface<T>& attr) override {
        if (function->empty()) {
            throw boost::bad_function_call();
        }
        try {
            attr.writeCoerced((*function)());
        } catch (qverr::ExceptionBase& e) {
            addAttributeContext(e, attr.getId(), attr.getChannelName());
            throw;
        }
    }

private:
    const Function* function;
};

} // namespace atat
