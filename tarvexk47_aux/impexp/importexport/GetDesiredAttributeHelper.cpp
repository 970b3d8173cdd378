#include "impexp/importexport/GetDesiredAttributeHelper.h"

#include <utility>
#include <vector>

#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "support/dynlib.h"
#include "support/exception.h"

namespace impexp {

namespace {

/// The export's option that selects the value the user asked for.
constexpr ViInt32 kDesiredValue = 1;

/// One load of the library for the duration of one read.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& fileName) {
        qverr_Status status;
        qverr_Status_init(&status);
        handle_ = qvdynlib_load(fileName.c_str(), qvdynlib_kImmediateGlobal, &status);
        qverr::throwIfError(&status);
    }
    ~LoadedLibrary() { qvdynlib_unload(handle_); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    template <class Function> Function function(const std::string& name) const {
        qverr_Status status;
        qverr_Status_init(&status);
        void* address = qvdynlib_getSymbol(handle_, name.c_str(), &status);
        qverr::throwIfError(&status);
        return reinterpret_cast<Function>(address);
    }

private:
    void* handle_ = nullptr;
};

/// An error of the plug-in is raised with its own code; a warning joins the
/// session's error information unless that already holds something.
void judge(miivi::IviWrapperInterface& wrapper, ViStatus result) {
    if (result < 0) {
        static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME, "error"};
        qverr::raiseWith(result, &site, qverr::kTranslatorTarvex, [](qverr::ErrorPayload) {});
    }
    if (result > 0)
        wrapper.setErrorInfo(VI_FALSE, result, 0, VI_NULL, 0);
}

std::string functionName(const std::string& prefix, const char* typeName) {
    return prefix + "GetAttributeWithOptionsVi" + typeName;
}

} // namespace

GetDesiredAttributeHelper::GetDesiredAttributeHelper(std::string libraryFileName,
                                                     std::string functionPrefix)
    : libraryFileName_(std::move(libraryFileName)), functionPrefix_(std::move(functionPrefix)) {}

template <class T>
void GetDesiredAttributeHelper::readValue(miivi::IviWrapperInterface& wrapper, const char* channel,
                                          ViAttr id, const char* typeName, T& value) {
    using Read = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, T*);
    const ViSession vi = wrapper.getSession();
    const LoadedLibrary library(libraryFileName_);
    const Read read = library.function<Read>(functionName(functionPrefix_, typeName));
    judge(wrapper, read(vi, channel, id, kDesiredValue, &value));
}

void GetDesiredAttributeHelper::readViInt32(miivi::IviWrapperInterface& wrapper,
                                            const char* channel, ViAttr id, ViInt32& value) {
    readValue(wrapper, channel, id, "Int32", value);
}

void GetDesiredAttributeHelper::readViInt64(miivi::IviWrapperInterface& wrapper,
                                            const char* channel, ViAttr id, ViInt64& value) {
    readValue(wrapper, channel, id, "Int64", value);
}

void GetDesiredAttributeHelper::readViReal64(miivi::IviWrapperInterface& wrapper,
                                             const char* channel, ViAttr id, ViReal64& value) {
    readValue(wrapper, channel, id, "Real64", value);
}

void GetDesiredAttributeHelper::readViAddr(miivi::IviWrapperInterface& wrapper, const char* channel,
                                           ViAttr id, ViAddr& value) {
    readValue(wrapper, channel, id, "Addr", value);
}

void GetDesiredAttributeHelper::readViSession(miivi::IviWrapperInterface& wrapper,
                                              const char* channel, ViAttr id, ViSession& value) {
    readValue(wrapper, channel, id, "Session", value);
}

void GetDesiredAttributeHelper::readViBoolean(miivi::IviWrapperInterface& wrapper,
                                              const char* channel, ViAttr id, ViBoolean& value) {
    readValue(wrapper, channel, id, "Boolean", value);
}

void GetDesiredAttributeHelper::readViString(miivi::IviWrapperInterface& wrapper,
                                             const char* channel, ViAttr id, std::string& value) {
    using Read = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, ViInt32, ViChar[]);
    const ViSession vi = wrapper.getSession();
    const LoadedLibrary library(libraryFileName_);
    const Read read = library.function<Read>(functionName(functionPrefix_, "String"));
    const ViStatus size = read(vi, channel, id, kDesiredValue, 0, VI_NULL);
    judge(wrapper, size < 0 ? size : 0);
    if (size == 0) {
        value.clear();
        return;
    }
    std::vector<ViChar> buffer(static_cast<std::size_t>(size) + 1, '\0');
    judge(wrapper, read(vi, channel, id, kDesiredValue, size, buffer.data()));
    value = buffer.data();
}

} // namespace impexp
