// Fixed texts of the attribute configuration document: the version of the
// writing library and the two schemas the validation schema is built from
// (JSON Schema draft 4; the attributes schema joins the header schema's root
// as its "attributes" property).
#pragma once

namespace impexp {

/// The library's version text, written as "generatedBy"."version".
inline constexpr const char* kGeneratorVersion = "23.8.0f150";

/// Everything of a document but its "attributes".
inline constexpr const char* kHeaderSchema = R"({
   "type": "object",
   "properties": {
      "formatVersion": { "type": "integer" },
      "oldestCompatibleFormatVersion": { "type": "integer" },
      "timeStamp": { "type": "string" },
      "session": {
         "type": "object",
         "properties": {
            "resourceName": { "type": "string" },
            "channels": { "type": "string" },
            "optionString": { "type": "string" }
         },
         "required": [ "channels", "optionString" ]
      },
      "generatedBy": {
         "type": "object",
         "properties": {
            "name": { "type": "string" },
            "version": { "type": "string" }
         },
         "required": [ "name", "version" ]
      },
      "devices": {
         "type": "array",
         "items": {
            "type": "object",
            "properties": {
               "alias": { "type": "string" },
               "modelNumber": { "type": "integer" }
            },
            "required": [ "modelNumber" ]
         }
      }
   },
   "required": [ "formatVersion", "oldestCompatibleFormatVersion", "timeStamp", "session",
                 "generatedBy", "devices" ]
})";

/// The "attributes" array: any value, under an identifier and a channel.
inline constexpr const char* kAttributesSchema = R"({
   "type": "array",
   "items": {
      "type": "object",
      "properties": {
         "id": { "type": "integer" },
         "channel": { "type": "string" },
         "value": {}
      },
      "required": [ "id", "channel", "value" ]
   }
})";

} // namespace impexp
