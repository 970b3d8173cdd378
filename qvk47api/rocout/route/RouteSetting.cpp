#include "rocout/route/RouteSetting.h"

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

void RouteSetting::releaseRoute(Route& route) {
    if (!route.isProgrammed())
        return;
    try {
        route.unprogram();
        route.unreserve();
        m_session->resetTerminal(route.destination().c_str(), "default");
    } catch (const qverr::Exception&) {
        // The route's state shows how far the release got.
    }
}

void RouteSetting::releaseAllRoutes() {
    for (auto it = m_routes.lower_bound(RouteKey(m_currentSourceKey, std::string()));
         it != m_routes.end() && it->first.first == m_currentSourceKey; ++it)
        releaseRoute(*it->second);
}

void RouteSetting::releaseStaleRoutes() {
    if (m_desiredSourceKey != m_currentSourceKey) {
        releaseAllRoutes();
        return;
    }
    auto route = m_routes.lower_bound(RouteKey(m_currentSourceKey, std::string()));
    auto wanted = m_desiredDestinations.begin();
    while (route != m_routes.end() && route->first.first == m_currentSourceKey) {
        if (wanted == m_desiredDestinations.end() || route->first.second < wanted->first) {
            releaseRoute(*route->second);
            ++route;
        } else if (wanted->first < route->first.second) {
            ++wanted;
        } else {
            ++route;
            ++wanted;
        }
    }
}

void RouteSetting::programRoutes() {
    if (m_desiredSource.empty())
        return;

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
        for (const RouteKey& key : failed)
            m_routes.erase(key);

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
}

void RouteSetting::abandonRoutes(const std::vector<RouteKey>& keys) {
    for (const RouteKey& key : keys) {
        auto it = m_routes.find(key);
        if (it == m_routes.end())
            continue;
        releaseRoute(*it->second);
        m_routes.erase(it); // destroys the controller route, ignoring failures
    }
}

void RouteSetting::update() {
    releaseStaleRoutes();
    programRoutes();
}

} // namespace rocout
