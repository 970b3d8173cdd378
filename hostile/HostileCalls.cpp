#include "HostileCalls.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "InstalledTexts.h"
#include "TarvexK47.h"

namespace hostile {

namespace detail {

namespace {

/// The values an exported configuration holds (those the user set).
std::size_t settingsIn(const std::string& configuration) {
    std::size_t count = 0;
    for (std::size_t at = configuration.find("\"id\""); at != std::string::npos;
         at = configuration.find("\"id\"", at + 1))
        ++count;
    return count;
}

} // namespace

Checker::Checker(const Export& row, World& world, const Announce& announce)
    : row_(row), w_(world), announce_(announce),
      writesSettings_(findNote("settings", row.name, "*", "") != nullptr),
      acquires_(findNote("acquires", row.name, "*", "") != nullptr),
      measures_(paramNamed(row, "measFunction") >= 0 || paramNamed(row, "arrayMeasFunction") >= 0 ||
                std::strstr(row.name, "Processing") != nullptr ||
                std::strstr(row.name, "MeasurementStats") != nullptr) {}

void Checker::run(int firstCall, int maxCalls) {
    Snapshot before = snapshot(false, true);
    // An option reads as it is, whatever other setting is pending.
    if (firstCall == 0 && before.options.find("unreadable") != std::string::npos)
        add("-", "-", "a session option cannot be read: " + before.options);
    // A user's options read back as given, in the option string or one by
    // one; found by the export that took them, once in a process.
    if (const std::string given = firstCall == 0 ? w_.optionsAsGiven() : ""; !given.empty()) {
        static std::set<std::string> reported;
        const bool inOptionString = !w_.pending();
        Finding f{inOptionString ? "TarvexK47_InitWithOptions" : "TarvexK47_SetAttributeViBoolean",
                  inOptionString ? "optionString" : "value", "options",
                  std::string("a user's session options read back otherwise than ") +
                      (inOptionString ? "its option string gave them" : "set") + ": " + given,
                  false};
        f.known = isKnown(f.exportName, f.param, f.value, category(f.what));
        if (reported.insert(f.line()).second)
            findings.push_back(f);
    }
    int calls = 0;
    // Numbered in one sequence with the calls below, so that a check resumed
    // after a crash goes on after the call that crashed.
    const auto call = [&](int param, const Value* value) {
        if (calls >= maxCalls)
            return;
        index_ = calls++;
        if (index_ < firstCall)
            return;
        if (param >= 0 &&
            findNote("skip", row_.name, row_.params[param].name, value->label) != nullptr)
            return;
        one(param, value, before);
    };
    // The normal call first: it must succeed (on a session holding a
    // pending mistake it meets the refusal, and is judged as any refusal).
    call(-1, nullptr);
    for (int i = 0; i < row_.count; ++i)
        for (const Value& value : hostileValues(row_, row_.params[i], w_))
            call(i, &value);
    if (!acquires_ || w_.vi == 0 || calls >= maxCalls)
        return;
    // A read refused at its acquisition (a value taken by an earlier call and
    // refused when the session verifies it) must leave the session as it was
    // too: the normal call, and each channel name, on such a session, opened
    // anew (the calls above may have left other channels enabled).
    w_.renewUnderTest();
    w_.refuseAtAcquisition();
    before = snapshot(false, true);
    context_ = "on a session whose acquisition refuses a setting it took, ";
    call(-1, nullptr);
    // The other channel too, which the session has not enabled unless the user did.
    const Value other{"1", Slot{0, 0.0, const_cast<char*>("1")}, false};
    for (int i = 0; i < row_.count; ++i) {
        if (row_.params[i].kind != Kind::Text || !isChannelName(row_.params[i].name))
            continue;
        for (const Value& value : hostileValues(row_, row_.params[i], w_))
            call(i, &value);
        call(i, &other);
    }
    context_.clear();
    // A read refused once it has acquired (its fetch refuses a setting the
    // session took) puts back what it wrote too: channel "1", which the read
    // enables, on such a session.
    int channel = -1;
    for (int i = 0; i < row_.count && channel < 0; ++i)
        if (row_.params[i].kind == Kind::Text && isChannelName(row_.params[i].name))
            channel = i;
    if (channel < 0 || calls >= maxCalls)
        return;
    w_.refuseAtFetch();
    before = snapshot(false, true);
    context_ = "on a session whose fetch refuses a setting it took, ";
    call(channel, &other);
    context_.clear();
}

void Checker::one(int index, const Value* value, Snapshot& before) {
    const std::string param = index >= 0 ? row_.params[index].name : "-";
    const std::string label = value != nullptr ? value->label : "normal";
    Call call;
    std::vector<std::string> texts;
    buildCall(row_, w_, index, value, call, texts);
    if (call.unmade)
        return;
    // Other sessions are watched where a handle is hostile or the call disposes.
    const Kind k = index >= 0 ? row_.params[index].kind : Kind::Other;
    bystanders_ = disposes(row_) || k == Kind::IviSession || k == Kind::DeviceSession ||
                  k == Kind::CalSession;
    before.bystander.clear();
    if (bystanders_ && w_.vi != 0) {
        before.bystander = bystanderSnapshot();
        TarvexK47_ClearError(w_.bystander);
    }
    if (isPlugin(row_)) {
        before.device.clear();
        before.deviceFetch.clear();
        if (bystanders_ && w_.dev != 0) {
            before.device = deviceState(w_.dev);
            before.deviceFetch = deviceFetch(w_.dev);
            qvK47API_clearLastError(w_.dev);
            qvK47API_clearLastError(0);
        }
    }
    // The error information a refusal leaves is its own: none is left from
    // before, where the verdict looks for it.
    if (w_.vi != 0)
        TarvexK47_ClearError(w_.vi);
    if (isPlugin(row_))
        for (int i = 0; i < row_.count; ++i)
            if (row_.params[i].kind == Kind::IviSession)
                TarvexK47_ClearError(static_cast<ViSession>(call.args[static_cast<std::size_t>(i)].i));
    TarvexK47_ClearError(0);
    announce_(index_, row_.name, param, label);
    const std::int64_t result = row_.call(call.args.data());

    for (const auto& m : call.memory)
        if (!m->intact())
            add(param, label, "wrote past the caller's array " + m->name);
    if (call.bare.code != 0 || call.bare.json != nullptr || call.bare.capacity != 0)
        add(param, label, "changed a status record that has no reallocate callback");

    // Success or refusal, where the export tells.
    bool known = false;
    std::int64_t code = 0;
    if (returnsCode(row_)) {
        known = true;
        code = result;
    } else if (call.goodRecord) {
        known = true;
        code = call.record.s.code;
    } else if (std::strncmp(row_.returnType, "qvroco", 6) == 0 ||
               std::strcmp(row_.returnType, "qvxlator_Translator*") == 0) {
        known = true;
        code = result == 0 ? -1 : 0;
    }
    if (result != 0)
        release(result);
    if (label == "no-reallocate" && call.statusParam >= 0 && call.bare.code == 0 && known &&
        code == 0 && returnsCode(row_)) {
        add(param, label, "succeeded with a status record that has no reallocate callback");
    }

    if (disposes(row_)) {
        judgeDisposal(param, label, before);
        return;
    }
    if (known && code < 0) {
        if (index < 0 && context_.empty() && !(w_.pending() && isPlugin(row_)) &&
            !normalRefusalAllowed(row_.name, static_cast<ViStatus>(code)))
            add(param, label,
                "the normal call was refused (" + hex(code) + ": \"" +
                    installedText(0, static_cast<ViStatus>(code)) + "\")");
        judgeErrorInformation(index, label, call, code);
        const std::string how = "refused (" + hex(code) + ")";
        Snapshot after = snapshot(bystanders_, false);
        after.otherDriverAlive = w_.otherDriver == 0 || Ivi_ValidateSession(w_.otherDriver) == 0;
        const std::size_t found = findings.size();
        compare(param, label, before, after, how);
        // What the attributes cannot show: the next acquisition, against a
        // fresh session given the same configuration and options.
        const bool acquired = writesSettings_ && w_.vi != 0;
        if (acquired)
            judgeNextAcquisition(param, label, after, how);
        if (findings.size() != found) {
            // Later calls are judged on a session as it was.
            w_.renew();
            if (w_.otherDriver != 0 && Ivi_ValidateSession(w_.otherDriver) != 0) {
                w_.otherDriver = 0;
                Ivi_SpecificDriverNew("Other", "", &w_.otherDriver);
            }
            before = snapshot(false, true);
        } else if (acquired) {
            // The fetches of the snapshots now take the new acquisition.
            before = snapshot(false, true);
        }
    } else {
        if (known && value != nullptr && value->suspicious && !allowed(param, label, "success") &&
            !acceptedOnPurpose(index))
            add(param, label, "succeeded (" + std::to_string(code) + ") and no note says why");
        if (known) {
            judgeErrorAfterSuccess(param, label, call, code);
            judgeMessageText(param, label, call, result);
        }
        // A call that succeeded may change the settings: acquire on them
        // and take the session as it is now; but where it took settings of
        // the user's away (a reset that succeeded), changed the options or
        // the channels enabled, or changed any setting with range check off
        // (which takes values an acquisition cannot be judged by), later
        // calls meet a session opened anew, with the user's settings to lose
        // and the channels as the user left them.
        // A session whose pending setting a call mended (it acquires now) is
        // opened anew too, with the setting pending again; a mistake that only
        // a measurement or fetch refuses, which a call may write over as it
        // should (a fetch's record number), is made again.
        const bool mended =
            w_.vi != 0 && World::acquireIvi(w_.vi) >= 0 && w_.pendingAtAcquisition();
        if (w_.pending() && !w_.pendingAtAcquisition())
            w_.leavePending();
        if (w_.dev != 0)
            qvK47API_Initiate(w_.dev, nullptr);
        Snapshot now = snapshot(false, true);
        if (isPlugin(row_) && w_.vi != 0 &&
            (settingsIn(now.ivi) < settingsIn(before.ivi) || now.options != before.options ||
             now.enables != before.enables || mended ||
             (now.ivi != before.ivi && !Ivi_RangeChecking(w_.vi)))) {
            w_.renewUnderTest();
            now = snapshot(false, true);
        }
        before = now;
    }
}

} // namespace detail

using detail::Checker;
using detail::World;

bool isKnownFinding(const std::string& exportName, const std::string& param,
                    const std::string& value, const std::string& what) {
    return detail::isKnown(exportName, param, value, what);
}

struct Bench::State {
    World world;
    const Export* last = nullptr;
};

Bench::Bench(const Options& options) : options_(options) {}

Bench::~Bench() = default;

bool Bench::needsOwnProcess(const Export& row) {
    // What a call of these leaves (a session a hostile value opened, a
    // process-wide setting) would meet the next export's check.
    static const std::set<std::string> own = {
        "TarvexK47_InitWithOptions", "TarvexK47_GxInitWithOptions", "TarvexK47_IviInit",
        "TarvexK47_IviInitWithExtensions", "TarvexK47_CalStart", "TarvexK47_GxCalStart",
        "TarvexK47_setGlobalLanguage", "TarvexK47_SetCloseFunctionPointer",
        "TarvexK47_DisableParentSessionAutoClose", "TarvexK47_aux_Initialize",
        "qvK47API_OpenSession", "qvK47API_OpenSimulatedSession", "qvK47Cal_OpenHardwareSession",
        "qvK47Cal_OpenSimulatedSession", "qvroco_ra_qvk47api_createSession",
        "qvroco_ra_qvk47api_createSessionWithDemotionFunc", "qvxlator_exported_create"};
    return detail::disposes(row) || own.count(row.name) != 0;
}

bool Bench::shares(const Export& row) {
    // Exports that open or close sessions, or set what holds for the whole
    // process, run on sessions of their own.
    if (!detail::isPlugin(row) || needsOwnProcess(row))
        return false;
    for (int i = 0; i < row.count; ++i) {
        const Kind k = row.params[i].kind;
        if (k == Kind::DeviceSession || k == Kind::CalSession || k == Kind::RaSession ||
            k == Kind::RaIterator || k == Kind::Translator)
            return false;
    }
    return true;
}

std::vector<Finding> Bench::check(const Export& row, int firstCall, const Announce& announce) {
    if (state_ != nullptr && shares(row) && shares(*state_->last)) {
        state_->world.nextExport(options_);
    } else {
        state_.reset();
        state_ = std::make_unique<State>();
        state_->world.options = options_;
        state_->world.open(row);
    }
    state_->last = &row;
    World& world = state_->world;
    // Calls on a session that did not open would all be judged on handle 0.
    for (int i = 0; i < row.count; ++i) {
        const Kind k = row.params[i].kind;
        if ((k == Kind::IviSession && world.vi == 0) || (k == Kind::DeviceSession && world.dev == 0) ||
            (k == Kind::CalSession && world.cal == 0) ||
            ((k == Kind::RaSession || k == Kind::RaIterator) && world.ra == nullptr) ||
            (k == Kind::Translator && world.translator == nullptr))
            return {Finding{row.name, row.params[i].name, "-",
                            "the check could not open the session this parameter takes", false}};
    }
    Checker checker(row, world, announce);
    checker.run(firstCall, options_.maxCalls);
    return checker.findings;
}

std::vector<Finding> checkExport(const Export& row, const Options& options,
                                 const Announce& announce) {
    Bench bench(options);
    return bench.check(row, options.firstCall, announce);
}

namespace {

/// A world a run of sequences keeps, with the sessions as the last input left
/// them where it left them as it found them (its last snapshot, and whether
/// that one was a plug-in export's).
struct KeptWorld {
    World world;
    bool known = false, plugin = false;
    detail::Snapshot last;
};

/// The worlds a run of sequences keeps (never destroyed at exit themselves).
std::map<std::string, std::unique_ptr<KeptWorld>>& keptWorlds() {
    static auto* worlds = new std::map<std::string, std::unique_ptr<KeptWorld>>;
    return *worlds;
}

} // namespace

std::vector<Finding> checkSequence(const std::uint8_t* data, std::size_t size,
                                   const Announce& announce) {
    std::vector<Finding> all;
    static const std::vector<Export>& rows = exports();
    std::size_t at = 0;
    auto next = [&](std::size_t limit) -> std::size_t {
        if (limit == 0)
            return 0;
        std::size_t v = 0;
        if (at < size)
            v = data[at];
        if (at + 1 < size)
            v = v * 256 + data[at + 1];
        at += 2;
        return v % limit;
    };
    // Exports that open sessions or set what holds for the whole process are
    // checked in processes of their own (the check's children): here, over
    // thousands of inputs, what they leave would pile up.
    const auto ownProcess = [](const Export& row) {
        return Bench::needsOwnProcess(row) && !detail::disposes(row);
    };
    if (size < 2)
        return all;
    Options options;
    options.model = static_cast<int>(next(3));
    options.realModule = next(2) == 1;
    // One world for the whole sequence: the calls act on the same sessions.
    const Export& first = rows[next(rows.size())];
    if (ownProcess(first))
        return all;
    // A world for each model, kind of device session and set of sessions,
    // opened once and kept: opening one costs far more than an input's calls.
    std::unique_ptr<KeptWorld>& kept = keptWorlds()[std::to_string(options.model) +
                                                    (options.realModule ? "m" : "s") +
                                                    World::needsOf(first).key()];
    if (kept == nullptr) {
        kept = std::make_unique<KeptWorld>();
        kept->world.options = options;
        kept->world.open(first);
        // Closed at exit before the libraries it loaded are torn down: a
        // handler registered after they were loaded runs first.
        std::atexit([] { keptWorlds().clear(); });
    }
    World& world = kept->world;
    if (world.mendSessions(""))
        kept->known = false;
    detail::Snapshot start, before;
    const Export* previous = nullptr;
    // Processing steps are no part of what a snapshot holds.
    bool steps = false;
    for (int step = 0; step < 4 && at < size; ++step) {
        const Export& row = step == 0 ? first : rows[next(rows.size())];
        if (ownProcess(row) || (detail::disposes(row) && (world.vi == 0 && world.dev == 0 &&
                                                          world.cal == 0 && world.ra == nullptr)))
            continue;
        // Calls on sessions the world lacks are skipped.
        bool open = true;
        for (int i = 0; i < row.count; ++i) {
            const Kind k = row.params[i].kind;
            open = open && !(k == Kind::IviSession && world.vi == 0) &&
                   !(k == Kind::DeviceSession && world.dev == 0) &&
                   !(k == Kind::CalSession && world.cal == 0) &&
                   !((k == Kind::RaSession || k == Kind::RaIterator) && world.ra == nullptr) &&
                   !(k == Kind::Translator && world.translator == nullptr);
        }
        if (!open || row.count == 0)
            continue;
        Checker checker(row, world, announce);
        const int param = static_cast<int>(next(static_cast<std::size_t>(row.count)));
        const std::vector<detail::Value> values = detail::hostileValues(row, row.params[param], world);
        if (values.empty())
            continue;
        const detail::Value& value = values[next(values.size())];
        // A call a note knows to end the process would end the run here.
        if (detail::findNote("skip", row.name, row.params[param].name, value.label) != nullptr ||
            detail::isKnown(row.name, row.params[param].name, value.label, "crash"))
            continue;
        // The sessions as the call meets them: as the last call left them
        // (a call brings its snapshot up to date) where that one took the
        // same parts; the call takes the other sessions' itself where it may
        // reach them.
        if (previous == nullptr && kept->known && kept->plugin == detail::isPlugin(row))
            before = kept->last;
        else if (previous == nullptr || detail::isPlugin(*previous) != detail::isPlugin(row))
            before = checker.snapshot(false, true);
        if (previous == nullptr)
            start = before;
        checker.one(param, &value, before);
        previous = &row;
        steps = steps || std::strstr(row.name, "WaveformProcessing") != nullptr;
        all.insert(all.end(), checker.findings.begin(), checker.findings.end());
    }
    if (previous == nullptr)
        return all;
    const detail::Snapshot& last = before;
    // The next input meets the sessions as this one found them: opened anew
    // where its calls left them otherwise (the snapshot each call leaves
    // against the first one's) or found a fault, so that an input's findings
    // do not depend on the inputs before it. A call that changes another
    // session is a finding.
    const auto differs = [&](std::string detail::Snapshot::*part) {
        return !(start.*part).empty() && !(last.*part).empty() && start.*part != last.*part;
    };
    const bool renewed = !all.empty() || steps || differs(&detail::Snapshot::ivi) ||
                         differs(&detail::Snapshot::options) ||
                         differs(&detail::Snapshot::enables) ||
                         differs(&detail::Snapshot::device) || differs(&detail::Snapshot::cal) ||
                         differs(&detail::Snapshot::ra);
    if (renewed) {
        world.renew();
        if (world.ra != nullptr)
            world.renewRouteAdapter();
    }
    if (!all.empty() && world.bystander != 0) {
        TarvexK47_close(world.bystander);
        world.bystander = 0;
        world.mendSessions("-renewed");
    }
    // The next input starts from this snapshot where nothing was opened anew.
    kept->known = !renewed;
    kept->plugin = detail::isPlugin(*previous);
    kept->last = before;
    return all;
}

} // namespace hostile
