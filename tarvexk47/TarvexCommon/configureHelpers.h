// Attribute writes shared by the configuration operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "IviEngine.h"

namespace tarvexcommon {

class cTarvexBasicImpl;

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

/// Appends NOTE to the elaboration of the error the session has recorded
/// (nothing when it has none).
void appendToErrorElaboration(ViSession vi, const std::string& note) noexcept;

/// The session's error information, to be put back unchanged after steps
/// that would record their own.
class KeptErrorInfo {
public:
    explicit KeptErrorInfo(ViSession vi) noexcept;
    /// Puts it back, NOTE appended to the elaboration.
    void restore(const std::string& note = std::string()) const noexcept;

private:
    ViSession m_vi;
    ViStatus m_primary = VI_SUCCESS;
    ViStatus m_secondary = VI_SUCCESS;
    std::string m_elaboration;
};

/// How a configuration call keeps the value the user asked for of an attribute
/// it writes: found from the engine the first time the session keeps the
/// attribute, then kept by the session object (the attribute table does not
/// change after initialisation).
struct KeptAttributeRead {
    enum class From : std::uint8_t {
        handler, ///< the family's read callback of its type: the device's desired value
        engine,  ///< no family read: the engine's value, as a user's read gets it
        other,   ///< texts, attributes a user cannot read, other capabilities
    };
    ViAttr id;
    ViInt32 type;
    From from;
    /// Without repeated capability: kept once, whatever channel names a write.
    bool sessionWide;
    /// Of the channels: kept per channel name (names of another capability
    /// are read the long way).
    bool perChannel;
};

/// The attribute writes of one exported configuration function, so that a
/// refused call leaves the attributes as they were. While one is active on
/// the thread, whatever writes an attribute for the function (the operations,
/// the attribute callbacks that write others) hands it the attribute first
/// (remember); the first time, its value and set-by-user mark are kept. One
/// made while another of the same session is active joins that one. Keeping
/// costs every call that succeeds one read of the value the session holds and
/// one of the mark per attribute (the way to read it is found once per
/// session), and leaves the error information alone.
class ConfigureWrites {
    using Value = std::variant<ViInt32, ViInt64, ViReal64, ViBoolean, std::string>;
    struct Kept {
        std::string channel;
        /// How the value was read; its id is the attribute's.
        KeptAttributeRead read;
        Value value;
        bool setByUser;
    };

public:
    /// The list's memory, which a session's object lends to its calls (a
    /// call that succeeds then allocates nothing).
    class Spare {
        friend class ConfigureWrites;
        std::vector<Kept> m_kept;
    };

    /// OBJECT: the session's object when the caller holds it (else it is
    /// looked up at the first attribute kept).
    explicit ConfigureWrites(ViSession vi, cTarvexBasicImpl* object = nullptr) noexcept;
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
    void keep(std::string_view channel, const KeptAttributeRead& read) noexcept;
    ViStatus writeBack(const Kept& kept) noexcept;
    /// Takes the attribute's mark away as a reset of it does.
    ViStatus resetKept(const Kept& kept) noexcept;

    ViSession m_vi;
    cTarvexBasicImpl* m_object;
    ConfigureWrites* m_previous = nullptr;
    /// The object whose spare memory the list holds.
    cTarvexBasicImpl* m_lender = nullptr;
    bool m_joined = false;
    bool m_finishing = false; // the writing back writes through the same callbacks
    std::vector<Kept> m_kept;
};

} // namespace tarvexcommon
