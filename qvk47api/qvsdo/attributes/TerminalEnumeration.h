// Walking the terminals of a device through the route controller session.
//
//     qvsdo::TerminalContainerGuard guard(session, device, {});
//     for (auto it = session.terminalContainerBegin(guard.container());
//          !session.terminalIteratorIsEnd(guard.container(), it);
//          session.terminalIteratorNext(&it))
//         names.push_back(qvsdo::terminalName({session, guard.container(), it}));
#pragma once

#include <string>
#include <vector>

#include "rocout/session/RoCoSessionInterface.h"

namespace qvsdo {

/// Keeps the terminal container of one device open for its own lifetime.
class TerminalContainerGuard {
public:
    /// Opens the container, fetching the named attributes with the terminals.
    TerminalContainerGuard(rocout::RoCoSessionInterface& session, const std::string& device,
                           const std::vector<std::string>& attributeNames);
    TerminalContainerGuard(const TerminalContainerGuard&) = delete;
    TerminalContainerGuard& operator=(const TerminalContainerGuard&) = delete;
    /// Destroys the container, also when the walk ends by an exception.
    ~TerminalContainerGuard();

    rocout::RoCoSessionInterface& session() const noexcept { return *m_session; }
    rocout::TerminalContainerHandle container() const noexcept { return m_container; }

private:
    rocout::RoCoSessionInterface* m_session;
    rocout::TerminalContainerHandle m_container;
};

/// One terminal of an open container.
struct TerminalCursor {
    TerminalCursor(rocout::RoCoSessionInterface& session, rocout::TerminalContainerHandle container,
                   rocout::TerminalIterator iterator) noexcept
        : session(&session), container(container), iterator(iterator) {}

    rocout::RoCoSessionInterface* session;
    rocout::TerminalContainerHandle container;
    rocout::TerminalIterator iterator;
};

/// A copy of the named string attribute of the cursor's terminal.
std::string terminalStringAttribute(const TerminalCursor& cursor, const char* name);
/// The terminal's "name" attribute.
std::string terminalName(const TerminalCursor& cursor);

} // namespace qvsdo
