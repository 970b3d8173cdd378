// Exported functions of libtarvexk47_aux. Until the import/export sessions
// exist, initialisation and close succeed and the operations answer
// "not supported".
#include "TarvexK47_aux.h"

namespace {

ViStatus notSupported(ViSession vi) {
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_FUNCTION_NOT_SUPPORTED, 0, VI_NULL);
    return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
}

} // namespace

extern "C" {

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Initialize(ViSession) { return VI_SUCCESS; }

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Close(ViSession) { return VI_SUCCESS; }

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationFile(ViSession vi,
                                                                             ViConstString) {
    return notSupported(vi);
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationFile(ViSession vi,
                                                                             ViConstString) {
    return notSupported(vi);
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationBuffer(ViSession vi,
                                                                               ViInt32,
                                                                               ViConstString) {
    return notSupported(vi);
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationBuffer(ViSession vi,
                                                                               ViInt32, ViChar[]) {
    return notSupported(vi);
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_SaveAttributes(ViSession vi) { return notSupported(vi); }

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_RestoreAttributes(ViSession vi) {
    return notSupported(vi);
}

} // extern "C"
