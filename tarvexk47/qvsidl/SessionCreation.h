// Creation of the IVI session of an initialisation, with its language.
#pragma once

#include <cstdint>
#include <span>

#include "IviEngine.h"
#include "support/htl.h"

/// True when VALUE occurs in LIST before a -1 (or the end).
bool qvsidl_isInList(std::int32_t value, std::span<const std::int32_t> list) noexcept;

/// The resource and option string the engine resolves RESOURCE_NAME to, with
/// OPTION_STRING (RESOURCE_TEXT, OPTION_TEXT, IS_LOGICAL_NAME): a name that is
/// not a logical one is used whole. The engine hands a logical name's resource
/// and options back in 256 bytes, cutting what does not fit: one that fills
/// them is refused with 0xBFFA004C naming the logical name, as the process's
/// error information in LANGUAGE (English where it has no texts). Engine
/// failures are returned as they are.
ViStatus qvsidl_resolveResourceName(const char* resourceName, const char* optionString,
                                    qvhtl::String& resourceText, qvhtl::String& optionText,
                                    ViBoolean& isLogicalName, std::uint32_t language) noexcept;

/// Creates the specific-driver session for the prefix, resource name and
/// option string:
/// - the requested LANGUAGE is limited (above 5: 6) and becomes 0 when not in
///   SUPPORTED;
/// - the DriverSetup's Language entry is taken out of the option string
///   before the engine resolves a logical name (RESOURCE_TEXT and OPTION_TEXT
///   receive what the session is created with);
/// - a Language value ("en", "fr", "de", "jp", "ko", "ch" without regard to
///   case; an unknown one is ignored), else one in the session's DriverSetup
///   attribute (a logical name's), replaces the language;
/// - private attribute 1199999 ("SECM_ATTR_LANGUAGE", hidden) holds it.
/// A language named in the DriverSetup but not supported leaves the session
/// and its attribute in place and is 0xBFFA004C with the English text of the
/// error as error information. Engine failures are returned as they are; when
/// the engine refuses an entry of the option string (0xBFFA004B, 0xBFFA004C),
/// the entry and what the engine takes instead are session 0's error
/// information, in the language asked for.
/// VI (0 without a session) and LANGUAGE are written on every path; a created
/// session is the caller's to dispose of.
ViStatus qvsidl_newSession(const char* driverPrefix, const char* resourceName,
                           const char* optionString, qvhtl::String& resourceText,
                           qvhtl::String& optionText, ViSession* vi, ViBoolean* isLogicalName,
                           std::int32_t* language, std::span<const std::int32_t> supported) noexcept;
