// Attribute writes shared by the configuration operations.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "IviEngine.h"

namespace tarvexcommon {

/// Writes VALUE session-wide without marking the attribute as set by the
/// user, unless the user has set it (then nothing, and 0). The write's status.
ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt32 value) noexcept;
/// The same for a 64-bit attribute.
ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt64 value) noexcept;

/// Adds TERMINAL to the comma-separated terminal list of the export
/// attribute; "VAL_NO_SOURCE" clears the list. A terminal already listed (as
/// a whole item) changes nothing. The write's error, else the read's warning,
/// else the write's warning, else 0.
ViStatus appendExportTerminal(ViSession vi, ViAttr attributeId, ViConstString terminal) noexcept;

/// The attribute writes of one exported configuration function, so that a
/// refused call leaves the attributes as they were. While one is active on
/// the thread, whatever writes an attribute for the function (the operations,
/// the attribute callbacks that write others) hands it the attribute first
/// (remember); the first time, its value and set-by-user mark are kept. One
/// made while another of the same session is active joins that one.
class ConfigureWrites {
public:
    explicit ConfigureWrites(ViSession vi) noexcept;
    ~ConfigureWrites();
    ConfigureWrites(const ConfigureWrites&) = delete;
    ConfigureWrites& operator=(const ConfigureWrites&) = delete;

    /// Keeps the attribute of each name of CHANNELLIST (VI_NULL or "":
    /// session-wide) as it is now, when a ConfigureWrites of session VI is
    /// active on the thread and has not kept it yet. A value that cannot be
    /// read is not kept (a write would be refused alike).
    static void remember(ViSession vi, ViConstString channelList, ViAttr attributeId) noexcept;

    /// RESULT. When it is an error and this one is not joined to another, the
    /// kept attributes are written back first, the last kept first, with range
    /// checking suspended, each with its set-by-user mark as it was (one the
    /// user had not set is reset as a reset of the attribute does it, the
    /// device's value included, then written when the reset does not give
    /// its value); the error information stays the refusal's, and names at
    /// its end each attribute that could not be written back.
    ViStatus finish(ViStatus result) noexcept;

private:
    using Value = std::variant<ViInt32, ViInt64, ViReal64, ViBoolean, std::string>;
    struct Kept {
        std::string channel;
        ViAttr id;
        Value value;
        bool setByUser;
    };
    void keep(const std::string& channel, ViAttr attributeId) noexcept;
    ViStatus writeBack(const Kept& kept) noexcept;
    /// Takes the attribute's mark away as a reset of it does.
    ViStatus resetKept(const Kept& kept) noexcept;

    ViSession m_vi;
    ConfigureWrites* m_previous = nullptr;
    bool m_joined = false;
    bool m_finishing = false; // the writing back writes through the same callbacks
    std::vector<Kept> m_kept;
};

} // namespace tarvexcommon
