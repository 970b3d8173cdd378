-- Display texts of the usage types in error details (German).
local usageTypes_deu = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "Eigenschaft",
  ["kUsageTypeAttributeId"]                 = "Attribut-ID",
  ["kUsageTypeAffectedAttribute"]           = "Betroffenes Attribut",
  ["kUsageTypeConflictingAttr"]             = "Widersprüchliche Eigenschaften",
  ["kUsageTypeConflictingProperty"]         = "Widersprüchliche Eigenschaft",
  ["kUsageTypeUnspecifiedProperty"]         = "Nicht angegebene Eigenschaft",
  ["kUsageTypeChannelName"]                 = "Kanalname",
  ["kUsageTypeCoercedValue"]                = "Angepasster Wert",
  ["kUsageTypeDevice"]                      = "Gerät",
  ["kUsageTypeFilePath"]                    = "Dateipfad",
  ["kUsageTypeInvalidInput"]                = "Ungültige Eingabe",
  ["kUsageTypeInvalidValue"]                = "Ungültiger Wert",
  ["kUsageTypeLibraryName"]                 = "Bibliotheksname",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "Maximale Anzahl an Datensätzen bei gegebener Datensatzgröße",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "Maximale Anzahl an Samples pro Kanal bei gegebener Anzahl an Datensätzen",
  ["kUsageTypeMaxValue"]                    = "Maximalwert",
  ["kUsageTypeMinValue"]                    = "Minimalwert",
  ["kUsageTypeParameterName"]               = "Parametername",
  ["kUsageTypeRequestedValue"]              = "Angeforderter Wert",
  ["kUsageTypeSpecifiedTimeout"]            = "Angegebene Zeitüberschreitung (in Sekunden)",
  ["kUsageTypeValMustBeGreaterThan"]        = "Wert muss größer sein als",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "Wert muss kleiner oder gleich sein als",
  ["kUsageTypeValidValues"]                 = "Gültige Werte",
  ["kUsageTypeValue"]                       = "Wert",
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "Dieser Prozess wurde per Fork erzeugt, während ein Thread seines Elternprozesses die Sitzung änderte, und der Fork hat diesen Thread nicht kopiert: Die Sitzung ist womöglich halb geändert. Jeder Aufruf mit ihr wird abgelehnt, sie kann aber noch geschlossen werden.",
  ["kAuxTermFetchLeftAtFork"] = "Dieser Prozess wurde per Fork erzeugt, während ein Thread seines Elternprozesses Daten aus der Erfassung der Sitzung abrief, und der Fork hat diesen Thread nicht kopiert: Was dieser Abruf in der Erfassung hinterließ, wird verworfen. Starten Sie die Erfassung erneut, um Daten abzurufen; jeder andere Aufruf mit der Sitzung funktioniert.",
}

function usageTypes_deu.getString(key)
  return terms[key]
end

return usageTypes_deu
