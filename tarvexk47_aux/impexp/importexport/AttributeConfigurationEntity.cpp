/*
 * Renders the user-set attributes of a session as a JSON array and supplies the parser for the way
 * back. The factory owns one attribute list and lends it, through its container and facades, to
 * the renderers and parsers it creates. Rendering first has the copier fill the container, then
 * reads it entry by entry and writes each value in the form its type asks for.
 */
#include "impexp/importexport/AttributeConfigurationEntity.h"

#include <cmath>
#include <stdexcept>

#include "impexp/importexport/AttributeErrors.h"
#include "impexp/importexport/DocumentFormat.h"
#include "impexp/importexport/DocumentTexts.h"

namespace impexp {

namespace {

/// Built when the library is loaded.
const std::string kAttributesSchemaText = kAttributesSchema;

// T has to match the type that getType reports for the key; the switch in writeValue is where the
// two are paired.
template <class T>
T valueOf(const JSONAttributeContainerInterface& container, const AttributeKey& key) {
    T value{};
    container.getValue(key, value);
    return value;
}

void writeValue(WriterHelper& writer, const JSONAttributeContainerInterface& container,
                const AttributeKey& key) {
    switch (container.getType(key)) {
    case IVI_VAL_INT32: {
        const auto value = valueOf<ViInt32>(container, key);
        writer.writeInt32(keys::value, &value);
        break;
    }
    case IVI_VAL_INT64: {
        const auto value = valueOf<ViInt64>(container, key);
        writer.writeInt64(keys::value, &value);
        break;
    }
    case IVI_VAL_REAL64: {
        // The check runs before the value is written, but the id, name and channel of the entry
        // are already in the writer when it raises.
        const auto value = valueOf<ViReal64>(container, key);
        // JSON has no NaN nor infinity: no unreadable document is written.
        if (!std::isfinite(value))
            raiseValueWithoutJSONForm(key.id);
        writer.writeReal64(keys::value, &value);
        break;
    }
    case IVI_VAL_STRING: {
        const auto value = valueOf<std::string>(container, key);
        writer.writeString(keys::value, &value);
        break;
    }
    case IVI_VAL_SESSION: {
        // ViSession is an unsigned 32-bit number, hence the unsigned writer.
        const auto value = valueOf<ViSession>(container, key);
        writer.writeUInt32(keys::value, &value);
        break;
    }
    case IVI_VAL_BOOLEAN: {
        const auto value = valueOf<ViBoolean>(container, key);
        writer.writeBoolean(keys::value, &value);
        break;
    }
    default:
        // Addresses are never read from a session; an entry without value
        // would make the document invalid.
        throw std::logic_error("attribute value of a type that has no JSON form");
    }
}

} // namespace

void AttributeJSONRenderer::render(WriterHelper& writer) {
    copier_.exportAttributes(facadeFactory_, container_);
    // The size is taken only after the copy, which is what fills the container.
    const std::size_t count = container_.size();
    writer.writeKey(keys::attributes);
    writer.startArray();
    for (std::size_t index = 0; index < count; ++index) {
        const AttributeKey key = container_.getKeyAt(index);
        writer.startObject();
        const ViUInt32 id = key.id;
        writer.writeUInt32(keys::id, &id);
        const std::string name = container_.getName(key);
        writer.writeString(keys::name, &name);
        writer.writeString(keys::channel, &key.channel);
        writeValue(writer, container_, key);
        writer.endObject();
    }
    writer.endArray();
}

// The container points at attributes_ and the facade factory at the container, so the members must
// stay declared in this order.
AttributeConfigurationEntityFactory::AttributeConfigurationEntityFactory(
    const ExportableAttributeInformation& information)
    : information_(information), container_(&attributes_), facadeFactory_(&container_) {}

AttributeConfigurationEntityFactory::~AttributeConfigurationEntityFactory() {
    // The list holds raw pointers owned by this factory, so each entry is deleted here and must
    // not be deleted elsewhere.
    for (IviAttributeBaseInterface* entry : attributes_)
        delete entry;
}

std::string AttributeConfigurationEntityFactory::getEntityName() const {
    return keys::attributes;
}

std::string AttributeConfigurationEntityFactory::getSchema() const {
    return kAttributesSchemaText;
}

std::shared_ptr<ExportableConfigurationEntityRendererInterface>
AttributeConfigurationEntityFactory::createRenderer() {
    return std::make_shared<AttributeJSONRenderer>(information_, facadeFactory_, container_);
}

std::shared_ptr<ImportableConfigurationEntityParserInterface>
AttributeConfigurationEntityFactory::createParser() {
    return std::make_shared<AttributeJSONParser>(information_, information_, facadeFactory_,
                                                 container_);
}

} // namespace impexp
