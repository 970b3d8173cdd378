/*
 * Calls the plug-in's exported functions by name and turns their status codes into exceptions or
 * recorded warnings. A read or reset takes the session handle from the wrapper, gets a Library,
 * looks the function up by its position in the suffix table, calls it and passes the result to
 * judge. The Library comes from a hold that is still alive, or is loaded for that one call and
 * unloaded when the call's shared pointer goes. Reads of fixed-size types share one template,
 * while strings need their own path because their length is not known beforehand.
 */
#include "impexp/importexport/GetDesiredAttributeHelper.h"

#include <cstring>
#include <utility>
#include <vector>

#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "support/dynlib.h"
#include "support/exception.h"

namespace impexp {

namespace {

/// The export's option that selects the value the user asked for.
constexpr ViInt32 kDesiredValue = 1;

/// An error of the plug-in is raised with its own code; a warning joins the
/// session's error information unless that already holds something.
void judge(miivi::IviWrapperInterface& wrapper, ViStatus result) {
    // Only negative codes leave by exception. Zero passes through both tests without effect, so
    // callers can hand over 0 to say there is nothing to judge.
    if (result < 0) {
        static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME, "error"};
        qverr::raiseWith(result, &site, qverr::kTranslatorTarvex, [](qverr::ErrorPayload) {});
    }
    if (result > 0)
        wrapper.setErrorInfo(VI_FALSE, result, 0, VI_NULL, 0);
}

/// The plug-in's functions used here, by position.
enum Function {
    // The order has to match kSuffixes, since each enumerator is used as an index into it.
    // kFunctions stays last because its value sizes both that table and the address cache.
    kInt32,
    kInt64,
    kReal64,
    kString,
    kAddr,
    kSession,
    kBoolean,
    kReset,
    kResetOne,
    kFunctions
};
// Each suffix is appended to the driver's prefix to form the export's full name. A new function
// needs its entry here at the same position as its enumerator.
constexpr const char* kSuffixes[kFunctions] = {
    "GetAttributeWithOptionsViInt32",   "GetAttributeWithOptionsViInt64",
    "GetAttributeWithOptionsViReal64",  "GetAttributeWithOptionsViString",
    "GetAttributeWithOptionsViAddr",    "GetAttributeWithOptionsViSession",
    "GetAttributeWithOptionsViBoolean", "ResetAllAttributes",
    "ResetAttribute"};

} // namespace

/// One load of the library, with the functions found in it so far.
class GetDesiredAttributeHelper::Library {
public:
    // If the load fails, the constructor throws and the destructor does not run, so
    // qvdynlib_unload is called just for a handle that was really obtained.
    Library(const std::string& fileName, const std::string& prefix) : prefix_(prefix) {
        qverr_Status status;
        qverr_Status_init(&status);
        handle_ = qvdynlib_load(fileName.c_str(), qvdynlib_kImmediateGlobal, &status);
        qverr::throwIfError(&status);
    }
    ~Library() { qvdynlib_unload(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The cast cannot check F against the export, so the caller must name the exact signature of
    // the function at that position. The pointer returned is valid only while this Library lives.
    template <class F> F function(int which) {
        void*& address = functions_[which];
        if (!address) {
            qverr_Status status;
            qverr_Status_init(&status);
            void* found =
                qvdynlib_getSymbol(handle_, (prefix_ + kSuffixes[which]).c_str(), &status);
            qverr::throwIfError(&status);
            // Stored after the status check, so a failed look-up leaves the slot null and the next
            // call searches again.
            address = found;
        }
        return reinterpret_cast<F>(address);
    }

private:
    std::string prefix_;
    void* handle_ = nullptr;
    void* functions_[kFunctions] = {};
};

GetDesiredAttributeHelper::GetDesiredAttributeHelper(std::string libraryFileName,
                                                     std::string functionPrefix)
    : libraryFileName_(std::move(libraryFileName)), functionPrefix_(std::move(functionPrefix)) {}

GetDesiredAttributeHelper::~GetDesiredAttributeHelper() = default;

// A freshly loaded Library is not stored in held_. It therefore belongs to the caller alone and is
// unloaded at the end of the caller's scope, unless hold() made the request.
std::shared_ptr<GetDesiredAttributeHelper::Library> GetDesiredAttributeHelper::library() {
    if (std::shared_ptr<Library> held = held_.lock())
        return held;
    return std::make_shared<Library>(libraryFileName_, functionPrefix_);
}

std::shared_ptr<void> GetDesiredAttributeHelper::hold() {
    std::shared_ptr<Library> held = library();
    // A weak reference lets the holders decide the lifetime. A second hold() while the first is
    // alive gets the same Library, and once the last is dropped lock() fails and reads load for
    // themselves again.
    held_ = held;
    return held;
}

template <class T>
void GetDesiredAttributeHelper::readValue(miivi::IviWrapperInterface& wrapper, const char* channel,
                                          ViAttr id, int which, T& value) {
    using Read = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, T*);
    const ViSession vi = wrapper.getSession();
    // This local pointer must outlive the call below: without a hold it is the sole owner, and
    // dropping it early would unload the code being run.
    const std::shared_ptr<Library> loaded = library();
    const Read read = loaded->function<Read>(which);
    judge(wrapper, read(vi, channel, id, kDesiredValue, &value));
}

void GetDesiredAttributeHelper::readViInt32(miivi::IviWrapperInterface& wrapper,
                                            const char* channel, ViAttr id, ViInt32& value) {
    readValue(wrapper, channel, id, kInt32, value);
}

void GetDesiredAttributeHelper::readViInt64(miivi::IviWrapperInterface& wrapper,
                                            const char* channel, ViAttr id, ViInt64& value) {
    readValue(wrapper, channel, id, kInt64, value);
}

void GetDesiredAttributeHelper::readViReal64(miivi::IviWrapperInterface& wrapper,
                                             const char* channel, ViAttr id, ViReal64& value) {
    readValue(wrapper, channel, id, kReal64, value);
}

void GetDesiredAttributeHelper::readViAddr(miivi::IviWrapperInterface& wrapper, const char* channel,
                                           ViAttr id, ViAddr& value) {
    readValue(wrapper, channel, id, kAddr, value);
}

void GetDesiredAttributeHelper::readViSession(miivi::IviWrapperInterface& wrapper,
                                              const char* channel, ViAttr id, ViSession& value) {
    readValue(wrapper, channel, id, kSession, value);
}

void GetDesiredAttributeHelper::readViBoolean(miivi::IviWrapperInterface& wrapper,
                                              const char* channel, ViAttr id, ViBoolean& value) {
    readValue(wrapper, channel, id, kBoolean, value);
}

void GetDesiredAttributeHelper::readViString(miivi::IviWrapperInterface& wrapper,
                                             const char* channel, ViAttr id, std::string& value) {
    using Read = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, ViInt32, ViChar[]);
    const ViSession vi = wrapper.getSession();
    const std::shared_ptr<Library> loaded = library();
    const Read read = loaded->function<Read>(kString);
    // Most values fit a small buffer: one read instead of a size query and a
    // read. Any other answer (a size or a warning) takes the query's way.
    char small[256];
    // The buffer size goes along with the call. With 256 bytes, an answer of 0 means the text is
    // already in the buffer, and a positive one leads to the size query.
    const ViStatus first = read(vi, channel, id, kDesiredValue, sizeof small, small);
    // A positive answer may be a size, so it is masked to 0 here and not recorded as a warning.
    judge(wrapper, first < 0 ? first : 0);
    if (first == 0) {
        // The scan stops at 255 characters, which bounds the copy even if no terminator was
        // written.
        value.assign(small, ::strnlen(small, sizeof small - 1));
        return;
    }
    // With size 0 and no buffer, a positive answer is the byte count needed. A text reported as
    // 300 bytes gets a buffer of 301 and is then read with size 300.
    const ViStatus size = read(vi, channel, id, kDesiredValue, 0, VI_NULL);
    judge(wrapper, size < 0 ? size : 0);
    if (size == 0) {
        value.clear();
        return;
    }
    // The extra zeroed byte lies beyond the size passed to the export, so the assignment from a C
    // string below finds an end.
    std::vector<ViChar> buffer(static_cast<std::size_t>(size) + 1, '\0');
    // Here a positive result is a real warning, so it goes to judge unmasked.
    judge(wrapper, read(vi, channel, id, kDesiredValue, size, buffer.data()));
    value = buffer.data();
}

void GetDesiredAttributeHelper::resetAllAttributes(miivi::IviWrapperInterface& wrapper) {
    using Reset = ViStatus (*)(ViSession);
    const ViSession vi = wrapper.getSession();
    const std::shared_ptr<Library> loaded = library();
    // The call runs while the local pointer holds the library, and judge sees the status
    // afterwards, as in readValue.
    judge(wrapper, loaded->function<Reset>(kReset)(vi));
}

void GetDesiredAttributeHelper::resetAttribute(miivi::IviWrapperInterface& wrapper,
                                               const char* channel, ViAttr id) {
    using Reset = ViStatus (*)(ViSession, ViConstString, ViAttr);
    const ViSession vi = wrapper.getSession();
    const std::shared_ptr<Library> loaded = library();
    judge(wrapper, loaded->function<Reset>(kResetOne)(vi, channel, id));
}

} // namespace impexp
