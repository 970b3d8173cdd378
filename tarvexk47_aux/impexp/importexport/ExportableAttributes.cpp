/*
 * Moves attribute values between an engine session and a JSON container, in both directions. Two
 * iterators walk the engine's list, one over exportable attributes and one over their channels,
 * and fill a table of facades keyed by attribute and channel. Export copies the values set by the
 * user from the table's facades to those a factory makes for the container; import copies them
 * back, with special care for attributes that change others. Saving and restoring the session's
 * own options is separate from the table.
 */
#include "impexp/importexport/ExportableAttributes.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include "impexp/importexport/AttributeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "support/exception.h"

namespace impexp {

namespace {

/// Not readable or writable, for the driver or for the user.
constexpr IviAttrFlags kAccessFlags = IVI_VAL_NOT_READABLE | IVI_VAL_NOT_WRITABLE |
                                      IVI_VAL_NOT_USER_READABLE | IVI_VAL_NOT_USER_WRITABLE;

/// The options of the session itself, which its option text carries.
constexpr ViAttr kSessionOptions[] = {
    IVI_ATTR_RANGE_CHECK,      IVI_ATTR_QUERY_INSTRUMENT_STATUS, IVI_ATTR_CACHE,
    IVI_ATTR_SIMULATE,         IVI_ATTR_RECORD_COERCIONS,        IVI_ATTR_DRIVER_SETUP,
    IVI_ATTR_INTERCHANGE_CHECK};

/// The plug-in's attributes that are spread over others, with the others
/// (each on every channel it has); 0 ends a list.
struct WriterOfOthers {
    ViAttr id;
    // A list of three fills the array and leaves no closing 0, so a reader must stop at the
    // array's end as well as at a 0.
    ViAttr written[3];
};
constexpr WriterOfOthers kWritersOfOthers[] = {
    {1250109, {1150067, 1250015, 1250011}}, // Acquisition Start Time: initial-X switch,
                                            // trigger delay, reference position
    {1250607, {1150040}}, // Meas High Ref: each channel's high reference level
    {1250608, {1150038}}, // Meas Low Ref: each channel's low reference level
    {1250609, {1150039}}, // Meas Mid Ref: each channel's mid reference level
};

const WriterOfOthers* writerOfOthers(ViAttr id) noexcept {
    for (const WriterOfOthers& writer : kWritersOfOthers)
        if (writer.id == id)
            return &writer;
    return nullptr;
}

/// A value of any of the seven types, as a facade reads it.
using AnyValue =
    std::variant<std::monostate, ViInt32, ViInt64, ViReal64, std::string, ViAddr, ViSession,
                 ViBoolean>;

// The cast to a reference throws std::bad_cast if the facade is of another type. The handlers for
// qverr::Exception in this code do not catch that, so the type given must be the facade's own.
template <class T> AnyValue readAs(IviAttributeBaseInterface& facade) {
    return dynamic_cast<IviAttributeInterface<T>&>(facade).getValue();
}

// A type outside the seven yields the empty alternative, index 0, which importAttributes treats as
// nothing to write back.
AnyValue readAnyValue(std::int32_t type, IviAttributeBaseInterface& facade) {
    switch (type) {
    case IVI_VAL_INT32:
        return readAs<ViInt32>(facade);
    case IVI_VAL_INT64:
        return readAs<ViInt64>(facade);
    case IVI_VAL_REAL64:
        return readAs<ViReal64>(facade);
    case IVI_VAL_STRING:
        return readAs<std::string>(facade);
    case IVI_VAL_ADDR:
        return readAs<ViAddr>(facade);
    case IVI_VAL_SESSION:
        return readAs<ViSession>(facade);
    case IVI_VAL_BOOLEAN:
        return readAs<ViBoolean>(facade);
    default:
        return {};
    }
}

// The stored alternative selects the facade type to cast to, so the value must come from a facade
// of the same type. An empty value writes nothing.
void writeAnyValue(const AnyValue& value, IviAttributeBaseInterface& facade) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (!std::is_same_v<T, std::monostate>)
                dynamic_cast<IviAttributeInterface<T>&>(facade).setValue(v);
        },
        value);
}

[[noreturn]] void raiseBeyondEnd() {
    QVERR_RAISE_DETAILS(qvmxl::kErrorOutOfRange, qverr::kTranslatorTarvex,
                        [](qverr::ErrorPayload) {});
}

// Both casts and the read come before the write, so a mismatched type or a failed read leaves the
// destination unwritten.
template <class T>
void copyAs(IviAttributeBaseInterface& source, IviAttributeBaseInterface& destination) {
    auto& from = dynamic_cast<IviAttributeInterface<T>&>(source);
    auto& to = dynamic_cast<IviAttributeInterface<T>&>(destination);
    to.setValue(from.getValue());
}

} // namespace

// Takes the value together with the mark for having been set by the user, because
// writeSessionOptions restores both.
SessionOptions readSessionOptions(miivi::IviWrapperInterface& wrapper) {
    SessionOptions options;
    for (const ViAttr id : {IVI_ATTR_RANGE_CHECK, IVI_ATTR_QUERY_INSTRUMENT_STATUS, IVI_ATTR_CACHE,
                            IVI_ATTR_RECORD_COERCIONS, IVI_ATTR_INTERCHANGE_CHECK}) {
        ViBoolean value = VI_FALSE;
        wrapper.getAttributeViBoolean("", id, 0, &value, 0);
        options.push_back({id, value, wrapper.attributeWasSetByUser("", id) != VI_FALSE});
    }
    return options;
}

void writeSessionOptions(miivi::IviWrapperInterface& wrapper, const SessionOptions& options) {
    for (const SessionOption& option : options) {
        ViBoolean value = VI_FALSE;
        wrapper.getAttributeViBoolean("", option.id, 0, &value, 0);
        const bool marked = wrapper.attributeWasSetByUser("", option.id) != VI_FALSE;
        // A difference in the mark alone still leads to a write: an option now TRUE and marked,
        // but saved as TRUE and unmarked, is reset and then set to TRUE with the flag that keeps
        // it unmarked.
        if (value == option.value && marked == option.setByUser)
            continue;
        // Only a reset takes the mark away; the value then goes back unmarked.
        if (marked && !option.setByUser)
            wrapper.resetAttribute("", option.id, 0);
        wrapper.setAttributeViBoolean("", option.id,
                                      option.setByUser ? 0 : IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                      option.value, 0);
    }
}

bool writesOtherAttributes(ViAttr id) noexcept {
    return writerOfOthers(id) != nullptr;
}

// One access flag is enough to exclude an attribute, even if it concerns only the user or only
// writing, since a value must be readable for export and writable for import.
bool isExportableAttribute(ViBoolean available, IviAttrFlags flags, ViAttr id) noexcept {
    return available == VI_TRUE && (flags & kAccessFlags) == 0 &&
           std::find(std::begin(kSessionOptions), std::end(kSessionOptions), id) ==
               std::end(kSessionOptions);
}

bool isExportableAttribute(miivi::IviWrapperInterface& wrapper, ViAttr id) {
    const ViBoolean available = wrapper.attributeIsAvailable(id);
    IviAttrFlags flags = 0;
    wrapper.getAttributeFlags(id, &flags, 0);
    return isExportableAttribute(available, flags, id);
}

// ---- positions in the engine's attribute list ----------------------------------------

IviAttributeIndexIterator IviAttributeIndexIterator::begin(miivi::IviWrapperInterface* wrapper) {
    // From before the first entry, so that an empty list is its own end.
    IviAttributeIndexIterator position(wrapper, 0, kEndId);
    // Position 0 lies before the first entry because the engine's list is read from index 1 on.
    // The increment also skips leading entries that cannot be exported.
    ++position;
    return position;
}

IviAttributeIndexIterator
IviAttributeIndexIterator::end(miivi::IviWrapperInterface* wrapper) noexcept {
    return {wrapper, kEndIndex, kEndId};
}

// Moves on to the next exportable attribute or to the end position. With three attributes and
// index 0 it tries 1, 2 and 3; if none qualifies, the test 3 >= 3 sets the end. The count is asked
// once per step, not once per walk.
IviAttributeIndexIterator& IviAttributeIndexIterator::operator++() {
    ViInt32 count = 0;
    wrapper_->getNumAttributes(&count, 0);
    while (true) {
        if (index_ >= count) {
            index_ = kEndIndex;
            id_ = kEndId;
            return *this;
        }
        ++index_;
        wrapper_->getNthAttribute(index_, &id_, 0);
        if (isExportableAttribute(*wrapper_, id_))
            return *this;
    }
}

// ---- facades of the exportable attributes --------------------------------------------

ExportableAttributeIterator
ExportableAttributeIterator::begin(miivi::IviWrapperInterface* wrapper,
                                   AttributeFacadeFactoryInterface* factory) {
    ExportableAttributeIterator it(wrapper, factory, IviAttributeIndexIterator::begin(wrapper));
    // The end position has no attribute whose channels could be asked for, so load() must not run
    // there.
    if (!(it.position_ == IviAttributeIndexIterator::end(wrapper)))
        it.load();
    return it;
}

ExportableAttributeIterator
ExportableAttributeIterator::end(miivi::IviWrapperInterface* wrapper,
                                 AttributeFacadeFactoryInterface* factory) noexcept {
    return {wrapper, factory, IviAttributeIndexIterator::end(wrapper)};
}

// A null name becomes an empty one, which operator++ takes to mean that there is no channel at
// this index.
std::string ExportableAttributeIterator::nthRepCapName(ViInt32 index) const {
    ViConstString name = nullptr;
    wrapper_->getNthRepCapName(repCapIdentifier_.c_str(), index, &name, 0);
    return name ? name : "";
}

// Sets up the first facade of the attribute at the current position. An attribute without a
// repeated capability gets an empty channel and index 0; otherwise the first channel, index 1, is
// used and operator++ counts on from there.
void ExportableAttributeIterator::load() {
    const ViAttr id = position_.attributeId();
    ViConstString identifier = nullptr;
    wrapper_->getAttributeRepCapName(id, &identifier, 0);
    repCapIdentifier_ = identifier ? identifier : "";
    std::string channel;
    if (repCapIdentifier_.empty()) {
        repCapIndex_ = 0;
    } else {
        repCapIndex_ = 1;
        channel = nthRepCapName(1);
    }
    facade_ = factory_->create({id, std::move(channel)});
}

// At the end the facade and the channel state are cleared, so that nothing of the last attribute
// is kept.
void ExportableAttributeIterator::nextAttribute() {
    ++position_;
    if (position_ == IviAttributeIndexIterator::end(wrapper_)) {
        facade_.reset();
        repCapIdentifier_.clear();
        repCapIndex_ = 0;
    } else {
        load();
    }
}

// Visits all channels of one attribute before the next attribute. With channels "0" and "1", index
// 1 gives "0", index 2 gives "1", and the empty name at index 3 moves on to the next attribute.
ExportableAttributeIterator& ExportableAttributeIterator::operator++() {
    if (repCapIdentifier_.empty()) {
        nextAttribute();
        return *this;
    }
    ++repCapIndex_;
    std::string name = nthRepCapName(repCapIndex_);
    if (name.empty())
        nextAttribute();
    else
        facade_ = factory_->create({position_.attributeId(), std::move(name)});
    return *this;
}

// ---- the table -----------------------------------------------------------------------

/// A facade with what the engine reports of its attribute once and for all.
struct ExportableAttributeInformation::Entry {
    AttributeKey key;
    std::shared_ptr<IviAttributeBaseInterface> facade;
    std::int32_t type;
    std::string name;
};

namespace {

using TableEntry = ExportableAttributeInformation::Entry;

namespace bmi = boost::multi_index;
using EntryTable = bmi::multi_index_container<
    TableEntry,
    bmi::indexed_by<bmi::sequenced<>,
                    bmi::hashed_unique<bmi::member<TableEntry, AttributeKey, &TableEntry::key>,
                                       AttributeKeyHash>>>;

} // namespace

// The first index keeps the order of insertion, which the export follows; the second finds an
// entry by its key and admits each key once.
struct ExportableAttributeInformation::Table {
    EntryTable entries;
};

// Walks the range once and keeps its facades, so later reads and writes go through the same
// objects. The order of the table is that of the range.
ExportableAttributeInformation::ExportableAttributeInformation(ExportableAttributeIterator begin,
                                                               ExportableAttributeIterator end)
    : table_(std::make_unique<Table>()) {
    for (; !(begin == end); ++begin) {
        std::shared_ptr<IviAttributeBaseInterface> facade = *begin;
        // An attribute of a type without facade takes no part.
        if (!facade)
            continue;
        AttributeKey key = facade->getKey();
        // The first facade of a key wins. Testing here spares a repeated one the queries for type
        // and name.
        if (table_->entries.get<1>().count(key) != 0)
            continue;
        // Type and name never change for a session's attribute: asked once.
        const std::int32_t type = facade->getType();
        // Asked before the facade is moved into the entry below; afterwards the local pointer is
        // empty.
        std::string name = facade->getName();
        table_->entries.push_back(
            TableEntry{std::move(key), std::move(facade), type, std::move(name)});
    }
}

// Defined here, where Table is complete, because the unique_ptr needs the full type to delete it.
ExportableAttributeInformation::~ExportableAttributeInformation() = default;

std::size_t ExportableAttributeInformation::size() const noexcept {
    return table_->entries.size();
}

// Finds by hash; only a miss scans the table, to tell a known attribute with a wrong channel from
// an attribute that is not there at all. The reference returned is to the table's own entry and is
// valid as long as the table.
const TableEntry& ExportableAttributeInformation::lookUp(const AttributeKey& key) const {
    const auto& byKey = table_->entries.get<1>();
    if (const auto found = byKey.find(key); found != byKey.end())
        return *found;
    for (const TableEntry& entry : table_->entries) {
        if (entry.key.id == key.id)
            raiseUnknownChannel(key.id, key.channel);
    }
    raiseAttributeNotFound(key.id);
}

std::int32_t ExportableAttributeInformation::getAttributeType(const AttributeKey& key) const {
    return lookUp(key).type;
}

// Gives what the facade reads at the moment of the call. Only 32-bit integer attributes will do:
// for another type the cast throws.
void ExportableAttributeInformation::getDefaultValue(const AttributeKey& key,
                                                     ViInt32& value) const {
    value = dynamic_cast<IviAttributeInterface<ViInt32>&>(*lookUp(key).facade).getValue();
}

// The first value that cannot be read ends the export. The container then already holds the
// entries added so far, including the one that failed.
void ExportableAttributeInformation::exportAttributes(
    AttributeFacadeFactoryInterface& factory, JSONAttributeContainerInterface& container) const {
    // Called inside the handler of the failed read: rethrow it as it came.
    exportReadableAttributes(factory, container, [](const qverr::Exception&) { throw; });
}

// Goes on after a failed read and returns the keys concerned, which the caller can pass to
// importAttributes as leftOut. The callback may be empty; if it throws, the export ends there.
// Exceptions other than qverr::Exception are not held back.
std::vector<AttributeKey> ExportableAttributeInformation::exportReadableAttributes(
    AttributeFacadeFactoryInterface& factory, JSONAttributeContainerInterface& container,
    const std::function<void(const qverr::Exception&)>& onUnreadable) const {
    std::vector<AttributeKey> unreadable;
    for (const TableEntry& entry : table_->entries) {
        IviAttributeBaseInterface& source = *entry.facade;
        // Values the user did not set get no entry, so the container holds only departures made by
        // the user.
        if (!source.wasSetByUser())
            continue;
        container.add(entry.key, entry.type, entry.name);
        const std::shared_ptr<IviAttributeBaseInterface> destination = factory.create(entry.key);
        try {
            copyAttributeValue(entry.type, source, *destination);
        } catch (const qverr::Exception& failed) {
            // The entry keeps no value of the session: it is left out when
            // the container is applied.
            unreadable.push_back(entry.key);
            if (onUnreadable)
                onUnreadable(failed);
        }
    }
    return unreadable;
}

void ExportableAttributeInformation::importAttributes(
    AttributeFacadeFactoryInterface& factory, JSONAttributeContainerInterface& container) const {
    importAttributes(factory, container, {}, nullptr);
}

// Without a resetter importAttributes neither keeps nor gives back the values that writing
// attributes change, as it could not restore an attribute to unset.
void ExportableAttributeInformation::setAttributeResetter(
    std::function<void(const AttributeKey&)> reset) {
    resetAttribute_ = std::move(reset);
}

// Applies the container in two passes, attributes that write others first. Before the first pass
// it notes what those will overwrite, and between the passes it restores it. FailedAt, if given,
// receives the key of an entry whose write was refused; entries applied before that stay applied.
void ExportableAttributeInformation::importAttributes(AttributeFacadeFactoryInterface& factory,
                                                      JSONAttributeContainerInterface& container,
                                                      const std::vector<AttributeKey>& leftOut,
                                                      AttributeKey* failedAt) const {
    // A key in leftOut counts as not applied even though the container has it, so the session's
    // value for it is kept and restored.
    const auto appliedLater = [&](const AttributeKey& key) {
        return container.contains(key) &&
               std::find(leftOut.begin(), leftOut.end(), key) == leftOut.end();
    };
    // What an attribute that writes others writes, and no later entry sets,
    // is the session's: kept before the writers, given back after them (a
    // channel level the user reset after a session-wide level stays reset).
    struct KeptWritten {
        // Points into the table, which does not change during the import; its address also serves
        // to recognise an entry already kept.
        const TableEntry* entry;
        bool setByUser;
        AnyValue value; // empty: not readable
    };
    std::vector<KeptWritten> kept;
    // Looks through the whole table because a written attribute has one entry per channel. If
    // 1250607 is applied and the container sets 1150040 on channel "0" only, then the entry for
    // channel "1" is kept and that for "0" is not.
    const auto keepWrittenBy = [&](ViAttr writerId) {
        const WriterOfOthers* writer = writerOfOthers(writerId);
        if (writer == nullptr || !resetAttribute_)
            return;
        for (const ViAttr written : writer->written) {
            if (written == 0)
                break;
            for (const TableEntry& entry : table_->entries) {
                if (entry.key.id != written || appliedLater(entry.key) ||
                    std::any_of(kept.begin(), kept.end(),
                                [&](const KeptWritten& k) { return k.entry == &entry; }))
                    continue;
                // The mark is noted apart from the value because it decides how the entry is
                // restored, even when the value cannot be read.
                KeptWritten keep{&entry, entry.facade->wasSetByUser(), {}};
                try {
                    keep.value = readAnyValue(entry.type, *entry.facade);
                } catch (const qverr::Exception&) {
                    // Not readable: a value the user set cannot be written back either.
                }
                kept.push_back(std::move(keep));
            }
        }
    };
    const auto giveBackWritten = [&]() {
        for (const KeptWritten& k : kept) {
            try {
                // An attribute the user had not set is reset, since writing its old value would
                // mark it as set. One the user had set gets its value back, unless that could not
                // be read.
                if (!k.setByUser)
                    resetAttribute_(k.entry->key);
                else if (k.value.index() != 0)
                    writeAnyValue(k.value, *k.entry->facade);
            } catch (const qverr::Exception&) {
                // The key reported is that of the attribute being restored, which need not be in
                // the container.
                if (failedAt != nullptr)
                    *failedAt = k.entry->key;
                throw;
            }
        }
    };

    // Attributes that write others go first: every later entry then keeps
    // the value the container gives it.
    const auto end = JSONAttributeIterator::end(&container, &factory);
    for (const bool writers : {true, false}) {
        if (writers) {
            // The values are noted for all writers before the first of them is applied; otherwise
            // a later note could already contain what an earlier writer wrote.
            for (std::size_t index = 0; index < container.size(); ++index) {
                const AttributeKey key = container.getKeyAt(index);
                if (writesOtherAttributes(key.id) && appliedLater(key))
                    keepWrittenBy(key.id);
            }
        }
        // Counts along with the iterator, which hands out facades but not the place in the
        // container. Both advance in the loop header, so the continue statements below cannot part
        // them.
        std::size_t index = 0;
        for (auto it = JSONAttributeIterator::begin(&container, &factory); !(it == end);
             ++it, ++index) {
            const AttributeKey key = container.getKeyAt(index);
            if (writesOtherAttributes(key.id) != writers)
                continue;
            if (std::find(leftOut.begin(), leftOut.end(), key) != leftOut.end())
                continue;
            const std::shared_ptr<IviAttributeBaseInterface> source = *it;
            // Tested before the table is searched, so an entry not marked as set raises no error
            // for an attribute the session does not have.
            if (!source->wasSetByUser())
                continue;
            // Outside the try block: a key missing from the table raises lookUp's own error,
            // without the details added below and without setting failedAt.
            const TableEntry& target = lookUp(key);
            try {
                // The type comes from the table, thus from the session's attribute, not from the
                // container.
                copyAttributeValue(target.type, *source, *target.facade);
            } catch (qverr::Exception& refused) {
                // Caught by non-const reference so that the details added to the status travel on
                // when the same exception is rethrown. The index counts from 0: the third entry is
                // reported as "#/attributes/2".
                if (failedAt != nullptr)
                    *failedAt = key;
                // The driver's own error, with the entry it refused.
                (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &refused.status)
                    .addUsageUint32(kUsageTypeAttributeId, key.id)
                    .addUsageString(kUsageTypeChannelName, key.channel)
                    .addUsageString(kUsageTypeAttributeConfigurationEntry,
                                    "#/attributes/" + std::to_string(index));
                throw;
            }
        }
        // Restoring must wait until all writers are done, or the next one could overwrite a
        // restored value; it comes before the second pass, whose entries have the last word.
        if (writers)
            giveBackWritten();
    }
}

// ---- walking a container -------------------------------------------------------------

JSONAttributeIterator::JSONAttributeIterator(JSONAttributeContainerInterface* container,
                                             AttributeFacadeFactoryInterface* factory,
                                             std::uint64_t index)
    : container_(container), factory_(factory), index_(index) {
    // Makes an iterator over an empty container equal to the end from the start.
    settle();
}

// Turns an index at or beyond the container's size into the one end index with an empty key;
// otherwise it fetches the key for operator*. The size is asked at each step.
void JSONAttributeIterator::settle() {
    if (index_ != kEndIndex && index_ < container_->size()) {
        key_ = container_->getKeyAt(static_cast<std::size_t>(index_));
    } else {
        index_ = kEndIndex;
        key_ = AttributeKey{};
    }
}

JSONAttributeIterator& JSONAttributeIterator::operator++() {
    // Stepping past the end raises an error instead of staying there, so a loop must compare with
    // end() first.
    if (index_ == kEndIndex)
        raiseBeyondEnd();
    ++index_;
    settle();
    return *this;
}

// Asks the factory anew at each call and keeps no facade, so a caller that needs it more than once
// should hold on to the pointer.
std::shared_ptr<IviAttributeBaseInterface> JSONAttributeIterator::operator*() const {
    if (index_ == kEndIndex)
        raiseBeyondEnd();
    return factory_->create(key_);
}

// Both facades must be of the given type. For a type outside the seven nothing is copied and no
// error is raised.
void copyAttributeValue(std::int32_t type, IviAttributeBaseInterface& source,
                        IviAttributeBaseInterface& destination) {
    switch (type) {
    case IVI_VAL_INT32:
        copyAs<ViInt32>(source, destination);
        break;
    case IVI_VAL_INT64:
        copyAs<ViInt64>(source, destination);
        break;
    case IVI_VAL_REAL64:
        copyAs<ViReal64>(source, destination);
        break;
    case IVI_VAL_STRING:
        copyAs<std::string>(source, destination);
        break;
    case IVI_VAL_ADDR:
        copyAs<ViAddr>(source, destination);
        break;
    case IVI_VAL_SESSION:
        copyAs<ViSession>(source, destination);
        break;
    case IVI_VAL_BOOLEAN:
        copyAs<ViBoolean>(source, destination);
        break;
    default:
        break;
    }
}

} // namespace impexp
