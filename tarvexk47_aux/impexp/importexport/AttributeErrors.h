// Errors of the attribute access between a session and a document, raised
// with the payloads their readers expect (translator "mxlator_Tarvex").
#pragma once

#include <string>

#include "IviEngine.h"

namespace impexp {

/// 0xBFFA000C with the usage "kUsageTypeAttributeId".
[[noreturn]] void raiseAttributeNotFound(ViAttr id);
/// 0xBFFA0020: the identifier is known, the channel name is not one of its.
[[noreturn]] void raiseUnknownChannel(ViAttr id, const std::string& channel);
/// 0xBFFA0046: the engine refuses the channel name for the attribute.
[[noreturn]] void raiseChannelNotValid(ViAttr id, const std::string& channel);
/// 0xBFFA9178: a container entry of a type no facade exists for.
[[noreturn]] void raiseUnknownFacadeType();
/// 0xBFFA0010 naming the entry (attribute, channel, place in the document):
/// a text of the document that holds a NUL, which the session would cut.
[[noreturn]] void raiseTextWithNul(ViAttr id, const std::string& channel, const std::string& place);
/// 0xBFFA0010 naming the attribute: a double that JSON cannot hold.
[[noreturn]] void raiseValueWithoutJSONForm(ViAttr id);

} // namespace impexp
