#include "miivi/erroraccessor/MxlWrapper.h"

#include <memory>

#include "qvxlatorclient/Session.h"
#include "qvxlatorclient/translateStatus.h"

namespace miivi {

namespace {

struct SessionDeleter {
    void operator()(qvxlator::Session* session) const noexcept {
        qvxlatorclient_destroySession(session);
    }
};

} // namespace

void MxlWrapper::translate(const qverr_Status* record, std::int32_t language,
                           std::uint32_t kindFlags, qvhtl::String& out,
                           qverr_Status* status) const {
    // One translator session per thread, kept: making a translator compiles
    // its scripts, which would cost every error of the library again.
    thread_local std::unique_ptr<qvxlator::Session, SessionDeleter> session;
    if (!session) {
        session.reset(qvxlatorclient_createSession(status));
        if (!session)
            return;
    }
    qvmxlate_translateStatusInSession(session.get(), record, static_cast<std::uint32_t>(language),
                                      kindFlags, out, status);
}

void MxlWrapper::mapErrorCode(qverr_Status*) const {}

} // namespace miivi
