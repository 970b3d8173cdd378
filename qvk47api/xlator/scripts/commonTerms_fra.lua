-- Display texts of the usage types in error details (French).
local usageTypes_fra = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "Propriété",
  ["kUsageTypeAttributeId"]                 = "Identifiant d'attribut",
  ["kUsageTypeAffectedAttribute"]           = "Attribut concerné",
  ["kUsageTypeConflictingAttr"]             = "Propriétés en conflit",
  ["kUsageTypeConflictingProperty"]         = "Propriété en conflit",
  ["kUsageTypeUnspecifiedProperty"]         = "Propriété non spécifiée",
  ["kUsageTypeChannelName"]                 = "Nom de la voie",
  ["kUsageTypeCoercedValue"]                = "Valeur forcée",
  ["kUsageTypeDevice"]                      = "Périphérique",
  ["kUsageTypeFilePath"]                    = "Chemin du fichier",
  ["kUsageTypeInvalidInput"]                = "Entrée non valide",
  ["kUsageTypeInvalidValue"]                = "Valeur non valide",
  ["kUsageTypeLibraryName"]                 = "Nom de la bibliothèque",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "Nombre maximal d'enregistrements pour la taille d'enregistrement donnée",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "Nombre maximal d'échantillons par voie pour le nombre d'enregistrements donné",
  ["kUsageTypeMaxValue"]                    = "Valeur maximale",
  ["kUsageTypeMinValue"]                    = "Valeur minimale",
  ["kUsageTypeParameterName"]               = "Nom du paramètre",
  ["kUsageTypeRequestedValue"]              = "Valeur demandée",
  ["kUsageTypeSpecifiedTimeout"]            = "Timeout spécifié (en secondes)",
  ["kUsageTypeValMustBeGreaterThan"]        = "La valeur doit être supérieure à",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "La valeur doit être inférieure ou égale à",
  ["kUsageTypeValidValues"]                 = "Valeurs valides",
  ["kUsageTypeValue"]                       = "Valeur",
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "Ce processus a été créé par fork pendant qu'un thread de son parent modifiait la session, et le fork n'a pas copié ce thread : la session peut être restée à moitié modifiée. Tout appel sur elle est refusé, mais elle peut encore être fermée.",
  ["kAuxTermFetchLeftAtFork"] = "Ce processus a été créé par fork pendant qu'un thread de son parent récupérait des données de l'acquisition de la session, et le fork n'a pas copié ce thread : ce que cette récupération a laissé dans l'acquisition est abandonné. Relancez l'acquisition pour récupérer des données ; tout autre appel sur la session fonctionne.",
}

function usageTypes_fra.getString(key)
  return terms[key]
end

return usageTypes_fra
