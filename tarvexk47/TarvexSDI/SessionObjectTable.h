// The driver sessions of this process and their session objects, known apart
// from the engine's records of them. A forked child whose engine refuses a
// session's attribute records (a thread the fork did not copy was writing
// them) still knows the session for its own: to refuse it, saying why, and to
// close it.
#pragma once

#include "IviEngine.h"
#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvexsdi {

/// Adds VI's session object; 0xBFFF003C (nothing added) when out of memory.
ViStatus rememberSessionObject(ViSession vi, tarvexcommon::cTarvexBasicImpl* object) noexcept;
/// Removes VI, once its session object is gone.
void forgetSessionObject(ViSession vi) noexcept;
/// VI's session object; null for a session this driver did not make.
tarvexcommon::cTarvexBasicImpl* knownSessionObject(ViSession vi) noexcept;

/// True for a session of this driver whose attribute records the engine
/// refuses: it can only be closed. Leaves no error information.
bool recordsRefused(ViSession vi) noexcept;

/// FAILED, the status of an engine call on VI under its lock; for a session
/// recordsRefused gives, the refusal of a session left half changed (its
/// text recorded in place of the engine's failure).
ViStatus refusedWhereRecordsLost(ViSession vi, ViStatus failed) noexcept;

} // namespace tarvexsdi
