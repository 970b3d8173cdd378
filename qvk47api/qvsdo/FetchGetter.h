// Read strategy of the attributes computed from the fetch settings.
#pragma once

#include "atat/Strategies.h"
#include "qvsdo/FetchVerifyInterface.h"

namespace qvsdo {

/// Every read first brings the fetch part of the rule graph up to date.
template <class T>
class FetchGetter : public atat::Getter<T> {
public:
    /// The interface is not owned; it lives in the same session.
    explicit FetchGetter(FetchVerifyInterface* fetchVerify) : fetchVerify(fetchVerify) {}

    void beforeGet(iattr::AttributeInterface<T>&) override {}
    void refresh(iattr::AttributeInterface<T>&) override { (void)fetchVerify->verifyFetch(); }

private:
    FetchVerifyInterface* fetchVerify;
};

} // namespace qvsdo
