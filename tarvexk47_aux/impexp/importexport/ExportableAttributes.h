// Which attributes of a session take part in import and export, and the
// copy of their values between the session and a JSON attribute container.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "impexp/importexport/AttributeFacade.h"
#include "impexp/importexport/AttributeKey.h"
#include "impexp/importexport/JSONAttributeContainer.h"
#include "support/exception.h"

namespace miivi {
class IviWrapperInterface;
}

namespace impexp {

/// The rule on the engine's answers: available exactly VI_TRUE, readable and
/// writable for driver and user (none of the flags 0x2, 0x4, 0x8, 0x10), and
/// none of the session options 1050002 to 1050007 and 1050021.
bool isExportableAttribute(ViBoolean available, IviAttrFlags flags, ViAttr id) noexcept;
/// The rule on the session's attribute: asks availability, then the flags.
bool isExportableAttribute(miivi::IviWrapperInterface& wrapper, ViAttr id);

/// A session option that a user may change (range check, query instrument
/// status, cache, record coercions, interchange check), which no document
/// holds, its value and its set-by-user mark.
struct SessionOption {
    ViAttr id;
    ViBoolean value;
    bool setByUser;
};
using SessionOptions = std::vector<SessionOption>;

/// The session's changeable options as they are.
SessionOptions readSessionOptions(miivi::IviWrapperInterface& wrapper);
/// Gives each option the value and the mark given (one the session has
/// already is left alone); a mark the option must lose goes by the
/// engine's reset of it, the value then written without marking it.
void writeSessionOptions(miivi::IviWrapperInterface& wrapper, const SessionOptions& options);

/// Whether setting the attribute writes other attributes as well (a global
/// reference level both channels' levels, the acquisition start time the
/// trigger delay and the reference position): such attributes are applied
/// before all others, so that no later entry is overwritten by them.
bool writesOtherAttributes(ViAttr id) noexcept;

/// A position among the exportable attributes of the engine's list.
class IviAttributeIndexIterator {
public:
    static constexpr ViInt32 kEndIndex = 2147483647;
    static constexpr ViAttr kEndId = 0xFFFFFFFFu;

    static IviAttributeIndexIterator begin(miivi::IviWrapperInterface* wrapper);
    static IviAttributeIndexIterator end(miivi::IviWrapperInterface* wrapper) noexcept;

    /// To the next exportable attribute, or the end.
    IviAttributeIndexIterator& operator++();
    friend bool operator==(const IviAttributeIndexIterator& a,
                           const IviAttributeIndexIterator& b) noexcept {
        return a.wrapper_ == b.wrapper_ && a.index_ == b.index_;
    }
    ViAttr attributeId() const noexcept { return id_; }

private:
    IviAttributeIndexIterator(miivi::IviWrapperInterface* wrapper, ViInt32 index,
                              ViAttr id) noexcept
        : wrapper_(wrapper), index_(index), id_(id) {}

    miivi::IviWrapperInterface* wrapper_;
    ViInt32 index_; // 1-based
    ViAttr id_;
};

/// One engine-backed facade per exportable attribute and channel name of
/// its repeated capability, in the engine's orders; a session-wide attribute
/// gives one facade with the channel "".
class ExportableAttributeIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::shared_ptr<IviAttributeBaseInterface>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    static ExportableAttributeIterator begin(miivi::IviWrapperInterface* wrapper,
                                             AttributeFacadeFactoryInterface* factory);
    static ExportableAttributeIterator end(miivi::IviWrapperInterface* wrapper,
                                           AttributeFacadeFactoryInterface* factory) noexcept;

    ExportableAttributeIterator& operator++();
    friend bool operator==(const ExportableAttributeIterator& a,
                           const ExportableAttributeIterator& b) noexcept {
        return a.wrapper_ == b.wrapper_ && a.factory_ == b.factory_ && a.position_ == b.position_ &&
               a.repCapIdentifier_ == b.repCapIdentifier_ && a.repCapIndex_ == b.repCapIndex_ &&
               a.facade_ == b.facade_;
    }
    std::shared_ptr<IviAttributeBaseInterface> operator*() const { return facade_; }

private:
    ExportableAttributeIterator(miivi::IviWrapperInterface* wrapper,
                                AttributeFacadeFactoryInterface* factory,
                                IviAttributeIndexIterator position) noexcept
        : wrapper_(wrapper), factory_(factory), position_(position) {}
    void load();
    void nextAttribute();
    std::string nthRepCapName(ViInt32 index) const;

    miivi::IviWrapperInterface* wrapper_;
    AttributeFacadeFactoryInterface* factory_;
    IviAttributeIndexIterator position_;
    std::string repCapIdentifier_;
    ViInt32 repCapIndex_ = 0;
    std::shared_ptr<IviAttributeBaseInterface> facade_;
};

class AttributeTypeGetterInterface {
public:
    virtual ~AttributeTypeGetterInterface() = default;
    virtual std::int32_t getAttributeType(const AttributeKey& key) const = 0;
};

class AttributeDefaultValueGetterInterface {
public:
    virtual ~AttributeDefaultValueGetterInterface() = default;
    virtual void getDefaultValue(const AttributeKey& key, ViInt32& value) const = 0;
};

class ExportableAttributeCopierInterface {
public:
    virtual ~ExportableAttributeCopierInterface() = default;
    virtual void exportAttributes(AttributeFacadeFactoryInterface& factory,
                                  JSONAttributeContainerInterface& container) const = 0;
};

class ImportableAttributeCopierInterface {
public:
    virtual ~ImportableAttributeCopierInterface() = default;
    virtual void importAttributes(AttributeFacadeFactoryInterface& factory,
                                  JSONAttributeContainerInterface& container) const = 0;
};

/// The session's exportable attributes, taken once from an iterator range:
/// one facade per key (the first one met), in the order met, with the type
/// and name the engine reports for it then. Look-ups of a key whose
/// identifier is known under other channels raise 0xBFFA0020, of an unknown
/// identifier 0xBFFA000C.
class ExportableAttributeInformation final : public AttributeTypeGetterInterface,
                                             public AttributeDefaultValueGetterInterface,
                                             public ExportableAttributeCopierInterface,
                                             public ImportableAttributeCopierInterface {
public:
    ExportableAttributeInformation(ExportableAttributeIterator begin,
                                   ExportableAttributeIterator end);
    ~ExportableAttributeInformation() override;
    ExportableAttributeInformation(const ExportableAttributeInformation&) = delete;
    ExportableAttributeInformation& operator=(const ExportableAttributeInformation&) = delete;

    /// The engine's type code of the attribute.
    std::int32_t getAttributeType(const AttributeKey& key) const override;
    /// The desired value of an Int32 attribute (another type: std::bad_cast).
    void getDefaultValue(const AttributeKey& key, ViInt32& value) const override;
    /// Adds every attribute the user set, in table order, with its desired
    /// value; FACTORY is the container's own facade factory.
    void exportAttributes(AttributeFacadeFactoryInterface& factory,
                          JSONAttributeContainerInterface& container) const override;
    /// As exportAttributes, but an attribute whose value cannot be read is
    /// listed in the result instead of failing (ON_UNREADABLE, when given,
    /// runs for each); its entry holds no value of the session.
    std::vector<AttributeKey> exportReadableAttributes(
        AttributeFacadeFactoryInterface& factory, JSONAttributeContainerInterface& container,
        const std::function<void(const qverr::Exception&)>& onUnreadable) const;
    /// Sets every container entry on the session (option 1): first those
    /// that write other attributes, then the rest, each in container order;
    /// the first failure stops, earlier settings stay. What the first ones
    /// write and no entry sets gets back the value and set-by-user mark it
    /// had before them (one not set by the user is reset, with the resetter).
    void importAttributes(AttributeFacadeFactoryInterface& factory,
                          JSONAttributeContainerInterface& container) const override;
    /// The same, leaving out the entries of LEFT_OUT; the key of a refused
    /// entry goes to FAILED_AT when given.
    void importAttributes(AttributeFacadeFactoryInterface& factory,
                          JSONAttributeContainerInterface& container,
                          const std::vector<AttributeKey>& leftOut,
                          AttributeKey* failedAt = nullptr) const;

    /// How an import resets one attribute as the user's reset does. Without
    /// it, what an attribute that writes others writes is not given back.
    void setAttributeResetter(std::function<void(const AttributeKey&)> reset);

    std::size_t size() const noexcept;

    struct Entry;

private:
    const Entry& lookUp(const AttributeKey& key) const;

    struct Table;
    std::unique_ptr<Table> table_;
    std::function<void(const AttributeKey&)> resetAttribute_;
};

/// Walks a container, handing out a container-backed facade per entry.
/// Dereferencing or advancing the end raises 0xBFFA916E.
class JSONAttributeIterator {
public:
    static constexpr std::uint64_t kEndIndex = ~std::uint64_t{0};

    JSONAttributeIterator(JSONAttributeContainerInterface* container,
                          AttributeFacadeFactoryInterface* factory, std::uint64_t index);
    virtual ~JSONAttributeIterator() = default;
    JSONAttributeIterator(const JSONAttributeIterator&) = default;
    JSONAttributeIterator& operator=(const JSONAttributeIterator&) = default;

    static JSONAttributeIterator begin(JSONAttributeContainerInterface* container,
                                       AttributeFacadeFactoryInterface* factory) {
        return {container, factory, 0};
    }
    static JSONAttributeIterator end(JSONAttributeContainerInterface* container,
                                     AttributeFacadeFactoryInterface* factory) {
        return {container, factory, kEndIndex};
    }

    JSONAttributeIterator& operator++();
    std::shared_ptr<IviAttributeBaseInterface> operator*() const;
    friend bool operator==(const JSONAttributeIterator& a, const JSONAttributeIterator& b) {
        return a.container_ == b.container_ && a.factory_ == b.factory_ && a.index_ == b.index_ &&
               a.key_ == b.key_;
    }

private:
    void settle();

    JSONAttributeContainerInterface* container_;
    AttributeFacadeFactoryInterface* factory_;
    std::uint64_t index_;
    AttributeKey key_;
};

/// Copies one value of the type code from SOURCE to DESTINATION (both of that
/// value type, else std::bad_cast); another code copies nothing.
void copyAttributeValue(std::int32_t type, IviAttributeBaseInterface& source,
                        IviAttributeBaseInterface& destination);

} // namespace impexp
