// Message text of a status record in a language, with fallbacks: the entry
// point of the translator client.
#pragma once

#include <cstdint>

#include "support/htl.h"
#include "support/status.h"

/// Flags the callers pass (the high bit only marks a caller's request).
inline constexpr uint32_t qvmxlate_kStaticText = 0x40000001;
inline constexpr uint32_t qvmxlate_kDynamicItems = 0x40000002;
inline constexpr uint32_t qvmxlate_kStaticAndDynamic = 0x40000003;
inline constexpr uint32_t qvmxlate_kDynamicAndNested = 0x4000000A;

/// Replaces out by the text of the record in the language (0-5; others render
/// as the translators decide) through the translator its payload names:
/// flags bit 0 the static description, bit 1 the dynamic items, bit 2 the
/// debug items, bit 3 the nested errors. Code 0 or a failed status touch
/// nothing. On failure it falls back to fewer parts: without the nested
/// errors, then the static text only, then the static text of the bare code
/// from the default translator; when all of that fails, status holds the
/// failure and out its payload JSON after the text there was. The call's
/// session borrows the translators the thread keeps (KeptTranslators.h), each
/// of which starts every description from its first state; without memory
/// for them the session makes its own for this call.
void qvmxlate_translateStatus(const qverr_Status* record, uint32_t language, uint32_t flags,
                              qvhtl::String& out, qverr_Status* status) noexcept;

namespace qvxlator {
class Session;
}

/// The same in the caller's session. A null session translates nothing.
void qvmxlate_translateStatusInSession(qvxlator::Session* session, const qverr_Status* record,
                                       uint32_t language, uint32_t flags, qvhtl::String& out,
                                       qverr_Status* status) noexcept;
