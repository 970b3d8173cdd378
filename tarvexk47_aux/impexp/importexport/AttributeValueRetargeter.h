// Rewriting of device names in imported string values: a document written on
// one device names that device's alias in its terminal and channel names; on
// import those names must name the importing session's device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"

namespace impexp {

template <class T> class AttributeValueRetargeterInterface;

/// Rewrites one imported string value. The old names are the document's
/// device aliases, the new names (at least as many) the session's.
template <> class AttributeValueRetargeterInterface<std::string> {
public:
    using NameIterator = std::vector<std::string>::const_iterator;

    virtual ~AttributeValueRetargeterInterface() = default;
    /// The value to import. CHANNEL is the entry's channel name (unused by
    /// every retargeter of this library).
    virtual std::string retarget(NameIterator oldBegin, NameIterator oldEnd, NameIterator newBegin,
                                 const std::string& channel, const std::string& value) const = 0;
};

using StringValueRetargeter = AttributeValueRetargeterInterface<std::string>;

template <class T> class NullAttributeValueRetargeter;

/// Leaves every value as it is.
template <> class NullAttributeValueRetargeter<std::string> final : public StringValueRetargeter {
public:
    NullAttributeValueRetargeter() = default;
    NullAttributeValueRetargeter(const NullAttributeValueRetargeter&) = delete;
    NullAttributeValueRetargeter& operator=(const NullAttributeValueRetargeter&) = delete;

    std::string retarget(NameIterator, NameIterator, NameIterator, const std::string&,
                         const std::string& value) const override {
        return value;
    }
};

/// Replaces the device part of fully qualified terminal names (/Dev/PXI_Trig0,
/// /Dev/Engine0/StartTrigger) whose device has a pair, ignoring case; with
/// allowChannelList, a comma list of channel names of one device (Dev/0,
/// Dev/1) is rewritten as a whole.
class FullyQualifiedAttributeValueRetargeter final : public StringValueRetargeter {
public:
    explicit FullyQualifiedAttributeValueRetargeter(bool allowChannelList) noexcept
        : allowChannelList_(allowChannelList) {}
    FullyQualifiedAttributeValueRetargeter(const FullyQualifiedAttributeValueRetargeter&) = delete;
    FullyQualifiedAttributeValueRetargeter&
    operator=(const FullyQualifiedAttributeValueRetargeter&) = delete;

    std::string retarget(NameIterator oldBegin, NameIterator oldEnd, NameIterator newBegin,
                         const std::string& channel, const std::string& value) const override;

private:
    bool allowChannelList_;
};

/// The retargeter of each attribute; the first registration of an identifier
/// stays, an identifier without one gets the null retargeter.
class AttributeValueRetargeterMap {
public:
    AttributeValueRetargeterMap() = default;
    AttributeValueRetargeterMap(const AttributeValueRetargeterMap&) = delete;
    AttributeValueRetargeterMap& operator=(const AttributeValueRetargeterMap&) = delete;
    virtual ~AttributeValueRetargeterMap() = default;

    virtual void add(ViAttr id, std::shared_ptr<const StringValueRetargeter> retargeter);
    virtual const StringValueRetargeter& find(ViAttr id) const;

private:
    std::map<ViAttr, std::shared_ptr<const StringValueRetargeter>> entries_;
    NullAttributeValueRetargeter<std::string> default_;
};

/// The comma-separated items of TEXT, trimmed of white space (the global
/// locale's); empty items only with KEEPEMPTY. A null text has no item.
std::vector<std::string> tokenize(const char* text, bool keepEmpty);

/// True when TEXT holds exactly one "/".
bool hasSingleSlash(const std::string& text);

/// The trimmed text before the first "/"; empty without one.
std::string devicePart(const std::string& text);

/// True when TEXT is a comma list of at least one device-qualified channel
/// name (exactly one "/"), all on one device (ignoring case).
bool isSingleDeviceChannelList(const std::string& text);

/// Kinds of classifyTerminalName.
enum TerminalNameKind : std::int32_t {
    kNotFullyQualified = 0,
    kDeviceTerminal = 1,
    kEngineTerminal = 2,
};

/// Whether the trimmed NAME is a fully qualified device terminal
/// (/Dev/Terminal), an engine terminal (/Dev/Engine.../Terminal) or neither.
std::int32_t classifyTerminalName(const std::string& name);

} // namespace impexp
