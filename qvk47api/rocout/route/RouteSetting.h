// Routes from one source terminal to a set of destination terminals, kept
// programmed in the route controller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rocout/route/Route.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "support/exception.h"

namespace rocout {

/// Decodes one UTF-8 sequence at `cursor` (advanced past it) without reading
/// at or beyond `end`. Continuation bytes are not validated; any byte that
/// starts no sequence, or starts one cut off by `end`, stands for itself.
std::uint32_t utf8Decode(const char*& cursor, const char* end) noexcept;
/// Appends `codePoint` to `out` in standard UTF-8 (1 to 4 bytes).
void utf8Append(std::string& out, std::uint32_t codePoint);

/// The qualified name of `name` on `device`: full names ("/x/y", more than 3
/// bytes) stay, any other non-empty name becomes "/" + device + "/" + name.
std::string qualifyTerminalName(const std::string& device, const std::string& name);
/// Comparison key of a qualified name: each code point case-folded.
std::string terminalKey(const std::string& qualifiedName);

class RouteSettingInterface {
public:
    virtual ~RouteSettingInterface() = default;
    virtual void setSource(const std::string& source) = 0;
    virtual void setDestinations(const std::string& destinations) = 0;
    virtual void releaseAllRoutes() = 0;
    virtual void releaseStaleRoutes() = 0;
    virtual void programRoutes() = 0;
};

/// Names are trimmed, qualified with the device name and compared by their
/// case-folded keys. Every calculated route is kept, keyed by (source key,
/// destination key): a released route that is wanted again is reserved and
/// programmed again without a new calculation. Release paths never throw
/// controller failures; creating a route does.
///
/// Holds the route controller session without owning it: the session must
/// outlive the setting. Used by one owner under the device session's mutex.
class RouteSetting : public RouteSettingInterface {
public:
    RouteSetting(RoCoSessionInterface& session, std::string deviceName);
    RouteSetting(const RouteSetting&) = delete;
    RouteSetting& operator=(const RouteSetting&) = delete;
    /// Destroys every controller route of the setting without releasing
    /// routes or resetting terminals.
    ~RouteSetting() override;

    /// Empty or blank: no route is wanted. Nothing is sent to the controller.
    void setSource(const std::string& source) override;
    /// Comma-separated terminal names; replaces the wanted destinations.
    /// Nothing is sent to the controller.
    void setDestinations(const std::string& destinations) override;
    /// Releases every route of the current source, and tries again every route
    /// whose release failed earlier.
    void releaseAllRoutes() override;
    /// Releases the routes that are no longer wanted, and tries again the routes
    /// of other sources whose release failed earlier.
    void releaseStaleRoutes() override;
    /// Makes every wanted route programmed and records the desired source as
    /// current. When a route cannot be created, every route this call reserved,
    /// programmed or created is released and destroyed (best effort), the current
    /// source and its other routes stay as they were, and the failure propagates.
    /// While a route of another source whose release failed still drives a wanted
    /// destination, nothing is programmed and that release's failure is thrown.
    void programRoutes() override;

    /// Destroys every controller route of the setting, in key order, without
    /// releasing routes or resetting terminals. A route whose destruction fails
    /// stays in the setting as it was; the first failure is thrown once every
    /// route was tried.
    void destroyRoutes();

    /// releaseStaleRoutes, then programRoutes. When a route of another source whose
    /// release failed still drives a wanted destination, the routes this call
    /// released are programmed again (best effort), the current source stays, and
    /// that release's failure is thrown.
    void update();

    using RouteKey = std::pair<std::string, std::string>; // (source key, destination key)

    const std::string& desiredSource() const noexcept { return m_desiredSource; }
    const std::string& currentSource() const noexcept { return m_currentSource; }
    /// Destination key -> qualified destination name.
    const std::map<std::string, std::string>& desiredDestinations() const noexcept {
        return m_desiredDestinations;
    }
    const std::map<RouteKey, std::unique_ptr<Route>>& routes() const noexcept { return m_routes; }
    /// Routes still programmed after a failed release, with that failure; tried
    /// again by the next release.
    const std::map<RouteKey, qverr::Exception>& unreleasedRoutes() const noexcept {
        return m_unreleased;
    }

private:
    /// Trimmed and qualified name, and its key; both empty for a blank text.
    std::pair<std::string, std::string> normalise(std::string text) const;
    /// Unprograms, unreserves and resets the destination of a programmed
    /// route; a controller failure ends the release and is dropped. A route left
    /// programmed is kept among the unreleased routes with the failure.
    void releaseRoute(const RouteKey& key, Route& route);
    /// Releases the routes under `keys` that are still in the map, in key order.
    void releaseRoutes(const std::set<RouteKey>& keys);
    /// Releases and destroys the routes under `keys` that are still in the map.
    void abandonRoutes(const std::vector<RouteKey>& keys);
    /// The failure of an unreleased route of a source other than the desired
    /// one that drives a wanted destination; null when there is none or no source is wanted.
    const qverr::Exception* blockingRelease() const;

    RoCoSessionInterface* m_session;
    std::string m_deviceName;
    std::string m_desiredSource;
    std::string m_desiredSourceKey;
    std::string m_currentSource;
    std::string m_currentSourceKey;
    std::map<std::string, std::string> m_desiredDestinations;
    std::map<RouteKey, std::unique_ptr<Route>> m_routes;
    std::map<RouteKey, qverr::Exception> m_unreleased;
};

} // namespace rocout
