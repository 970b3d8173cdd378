/*
 * Opens and closes a device's terminal container around a walk, and reads string attributes of the
 * terminal a cursor points at. The guard must outlive its cursors, since each read passes the
 * container handle back to the session.
 */
#include "qvsdo/attributes/TerminalEnumeration.h"

namespace qvsdo {

TerminalContainerGuard::TerminalContainerGuard(rocout::RoCoSessionInterface& session,
                                               const std::string& device,
                                               const std::vector<std::string>& attributeNames)
    : m_session(&session),
      m_container(session.getTerminalNamesAndAttributesForDevice(device.c_str(), attributeNames)) {}

// Calls through the stored session pointer, so the session must outlive the guard.
TerminalContainerGuard::~TerminalContainerGuard() {
    if (!m_container)
        return; // nothing was opened (simulated device)
    // Destructors are noexcept by default: an exception leaving this one would end the program.
    try {
        m_session->terminalContainerDestroy(m_container);
    } catch (...) {
        // A destructor has no one to report to.
    }
}

std::string terminalStringAttribute(const TerminalCursor& cursor, const char* name) {
    // A null result becomes an empty string, so callers cannot tell it from an attribute that is
    // present but empty.
    const char* value =
        cursor.session->terminalIteratorGetStringAttribute(cursor.container, cursor.iterator, name);
    return value ? std::string(value) : std::string();
}

std::string terminalName(const TerminalCursor& cursor) {
    return terminalStringAttribute(cursor, "name");
}

} // namespace qvsdo
