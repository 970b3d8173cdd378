// Reads the values a user asked for (not the coerced ones) through the driver
// plug-in's typed exports, loaded by name for each read or once for a whole
// operation, and resets the session's attributes through the plug-in.
#pragma once

#include <memory>
#include <string>

#include "IviEngine.h"

namespace miivi {
class IviWrapperInterface;
}

namespace impexp {

/// The value source of the engine-backed attribute facades. Each read
/// reports its failure as qverr::Exception.
class GetAttributeHelperInterface {
public:
    virtual ~GetAttributeHelperInterface() = default;
    virtual void readViInt32(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                             ViInt32& value) = 0;
    virtual void readViInt64(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                             ViInt64& value) = 0;
    virtual void readViReal64(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                              ViReal64& value) = 0;
    virtual void readViString(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                              std::string& value) = 0;
    virtual void readViAddr(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                            ViAddr& value) = 0;
    virtual void readViSession(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                               ViSession& value) = 0;
    virtual void readViBoolean(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                               ViBoolean& value) = 0;
};

/// Loads LIBRARY_FILE_NAME for every read (the plug-in is already in the
/// process, so this only counts a reference), calls its export FUNCTION_PREFIX
/// + "GetAttributeWithOptionsVi" + type with option 1 and unloads it again;
/// while a hold() is kept, the library stays loaded and each function is
/// looked up once. A failed load or look-up raises -52005 (tried again on the
/// next call); a negative result of the export is raised with its code; a
/// warning is recorded as the session's error information (an error already
/// held stays) and the value is delivered.
class GetDesiredAttributeHelper final : public GetAttributeHelperInterface {
public:
    GetDesiredAttributeHelper(std::string libraryFileName, std::string functionPrefix);
    ~GetDesiredAttributeHelper() override;
    GetDesiredAttributeHelper(const GetDesiredAttributeHelper&) = delete;
    GetDesiredAttributeHelper& operator=(const GetDesiredAttributeHelper&) = delete;

    void readViInt32(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                     ViInt32& value) override;
    void readViInt64(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                     ViInt64& value) override;
    void readViReal64(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                      ViReal64& value) override;
    /// A size query first; a size of 0 gives "" without a second call.
    void readViString(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                      std::string& value) override;
    void readViAddr(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                    ViAddr& value) override;
    void readViSession(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                       ViSession& value) override;
    void readViBoolean(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id,
                       ViBoolean& value) override;

    /// Resets every attribute the user set on the session, through the export
    /// FUNCTION_PREFIX + "ResetAllAttributes"; its errors and warnings are
    /// judged as a read's.
    void resetAllAttributes(miivi::IviWrapperInterface& wrapper);
    /// Resets one attribute of CHANNEL ("" session-wide) as the user's reset
    /// of it does, through FUNCTION_PREFIX + "ResetAttribute"; judged alike.
    void resetAttribute(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id);

    /// Keeps the library loaded, and the functions found, until the last
    /// returned holder is dropped: an import or export holds it throughout.
    /// A failed load raises -52005.
    std::shared_ptr<void> hold();

    class Library;

private:
    std::shared_ptr<Library> library();
    template <class T>
    void readValue(miivi::IviWrapperInterface& wrapper, const char* channel, ViAttr id, int which,
                   T& value);

    std::string libraryFileName_;
    std::string functionPrefix_;
    std::weak_ptr<Library> held_;
};

} // namespace impexp
