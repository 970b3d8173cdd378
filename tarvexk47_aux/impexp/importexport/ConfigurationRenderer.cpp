/*
 * Builds the whole document as text in one pass: the format versions and time stamp, the session,
 * generator and device sections, then whatever the entity renderers add as further root members.
 * One WriterHelper appends to a local buffer, so the order of calls is the order in the text and
 * each start needs its matching end. The header and the time source are only read.
 */
#include "impexp/importexport/ConfigurationRenderer.h"

#include "impexp/importexport/DocumentFormat.h"
#include "impexp/importexport/DocumentTexts.h"

namespace impexp {

namespace {

constexpr std::size_t kInitialCapacity = 256;
constexpr std::size_t kLevels = 32;
constexpr unsigned kIndent = 3;
// RapidJSON cuts decimals beyond this count. 324 is its own default and keeps even a double such
// as 5e-324 whole.
constexpr int kMaxDecimalPlaces = 324;

} // namespace

std::string ConfigurationBufferRenderer::render(const EntityRendererList& renderers) {
    rapidjson::StringBuffer buffer(nullptr, kInitialCapacity);
    JSONPrettyWriter writer(buffer, nullptr, kLevels);
    writer.SetIndent(' ', kIndent);
    writer.SetMaxDecimalPlaces(kMaxDecimalPlaces);
    WriterHelper out(writer);

    out.startObject();
    out.writeInt32(keys::formatVersion, &header_.formatVersion);
    out.writeInt32(keys::oldestCompatibleFormatVersion, &header_.oldestCompatibleFormatVersion);
    const std::string time = timeGetter_.getTime();
    out.writeString(keys::timeStamp, &time);

    out.writeKey(keys::session);
    out.startObject();
    out.writeString(keys::resourceName, &header_.resourceName);
    out.writeString(keys::channels, &header_.channels);
    out.writeString(keys::optionString, &header_.optionString);
    out.endObject();

    out.writeKey(keys::generatedBy);
    out.startObject();
    // writeString takes the address of a std::string, so the constants are first copied into named
    // strings.
    const std::string name = kGeneratorName;
    const std::string version = kGeneratorVersion;
    out.writeString(keys::name, &name);
    out.writeString(keys::version, &version);
    out.endObject();

    out.writeKey(keys::devices);
    out.startArray();
    for (const DeviceDescription& device : header_.devices) {
        out.startObject();
        out.writeString(keys::alias, &device.alias);
        out.writeInt32(keys::modelNumber, &device.modelNumber);
        out.endObject();
    }
    out.endArray();

    // The root object is still open here: a renderer must close whatever it opens, and the list
    // must hold no null pointer.
    for (const auto& renderer : renderers)
        renderer->render(out);

    out.endObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace impexp
