#include "HostileVerdict.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostileCalls.h"
#include "InstalledTexts.h"
#include "TarvexK47.h"
#include "qvK47Cal.h"
#include "qvsim.h"

namespace hostile::detail {

namespace {

// Room for any record the check's settings give, and more.
constexpr ViInt32 kAcquisitionRoom = 1 << 16;

// Where a fetch starts (the fetch relative-to attribute's values).
constexpr ViInt32 kFetchFromReadPointer = 388;
constexpr ViInt32 kFetchFromStart = 482;

struct SampleLevels {
    double mean = 0.0, rms = 0.0;
    double step = 0.0; ///< the least distance of two sample values: the quantization or more
};

SampleLevels levels(std::vector<ViReal64> samples) {
    SampleLevels l;
    for (const ViReal64 v : samples) {
        l.mean += v;
        l.rms += v * v;
    }
    l.mean /= static_cast<double>(samples.size());
    l.rms = std::sqrt(l.rms / static_cast<double>(samples.size()));
    std::sort(samples.begin(), samples.end());
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i] > samples[i - 1] && (l.step == 0.0 || samples[i] - samples[i - 1] < l.step))
            l.step = samples[i] - samples[i - 1];
    return l;
}

} // namespace

std::string hex(std::int64_t code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(code));
    return text;
}

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// ---- session options ----------------------------------------------------------

std::string SessionOptions::text() const {
    std::string out;
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        out += std::string(i == 0 ? "" : ", ") + kSessionOptions[i].name + " ";
        out += read[i] < 0 ? "unreadable (" + std::to_string(read[i]) + ")"
                           : std::to_string(value[i]);
        if (setByUser[i])
            out += " set by the user";
    }
    return out;
}

SessionOptions readOptions(ViSession s) {
    SessionOptions o;
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        o.read[i] = Ivi_GetAttributeViBoolean(s, VI_NULL, kSessionOptions[i].id, 0, &o.value[i]);
        o.setByUser[i] = Ivi_AttributeWasSetByUser(s, VI_NULL, kSessionOptions[i].id);
    }
    return o;
}

// ---- the next acquisition -------------------------------------------------------

Acquisition acquireAnew(ViSession s) {
    Acquisition a;
    // Made once: clearing half a megabyte for every read cost more than the read.
    static std::vector<ViReal64> room(kAcquisitionRoom);
    a.read = TarvexK47_ReadWaveform(s, "0", kAcquisitionRoom, 5000, room.data(), &a.points,
                                    &a.initialX, &a.xIncrement);
    a.rateRead = TarvexK47_SampleRate(s, &a.rate);
    a.lengthRead = TarvexK47_ActualRecordLength(s, &a.length);
    if (a.read >= 0 && a.points > 0)
        a.samples.assign(room.begin(), room.begin() + std::min(a.points, kAcquisitionRoom));
    return a;
}

std::string differences(const Acquisition& a, const Acquisition& fresh) {
    if (fresh.imported < 0)
        return "a fresh session could not be given the configuration (" + hex(fresh.imported) +
               (fresh.refusal.empty() ? "" : ": " + fresh.refusal) + ")";
    std::string out;
    auto part = [&out](const std::string& what, const std::string& mine,
                       const std::string& theirs) {
        if (mine != theirs)
            out += (out.empty() ? "" : ", ") + what + " " + mine + " (fresh session: " + theirs +
                   ")";
    };
    part("read", hex(a.read), hex(fresh.read));
    part("sample rate", a.rateRead < 0 ? hex(a.rateRead) : number(a.rate),
         fresh.rateRead < 0 ? hex(fresh.rateRead) : number(fresh.rate));
    part("record length", a.lengthRead < 0 ? hex(a.lengthRead) : std::to_string(a.length),
         fresh.lengthRead < 0 ? hex(fresh.lengthRead) : std::to_string(fresh.length));
    part("x increment", number(a.xIncrement), number(fresh.xIncrement));
    // Where the record starts against the trigger (the reference position,
    // the trigger delay): the trigger's place between two samples is drawn
    // anew, so up to two sample intervals apart.
    if (a.read >= 0 && fresh.read >= 0 &&
        !(std::fabs(a.initialX - fresh.initialX) <= 2.0 * std::fabs(fresh.xIncrement)))
        part("initial x", number(a.initialX), number(fresh.initialX));
    part("actual points", std::to_string(a.points), std::to_string(fresh.points));
    if (a.samples.empty() != fresh.samples.empty()) {
        part("samples", a.samples.empty() ? "none" : "some",
             fresh.samples.empty() ? "none" : "some");
    } else if (!a.samples.empty()) {
        // The simulated input's phase is drawn anew for each acquisition, noise
        // or none; over the record's whole periods its mean and root mean
        // square do not depend on it, up to the quantization of the samples.
        const SampleLevels mine = levels(a.samples), theirs = levels(fresh.samples);
        const double tolerance = 2.0 * theirs.step;
        if (std::fabs(mine.mean - theirs.mean) > tolerance)
            part("sample mean", number(mine.mean), number(theirs.mean));
        if (std::fabs(mine.rms - theirs.rms) > tolerance)
            part("sample root mean square", number(mine.rms), number(theirs.rms));
    }
    return out;
}

// ---- what a session looks like from outside ---------------------------------------

std::string iviConfiguration(ViSession s, std::string* whole) {
    const ViStatus size = TarvexK47_ExportAttributeConfigurationBuffer(s, 0, nullptr);
    if (size <= 0)
        return "configuration export: " + std::to_string(size);
    std::vector<char> text(static_cast<std::size_t>(size) + 1, '\0');
    const ViStatus code = TarvexK47_ExportAttributeConfigurationBuffer(s, size, text.data());
    std::string document = text.data();
    if (whole != nullptr)
        *whole = document;
    const std::size_t stamp = document.find("\"timeStamp\"");
    if (stamp != std::string::npos)
        document.erase(stamp, document.find('\n', stamp) - stamp);
    return std::to_string(code) + ":" + document;
}

std::string iviFetch(ViSession s) {
    // A session that fetches from its read pointer reads on from where its
    // last fetch stopped, so two fetches of one acquisition differ with no
    // call between them: this one reads from the record's start, and the
    // session's own setting is put back (its set-by-user mark untouched).
    ViInt32 relativeTo = 0;
    const bool fromReadPointer =
        Ivi_GetAttributeViInt32(s, VI_NULL, TARVEXK47_ATTR_FETCH_RELATIVE_TO, 0, &relativeTo) >=
            0 &&
        relativeTo == kFetchFromReadPointer;
    if (fromReadPointer)
        Ivi_SetAttributeViInt32(s, VI_NULL, TARVEXK47_ATTR_FETCH_RELATIVE_TO,
                                IVI_VAL_DONT_MARK_AS_SET_BY_USER, kFetchFromStart);
    std::vector<ViReal64> waveform(kRecordLength);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    const ViStatus code = TarvexK47_FetchWaveform(s, "0", kRecordLength, waveform.data(), &points,
                                                  &x0, &dx);
    if (fromReadPointer)
        Ivi_SetAttributeViInt32(s, VI_NULL, TARVEXK47_ATTR_FETCH_RELATIVE_TO,
                                IVI_VAL_DONT_MARK_AS_SET_BY_USER, kFetchFromReadPointer);
    std::string out = "fetch " + std::to_string(code) + " points " + std::to_string(points);
    // The initial X tells one acquisition from another (its trigger's place
    // between two samples is drawn anew each time).
    out.append(reinterpret_cast<const char*>(&x0), sizeof x0);
    out.append(reinterpret_cast<const char*>(&dx), sizeof dx);
    out.append(reinterpret_cast<const char*>(waveform.data()), waveform.size() * sizeof(ViReal64));
    return out;
}

std::string channelEnables(ViSession s) {
    // As the user asked for it (options 1: the desired value, which a read
    // enables and which the next commit programs); the engine's read gives
    // what the device has.
    std::string out;
    for (const char* channel : {"0", "1"}) {
        ViBoolean desired = VI_FALSE;
        const ViStatus code = TarvexK47_GetAttributeWithOptionsViBoolean(
            s, channel, TARVEXK47_ATTR_CHANNEL_ENABLED, 1, &desired);
        out += std::string(out.empty() ? "" : ", ") + "channel " + channel + " " +
               (code < 0 ? "unreadable (" + hex(code) + ")" : desired ? "enabled" : "disabled");
    }
    TarvexK47_ClearError(s);
    return out;
}

void measurementState(ViSession s, std::string& results, std::string& statistics) {
    // The maximum shows a processing step on the channel (the channel
    // arithmetic with the other channel among them); the statistics, what
    // was added to them or cleared.
    results.clear();
    statistics.clear();
    for (const char* channel : {"0", "1"}) {
        ViReal64 result = 0.0, mean = 0.0, stdev = 0.0, least = 0.0, most = 0.0;
        ViInt32 count = 0;
        const ViStatus code = TarvexK47_FetchWaveformMeasurementStats(
            s, channel, 0, TARVEXK47_VAL_VOLTAGE_MAX, &result, &mean, &stdev, &least, &most,
            &count);
        const std::string head = std::string(results.empty() ? "" : "; ") + "channel " + channel;
        results += head + " " + hex(code) + ": maximum " + number(result);
        statistics += head + ": mean " + number(mean) + " stdev " + number(stdev) + " min " +
                      number(least) + " max " + number(most) + " count " + std::to_string(count);
    }
    TarvexK47_ClearError(s);
}

std::string deviceFetch(std::uint64_t h) {
    std::vector<std::vector<double>> data(kDeviceWaveforms, std::vector<double>(kRecordLength));
    std::vector<qvK47API_WaveformInfo> infos(kDeviceWaveforms);
    std::vector<std::uint64_t> buffers;
    std::vector<void*> records;
    for (int i = 0; i < kDeviceWaveforms; ++i) {
        buffers.push_back(reinterpret_cast<std::uint64_t>(data[i].data()));
        records.push_back(&infos[i]);
    }
    const std::int32_t code = qvK47API_Fetch(h, buffers.data(), records.data(), 5.0, nullptr);
    std::string out = "fetch " + std::to_string(code);
    for (int i = 0; i < kDeviceWaveforms; ++i) {
        out += " n " + std::to_string(infos[i].actualSamples);
        out.append(reinterpret_cast<const char*>(&infos[i].xIncrement), sizeof(double));
        out.append(reinterpret_cast<const char*>(data[i].data()), data[i].size() * sizeof(double));
    }
    return out;
}

std::string deviceState(std::uint64_t h) {
    std::string out;
    std::int32_t state = 0;
    out += "state " + std::to_string(qvK47API_GetSessionState(h, &state, nullptr)) + ":" +
           std::to_string(state);
    std::int64_t records = 0, points = 0;
    double rate = 0.0, range = 0.0;
    bool enabled = false;
    qvK47API_GetAttributeInt64(h, "", kNumberOfRecords, &records, nullptr);
    qvK47API_GetAttributeInt64(h, "", kMinNumberOfPoints, &points, nullptr);
    qvK47API_GetAttributeDouble(h, "", kMinSampleRate, &rate, nullptr);
    qvK47API_GetAttributeDouble(h, "0", kVerticalRange, &range, nullptr);
    qvK47API_GetAttributeBoolean(h, "1", kChannelEnabled, &enabled, nullptr);
    out += " records " + std::to_string(records) + " points " + std::to_string(points) +
           " rate " + std::to_string(rate) + " range " + std::to_string(range) + " enabled " +
           std::to_string(enabled);
    return out;
}

std::string calState(std::uint64_t h, const std::string& file) {
    std::string out;
    using Write = std::int32_t (*)(std::uint64_t, const char*, std::uint32_t, qverr_Status*);
    for (Write write : {&qvK47Cal_WriteFactoryCalDataToXmlFile,
                        &qvK47Cal_WriteExternalCalDataToXmlFile,
                        &qvK47Cal_WriteSelfCalDataToXmlFile}) {
        Record r;
        out += " xml " + std::to_string(write(h, file.c_str(),
                                               static_cast<std::uint32_t>(file.size()), &r.s)) +
               ":";
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                out.append(buffer, n);
            std::fclose(f);
        }
        std::remove(file.c_str());
    }
    using Date = std::int32_t (*)(std::uint64_t, std::uint64_t*, std::uint64_t*, qverr_Status*);
    for (Date get : {&qvK47Cal_GetVerificationDate, &qvK47Cal_GetCalibrationDueDate}) {
        Record r;
        std::uint64_t msb = 0, lsb = 0;
        out += " date " + std::to_string(get(h, &msb, &lsb, &r.s)) + ":" + std::to_string(msb) +
               "," + std::to_string(lsb);
    }
    using Adjustment = std::int32_t (*)(std::uint64_t, std::uint64_t*, std::uint64_t*, double*,
                                        qverr_Status*);
    for (Adjustment get : {&qvK47Cal_GetExternalCalAdjustmentDateAndTemperature,
                           &qvK47Cal_GetSelfCalAdjustmentDateAndTemperature}) {
        Record r;
        std::uint64_t msb = 0, lsb = 0;
        double temperature = 0.0;
        out += " adjusted " + std::to_string(get(h, &msb, &lsb, &temperature, &r.s)) + ":" +
               std::to_string(msb) + "," + std::to_string(lsb) + ",";
        out.append(reinterpret_cast<const char*>(&temperature), sizeof temperature);
    }
    {
        Record r;
        char text[512] = "";
        std::int32_t size = 0;
        out += " misc " + std::to_string(qvK47Cal_GetMiscInfo(h, text, sizeof text, &size, &r.s)) +
               ":" + std::string(text, std::min<std::size_t>(sizeof text, std::strlen(text)));
    }
    for (std::uint32_t channel : {0u, 1u}) {
        Record r;
        std::uint16_t impedance = 0, coupling = 0, compensation = 0, attenuation = 0, offset = 0,
                      gain = 0;
        std::uint8_t bandwidth = 0;
        bool acPath = false;
        const std::int32_t code = qvK47Cal_ReadAfeChannelSettings(
            h, channel, &impedance, &coupling, &bandwidth, &compensation, &attenuation, &acPath,
            &offset, &gain, &r.s);
        out += " afe " + std::to_string(code) + ":" + std::to_string(impedance) + "," +
               std::to_string(coupling) + "," + std::to_string(bandwidth) + "," +
               std::to_string(compensation) + "," + std::to_string(attenuation) + "," +
               std::to_string(acPath) + "," + std::to_string(offset) + "," + std::to_string(gain);
    }
    return out;
}

std::string raState(qvroco_ra_Session* ra, qvroco_ra_TerminalIterator* iterator) {
    std::string out;
    auto terminal = [&out](qvroco_ra_TerminalIterator* it) {
        Record r;
        const char* name = qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(it, "name", &r.s);
        out += std::string(" ") + (name != nullptr ? name : "?") + ":" +
               std::to_string(qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(it, "isOwned", &r.s)) +
               std::to_string(
                   qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(it, "isMaskedOut", &r.s)) +
               ":" + std::to_string(r.s.code);
    };
    if (iterator != nullptr) {
        const bool end = qvroco_ra_qvk47api_TerminalIterator_isEnd(iterator);
        out += end ? "at the end" : "at";
        if (!end)
            terminal(iterator);
    }
    Record r;
    qvroco_ra_TerminalIterator* all = qvroco_ra_qvk47api_getAllTerminals(ra, &r.s);
    out += " terminals " + std::to_string(r.s.code);
    for (int n = 0; all != nullptr && !qvroco_ra_qvk47api_TerminalIterator_isEnd(all) && n < 10000;
         ++n) {
        terminal(all);
        qvroco_ra_qvk47api_TerminalIterator_next(all, &r.s);
        if (r.s.code < 0)
            break;
    }
    qvroco_ra_qvk47api_TerminalIterator_destroy(all);
    return out;
}

// ---- error information ------------------------------------------------------------

ErrorInfo takeIviError(ViSession vi) {
    ErrorInfo e;
    char text[1024] = "";
    TarvexK47_GetError(vi, &e.code, sizeof text, text);
    e.description = text;
    return e;
}

std::string deviceErrorText(std::uint64_t h) {
    char text[4096] = "";
    qvK47API_getLastErrorJSON(h, text, sizeof text);
    qvK47API_clearLastError(h);
    return std::strcmp(text, "{}") == 0 ? std::string() : std::string(text);
}

// ---- the checker's verdict ----------------------------------------------------------

namespace {

/// Where two snapshots part (their texts up to there, and the byte offset).
std::string difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t from = at > 30 ? at - 30 : 0;
    auto head = [from](const std::string& s) {
        std::string out;
        for (char c : s.substr(std::min(from, s.size()), 60))
            out += std::isprint(static_cast<unsigned char>(c)) ? c : '.';
        return out;
    };
    return " (at byte " + std::to_string(at) + ": \"" + head(a) + "\" before, \"" + head(b) +
           "\" after)";
}

/// The status of the fetch a snapshot's "fetch CODE points N..." records.
ViStatus fetchCode(const std::string& fetch) {
    return static_cast<ViStatus>(std::strtol(fetch.c_str() + std::strlen("fetch "), nullptr, 10));
}

/// A short, printable piece of a text for a finding.
std::string excerpt(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 160))
        out += std::isprint(static_cast<unsigned char>(c)) ? c : ' ';
    return out;
}

} // namespace

std::string Checker::bystanderSnapshot() {
    const std::string fetched = iviFetch(w_.bystander);
    return iviConfiguration(w_.bystander) + fetched;
}

Snapshot Checker::snapshot(bool bystanders, bool beforeCall) {
    Snapshot s;
    if (w_.vi != 0) {
        // The fetch first: it sets what fetches set, which the document shows.
        s.iviFetch = iviFetch(w_.vi);
        const bool measures = w_.options.userSession && measures_;
        // Measuring writes the fetch settings it uses, as it should; the
        // user's mistake among them stays.
        if (measures && beforeCall) {
            measurementState(w_.vi, s.measurements, s.statistics);
            w_.leavePending();
        }
        s.ivi = iviConfiguration(w_.vi, &s.document);
        s.options = readOptions(w_.vi).text();
        s.enables = channelEnables(w_.vi);
        if (measures && !beforeCall) {
            measurementState(w_.vi, s.measurements, s.statistics);
            w_.leavePending();
        }
        if (bystanders)
            s.bystander = bystanderSnapshot();
        s.otherDriverAlive = w_.otherDriver == 0 || Ivi_ValidateSession(w_.otherDriver) == 0;
        // The snapshot's own calls leave no error behind.
        TarvexK47_ClearError(w_.vi);
    }
    if (w_.dev != 0 && (bystanders || !isPlugin(row_))) {
        s.device = deviceState(w_.dev);
        s.deviceFetch = deviceFetch(w_.dev);
        qvK47API_clearLastError(w_.dev);
    }
    if (w_.cal != 0)
        s.cal = calState(w_.cal, w_.calFile);
    if (w_.ra != nullptr)
        s.ra = raState(w_.ra, w_.iterator);
    qvK47API_clearLastError(0);
    return s;
}

bool Checker::allowed(const std::string& param, const std::string& label,
                      const std::string& what) const {
    const bool onModule = w_.options.realModule && !isPlugin(row_);
    return noteCovers("allow", row_.name, param, label, what, onModule);
}

bool Checker::acceptedOnPurpose(int index) const {
    // With range check off the session takes values outside an attribute's
    // range, as the user asked; the next acquisition's verification judges them.
    if (index < 0 || !writesSettings_ || w_.vi == 0)
        return false;
    const Kind k = row_.params[index].kind;
    return (k == Kind::Real || k == Kind::Integer) && !Ivi_RangeChecking(w_.vi);
}

void Checker::judgeErrorInformation(int index, const std::string& label, const Call& call,
                                    std::int64_t code) {
    const std::string param = index >= 0 ? row_.params[index].name : "-";
    const std::string how = "refused (" + hex(code) + ")";
    // A record without its callback can take no text; the device API keeps it
    // in its store instead.
    if (index >= 0 && row_.params[index].kind == Kind::Status && !call.goodRecord &&
        std::strncmp(row_.name, "qvK47API_", 9) != 0)
        return;
    // A text handed back in the caller's message buffer.
    for (int i = 0; i < row_.count; ++i)
        if (std::strcmp(row_.params[i].name, "errorMessage") == 0 &&
            call.args[static_cast<std::size_t>(i)].p != nullptr &&
            *static_cast<const char*>(call.args[static_cast<std::size_t>(i)].p) != '\0')
            return;
    if (isPlugin(row_)) {
        // The session the caller named holds the error, whoever's it is; a
        // handle that names no session stands for the process (0).
        std::vector<ViSession> holders = {w_.vi};
        for (int i = 0; i < row_.count; ++i)
            if (row_.params[i].kind == Kind::IviSession)
                holders.push_back(static_cast<ViSession>(call.args[static_cast<std::size_t>(i)].i));
        holders.push_back(0);
        for (const ViSession h : holders) {
            // Where the error is, as the engine keeps it (reading it so clears
            // nothing and translates nothing); then as a user reads it.
            ViInt32 primary = 0;
            char elaboration[1024] = "";
            Ivi_GetAttributeViInt32(h, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &primary);
            Ivi_GetAttributeViString(h, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0,
                                     sizeof elaboration, elaboration);
            if (primary == 0 && elaboration[0] == '\0')
                continue;
            const ErrorInfo e = takeIviError(h);
            if (e.code != code) {
                if (!allowed(param, label, "error-info"))
                    add(param, label,
                        how + " and its error information is that of another code, " +
                            hex(e.code) + " (\"" + excerpt(e.description) + "\")");
            } else if (const std::string& message = installedText(w_.languageOf(h, 0), e.code);
                       !message.empty() && e.description.rfind(message, 0) != 0 &&
                       !allowed(param, label, "error-info")) {
                add(param, label,
                    how + " and its error information's text is not that of its code (\"" +
                        excerpt(e.description) + "\", the code's: \"" + excerpt(message) + "\")");
            }
            return;
        }
        if (!allowed(param, label, "no-text"))
            add(param, label, how + " without a text");
        return;
    }
    if (call.goodRecord && returnsCode(row_) && call.record.s.code != code &&
        !allowed(param, label, "error-info"))
        add(param, label,
            how + " and its error information (the status record) holds another code, " +
                hex(call.record.s.code));
    if (call.goodRecord && call.record.s.json != nullptr && call.record.s.json[0] != '\0' &&
        std::strcmp(call.record.s.json, "{}") != 0)
        return;
    for (const std::uint64_t h : {w_.dev, w_.cal})
        if (h != 0 && !deviceErrorText(h).empty())
            return;
    if (!deviceErrorText(0).empty())
        return;
    if (!allowed(param, label, "no-text"))
        add(param, label, how + " without a text");
}

void Checker::judgeErrorAfterSuccess(const std::string& param, const std::string& label,
                                     const Call& call, std::int64_t code) {
    if (!isPlugin(row_))
        return;
    // The session under test, each session the caller named and the process.
    std::vector<ViSession> holders = {w_.vi};
    for (int i = 0; i < row_.count; ++i)
        if (row_.params[i].kind == Kind::IviSession)
            holders.push_back(static_cast<ViSession>(call.args[static_cast<std::size_t>(i)].i));
    holders.push_back(0);
    for (std::size_t k = 0; k < holders.size(); ++k) {
        const ViSession h = holders[k];
        if (std::find(holders.begin(), holders.begin() + static_cast<std::ptrdiff_t>(k), h) !=
            holders.begin() + static_cast<std::ptrdiff_t>(k))
            continue;
        // Read and cleared as the engine keeps it, recording nothing itself (a
        // handle that names no session reads the process's).
        const bool session = h != 0 && Ivi_SessionIsAvailable(h);
        ViStatus primary = 0, secondary = 0;
        char elaboration[256] = "";
        Ivi_GetErrorInfo(h, &primary, &secondary, elaboration);
        // A warning may stand as the error information of its own code.
        if ((primary == 0 && elaboration[0] == '\0') || (code > 0 && primary == code))
            continue;
        if (!allowed(param, label, "error-info"))
            add(param, label,
                "succeeded (" + std::to_string(code) + ") and left error information" +
                    (!session ? " with the process" : h == w_.vi ? "" : " with the session it named") +
                    ": " + hex(primary) + " (\"" + excerpt(elaboration) + "\")");
    }
}

void Checker::compare(const std::string& param, const std::string& label, const Snapshot& before,
                      const Snapshot& after, const std::string& how) {
    static const std::pair<std::string Snapshot::*, const char*> parts[] = {
        {&Snapshot::ivi, " and changed the session's exportable attributes"},
        {&Snapshot::options, " and changed the session options or their set-by-user marks"},
        {&Snapshot::enables, " and changed which channels are enabled"},
        {&Snapshot::measurements,
         " and changed a channel's processing steps (what measuring the same acquisition "
         "gives)"},
        {&Snapshot::statistics, " and changed a channel's measurement statistics"},
        {&Snapshot::iviFetch, " and changed what a fetch of the same acquisition returns"},
        {&Snapshot::bystander, " and changed another session of the driver"},
        {&Snapshot::deviceFetch,
         " and changed what a device fetch of the same acquisition returns"},
        {&Snapshot::device, " and changed the device session's settings or state"},
        {&Snapshot::cal, " and changed what the calibration session reads back"},
        {&Snapshot::ra, " and changed what the route adapter session shows"},
    };
    for (const auto& [part, what] : parts) {
        if (before.*part == after.*part)
            continue;
        // A read refused once it has acquired holds another acquisition: on
        // a session whose fetch refuses, what it wrote is what counts.
        if (w_.refusingFetch && part == &Snapshot::iviFetch)
            continue;
        // Measuring another acquisition gives other statistics: that the
        // acquisition changed is the finding then.
        if ((part == &Snapshot::measurements || part == &Snapshot::statistics) &&
            before.iviFetch != after.iviFetch)
            continue;
        if (part == &Snapshot::iviFetch && fetchCode(before.iviFetch) >= 0 &&
            fetchCode(after.iviFetch) < 0)
            add(param, label,
                how + " and dropped the acquisition the session held: a fetch of it is now "
                      "refused (" + hex(fetchCode(after.iviFetch)) + ")");
        else
            add(param, label, how + what + difference(before.*part, after.*part));
    }
    if (before.otherDriverAlive && !after.otherDriverAlive)
        add(param, label, how + " and disposed another driver's IVI session");
}

void Checker::judgeNextAcquisition(const std::string& param, const std::string& label,
                                   const Snapshot& after, const std::string& how) {
    // With a setting pending, the user mends it first; what the session then
    // holds is given to the fresh one. The mistake is made again afterwards.
    std::string document = after.document, key = after.ivi + after.options;
    if (w_.pending()) {
        w_.mendPending();
        key = iviConfiguration(w_.vi, &document);
    }
    // A session whose configuration cannot be exported (a value it took is
    // refused at the next verification) has nothing to give a fresh one.
    if (!document.empty()) {
        const SessionOptions options = readOptions(w_.vi);
        const Acquisition next = acquireAnew(w_.vi);
        TarvexK47_ClearError(w_.vi);
        const Acquisition& fresh = w_.freshAcquisition(key + options.text(), document, options);
        const std::string parts = differences(next, fresh);
        if (!parts.empty())
            add(param, label,
                how + " and the next acquisition" +
                    (w_.pending() ? " after the user mended the setting" : "") +
                    " differs from a fresh session's with the same configuration and options: " +
                    parts);
    }
    if (w_.pending())
        w_.leavePending();
}

namespace {

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void Checker::judgeMessageText(const std::string& param, const std::string& label, const Call& call,
                               std::int64_t result) {
    const int codeAt = paramNamed(row_, "statusCode");
    const int sizeAt = paramNamed(row_, "bufferSize");
    const int viAt = paramNamed(row_, "vi");
    // error_message's 256 bytes without a size, or a buffer of a given size.
    const bool cut = sizeAt < 0 && paramNamed(row_, "message") >= 0;
    const int textAt = paramNamed(row_, cut ? "message" : "buffer");
    if (!isPlugin(row_) || codeAt < 0 || textAt < 0 || viAt < 0 || (!cut && sizeAt < 0) ||
        std::strcmp(row_.name, "TarvexK47_GetElaborationString") == 0)
        return;
    const char* text = static_cast<const char*>(call.args[static_cast<std::size_t>(textAt)].p);
    const std::int64_t size = cut ? 256 : call.args[static_cast<std::size_t>(sizeAt)].i;
    if (text == nullptr || size == 0)
        return;
    // The language each export speaks: a session's own (the one it was
    // opened in), English for a handle that is none; for handle 0 the
    // process's for error_message, the one asked for, English for
    // GetErrorMessage, and the graphical environment's for the Gx export,
    // English here (this process tells no environment language).
    const auto vi = static_cast<ViSession>(call.args[static_cast<std::size_t>(viAt)].i);
    ViInt32 otherwise = 0;
    if (cut && vi == 0) {
        otherwise = World::globalLanguage();
    } else if (const int languageAt = paramNamed(row_, "language"); languageAt >= 0 && vi == 0) {
        otherwise = static_cast<ViInt32>(call.args[static_cast<std::size_t>(languageAt)].i);
        if (otherwise < 0 || otherwise > 5)
            return;
    }
    const ViInt32 language = w_.languageOf(vi, otherwise);
    const auto code = static_cast<ViStatus>(call.args[static_cast<std::size_t>(codeAt)].i);
    const std::string& full = installedText(language, code);
    if (full.empty())
        return;
    // The caller's room: what the call claimed, read no further.
    std::size_t room = 0;
    for (const auto& m : call.memory)
        if (m->bytes.data() == reinterpret_cast<const unsigned char*>(text))
            room = m->size;
    if (room == 0)
        return;
    const std::string got(text, ::strnlen(text, room));
    bool right = false;
    if (cut) {
        // At most 255 bytes; a longer text is cut where a character ends.
        std::size_t longest = std::min<std::size_t>(full.size(), 255);
        while (longest < full.size() && longest > 0 && continuationByte(full[longest]))
            --longest;
        right = got == full.substr(0, longest);
    } else if (size < 0 || result == 0) {
        right = got == full;
    } else {
        // Too small a buffer: as much as it holds (or up to the character that
        // does not fit), and the size the whole text needs.
        const auto holds = static_cast<std::size_t>(size) - 1;
        right = result == static_cast<std::int64_t>(full.size()) + 1 && got.size() <= holds &&
                full.compare(0, got.size(), got) == 0 &&
                (got.size() == holds ||
                 (holds - got.size() < 4 && !continuationByte(full[got.size()])));
    }
    if (!right)
        add(param, label,
            "succeeded (" + std::to_string(result) +
                ") and handed back a text that is not the code's (" + hex(code) + ", language " +
                std::to_string(language) + "): \"" + excerpt(got) + "\", the code's: \"" +
                excerpt(full) + "\"");
}

void Checker::judgeDisposal(const std::string& param, const std::string& label, Snapshot& before) {
    // Whatever the result, other sessions stay as they were; the session
    // under test is opened again where the call disposed it.
    Snapshot after;
    if (w_.vi != 0) {
        after.bystander = bystanderSnapshot();
        after.otherDriverAlive = w_.otherDriver == 0 || Ivi_ValidateSession(w_.otherDriver) == 0;
        TarvexK47_ClearError(w_.bystander);
        if (before.bystander != after.bystander)
            add(param, label, "changed another session of the driver");
        if (before.otherDriverAlive && !after.otherDriverAlive)
            add(param, label, "disposed another driver's IVI session");
        if (Ivi_ValidateSession(w_.vi) != 0) {
            w_.vi = w_.openUnderTest(w_.resource);
        } else if (std::strcmp(row_.name, "TarvexK47_IviClose") == 0 ||
                   std::strcmp(row_.name, "TarvexK47_aux_Close") == 0) {
            TarvexK47_close(w_.vi);
            w_.vi = w_.openUnderTest(w_.resource);
        }
        if (w_.otherDriver != 0 && Ivi_ValidateSession(w_.otherDriver) != 0) {
            w_.otherDriver = 0;
            Ivi_SpecificDriverNew("Other", "", &w_.otherDriver);
        }
        TarvexK47_ClearError(0);
    }
    if (std::strcmp(row_.name, "qvK47API_CloseSession") == 0) {
        std::int32_t state = 0;
        if (qvK47API_GetSessionState(w_.dev, &state, nullptr) < 0)
            w_.dev = w_.openDevice();
    }
    if (std::strcmp(row_.name, "qvK47Cal_CloseSession") == 0) {
        std::int32_t channels = 0;
        if (qvK47Cal_GetNumberOfChannels(w_.cal, &channels, nullptr) < 0)
            w_.cal = w_.openCal();
    }
    // An iterator the call destroyed is replaced; one a null argument left
    // alone stays the world's.
    if (std::strcmp(row_.name, "qvroco_ra_qvk47api_TerminalIterator_destroy") == 0 &&
        label != "null") {
        w_.iterator = w_.ra != nullptr ? qvroco_ra_qvk47api_getAllTerminals(w_.ra, nullptr)
                                       : nullptr;
    }
    if (std::strcmp(row_.name, "qvroco_ra_qvk47api_destroySession") == 0 && label != "null") {
        w_.ra = nullptr;
    }
    // The world's iterator outlived its session (it holds nothing of it that
    // its destruction touches): destroyed, and both made anew.
    if (std::strcmp(row_.name, "qvroco_ra_qvk47api_destroySession") == 0 && w_.ra == nullptr &&
        !w_.moduleResource.empty())
        w_.renewRouteAdapter();
    qvK47API_clearLastError(0);
    before = snapshot(false, true);
}

void Checker::add(const std::string& param, const std::string& value, const std::string& what) {
    Finding f{row_.name, param, value, context_ + what, false};
    f.known = isKnown(row_.name, param, value, category(what));
    for (const Finding& g : findings)
        if (g.line() == f.line())
            return;
    findings.push_back(f);
}

void Checker::release(std::int64_t result) {
    if (std::strchr(row_.name, ':') != nullptr && std::strcmp(row_.returnType, "char*") == 0) {
        std::free(reinterpret_cast<void*>(static_cast<std::intptr_t>(result)));
    } else if (std::strcmp(row_.returnType, "qvxlator_Translator*") == 0) {
        auto* t = reinterpret_cast<qvxlator_Translator*>(static_cast<std::intptr_t>(result));
        t->destroy(t);
    } else if (std::strcmp(row_.returnType, "qvroco_ra_Session*") == 0) {
        qvroco_ra_qvk47api_destroySession(
            reinterpret_cast<qvroco_ra_Session*>(static_cast<std::intptr_t>(result)));
    } else if (std::strcmp(row_.returnType, "qvroco_ra_TerminalIterator*") == 0) {
        qvroco_ra_qvk47api_TerminalIterator_destroy(
            reinterpret_cast<qvroco_ra_TerminalIterator*>(static_cast<std::intptr_t>(result)));
    }
}

} // namespace hostile::detail
