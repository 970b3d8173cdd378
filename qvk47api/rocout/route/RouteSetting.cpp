#include "rocout/route/RouteSetting.h"

#include <optional>
#include <vector>

#include "qvsdo/builders/trim.h"
#include "support/exception.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace rocout {

std::uint32_t utf8Decode(const char*& cursor, const char* end) noexcept {
    return qvsstutf8::decodeUtf8(cursor, end);
}

void utf8Append(std::string& out, std::uint32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(qvsstutf8::encodeUtf8(cp, bytes)));
}

std::string qualifyTerminalName(const std::string& device, const std::string& name) {
    if (name.empty())
        return name;
    const bool full = name.size() > 3 && name[0] == '/' && name.find('/', 1) != std::string::npos;
    return full ? name : "/" + device + "/" + name;
}

std::string terminalKey(const std::string& qualifiedName) {
    std::string key;
    key.reserve(qualifiedName.size());
    const char* cursor = qualifiedName.data();
    const char* end = cursor + qualifiedName.size();
    while (cursor < end) {
        std::uint32_t folded[3];
        const int count = qvunicode_foldCase(utf8Decode(cursor, end), folded);
        for (int i = 0; i < count; ++i)
            utf8Append(key, folded[i]);
    }
    return key;
}

RouteSetting::RouteSetting(RoCoSessionInterface& session, std::string deviceName)
    : m_session(&session), m_deviceName(std::move(deviceName)) {}

RouteSetting::~RouteSetting() {
    // In key order, so that the controller sees a predictable sequence.
    while (!m_routes.empty())
        m_routes.erase(m_routes.begin());
}

std::pair<std::string, std::string> RouteSetting::normalise(std::string text) const {
    qvsdo::trimRight(text);
    qvsdo::trimLeft(text);
    if (text.empty())
        return {};
    std::string qualified = qualifyTerminalName(m_deviceName, text);
    std::string key = terminalKey(qualified);
    return {std::move(qualified), std::move(key)};
}

void RouteSetting::setSource(const std::string& source) {
    auto [name, key] = normalise(source);
    m_desiredSource = std::move(name);
    m_desiredSourceKey = std::move(key);
}

void RouteSetting::setDestinations(const std::string& destinations) {
    std::map<std::string, std::string> wanted;
    if (!destinations.empty()) {
        std::string::size_type begin = 0;
        for (;;) {
            const auto comma = destinations.find(',', begin);
            auto [name, key] = normalise(destinations.substr(begin, comma - begin));
            // The first of several items with the same key keeps its form.
            if (!name.empty())
                wanted.emplace(std::move(key), std::move(name));
            if (comma == std::string::npos)
                break;
            begin = comma + 1;
        }
    }
    m_desiredDestinations.swap(wanted);
}

void RouteSetting::releaseRoute(const RouteKey& key, Route& route) {
    if (!route.isProgrammed())
        return;
    try {
        route.unprogram();
        m_unreleased.erase(key);
        route.unreserve();
        m_session->resetTerminal(route.destination().c_str(), "default");
    } catch (const qverr::Exception& e) {
        // The route's state shows how far the release got. Dropped, since the old route
        // may already be gone; but one still programmed may drive its destination, so it
        // is kept for the next release and no other source is routed there meanwhile.
        if (route.isProgrammed()) {
            m_unreleased.erase(key);
            m_unreleased.emplace(key, e);
        }
    }
}

void RouteSetting::releaseRoutes(const std::set<RouteKey>& keys) {
    for (const RouteKey& key : keys) {
        auto it = m_routes.find(key);
        if (it != m_routes.end())
            releaseRoute(key, *it->second);
    }
}

void RouteSetting::releaseAllRoutes() {
    std::set<RouteKey> keys;
    for (const auto& [key, error] : m_unreleased)
        keys.insert(key);
    for (auto it = m_routes.lower_bound(RouteKey(m_currentSourceKey, std::string()));
         it != m_routes.end() && it->first.first == m_currentSourceKey; ++it)
        keys.insert(it->first);
    releaseRoutes(keys);
}

void RouteSetting::releaseStaleRoutes() {
    if (m_desiredSourceKey != m_currentSourceKey) {
        releaseAllRoutes();
        return;
    }
    // Every route of the current source is walked below.
    std::set<RouteKey> keys;
    for (const auto& [key, error] : m_unreleased)
        if (key.first != m_currentSourceKey)
            keys.insert(key);
    auto route = m_routes.lower_bound(RouteKey(m_currentSourceKey, std::string()));
    auto wanted = m_desiredDestinations.begin();
    while (route != m_routes.end() && route->first.first == m_currentSourceKey) {
        if (wanted == m_desiredDestinations.end() || route->first.second < wanted->first) {
            keys.insert(route->first);
            ++route;
        } else if (wanted->first < route->first.second) {
            ++wanted;
        } else {
            ++route;
            ++wanted;
        }
    }
    releaseRoutes(keys);
}

const qverr::Exception* RouteSetting::blockingRelease() const {
    if (m_desiredSource.empty())
        return nullptr; // nothing is to be programmed
    for (const auto& [key, error] : m_unreleased)
        if (key.first != m_desiredSourceKey && m_desiredDestinations.count(key.second))
            return &error;
    return nullptr;
}

void RouteSetting::programRoutes() {
    if (m_desiredSource.empty())
        return;
    if (const qverr::Exception* blocking = blockingRelease())
        throw qverr::Exception(*blocking);

    // Every route this call reserves, programs or creates; released again when the call
    // fails, so that a terminal is never left driven by a source that is not current.
    std::vector<RouteKey> touched;
    try {
        // Re-program the kept routes that are wanted; a route that fails is replaced by a
        // fresh calculation below.
        std::vector<RouteKey> failed;
        for (const auto& [destinationKey, destination] : m_desiredDestinations) {
            auto it = m_routes.find(RouteKey(m_desiredSourceKey, destinationKey));
            if (it == m_routes.end() || it->second->isProgrammed())
                continue;
            touched.push_back(it->first);
            try {
                it->second->reserve();
                it->second->program();
            } catch (const qverr::Exception&) {
                failed.push_back(it->first);
            }
        }
        for (const RouteKey& key : failed) {
            m_unreleased.erase(key);
            m_routes.erase(key);
        }

        // One calculation per missing route leaves it programmed.
        for (const auto& [destinationKey, destination] : m_desiredDestinations) {
            RouteKey key(m_desiredSourceKey, destinationKey);
            if (m_routes.count(key))
                continue;
            auto route = std::make_unique<Route>(*m_session);
            route->establish(m_desiredSource, destination, 3);
            touched.push_back(key);
            m_routes.emplace(std::move(key), std::move(route));
        }
    } catch (...) {
        abandonRoutes(touched);
        throw;
    }

    m_currentSource = m_desiredSource;
    m_currentSourceKey = m_desiredSourceKey;
    // The source's wanted routes are meant to stay programmed now.
    for (const auto& [destinationKey, destination] : m_desiredDestinations)
        m_unreleased.erase(RouteKey(m_currentSourceKey, destinationKey));
}

void RouteSetting::abandonRoutes(const std::vector<RouteKey>& keys) {
    for (const RouteKey& key : keys) {
        auto it = m_routes.find(key);
        if (it == m_routes.end())
            continue;
        releaseRoute(key, *it->second);
        m_unreleased.erase(key);
        m_routes.erase(it); // destroys the controller route, ignoring failures
    }
}

void RouteSetting::destroyRoutes() {
    std::optional<qverr::Exception> failure;
    for (auto it = m_routes.begin(); it != m_routes.end();) {
        try {
            it->second->destroy();
        } catch (const qverr::Exception& e) {
            if (!failure) {
                failure.emplace(e);
            }
            ++it;
            continue;
        }
        m_unreleased.erase(it->first);
        it = m_routes.erase(it);
    }
    if (failure) {
        throw *failure;
    }
}

void RouteSetting::update() {
    std::vector<RouteKey> programmedBefore;
    for (const auto& [key, route] : m_routes)
        if (route->isProgrammed())
            programmedBefore.push_back(key);
    releaseStaleRoutes();
    if (const qverr::Exception* blocking = blockingRelease()) {
        // Refused before anything is programmed: the routes released above come back.
        qverr::Exception error(*blocking);
        for (const RouteKey& key : programmedBefore) {
            auto it = m_routes.find(key);
            if (it == m_routes.end() || it->second->isProgrammed())
                continue;
            try {
                if (it->second->state() == Route::kCalculated)
                    it->second->reserve();
                it->second->program();
            } catch (const qverr::Exception&) {
                // Best effort: the route stays released.
            }
        }
        throw error;
    }
    programRoutes();
}

} // namespace rocout
