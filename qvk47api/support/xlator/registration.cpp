#include "support/xlator/registration.h"

namespace qvxlator {

namespace {
qvxlator_Registration gLocalHead = {&gLocalHead, &gLocalHead, nullptr, nullptr, nullptr};
qvxlator_Registration gDefaultNode = {nullptr, nullptr, "qvxlator_default", "{}",
                                      qvxlator_createDefaultTranslator};
} // namespace

qvxlator_Registration& localRegistrations() noexcept {
    return gLocalHead;
}

qvxlator_Registration& defaultRegistration() noexcept {
    return gDefaultNode;
}

} // namespace qvxlator
