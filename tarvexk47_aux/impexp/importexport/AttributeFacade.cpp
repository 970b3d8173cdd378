/*
 * Gives one attribute value a common typed form, whether it sits in the live session or in a JSON
 * container. A factory looks up the key's type code and picks the matching template instance,
 * whose constructor then checks the key. Session reads go through the desired-value reader,
 * session writes straight to the wrapper. Facades and factories hold plain pointers and free none
 * of them, so wrapper, reader and container must outlive what is built on them. For a type code
 * outside the seven, the session factory returns null while the container factory raises an error.
 */
#include "impexp/importexport/AttributeFacade.h"

#include <utility>

#include "impexp/importexport/AttributeErrors.h"
#include "miivi/iviwrapper/AttributeAccess.h"
#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace impexp {

namespace {

/// Type code an engine query starts from, answered when it writes nothing.
constexpr ViInt32 kNoType = 14;

// Overloading on the output argument lets the facade template use one name for seven reader
// methods. This relies on the seven value types being distinct C++ types.
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViInt32& value) {
    reader.readViInt32(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViInt64& value) {
    reader.readViInt64(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViReal64& value) {
    reader.readViReal64(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, std::string& value) {
    reader.readViString(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViAddr& value) {
    reader.readViAddr(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViSession& value) {
    reader.readViSession(wrapper, channel, id, value);
}
void readDesired(GetAttributeHelperInterface& reader, miivi::IviWrapperInterface& wrapper,
                 const char* channel, ViAttr id, ViBoolean& value) {
    reader.readViBoolean(wrapper, channel, id, value);
}

} // namespace

template <class T>
AttributeFacade<T>::AttributeFacade(miivi::IviWrapperInterface* wrapper,
                                    GetAttributeHelperInterface* reader, AttributeKey key)
    : wrapper_(wrapper), reader_(reader), key_(std::move(key)) {
    // The checks read key_ because key has already been moved from. The identifier is tested
    // first, so an unavailable attribute is reported as such and not as a bad channel.
    if (wrapper_->attributeIsAvailable(key_.id) == VI_FALSE)
        raiseAttributeNotFound(key_.id);
    // Warnings count as refusals too: the channel must be plainly valid.
    if (wrapper_->validateAttrForRepCapName(key_.channel.c_str(), key_.id, 1) != VI_SUCCESS)
        raiseChannelNotValid(key_.id, key_.channel);
}

template <class T> std::string AttributeFacade<T>::getName() const {
    // The buffer starts zeroed, so a call that writes nothing gives an empty name; the NUL set
    // afterwards keeps the string conversion within the 256 bytes.
    ViChar name[256] = {};
    wrapper_->getAttributeName(key_.id, static_cast<ViInt32>(sizeof name), name, 0);
    name[sizeof name - 1] = '\0';
    return name;
}

template <class T> std::int32_t AttributeFacade<T>::getType() const {
    ViInt32 type = kNoType;
    wrapper_->getAttributeType(key_.id, &type, 0);
    return type;
}

template <class T> bool AttributeFacade<T>::wasSetByUser() const {
    return wrapper_->attributeWasSetByUser(key_.channel.c_str(), key_.id) == VI_TRUE;
}

template <class T> T AttributeFacade<T>::getValue() const {
    // Value-initialised, so a reader that leaves the argument alone yields 0, a null address or an
    // empty string.
    T value{};
    readDesired(*reader_, *wrapper_, key_.channel.c_str(), key_.id, value);
    return value;
}

template <class T> void AttributeFacade<T>::setValue(const T& value) {
    miivi::setAttribute<T>(*wrapper_, key_.channel.c_str(), key_.id, IVI_VAL_DIRECT_USER_CALL,
                           value);
}

template <class T>
JSONAttributeFacade<T>::JSONAttributeFacade(JSONAttributeContainerInterface* container,
                                            AttributeKey key)
    : container_(container), key_(std::move(key)) {
    // Tested at construction; later reads and writes look the entry up again by key.
    if (!container_->contains(key_))
        raiseAttributeNotFound(key_.id);
}

template <class T> T JSONAttributeFacade<T>::getValue() const {
    T value{};
    container_->getValue(key_, value);
    return value;
}

// The member templates are defined in this source file, so other sources link against these
// explicit instances. An eighth type needs an entry here, a readDesired overload, container
// accessors that take it and a case in both factories.
#define QV_FACADE_TYPES(X)                                                                         \
    X(ViInt32) X(ViInt64) X(ViReal64) X(std::string) X(ViAddr) X(ViSession) X(ViBoolean)
#define QV_INSTANTIATE(T)                                                                          \
    template class AttributeFacade<T>;                                                             \
    template class JSONAttributeFacade<T>;
QV_FACADE_TYPES(QV_INSTANTIATE)
#undef QV_INSTANTIATE
#undef QV_FACADE_TYPES

std::shared_ptr<IviAttributeBaseInterface> AttributeFacadeFactory::create(const AttributeKey& key) {
    ViInt32 type = kNoType;
    // Asks by identifier alone; the facade's constructor tests the channel later. The status is
    // dropped: if nothing is written, type stays 14, no case matches and the caller gets null, not
    // 0xBFFA000C.
    wrapper_->getAttributeType(key.id, &type, 0);
    switch (type) {
    case IVI_VAL_INT32:
        return std::make_shared<AttributeFacade<ViInt32>>(wrapper_, reader_, key);
    case IVI_VAL_INT64:
        return std::make_shared<AttributeFacade<ViInt64>>(wrapper_, reader_, key);
    case IVI_VAL_REAL64:
        return std::make_shared<AttributeFacade<ViReal64>>(wrapper_, reader_, key);
    case IVI_VAL_STRING:
        return std::make_shared<AttributeFacade<std::string>>(wrapper_, reader_, key);
    case IVI_VAL_ADDR:
        return std::make_shared<AttributeFacade<ViAddr>>(wrapper_, reader_, key);
    case IVI_VAL_SESSION:
        return std::make_shared<AttributeFacade<ViSession>>(wrapper_, reader_, key);
    case IVI_VAL_BOOLEAN:
        return std::make_shared<AttributeFacade<ViBoolean>>(wrapper_, reader_, key);
    default:
        return nullptr;
    }
}

std::shared_ptr<IviAttributeBaseInterface>
JSONAttributeFacadeFactory::create(const AttributeKey& key) {
    switch (container_->getType(key)) {
    case IVI_VAL_INT32:
        return std::make_shared<JSONAttributeFacade<ViInt32>>(container_, key);
    case IVI_VAL_INT64:
        return std::make_shared<JSONAttributeFacade<ViInt64>>(container_, key);
    case IVI_VAL_REAL64:
        return std::make_shared<JSONAttributeFacade<ViReal64>>(container_, key);
    case IVI_VAL_STRING:
        return std::make_shared<JSONAttributeFacade<std::string>>(container_, key);
    case IVI_VAL_ADDR:
        return std::make_shared<JSONAttributeFacade<ViAddr>>(container_, key);
    case IVI_VAL_SESSION:
        return std::make_shared<JSONAttributeFacade<ViSession>>(container_, key);
    case IVI_VAL_BOOLEAN:
        return std::make_shared<JSONAttributeFacade<ViBoolean>>(container_, key);
    default:
        raiseUnknownFacadeType();
    }
}

} // namespace impexp
