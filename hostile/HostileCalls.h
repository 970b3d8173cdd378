// The checker: makes an export's calls, each with one parameter at one hostile
// value and the others normal, and judges each against the snapshots taken
// around it. Making the calls is HostileCalls.cpp; judging them, HostileVerdict.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostileEngine.h"
#include "HostileTable.h"
#include "HostileVerdict.h"
#include "HostileWorld.h"

namespace hostile::detail {

class Checker {
public:
    Checker(const Export& row, World& world, const Announce& announce);

    /// Every hostile call of the export, from call `firstCall` on and `maxCalls`
    /// at most; then, for an export that acquires, its normal call and each of
    /// its channel names again on a session whose acquisition refuses the
    /// settings it took, so that reads refused there are judged too.
    void run(int firstCall, int maxCalls);
    /// One call: parameter `index` at `value` (-1 and null: the normal call),
    /// judged against `before`, which it brings up to date.
    void one(int index, const Value* value, Snapshot& before);
    /// The sessions as seen from outside, with the other sessions where
    /// `bystanders`. Before a call, a session that measures does so before its
    /// configuration is read (so that the measurement's own writes are part of
    /// what the call meets); after one, the configuration is read first (so
    /// that the measurement cannot put back what the call changed).
    Snapshot snapshot(bool bystanders, bool beforeCall);

    std::vector<Finding> findings;

private:
    // The verdict (HostileVerdict.cpp).
    std::string bystanderSnapshot();
    /// Whether an allow note covers a call of class `what` ("success" or "no-text" ...).
    bool allowed(const std::string& param, const std::string& label, const std::string& what) const;
    /// A value outside an attribute's range that a session with range check off
    /// takes on purpose.
    bool acceptedOnPurpose(int index) const;
    /// A refusal records error information of its own code, with that code's text.
    void judgeErrorInformation(int index, const std::string& label, const Call& call,
                               std::int64_t code);
    /// A success leaves no error information (a warning, none or its own).
    void judgeErrorAfterSuccess(const std::string& param, const std::string& label,
                                const Call& call, std::int64_t code);
    void compare(const std::string& param, const std::string& label, const Snapshot& before,
                 const Snapshot& after, const std::string& how);
    void judgeNextAcquisition(const std::string& param, const std::string& label,
                              const Snapshot& after, const std::string& how);
    /// A successful call of an error text export hands back the text of the
    /// code it was given, in the language it speaks.
    void judgeMessageText(const std::string& param, const std::string& label, const Call& call,
                          std::int64_t result);
    void judgeDisposal(const std::string& param, const std::string& label, Snapshot& before);
    void add(const std::string& param, const std::string& value, const std::string& what);
    /// Releases what the export handed out (a text of a table's function is the caller's).
    void release(std::int64_t result);

    const Export& row_;
    World& w_;
    const Announce& announce_;
    const bool writesSettings_; ///< a refusal is judged by the next acquisition too
    const bool acquires_;       ///< the export acquires: judged on a refusing session too
    /// The export measures or keeps processing steps or statistics: on a
    /// user's session the snapshots measure too.
    const bool measures_;
    int index_ = 0;
    bool bystanders_ = false;
    std::string context_; ///< what the findings of the refusing session begin with
};

} // namespace hostile::detail
