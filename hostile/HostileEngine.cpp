/*
 * Calls exported driver functions with one parameter at a hostile value and the rest normal, and
 * reports what the call overwrote, changed or wrongly accepted. Bench::check opens a World with
 * the sessions the export's parameters ask for; a Checker then takes the values from
 * hostileValues, lets buildCall lay out the arguments, makes the call and compares a Snapshot from
 * before with one from after. Notes, looked up through findNote and noteCovers, supply normal
 * values, ranges, skips and allowances along the way. The snapshot before a call has to show the
 * state the last call left, so Checker::one brings it up to date and opens sessions anew where a
 * refusal changed them. checkSequence instead draws a few calls from input bytes and makes them on
 * one shared World.
 */
#include "HostileEngine.h"

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <utility>

#include "IviEngine.h"
#include "hardware/QvFpgaDll.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "qvK47RouteAdapter.h"
#include "qvsim.h"

namespace hostile {
namespace {
/// The translator whose function table the table's rows call (the check's world's).
qvxlator_Translator* gTranslator = nullptr;
// Null until World::open creates a translator for a row that takes one, and null again after
// World::close. There is one pointer for the process, so a row that calls through it needs the
// world that made the translator still open.
qvxlator_Translator* tableOf_qvxlator_Translator() { return gTranslator; }
#include "exportTable.inc"
} // namespace

// The table is copied on the first call and the same vector is handed out from then on, so
// references to its rows, such as those checkSequence keeps, hold for the rest of the run.
const std::vector<Export>& exports() {
    static const std::vector<Export> rows(std::begin(kExportRows), std::end(kExportRows));
    return rows;
}

// Table order carries meaning: findNote returns the first note that matches, so a note for one
// parameter has to stand before a broader one of the same kind if it is to win.
const std::vector<Note>& notes() {
    static const std::vector<Note> rows(std::begin(kExportNotes), std::end(kExportNotes));
    return rows;
}

// This text is also the identity of a finding: Checker::add drops a finding whose line equals one
// it already holds. A finding on parameter count at -1 reads like "Name(count = -1): succeeded
// ...".
std::string Finding::line() const {
    return exportName + "(" + param + " = " + value + "): " + what;
}

namespace {

// Guard bytes behind each caller array. An overrun shows only where it changes one of these 64
// bytes, so a write that begins beyond them, or that happens to store the guard value itself,
// leaves no trace.
constexpr std::size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;
// Besides the record length of the set-up, this sizes the buffers of iviFetch and deviceFetch and
// the array of a call that asks for the whole record, so the set-up and the buffers change
// together.
constexpr ViInt32 kRecordLength = 2000;
// What a size parameter holds in a normal call when no note gives another number. Caller arrays
// are sized by that normal value, and the hostile value "exact-1" is derived from this constant,
// which makes it 15.
constexpr std::int64_t kNormalSize = 16;
constexpr int kDeviceWaveforms = 2; // channels 0 and 1 of one record
// Indexed by Options::model side by side with kModels, so both arrays keep the same order and
// length. checkSequence draws the model with next(3), which has to match that length.
const std::uint32_t kProducts[] = {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48,
                                   QVK47_PRODUCT_ID_K49};
const char* const kModels[] = {"K47", "K48", "K49"};

// Device attributes of the session's set-up and snapshot.
constexpr std::int32_t kNumberOfRecords = 1150001;
constexpr std::int32_t kMinNumberOfPoints = 1250009;
constexpr std::int32_t kMinSampleRate = 1150009;
constexpr std::int32_t kChannelEnabled = 1250005;
constexpr std::int32_t kVerticalRange = 1250001;
constexpr std::int32_t kFetchDataType = 1150502;
constexpr std::int32_t kFetchSelected = 1150501;

// ---- status records -------------------------------------------------------

bool reallocateRecord(qverr_Status* status, std::int32_t capacity) {
    // A capacity of zero or less asks for the text to be freed. Record's destructor relies on
    // this, and a record that never received a text passes through unharmed because freeing null
    // does nothing.
    if (capacity <= 0) {
        std::free(status->json);
        status->json = nullptr;
        status->capacity = 0;
        return true;
    }
    // The buffer never shrinks: a request that already fits keeps it and its text. The cast to
    // unsigned is sound because values of zero and below returned above.
    if (static_cast<std::uint32_t>(capacity) <= status->capacity)
        return true;
    // A new block is taken before the old one is let go, so when memory runs out the record still
    // has its old text and capacity and the caller just gets false.
    char* grown = static_cast<char*>(std::calloc(static_cast<std::size_t>(capacity), 1));
    if (grown == nullptr)
        return false;
    if (status->json != nullptr)
        std::strncpy(grown, status->json, static_cast<std::size_t>(capacity) - 1);
    grown[capacity - 1] = 'J';
    std::free(status->json);
    status->json = grown;
    status->capacity = static_cast<std::uint32_t>(capacity);
    return true;
}

// Owns the text its callback allocates. Copying is deleted because two copies would free the same
// text, and because the library is handed the address of s, a record has to stay where it is
// during a call.
struct Record {
    qverr_Status s{0, 0, &reallocateRecord, nullptr};
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { reallocateRecord(&s, 0); }
    void clear() {
        reallocateRecord(&s, 0);
        s.code = 0;
    }
};

// Texts made through this callback come from realloc, which is why Call's destructor may free them
// with std::free. A different allocator here would need the matching release there.
void* allocateText(void* previous, std::size_t size) { return std::realloc(previous, size); }
void* allocateTranslatorText(void* previous, std::size_t size, void*, qverr_Status*) {
    return std::realloc(previous, size);
}

// ---- caller memory with guard bytes ---------------------------------------

struct Guarded {
    std::string name;
    std::vector<unsigned char> bytes;
    std::size_t size = 0;
    // The guard begins right after the requested bytes: a size of 16 gives 80 bytes, with the
    // guard at 16 to 79. A size of 0 gives nothing but guard, so that even a single written byte
    // is noticed.
    Guarded(std::string n, std::size_t s) : name(std::move(n)), bytes(s + kGuard, 0), size(s) {
        std::memset(bytes.data() + size, kGuardByte, kGuard);
    }
    void* data() { return bytes.data(); }
    bool intact() const {
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuardByte)
                return false;
        return true;
    }
};

// ---- notes ----------------------------------------------------------------

std::vector<std::string> words(const std::string& text) {
    // Splits at spaces only. Runs of spaces give no empty words, so "a  b" yields a and b, and a
    // text of nothing but spaces yields an empty list, which the callers read as a note that names
    // no values.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        const std::string w = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!w.empty())
            out.push_back(w);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// Whether a note is about this parameter of this export: a note's export name may hold
// '*' (any run of characters) and its parameter may be '*' (every parameter).
bool globMatches(const char* pattern, const char* text) {
    if (*pattern == '\0')
        return *text == '\0';
    // A star either stands for nothing, and the pattern moves on, or takes one more character and
    // stays. With "*Fetch" against "qvK47API_Fetch" the star takes characters one by one until
    // "Fetch" meets "Fetch" and both end together.
    if (*pattern == '*')
        return globMatches(pattern + 1, text) || (*text != '\0' && globMatches(pattern, text + 1));
    return *pattern == *text && globMatches(pattern + 1, text + 1);
}

// A caller that passes "*" as the parameter, as the Checker constructor does for its settings
// note, finds only notes written for every parameter, since the star is a wildcard in the note and
// not in the question.
bool notesParameter(const Note& n, const std::string& exportName, const std::string& param) {
    if (!globMatches(n.exportName, exportName.c_str()))
        return false;
    return param == n.param || std::strcmp(n.param, "*") == 0;
}

// Returns the first note of the kind that fits, or null. An empty value asks for the note whatever
// values it lists, which is how the "normal" and "range" notes are read as data; a note that lists
// no values fits each value. Otherwise one listed word has to equal the value or be "*".
const Note* findNote(const char* kind, const std::string& exportName, const std::string& param,
                     const std::string& value) {
    for (const Note& n : notes()) {
        if (std::strcmp(n.kind, kind) != 0)
            continue;
        if (!notesParameter(n, exportName, param))
            continue;
        const std::vector<std::string> values = words(n.values);
        if (value.empty() || values.empty())
            return &n;
        for (const std::string& v : values)
            if (v == value || v == "*")
                return &n;
    }
    return nullptr;
}

// ---- the sessions a check runs on -----------------------------------------

std::string tmpDir() {
    // An empty TMPDIR counts as unset; taken literally it would put the check's folder directly
    // under the root directory.
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// ---- what a refusal leaves for the next acquisition -------------------------

/// The session options, which no exported document holds.
struct SessionOption {
    ViAttr id;
    const char* name;
};
// The position in this table links an option to its value, mark and read status in SessionOptions.
// readOptions, text and the loop that sets the options on a fresh session all walk it, so an
// option added here is covered by each of them.
constexpr SessionOption kSessionOptions[] = {
    {IVI_ATTR_RANGE_CHECK, "range check"},
    {IVI_ATTR_QUERY_INSTRUMENT_STATUS, "query instrument status"},
    {IVI_ATTR_CACHE, "cache"},
    {IVI_ATTR_RECORD_COERCIONS, "record coercions"},
    {IVI_ATTR_INTERCHANGE_CHECK, "interchange check"}};
constexpr std::size_t kOptionCount = std::size(kSessionOptions);

// The status of each read is kept beside the value, so an option that could not be read is shown
// as unreadable and is not set on a fresh session, where its value would mean nothing.
struct SessionOptions {
    ViBoolean value[kOptionCount] = {};
    ViBoolean setByUser[kOptionCount] = {};
    ViStatus read[kOptionCount] = {};
    // The set-by-user mark is part of the text, so a refused call that puts the old value back but
    // leaves the mark still counts as a change in Checker::compare. The text is also part of the
    // key under which fresh acquisitions are kept.
    std::string text() const {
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
};

SessionOptions readOptions(ViSession s) {
    SessionOptions o;
    for (std::size_t i = 0; i < kOptionCount; ++i) {
        o.read[i] = Ivi_GetAttributeViBoolean(s, VI_NULL, kSessionOptions[i].id, 0, &o.value[i]);
        o.setByUser[i] = Ivi_AttributeWasSetByUser(s, VI_NULL, kSessionOptions[i].id);
    }
    return o;
}

/// What a caller sees of the next acquisition: a read of channel "0", then the
/// sample rate and record length the session reads.
struct Acquisition {
    ViStatus imported = 0; ///< a fresh session's import of the configuration
    std::string refusal;   ///< the fresh session's text of a refused import
    ViStatus read = 0, rateRead = 0, lengthRead = 0;
    ViInt32 points = 0, length = 0;
    ViReal64 rate = 0.0, xIncrement = 0.0;
    std::vector<ViReal64> samples;
};

// Room for any record the check's settings give, and more.
constexpr ViInt32 kAcquisitionRoom = 1 << 16;

// Starts a new acquisition, so the one the session held before is gone and a later fetch returns
// the new one. Rate and length are asked for even after a failed read, each with its own status.
// The shared static buffer means this must not run on two threads at once.
Acquisition acquireAnew(ViSession s) {
    Acquisition a;
    // Made once: clearing half a megabyte for every read cost more than the read.
    static std::vector<ViReal64> room(kAcquisitionRoom);
    ViReal64 x0 = 0.0;
    a.read = TarvexK47_ReadWaveform(s, "0", kAcquisitionRoom, 5000, room.data(), &a.points, &x0,
                                    &a.xIncrement);
    a.rateRead = TarvexK47_SampleRate(s, &a.rate);
    a.lengthRead = TarvexK47_ActualRecordLength(s, &a.length);
    // Samples are kept only after a successful read that delivered points. The smaller of the two
    // counts keeps the copy inside the room should the driver report more points than it was given
    // space for.
    if (a.read >= 0 && a.points > 0)
        a.samples.assign(room.begin(), room.begin() + std::min(a.points, kAcquisitionRoom));
    return a;
}

// Keeps the low 32 bits, so a negative status prints as its usual eight digits: -1 becomes
// 0xFFFFFFFF.
std::string hex(std::int64_t code) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(code));
    return text;
}

// differences compares these texts and not the numbers. With 17 significant digits two different
// finite doubles give different texts, while two NaN results can still count as equal, which a
// numeric comparison would deny.
std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

struct SampleLevels {
    double mean = 0.0, rms = 0.0;
    double step = 0.0; ///< the least distance of two sample values: the quantization or more
};

// Takes a copy because it sorts. The samples must not be empty, as the sums are divided by their
// count. The values 1, 1, 3, 4 give a mean of 2.25, a root mean square of about 2.598 and a step
// of 1: equal neighbours are passed over, and the step stays 0 if all values are equal.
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

/// Where the next acquisition parts from a fresh session's ("" when nowhere).
std::string differences(const Acquisition& a, const Acquisition& fresh) {
    // When the fresh session refused the configuration there is no acquisition to hold against
    // this one, so the refusal itself is reported in place of a list of differences that would say
    // nothing.
    if (fresh.imported < 0)
        return "a fresh session could not be given the configuration (" + hex(fresh.imported) +
               (fresh.refusal.empty() ? "" : ": " + fresh.refusal) + ")";
    std::string out;
    auto part = [&out](const std::string& what, const std::string& mine,
                       const std::string& theirs) {
        // Both sides are compared as they will be printed, and differences are joined with commas.
        // An empty result therefore means that no part differed, and that is what the caller
        // tests.
        if (mine != theirs)
            out += (out.empty() ? "" : ", ") + what + " " + mine + " (fresh session: " + theirs +
                   ")";
    };
    part("read", hex(a.read), hex(fresh.read));
    // Where a read failed its status stands in for the value, so a failure on one side only shows
    // up as a difference, and the same failure on both sides does not.
    part("sample rate", a.rateRead < 0 ? hex(a.rateRead) : number(a.rate),
         fresh.rateRead < 0 ? hex(fresh.rateRead) : number(fresh.rate));
    part("record length", a.lengthRead < 0 ? hex(a.lengthRead) : std::to_string(a.length),
         fresh.lengthRead < 0 ? hex(fresh.lengthRead) : std::to_string(fresh.length));
    part("x increment", number(a.xIncrement), number(fresh.xIncrement));
    part("actual points", std::to_string(a.points), std::to_string(fresh.points));
    // Samples on one side only are reported as "some" against "none". The levels are computed just
    // where both sides have samples, because levels divides by their count.
    if (a.samples.empty() != fresh.samples.empty()) {
        part("samples", a.samples.empty() ? "none" : "some",
             fresh.samples.empty() ? "none" : "some");
    } else if (!a.samples.empty()) {
        // The simulated input's phase is drawn anew for each acquisition, noise
        // or none; over the record's whole periods its mean and root mean
        // square do not depend on it, up to the quantization of the samples.
        const SampleLevels mine = levels(a.samples), theirs = levels(fresh.samples);
        // If the fresh record's closest values lie 0.001 apart, the means may differ by 0.002
        // before it counts. A fresh record of one repeated value has a step of 0, and then the
        // slightest difference is reported.
        const double tolerance = 2.0 * theirs.step;
        if (std::fabs(mine.mean - theirs.mean) > tolerance)
            part("sample mean", number(mine.mean), number(theirs.mean));
        if (std::fabs(mine.rms - theirs.rms) > tolerance)
            part("sample root mean square", number(mine.rms), number(theirs.rms));
    }
    return out;
}

// Holds the sessions and files of a check and closes them when it goes. A handle of 0 or a null
// pointer means "not open", which is tested before a session is closed or replaced. The options
// have to be set before open is called, since they choose the model and whether device sessions
// run on a module.
struct World {
    Options options;
    std::string resource;
    std::string moduleResource;
    std::string folder; ///< the check's own files: module images, export and calibration files
    std::string bitfile;
    // Plug-in: the session under test, a bystander, another driver's IVI
    // session and a closed handle.
    ViSession vi = 0, bystander = 0, otherDriver = 0, closedVi = 0;
    // Device and calibration sessions.
    std::uint64_t dev = 0, closedDev = 0, cal = 0, closedCal = 0;
    std::uint32_t fpga = 0; ///< the FPGA session calibration sessions on the module use
    qvroco_ra_Session* ra = nullptr;
    qvroco_ra_TerminalIterator* iterator = nullptr;
    qvxlator_Translator* translator = nullptr;
    std::string exportFile;
    std::string calFile; ///< where a calibration session's sections are written to be compared
    std::map<std::string, Acquisition> fresh; ///< fresh sessions' acquisitions by configuration
    int freshSessions = 0;
    ViInt32 language = 0; ///< the process's language when the world opened

    ~World() { close(); }

    // For model 0 this gives "Simulate=1,DriverSetup=Model:K47;Noise:0". Sessions under test,
    // bystanders and fresh sessions are all opened with it, so a fresh session differs from the
    // tested one only in what the configuration and options say.
    std::string optionString() const {
        return std::string("Simulate=1,DriverSetup=Model:") + kModels[options.model] + ";Noise:0";
    }
    /// The next acquisition of a fresh session given `document` and the
    /// options, made once for each configuration (`key`) a check meets.
    const Acquisition& freshAcquisition(const std::string& key, const std::string& document,
                                        const SessionOptions& o) {
        // A refused import is remembered like a successful one, so a configuration that cannot be
        // imported is tried once and its refusal reported again from here.
        const auto known = fresh.find(key);
        if (known != fresh.end())
            return known->second;
        Acquisition a;
        ViSession s = 0;
        // The running number keeps the names of fresh sessions apart from each other, and the
        // "-fresh" part from the session under test and the bystander, for example
        // "HostileK47-4711-fresh1" in process 4711.
        const std::string name = baseResource() + "-fresh" + std::to_string(++freshSessions);
        a.imported = TarvexK47_InitWithOptions(const_cast<ViRsrc>(name.c_str()), VI_FALSE,
                                               VI_FALSE, optionString().c_str(), &s);
        // The options first: the document's values were taken under them.
        for (std::size_t i = 0; i < kOptionCount && a.imported >= 0; ++i)
            if (o.read[i] >= 0)
                a.imported = TarvexK47_SetAttributeViBoolean(s, VI_NULL, kSessionOptions[i].id,
                                                             o.value[i]);
        if (a.imported >= 0)
            a.imported = TarvexK47_ImportAttributeConfigurationBuffer(
                s, static_cast<ViInt32>(document.size() + 1), document.c_str());
        if (a.imported >= 0) {
            // acquireAnew returns a new Acquisition whose import status is 0, so the real one,
            // which may be a positive warning, is saved across the assignment and put back.
            const ViStatus imported = a.imported;
            a = acquireAnew(s);
            a.imported = imported;
        } else {
            // The reason for the refusal has to be fetched here, before the session that holds it
            // is closed below.
            ViStatus primary = 0, secondary = 0;
            char text[256] = "";
            TarvexK47_GetErrorInfo(s, &primary, &secondary, text);
            a.refusal = text;
        }
        if (s != 0)
            TarvexK47_close(s);
        // Entries of a std::map stay where they are when others are added, so the returned
        // reference remains good while later configurations are stored.
        return fresh.emplace(key, std::move(a)).first->second;
    }
    // Returns 0 when no session could be opened, which Bench::check reports for an export that
    // takes one. The settings come before the acquisition so that it is made with them, and so
    // that the first snapshot already has something to fetch.
    ViSession openIvi(const std::string& name) {
        ViSession s = 0;
        TarvexK47_InitWithOptions(const_cast<ViRsrc>(name.c_str()), VI_FALSE, VI_FALSE,
                                  optionString().c_str(), &s);
        if (s != 0) {
            TarvexK47_ConfigureVertical(s, "0", 2.0, 0.0, 1, 1.0, VI_TRUE);
            // The record length alone, as a caller who leaves the rate to the
            // session sets it: the session derives the rate (2 MS/s), and a
            // refusal must leave that so too.
            TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_HORZ_MIN_NUM_PTS,
                                          kRecordLength);
            acquireIvi(s);
        }
        return s;
    }
    // The statuses are dropped on purpose of the call sites: when a setting keeps the session from
    // acquiring, the status of the next iviFetch goes into the snapshot and shows it there.
    static void acquireIvi(ViSession s) {
        TarvexK47_InitiateAcquisition(s);
        TarvexK47_WaitForAcquisitionToFinish(s, 5000);
    }
    // mkdtemp fills in the X characters of the pattern in place, so the name is known only
    // afterwards. The member is set on success alone, which lets close tell whether there is a
    // folder to remove.
    bool makeFolder() {
        if (!folder.empty())
            return true;
        std::string pattern = tmpDir() + "/qvhostile-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        folder = pattern;
        return true;
    }
    bool makeModule() {
        if (!moduleResource.empty())
            return true;
        if (!makeFolder())
            return false;
        // The process id in the name keeps checks that run side by side in several processes from
        // meeting on one module. A name that is set also marks the module as made, so device,
        // calibration and route adapter sessions of this world share it.
        moduleResource = "PXI1Slot" + std::to_string(::getpid()) + "-hostile";
        bitfile = folder + "/default.gxbitx";
        if (std::FILE* f = std::fopen(bitfile.c_str(), "wb")) {
            std::fputs("bitfile", f);
            std::fclose(f);
        }
        // Nothing reads the module's log or counters here.
        return qvsim_createModule(moduleResource.c_str(), kProducts[options.model],
                                  folder.c_str()) == 0 &&
               qvsim_setLogging(moduleResource.c_str(), 0) == 0;
    }
    // Opens a device session, gives it the set-up and starts an acquisition, so that deviceFetch
    // has data from the first snapshot on. Returns 0 when the session could not be opened; the
    // caller decides what that means for its check.
    std::uint64_t openDevice() {
        std::uint64_t h = 0;
        if (options.realModule) {
            if (!makeModule())
                return 0;
            qvK47API_OpenSession("", moduleResource.c_str(), "DevHostile", bitfile.c_str(), true,
                                 0, &h, 0, nullptr);
        } else {
            // Counts across all worlds of the process, so a simulated session never takes the name
            // of an earlier one, not even of one a hostile call left open.
            static int serial = 0;
            const std::string name = "SimHostile" + std::to_string(::getpid()) + "-" +
                                     std::to_string(++serial);
            qvK47API_OpenSimulatedSession("", name.c_str(),
                                          static_cast<std::int32_t>(kProducts[options.model]), &h,
                                          0, nullptr);
        }
        if (h == 0)
            return 0;
        // One record with channels 0 and 1 enabled and selected gives the two waveforms that
        // kDeviceWaveforms stands for. Changing the number of records or channels here means
        // changing that constant too, or deviceFetch and the arguments of the fetch call would no
        // longer fit the session.
        qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr);
        qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, kRecordLength, nullptr);
        qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr);
        qvK47API_SetAttributeInt32(h, "", kFetchDataType, 8, nullptr);
        for (const char* c : {"0", "1"}) {
            qvK47API_SetAttributeBoolean(h, c, kChannelEnabled, true, nullptr);
            qvK47API_SetAttributeBoolean(h, c, kFetchSelected, true, nullptr);
            qvK47API_SetAttributeDouble(h, c, kVerticalRange, 2.0, nullptr);
        }
        qvK47API_Commit(h, nullptr);
        qvK47API_Initiate(h, nullptr);
        return h;
    }
    /// A calibration session: on the simulated module opened as a device
    /// (the hardware object with its checks) or on a simulated module.
    std::uint64_t openCal() {
        std::uint64_t h = 0;
        if (options.realModule) {
            if (!makeModule())
                return 0;
            // Opened at the first need and kept, because openCal runs several times in one world:
            // for the closed handle, for the live session, after renew and after a disposal.
            // World::close closes it after the calibration session that rests on it.
            if (fpga == 0 && QvFpgaDll_Open(bitfile.c_str(), nullptr, moduleResource.c_str(),
                                            QVFPGADLL_OPEN_ATTRIBUTE, &fpga) != 0)
                return 0;
            qvK47Cal_OpenHardwareSession(static_cast<std::int32_t>(fpga), 3, &h, nullptr);
        } else {
            qvK47Cal_OpenSimulatedSession(&h, nullptr);
        }
        return h;
    }
    std::string baseResource() const {
        return std::string("Hostile") + kModels[options.model] + "-" + std::to_string(::getpid());
    }
    // Looks through the parameters first and opens only the kinds of session they name, plus what
    // the plug-in libraries need. The language is noted before anything is called, so that
    // nextExport can put it back after an export has run.
    void open(const Export& row) {
        language = TarvexK47_getGlobalLanguage();
        resource = baseResource();
        makeFolder();
        exportFile = folder + "/export.json";
        calFile = folder + "/sections.cal.xml";
        bool ivi = false, device = false, cal = false, ra = false, closedNeeded = false;
        for (int i = 0; i < row.count; ++i) {
            const Kind k = row.params[i].kind;
            if (k == Kind::Translator && translator == nullptr) {
                Record r;
                translator = qvxlator_exported_create("mxlator_qvK47API", "", &r.s);
                gTranslator = translator;
            }
            ivi = ivi || k == Kind::IviSession;
            device = device || k == Kind::DeviceSession;
            closedNeeded = closedNeeded || k == Kind::DeviceSession;
            cal = cal || k == Kind::CalSession;
            ra = ra || k == Kind::RaSession || k == Kind::RaIterator;
        }
        // An export of these two libraries gets IVI sessions even when no parameter takes one.
        // Without them the snapshot would have no plug-in part, and a change to open sessions by
        // such a call would not be seen.
        if (std::strcmp(row.library, "tarvexk47") == 0 ||
            std::strcmp(row.library, "tarvexk47_aux") == 0)
            ivi = true;
        if (ivi) {
            // A closed handle: an IVI session of this driver's prefix, disposed
            // (a driver close waits for the session table's watcher).
            Ivi_SpecificDriverNew("TarvexK47", "", &closedVi);
            Ivi_Dispose(closedVi);
            vi = openIvi(resource);
            bystander = openIvi(resource + "-bystander");
            Ivi_SpecificDriverNew("Other", "", &otherDriver);
            device = true; // "a session of the other library"
        }
        if (device) {
            // A closed handle only where a device session is a parameter.
            if (closedNeeded) {
                closedDev = openDevice();
                qvK47API_CloseSession(closedDev, nullptr);
            }
            dev = openDevice();
        }
        // Inside this function cal and ra are the flags declared above and hide the members of the
        // same names, hence the explicit "this" where a session is stored.
        if (cal) {
            closedCal = openCal();
            qvK47Cal_CloseSession(closedCal, nullptr);
            this->cal = openCal();
        }
        // The route adapter works on the module, so without one neither the session nor the
        // iterator is opened. The iterator belongs to this session, and close destroys it first.
        if (ra && makeModule()) {
            this->ra = qvroco_ra_qvk47api_createSession(
                (QVSIM_DEVICE_PREFIX + moduleResource).c_str(), &allocateText, nullptr);
            if (this->ra != nullptr)
                iterator = qvroco_ra_qvk47api_getAllTerminals(this->ra, nullptr);
        }
    }
    /// The next export of a run of plug-in exports that share this world: a
    /// session under test of its own, the other sessions as they are (opened
    /// again where a check left one gone), the process's settings as they were.
    void nextExport() {
        // The count runs on through the process, so the session under test gets a name no earlier
        // export used, such as one ending in "-x1" for the first shared export.
        static int exportsSoFar = 0;
        const std::string suffix = "-x" + std::to_string(++exportsSoFar);
        if (vi != 0)
            TarvexK47_close(vi);
        resource = baseResource() + suffix;
        vi = openIvi(resource);
        // Validating the handle tells whether a call of the last check disposed the session. An
        // intact one is kept, which is what makes sharing a world cheaper than opening a new one.
        if (bystander == 0 || Ivi_ValidateSession(bystander) != VI_SUCCESS)
            bystander = openIvi(baseResource() + "-bystander" + suffix);
        if (otherDriver == 0 || Ivi_ValidateSession(otherDriver) != VI_SUCCESS) {
            otherDriver = 0;
            Ivi_SpecificDriverNew("Other", "", &otherDriver);
        }
        std::int32_t state = 0;
        if (dev != 0 && qvK47API_GetSessionState(dev, &state, nullptr) < 0)
            dev = openDevice();
        // An export file written by the last export must not be there for the next one to import.
        // The two calls after the language is put back drop the errors kept under handle 0, which
        // Checker::hasText could otherwise take for the text of the next refusal.
        std::remove(exportFile.c_str());
        TarvexK47_setGlobalLanguage(language);
        TarvexK47_ClearError(0);
        qvK47API_clearLastError(0);
    }
    /// A fresh session under test, where a call left the last one changed.
    void renew() {
        // Replaces the session under test as well as the open device and calibration sessions. The
        // bystander and the other driver's session are left as they are, so Checker::one looks
        // after the latter itself.
        static int renewals = 0;
        if (vi != 0) {
            TarvexK47_close(vi);
            // Cuts off the last renewal's ending before adding a new one, so names do not grow:
            // "HostileK47-4711-x2-r3" becomes "HostileK47-4711-x2-r4". At the first renewal there
            // is no "-r" and the whole name is kept, which requires that the base name never
            // contains those characters.
            resource = resource.substr(0, resource.find("-r")) + "-r" + std::to_string(++renewals);
            vi = openIvi(resource);
        }
        if (dev != 0) {
            qvK47API_CloseSession(dev, nullptr);
            dev = openDevice();
        }
        if (cal != 0) {
            qvK47Cal_CloseSession(cal, nullptr);
            cal = openCal();
        }
    }
    // What rests on something else goes first: the iterator before its session, the calibration
    // session before the FPGA session, and the sessions before the module and the folder. Handles
    // are set back to 0 or null as they are closed, so a second call finds nothing left to close.
    void close() {
        if (translator != nullptr)
            translator->destroy(translator);
        translator = gTranslator = nullptr;
        if (iterator != nullptr)
            qvroco_ra_qvk47api_TerminalIterator_destroy(iterator);
        if (ra != nullptr)
            qvroco_ra_qvk47api_destroySession(ra);
        iterator = nullptr;
        ra = nullptr;
        for (ViSession* s : {&vi, &bystander})
            if (*s != 0)
                TarvexK47_close(*s);
        if (otherDriver != 0)
            Ivi_Dispose(otherDriver);
        vi = bystander = otherDriver = 0;
        if (dev != 0)
            qvK47API_CloseSession(dev, nullptr);
        if (cal != 0)
            qvK47Cal_CloseSession(cal, nullptr);
        dev = cal = 0;
        if (fpga != 0)
            QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE);
        fpga = 0;
        if (!moduleResource.empty())
            qvsim_destroyModule(moduleResource.c_str());
        moduleResource.clear();
        if (!folder.empty()) {
            // The overload with an error code does not throw on a file that cannot be removed,
            // which matters because close also runs from the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            folder.clear();
        }
    }
};

// ---- what a session looks like from outside ---------------------------------

/// The session's exported configuration, without its time of writing (which is
/// no attribute); `whole` receives the document as exported.
std::string iviConfiguration(ViSession s, std::string* whole = nullptr) {
    // The first call, with no buffer, asks for the size. If that fails the status becomes the
    // text, so the failure itself can still be compared, and the whole document stays empty, which
    // judgeNextAcquisition takes as nothing to give a fresh session.
    const ViStatus size = TarvexK47_ExportAttributeConfigurationBuffer(s, 0, nullptr);
    if (size <= 0)
        return "configuration export: " + std::to_string(size);
    std::vector<char> text(static_cast<std::size_t>(size) + 1, '\0');
    const ViStatus code = TarvexK47_ExportAttributeConfigurationBuffer(s, size, text.data());
    std::string document = text.data();
    if (whole != nullptr)
        *whole = document;
    // Erases from the key to the end of its line; without this two exports a moment apart would
    // differ. If no line end follows, the search yields the largest position and the rest of the
    // document is erased.
    const std::size_t stamp = document.find("\"timeStamp\"");
    if (stamp != std::string::npos)
        document.erase(stamp, document.find('\n', stamp) - stamp);
    return std::to_string(code) + ":" + document;
}

// Fetches the acquisition the session already holds, so two results around a refused call have to
// agree byte for byte. The numbers are appended as raw bytes, which lets -0.0 and NaN compare
// exactly. The beginning, "fetch" and the status, is read back by Checker::fetchCode and has to
// keep its form.
std::string iviFetch(ViSession s) {
    std::vector<ViReal64> waveform(kRecordLength);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    const ViStatus code = TarvexK47_FetchWaveform(s, "0", kRecordLength, waveform.data(), &points,
                                                  &x0, &dx);
    std::string out = "fetch " + std::to_string(code) + " points " + std::to_string(points);
    out.append(reinterpret_cast<const char*>(&dx), sizeof dx);
    out.append(reinterpret_cast<const char*>(waveform.data()), waveform.size() * sizeof(ViReal64));
    return out;
}

// The vectors get their full size before their addresses are collected and are not resized
// afterwards, so the pointers handed to the fetch hold. Waveform count, interval and samples of
// both channels go into the text, the latter two as raw bytes.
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

// Reads back the attributes openDevice sets, beside the session state. The variables start at 0 or
// false, so a read that is refused without writing gives the same text each time and not whatever
// the stack held.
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

/// What a calibration session reads back: its three sections as written to
/// XML files, the flash records beside them and the front end's settings.
std::string calState(std::uint64_t h, const std::string& file) {
    std::string out;
    using Write = std::int32_t (*)(std::uint64_t, const char*, std::uint32_t, qverr_Status*);
    for (Write write : {&qvK47Cal_WriteFactoryCalDataToXmlFile,
                        &qvK47Cal_WriteExternalCalDataToXmlFile,
                        &qvK47Cal_WriteSelfCalDataToXmlFile}) {
        // A record for each call keeps an error that one call left from being passed into the
        // next, and takes the refusal text out of the way of the error stores that
        // Checker::hasText reads.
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
        // All three sections go through the same file. Removing it after each one makes sure that
        // a write that fails shows up as empty and does not read the previous section again.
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
    // The settings start at zero for each channel, so a refused read gives its status and zeros,
    // the same in both snapshots, and only a change in status or settings can part them.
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

/// What a route adapter session shows: where its iterator stands, and every
/// terminal of the module with its ownership and mask.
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
    // A second iterator walks the list of terminals, because advancing the one under test would
    // itself change what the snapshot is meant to show.
    Record r;
    qvroco_ra_TerminalIterator* all = qvroco_ra_qvk47api_getAllTerminals(ra, &r.s);
    out += " terminals " + std::to_string(r.s.code);
    // The limit on n ends the walk even if an iterator never reports its end, so a damaged session
    // gives a long text and not a check that hangs. An error from the step to the next terminal
    // ends it as well.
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

// Each part is a text that Checker::compare holds against its counterpart as a whole. A part stays
// empty where the world has no such session or where it is not watched, so both snapshots of a
// comparison have to be taken with the same choice of bystanders; otherwise an empty part would
// look like a change. The document is not compared.
struct Snapshot {
    std::string ivi, iviFetch, options, bystander, device, deviceFetch, cal, ra;
    std::string document; ///< the exported configuration as a fresh session is given it
    bool otherDriverAlive = true;
};

// ---- values -----------------------------------------------------------------

enum class Special { None, NullElement, WholeRecord, Roomy };
// Room behind a size that claims far more, such as INT32_MAX. Only this many elements are really
// there, followed by the guard, so a callee that fills up to the claimed size is caught.
constexpr std::size_t kRoomyElements = 4096;

// The label is more than a display text: skip, allow and known notes are matched against it, and
// buildCall and judgeDisposal test for certain labels. Renaming one silently detaches the notes
// written for it.
struct Value {
    std::string label;
    Slot slot;
    bool suspicious; ///< success with it needs a note
    Special special = Special::None;
};

Slot integer(std::int64_t v) {
    Slot s;
    s.i = v;
    return s;
}
Slot real(double v) {
    Slot s;
    s.d = v;
    return s;
}
Slot pointer(const void* p) {
    Slot s;
    s.p = const_cast<void*>(p);
    return s;
}

// Static, because the slots of the hostile values hold a bare pointer into it that has to outlive
// the list of values and the call.
const std::string& longText() {
    static const std::string text(100 * 1024, 'A');
    return text;
}
const char* const kBadUtf8 = "\xC3\x28\xFF\xFE 0";

// Leaving out the first letter lets one search find both "channel" and "Channel" inside a longer
// name.
bool isChannelName(const std::string& name) {
    return name.find("hannel") != std::string::npos || name == "channels" || name == "indices";
}
bool is64(const Param& p) { return std::strstr(p.type, "64") != nullptr; }
// Goes by the spelling of the type: ViUInt32 and uint32_t count as unsigned, as do the two types
// named here. The answer decides whether -1 is a negative size or a very large count, and so
// whether a success with it has to be explained by a note.
bool isSigned(const Param& p) {
    return std::strstr(p.type, "UInt") == nullptr && std::strstr(p.type, "uint") == nullptr &&
           std::strcmp(p.type, "ViAttr") != 0 && std::strcmp(p.type, "ViSession") != 0;
}

/// The least and the largest value an integer parameter's type holds.
std::pair<long double, long double> typeLimits(const Param& p) {
    // Reads the width from the digits in the type's name and takes 32 bits where there are none.
    // An int16_t gives -32768 to 32767, a uint8_t 0 to 255 and a ViAttr 0 to 4294967295. The
    // result keeps out-of-range values from being made that the type would wrap round.
    const std::string t = p.type;
    const bool isUnsigned = !isSigned(p);
    int bits = 32;
    if (t.find("8") != std::string::npos && t.find("128") == std::string::npos)
        bits = 8;
    else if (t.find("16") != std::string::npos)
        bits = 16;
    else if (t.find("64") != std::string::npos || t == "size_t")
        bits = 64;
    const long double span = std::ldexp(1.0L, bits);
    return isUnsigned ? std::make_pair(0.0L, span - 1) : std::make_pair(-span / 2, span / 2 - 1);
}

// An allow note for -1 that also says "whole" means that this size asks for the entire record.
// buildCall then provides kRecordLength elements and not the normal 16.
bool wholeRecordSize(const Export& row, const Param& p) {
    const Note* n = findNote("allow", row.name, p.name, "-1");
    return n != nullptr && std::strstr(n->values, "whole") != nullptr;
}

/// The class of a finding, as the notes name it.
std::string category(const std::string& what) {
    // The class is found by phrases in the finding, so the wording used in Checker and the phrases
    // here have to change together, or notes stop covering what they were written for. The first
    // match wins. "a device fetch of the same acquisition" does not contain the phrase for
    // "fetched" and so falls through to "changed".
    if (what.find("without a text") != std::string::npos)
        return "no-text";
    if (what.find("succeeded") != std::string::npos)
        return "success";
    if (what.find("wrote past") != std::string::npos)
        return "overrun";
    if (what.find("disposed") != std::string::npos)
        return "disposed";
    if (what.find("process was") != std::string::npos)
        return "crash";
    if (what.find("dropped the acquisition") != std::string::npos)
        return "dropped";
    if (what.find("a fetch of the same acquisition") != std::string::npos)
        return "fetched";
    if (what.find("the next acquisition differs") != std::string::npos)
        return "next-acquisition";
    return "changed";
}

/// Whether a note of `kind` ("known" or "allow") covers a call: its export,
/// parameter and value match; it names the call's class `what` among the
/// finding classes (a known note naming none covers every class, an allow note
/// naming none covers a success); and a note that says "simulated" covers
/// only calls on simulated sessions, not on the module opened as a device.
bool noteCovers(const char* kind, const std::string& exportName, const std::string& param,
                const std::string& value, const std::string& what, bool onModule) {
    static const std::set<std::string> classes = {"no-text", "success", "overrun", "disposed",
                                                  "crash", "changed", "dropped", "fetched",
                                                  "next-acquisition"};
    const bool known = std::strcmp(kind, "known") == 0;
    for (const Note& n : notes()) {
        if (std::strcmp(n.kind, kind) != 0 || !notesParameter(n, exportName, param))
            continue;
        // In an allow note, "-1 no-text" covers a refusal without text at -1 but no success there;
        // "-1" alone covers only a success at -1; "no-text" alone covers a refusal without text at
        // each value. In a known note "-1" alone covers every class of finding at -1.
        bool valueMatches = false, classNamed = false, classMatches = false;
        bool anyValue = true, simulatedOnly = false;
        for (const std::string& w : words(n.values)) {
            if (classes.count(w) != 0) {
                classNamed = true;
                classMatches = classMatches || w == what;
            } else if (w == "simulated") {
                simulatedOnly = true;
            } else {
                // A word that is neither a class nor "simulated" counts as a value, including
                // "whole" and "roomy". These match no label, so they do no harm beside a real
                // value, but a note that held nothing else would cover no call.
                anyValue = false;
                valueMatches = valueMatches || w == value || w == "*";
            }
        }
        const bool classCovered = classNamed ? classMatches : known || what == "success";
        if ((anyValue || valueMatches) && classCovered && !(simulatedOnly && onModule))
            return true;
    }
    return false;
}

// Passing false for the module means that the word "simulated" does not narrow a known note: it
// covers the finding on a module session too.
bool isKnown(const std::string& exportName, const std::string& param, const std::string& value,
             const std::string& what) {
    return noteCovers("known", exportName, param, value, what, false);
}

int sizeParamFor(const Export& row, int array);
// Works by address, so the parameter has to be a reference into row.params itself. A copy of it
// would give a meaningless index.
int indexOf(const Export& row, const Param& p) {
    return static_cast<int>(&p - row.params);
}

/// Whether size parameter `size` counts what the caller hands in (a text or
/// an array the library reads): the library must trust such a count, so a
/// count above what was handed in is no call the check makes.
bool countsInput(const Export& row, int size) {
    // An input array is tied to its size through sizeParamFor. A text is tied to its length only
    // by position: the length has to be the very next parameter and carry "ength" in its name,
    // which fits both "Length" and "length".
    for (int i = 0; i < row.count; ++i)
        if (row.params[i].kind == Kind::InArray && sizeParamFor(row, i) == size)
            return true;
    return size > 0 && row.params[size - 1].kind == Kind::Text &&
           std::strstr(row.params[size].name, "ength") != nullptr;
}

/// The text of a normal call where a length parameter counts it.
const char* const kCountedText = "ABCDEFGHIJKLMNOP";

/// Whether `h` is an open calibration (or device) session.
bool openHandle(std::uint64_t h, bool cal) {
    Record r; // the refusal goes to the record, not to an error store
    std::int32_t value = 0;
    return (cal ? qvK47Cal_GetNumberOfChannels(h, &value, &r.s)
                : qvK47API_GetSessionState(h, &value, &r.s)) >= 0;
}

// The order of the values numbers an export's calls in Checker::run, and firstCall refers to these
// numbers, so inserting a value moves the ones behind it. The third field of a value says that a
// success with it is a finding unless an allow note covers it.
std::vector<Value> hostileValues(const Export& row, const Param& p, const World& w) {
    std::vector<Value> v;
    const std::string name = p.name;
    switch (p.kind) {
    case Kind::IviSession:
        v.push_back({"0", integer(0), true});
        v.push_back({"closed", integer(w.closedVi), true});
        v.push_back({"never-opened", integer(0x7FFE0001), true});
        v.push_back({"other-driver", integer(w.otherDriver), true});
        // A device handle whose number is also an open IVI session's is no
        // handle of the other library here.
        if (const auto other = static_cast<ViSession>(w.dev & 0xFFFFFFFF);
            Ivi_ValidateSession(other) != VI_SUCCESS)
            v.push_back({"other-library", integer(other), true});
        if (std::strstr(row.name, "IviInit") != nullptr)
            v.push_back({"open-session", integer(w.vi), true});
        break;
    case Kind::DeviceSession:
    case Kind::CalSession: {
        const bool cal = p.kind == Kind::CalSession;
        v.push_back({"0", integer(0), true});
        v.push_back({"closed", integer(static_cast<std::int64_t>(cal ? w.closedCal : w.closedDev)),
                     true});
        v.push_back({"never-opened", integer(0x12345678), true});
        // As above: an IVI session's number that is also an open session of this kind is none.
        if (const std::uint64_t other = w.vi != 0 ? w.vi : 1; !openHandle(other, cal))
            v.push_back({"other-library", integer(static_cast<std::int64_t>(other)), true});
        // The slot is signed; -1 has all 64 bits set and so is the same handle as the label says.
        v.push_back({"UINT64_MAX", integer(-1), true});
        break;
    }
    case Kind::RaSession:
    case Kind::RaIterator:
    case Kind::Translator:
    case Kind::Out:
    case Kind::Array:
    case Kind::InArray:
    case Kind::OutText:
    case Kind::FnPtr:
        v.push_back({"null", pointer(nullptr), true});
        // The pointer in this value is never used. buildCall keeps the array itself and sets only
        // its second element to null, which tests whether the entries are checked and not just the
        // array.
        if (std::strcmp(row.name, "qvK47API_Fetch") == 0)
            v.push_back({"null-element", pointer(nullptr), true, Special::NullElement});
        break;
    case Kind::Other:
        v.push_back({"null", pointer(nullptr), true});
        break;
    case Kind::Status:
        // Both values carry a null slot, and buildCall tells them apart by label: "null" passes no
        // record, while "no-reallocate" passes one without a callback. Doing without a record may
        // succeed, so only the second one needs a note when it does.
        v.push_back({"null", pointer(nullptr), false});
        v.push_back({"no-reallocate", pointer(nullptr), true});
        break;
    case Kind::Bool:
        v.push_back({"0", integer(0), false});
        v.push_back({"1", integer(1), false});
        v.push_back({"0xFFFF", integer(0xFFFF), false});
        break;
    case Kind::Size:
    case Kind::Integer: {
        const bool size = p.kind == Kind::Size;
        const bool whole = size && wholeRecordSize(row, p);
        // An unsigned count of input reads -1 and INT_MIN as counts above it.
        const bool input = size && countsInput(row, indexOf(row, p));
        // An unsigned count of output reads them as room for more than it needs.
        // So does a signed text buffer size where IVI-3.2 reads a negative
        // size as "copy it all" (a note says so).
        const Note* copyAll = findNote("allow", row.name, p.name, "-1");
        const bool ivi32 = copyAll != nullptr && std::strstr(copyAll->values, "roomy") != nullptr;
        // Decides how much memory stands behind a negative size. For a plain signed size -1 stays
        // suspicious with the normal array; for an unsigned one, or where the note says "roomy",
        // it reads as ample room and gets kRoomyElements. A "whole" note takes precedence for -1
        // and gives a full record.
        const Special huge = size && (!isSigned(p) || ivi32) ? Special::Roomy : Special::None;
        if (!(input && !isSigned(p)))
            v.push_back({"-1", integer(-1), size && isSigned(p) && !whole && !ivi32,
                         whole ? Special::WholeRecord : huge});
        v.push_back({"0", integer(0), false});
        v.push_back({"1", integer(1), false});
        // Tells the callee 15, one element fewer than the 16 an array really has when no note sets
        // another size.
        if (size)
            v.push_back({"exact-1", integer(kNormalSize - 1), false});
        if (!(input && !isSigned(p)))
            v.push_back({is64(p) ? "INT64_MIN" : "INT32_MIN",
                         integer(is64(p) ? INT64_MIN : INT32_MIN), size && isSigned(p) && !ivi32,
                         huge});
        // A caller that claims room for INT_MAX elements gets room for more
        // than any record or text.
        if (!input)
            v.push_back({is64(p) ? "INT64_MAX" : "INT32_MAX",
                         integer(is64(p) ? INT64_MAX : INT32_MAX), false,
                         size ? Special::Roomy : Special::None});
        // Just outside the valid range, where the parameter's type can hold it.
        if (const Note* n = findNote("range", row.name, p.name, "")) {
            const std::vector<std::string> r = words(n->values);
            if (r.size() == 2) {
                // A range note holds two numbers: "0 10" gives the values -1 and 11. For a uint8_t
                // with the range "0 255" neither -1 nor 256 fits the type, so neither value is
                // made, since the call would receive a wrapped number that is valid after all.
                const long double lo = std::strtold(r[0].c_str(), nullptr) - 1;
                const long double hi = std::strtold(r[1].c_str(), nullptr) + 1;
                const auto [least, most] = typeLimits(p);
                if (lo >= least)
                    v.push_back({"below-range", integer(static_cast<std::int64_t>(lo)), true});
                if (hi <= most)
                    v.push_back({"above-range", integer(static_cast<std::int64_t>(
                                                    static_cast<std::uint64_t>(hi))),
                                 true});
            }
        }
        break;
    }
    case Kind::Real: {
        v.push_back({"NaN", real(std::numeric_limits<double>::quiet_NaN()), true});
        v.push_back({"+inf", real(HUGE_VAL), true});
        v.push_back({"-inf", real(-HUGE_VAL), true});
        v.push_back({"DBL_MAX", real(DBL_MAX), false});
        v.push_back({"-DBL_MAX", real(-DBL_MAX), false});
        v.push_back({"denorm", real(std::numeric_limits<double>::denorm_min()), false});
        v.push_back({"-0.0", real(-0.0), false});
        if (const Note* n = findNote("range", row.name, p.name, "")) {
            const std::vector<std::string> r = words(n->values);
            if (r.size() == 2) {
                const double lo = std::strtod(r[0].c_str(), nullptr);
                const double hi = std::strtod(r[1].c_str(), nullptr);
                // Takes the nearest double outside the range, the hardest case for the comparison
                // under test. The range "1 2" gives about 0.9999999999999999 and
                // 2.0000000000000004.
                v.push_back({"below-range", real(std::nextafter(lo, -HUGE_VAL)), true});
                v.push_back({"above-range", real(std::nextafter(hi, HUGE_VAL)), true});
            }
        }
        break;
    }
    case Kind::Text:
        v.push_back({"null", pointer(nullptr), false});
        v.push_back({"100kB", pointer(longText().c_str()), false});
        // A counted text is read as far as its count: shorter ones would be
        // the caller's fault.
        if (indexOf(row, p) + 1 < row.count && countsInput(row, indexOf(row, p) + 1))
            break;
        v.push_back({"empty", pointer(""), false});
        v.push_back({"bad-utf8", pointer(kBadUtf8), false});
        if (isChannelName(name))
            v.push_back({"no-such-channel", pointer("9"), true});
        break;
    }
    return v;
}

// ---- normal arguments --------------------------------------------------------

int sizeParamFor(const Export& row, int array) {
    // A bound whose first word names a parameter settles the matter; a bound that names none, such
    // as a fixed number, gives -1. Without a bound the nearest size parameter is taken, and of two
    // equally near the earlier: an array at 3 with sizes at 2 and 4 gets the one at 2.
    const std::string bound = row.params[array].bound;
    if (!bound.empty()) {
        const std::string first = words(bound).front();
        for (int i = 0; i < row.count; ++i)
            if (first == row.params[i].name)
                return i;
        return -1;
    }
    int best = -1;
    for (int i = 0; i < row.count; ++i)
        if (row.params[i].kind == Kind::Size && (best < 0 || std::abs(i - array) < std::abs(best - array)))
            best = i;
    return best;
}

/// Elements of a caller array when its size parameter holds `sizeValue`.
std::size_t elementsFor(const Export& row, int array, std::int64_t sizeValue, bool whole) {
    // A bound that starts with a digit fixes the count whatever the size parameters say. Otherwise
    // an array without a size gets 1024 elements and one asked for whole a full record. A normal
    // size of zero or less gives no elements, so that only guard bytes lie behind the pointer.
    const std::string bound = row.params[array].bound;
    if (!bound.empty() && std::isdigit(static_cast<unsigned char>(bound[0])))
        return std::strtoul(bound.c_str(), nullptr, 10);
    if (sizeParamFor(row, array) < 0)
        return 1024;
    if (whole)
        return kRecordLength;
    return sizeValue > 0 ? static_cast<std::size_t>(sizeValue) : 0;
}

// Owns what the arguments point at and so has to live until the results are judged. The memory
// blocks sit behind unique_ptr, so their addresses hold while the vector grows. The arguments also
// point into the record and to the text pointer, which is why a Call is filled in place and never
// moved.
struct Call {
    std::vector<Slot> args;
    std::vector<std::unique_ptr<Guarded>> memory;
    std::vector<std::uint64_t> sampleBuffers;
    std::vector<void*> infoRecords;
    Record record;
    qverr_Status bare{0, 0, nullptr, nullptr};
    char* outText = nullptr;
    int statusParam = -1;
    bool goodRecord = false;
    ~Call() { std::free(outText); }
    void* guarded(const std::string& name, std::size_t bytes) {
        memory.push_back(std::make_unique<Guarded>(name, bytes));
        return memory.back()->data();
    }
};

std::int64_t normalInteger(const Export& row, const Param& p, const World& w) {
    const std::string name = p.name;
    // A note comes before the rules by name. Base 0 lets it use either notation: "16" and "0x10"
    // both give 16, while a leading zero makes the number octal, so "010" gives 8.
    if (const Note* n = findNote("normal", row.name, name, ""))
        return std::strtoll(n->values, nullptr, 0);
    if (name.find("imeout") != std::string::npos || name.find("maxTime") != std::string::npos)
        return 200;
    if (name == "productCode")
        return kProducts[w.options.model];
    if (p.kind == Kind::Size)
        return kNormalSize;
    return 0;
}

double normalReal(const Export& row, const Param& p) {
    const std::string name = p.name;
    if (const Note* n = findNote("normal", row.name, name, ""))
        return std::strtod(n->values, nullptr);
    if (name.find("imeout") != std::string::npos)
        return 0.2;
    if (name == "range")
        return 2.0;
    if (name.find("ampleRate") != std::string::npos)
        return 1.0e8;
    if (name.find("ttenuation") != std::string::npos)
        return 1.0;
    return 0.0;
}

std::string normalText(const Export& row, const Param& p, const World& w) {
    const std::string name = p.name;
    const int index = indexOf(row, p);
    // The counted text has 16 characters, A to P, as many as kNormalSize, so the usual length
    // reaches its end and not past it. This comes before the notes, so a "normal" note cannot
    // shorten a text that is counted. A note that raises the length would need a longer text here.
    if (index + 1 < row.count && countsInput(row, index + 1))
        return kCountedText;
    if (const Note* n = findNote("normal", row.name, name, ""))
        return n->values;
    if (isChannelName(name))
        return "0";
    if (name == "resourceName" || name == "resource")
        return std::strncmp(row.name, "qvK47API_OpenSession", 20) == 0 ? w.moduleResource
                                                                          : w.resource;
    if (name == "devicePath")
        return QVSIM_DEVICE_PREFIX + w.moduleResource;
    if (name == "optionString")
        return w.optionString();
    if (name == "filePath")
        return w.exportFile;
    if (name == "bitfilePath")
        return w.bitfile;
    return "";
}

/// The arguments of a call in which parameter `hostile` (-1: none) takes `value`.
void buildCall(const Export& row, const World& w, int hostile, const Value* value, Call& call,
               std::vector<std::string>& texts) {
    call.args.assign(static_cast<std::size_t>(row.count), Slot{});
    // Sized before the first pointer is taken: the arguments point straight into these strings, so
    // the vector must not grow, nor its strings be replaced, until the call has been made.
    texts.assign(static_cast<std::size_t>(row.count), std::string());
    // Scalars first: array sizes follow from them.
    for (int i = 0; i < row.count; ++i) {
        const Param& p = row.params[i];
        Slot& s = call.args[static_cast<std::size_t>(i)];
        switch (p.kind) {
        case Kind::IviSession: s.i = w.vi; break;
        case Kind::DeviceSession: s.i = static_cast<std::int64_t>(w.dev); break;
        case Kind::CalSession: s.i = static_cast<std::int64_t>(w.cal); break;
        case Kind::RaSession: s.p = w.ra; break;
        case Kind::RaIterator: s.p = w.iterator; break;
        case Kind::Translator: s.p = w.translator; break;
        case Kind::Integer:
        case Kind::Size:
        case Kind::Bool: s.i = normalInteger(row, p, w); break;
        case Kind::Real: s.d = normalReal(row, p); break;
        case Kind::Text:
            texts[static_cast<std::size_t>(i)] = normalText(row, p, w);
            s.p = texts[static_cast<std::size_t>(i)].data();
            break;
        case Kind::FnPtr:
            if (std::strcmp(p.type, "qvxlator_AllocateFn") == 0)
                s.p = reinterpret_cast<void*>(&allocateTranslatorText);
            else if (std::string(p.name) == "allocate")
                s.p = reinterpret_cast<void*>(&allocateText);
            else if (std::string(p.name) == "closeFunction")
                s.p = reinterpret_cast<void*>(&TarvexK47_close);
            break;
        case Kind::Status:
            call.statusParam = i;
            s.p = &call.record.s;
            call.goodRecord = true;
            break;
        default: break;
        }
        if (i == hostile) {
            // Neither a missing record nor one without a callback can bring an error text back, so
            // the call no longer counts as having a good record. Checker::one then has to tell
            // success from refusal by the return value.
            if (p.kind == Kind::Status) {
                call.goodRecord = false;
                s.p = value->label == "no-reallocate" ? &call.bare : nullptr;
            } else if (value->special != Special::NullElement) {
                s = value->slot;
            }
        }
    }
    // Then the memory the pointers point at, sized by the sizes' normal values
    // (an array never grows with a hostile size: that is the point).
    for (int i = 0; i < row.count; ++i) {
        const Param& p = row.params[i];
        Slot& s = call.args[static_cast<std::size_t>(i)];
        // The hostile argument was stored in the first pass and must not be given memory here, or
        // a null pointer would be replaced by a good one. The null-element value goes on, because
        // it needs the real array.
        if (i == hostile && value->special != Special::NullElement)
            continue;
        if (std::strcmp(row.name, "qvK47API_Fetch") == 0 &&
            (std::string(p.name) == "sampleBuffers" || std::string(p.name) == "waveformInfo")) {
            const bool samples = std::string(p.name) == "sampleBuffers";
            for (int k = 0; k < kDeviceWaveforms; ++k) {
                void* m = call.guarded(std::string(p.name) + "[" + std::to_string(k) + "]",
                                       samples ? kRecordLength * sizeof(double)
                                               : sizeof(qvK47API_WaveformInfo));
                // The first entry stays good, so the callee meets the null only after a valid
                // waveform. That shows whether it checks the whole list before it begins to write.
                const bool nulled = i == hostile && k == 1;
                if (samples)
                    call.sampleBuffers.push_back(nulled ? 0 : reinterpret_cast<std::uint64_t>(m));
                else
                    call.infoRecords.push_back(nulled ? nullptr : m);
            }
            // Taken after the loop, since adding entries may move the vector's storage and leave
            // an earlier pointer behind.
            s.p = samples ? static_cast<void*>(call.sampleBuffers.data())
                          : static_cast<void*>(call.infoRecords.data());
            continue;
        }
        switch (p.kind) {
        case Kind::Out:
            s.p = call.guarded(p.name, p.element);
            break;
        case Kind::OutText:
            s.p = &call.outText;
            break;
        case Kind::Array:
        case Kind::InArray: {
            const int size = sizeParamFor(row, i);
            const bool whole = size >= 0 && size == hostile && value->special == Special::WholeRecord;
            // Normally 16 elements, so 8-byte ones take 128 bytes plus the guard. A hostile size
            // of 0 or 1 leaves that unchanged; only the whole-record and roomy values ask for
            // more. A size index of at least 0 is tested first, so a call with no hostile
            // parameter never looks into the null value.
            std::size_t n = elementsFor(row, i, size >= 0 ? normalInteger(row, row.params[size], w) : 0,
                                        whole);
            if (size >= 0 && size == hostile && value->special == Special::Roomy)
                n = kRoomyElements;
            s.p = call.guarded(p.name, n * p.element);
            break;
        }
        case Kind::Other:
            if (std::strcmp(p.type, "WaveformInfo*") == 0)
                s.p = call.guarded(p.name, sizeof(WaveformInfo));
            break;
        default: break;
        }
    }
}

// An int32_t is taken for a status only where the export also has a status parameter; elsewhere it
// may be an ordinary number, and a negative one must not be read as a refusal.
bool returnsCode(const Export& row) {
    if (std::strcmp(row.returnType, "ViStatus") == 0)
        return true;
    if (std::strcmp(row.returnType, "int32_t") != 0)
        return false;
    for (int i = 0; i < row.count; ++i)
        if (row.params[i].kind == Kind::Status)
            return true;
    return false;
}

// These exports may end the session they are given, so Checker::one judges them by what happened
// to the other sessions and not by comparing the session itself, and each of them gets a process
// of its own.
bool disposes(const Export& row) {
    static const std::set<std::string> names = {
        "TarvexK47_close", "TarvexK47_GxClose", "TarvexK47_CalEnd", "TarvexK47_IviClose",
        "TarvexK47_aux_Close", "qvK47API_CloseSession", "qvK47Cal_CloseSession",
        "qvroco_ra_qvk47api_destroySession", "qvroco_ra_qvk47api_TerminalIterator_destroy"};
    return names.count(row.name) != 0;
}

bool isPlugin(const Export& row) { return std::strncmp(row.library, "tarvexk47", 9) == 0; }

std::string iviErrorText(ViSession vi) {
    ViStatus code = 0;
    char text[1024] = "";
    TarvexK47_GetError(vi, &code, sizeof text, text);
    return text;
}

// Reading also clears the stored error, so a text left by one call cannot pass for that of the
// next. "{}" is what the store gives when it holds no error, and it is turned into an empty text.
std::string deviceErrorText(std::uint64_t h) {
    char text[4096] = "";
    qvK47API_getLastErrorJSON(h, text, sizeof text);
    qvK47API_clearLastError(h);
    return std::strcmp(text, "{}") == 0 ? std::string() : std::string(text);
}

// Makes and judges the hostile calls of one export. It keeps references only, so the row, the
// world and the announce callback have to outlive it. The sessions in the world are replaced as it
// goes, so handles are read from the world for each call and not kept here.
class Checker {
public:
    Checker(const Export& row, World& world, const Announce& announce)
        : row_(row), w_(world), announce_(announce),
          writesSettings_(findNote("settings", row.name, "*", "") != nullptr) {}

    std::string bystanderSnapshot() {
        // Kept in a variable so that the fetch surely runs before the export of the configuration,
        // the same order as in snapshot; a fetch sets attributes that the exported document shows.
        const std::string fetched = iviFetch(w_.bystander);
        return iviConfiguration(w_.bystander) + fetched;
    }

    /// A plug-in's call reaches the device session only through a hostile
    /// handle: there it is a bystander, watched where other sessions are.
    Snapshot snapshot(bool bystanders = true) {
        Snapshot s;
        if (w_.vi != 0) {
            // The fetch first: it sets what fetches set, which the document shows.
            s.iviFetch = iviFetch(w_.vi);
            s.ivi = iviConfiguration(w_.vi, &s.document);
            s.options = readOptions(w_.vi).text();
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
        // Errors under handle 0 are dropped as well, so that a text found after the next call was
        // left by that call and not by these reads.
        qvK47API_clearLastError(0);
        return s;
    }

    void run(int firstCall, int maxCalls) {
        Snapshot before = snapshot(false);
        int calls = 0;
        for (int i = 0; i < row_.count && calls < maxCalls; ++i) {
            for (const Value& value : hostileValues(row_, row_.params[i], w_)) {
                if (calls >= maxCalls)
                    break;
                // A number is used up even by a call that is not made: with firstCall at 5 the
                // calls 0 to 4 are counted and passed over, and a skip note leaves a gap. The same
                // number therefore names the same call wherever a run begins.
                index_ = calls++;
                if (index_ < firstCall)
                    continue;
                if (findNote("skip", row_.name, row_.params[i].name, value.label) != nullptr)
                    continue;
                one(i, value, before);
            }
        }
    }

    std::vector<Finding> findings;

    // Builds the arguments, completes the snapshot from before, makes the call and looks at the
    // guards. After that there are three ways on: a disposing export goes to judgeDisposal, a
    // refusal has to have a text and leave everything as it was, and a success has to be plausible
    // and may change the settings. On each way the snapshot ends up showing the sessions as the
    // next call will meet them.
    void one(int index, const Value& value, Snapshot& before) {
        const Param& p = row_.params[index];
        Call call;
        std::vector<std::string> texts;
        buildCall(row_, w_, index, &value, call, texts);
        // Other sessions are watched where a handle is hostile or the call disposes.
        const Kind k = p.kind;
        bystanders_ = disposes(row_) || k == Kind::IviSession || k == Kind::DeviceSession ||
                      k == Kind::CalSession;
        // The snapshot may come from a call that watched other sessions or from one that did not.
        // Emptying the part and filling it again only where it is watched keeps it in step with
        // the snapshot taken after the call.
        before.bystander.clear();
        if (bystanders_ && w_.vi != 0) {
            before.bystander = bystanderSnapshot();
            TarvexK47_ClearError(w_.bystander);
            TarvexK47_ClearError(0);
        }
        if (isPlugin(row_)) {
            // The same for the device session, which snapshot reads for a plug-in export only when
            // bystanders are watched. Left filled, these parts would differ from the empty ones
            // taken afterwards and be reported as changes.
            before.device.clear();
            before.deviceFetch.clear();
            if (bystanders_ && w_.dev != 0) {
                before.device = deviceState(w_.dev);
                before.deviceFetch = deviceFetch(w_.dev);
                qvK47API_clearLastError(w_.dev);
                qvK47API_clearLastError(0);
            }
        }
        // Announced before it is made, so that if the call does not return, the last announcement
        // names the export, parameter and value that did it.
        announce_(index_, row_.name, p.name, value.label);
        const std::int64_t result = row_.call(call.args.data());

        for (const auto& m : call.memory)
            if (!m->intact())
                add(p.name, value.label, "wrote past the caller's array " + m->name);
        // This record is passed only for "no-reallocate" and otherwise stays as it was made, so
        // the test holds for the other calls without looking at the label.
        if (call.bare.code != 0 || call.bare.json != nullptr || call.bare.capacity != 0)
            add(p.name, value.label, "changed a status record that has no reallocate callback");

        // Success or refusal, where the export tells.
        bool known = false;
        std::int64_t code = 0;
        // The return value counts first, then the code in the status record, and for exports that
        // hand out an object a null pointer stands for a refusal with code -1. For the remaining
        // exports success cannot be told: nothing is said about the outcome, and the sessions are
        // simply taken as they are now.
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
        // Goes by the export's return type, so a plain status that is not 0 passes through
        // untouched while an object or a text the export handed out is given back before the next
        // call.
        if (result != 0)
            release(result);
        if (value.label == "no-reallocate" && call.statusParam >= 0 &&
            call.bare.code == 0 && known && code == 0 && returnsCode(row_)) {
            add(p.name, value.label, "succeeded with a status record that has no reallocate callback");
        }

        // A call that rightly closes its session would differ in each part of the comparison
        // below, so it leaves here. judgeDisposal also opens again what is gone and renews the
        // snapshot.
        if (disposes(row_)) {
            judgeDisposal(p.name, value, before);
            return;
        }
        if (known && code < 0) {
            // A record without its callback can take no text; the device API
            // keeps it in its store instead.
            const bool textless = p.kind == Kind::Status && !call.goodRecord &&
                                  std::strncmp(row_.name, "qvK47API_", 9) != 0;
            // The text has to be looked for before the next snapshot is taken, because the
            // snapshot clears the stored errors when it is done.
            if (!textless && !hasText(call, code) &&
                !allowed(p.name, value.label, "no-text"))
                add(p.name, value.label, "refused (" + hex(code) + ") without a text");
            Snapshot after = snapshot(bystanders_);
            after.otherDriverAlive = w_.otherDriver == 0 || Ivi_ValidateSession(w_.otherDriver) == 0;
            // Counted after the test for a text, so a refusal that merely lacks one does not cost
            // new sessions. Only a change found by the comparison or by the next acquisition does.
            const std::size_t found = findings.size();
            compare(p.name, value.label, before, after, "refused (" + hex(code) + ")");
            // What the attributes cannot show: the next acquisition, against a
            // fresh session given the same configuration and options.
            const bool acquired = writesSettings_ && w_.vi != 0;
            if (acquired)
                judgeNextAcquisition(p.name, value.label, after, "refused (" + hex(code) + ")");
            if (findings.size() != found) {
                // Later calls are judged on a session as it was.
                w_.renew();
                if (w_.otherDriver != 0 && Ivi_ValidateSession(w_.otherDriver) != 0) {
                    w_.otherDriver = 0;
                    Ivi_SpecificDriverNew("Other", "", &w_.otherDriver);
                }
                before = snapshot(false);
            } else if (acquired) {
                // The fetches of the snapshots now take the new acquisition.
                before = snapshot(false);
            }
        } else {
            // Codes above zero are warnings and count as a success here, since only negative ones
            // were treated as a refusal.
            if (known && value.suspicious && !allowed(p.name, value.label, "success"))
                add(p.name, value.label,
                    "succeeded (" + std::to_string(code) + ") and no note says why");
            // A call that succeeded may change the settings: acquire on them
            // and take the session as it is now.
            if (w_.vi != 0)
                World::acquireIvi(w_.vi);
            if (w_.dev != 0)
                qvK47API_Initiate(w_.dev, nullptr);
            before = snapshot(false);
        }
    }

private:
    bool bystanders_ = false;
    /// Whether an allow note covers a call of class `what` ("success" or "no-text").
    bool allowed(const std::string& param, const std::string& label,
                 const std::string& what) const {
        // Plug-in sessions are opened with Simulate=1 whatever the options say, so a note limited
        // to "simulated" still applies to them when the device sessions run on a module.
        const bool onModule = w_.options.realModule && !isPlugin(row_);
        return noteCovers("allow", row_.name, param, label, what, onModule);
    }
    /// Where two snapshots part (their texts up to there, and the byte offset).
    static std::string difference(const std::string& a, const std::string& b) {
        // Shows up to 60 bytes of each text, beginning 30 before the first difference: a
        // difference at byte 100 is shown from byte 70. Snapshots hold raw numbers, so bytes that
        // cannot be printed appear as dots.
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
    static ViStatus fetchCode(const std::string& fetch) {
        // Expects a text made by iviFetch. The number ends at the blank behind it, so "fetch 0
        // points 2000" gives 0.
        return static_cast<ViStatus>(
            std::strtol(fetch.c_str() + std::strlen("fetch "), nullptr, 10));
    }
    /// Releases what the export handed out (a text of a table's function is the caller's).
    void release(std::int64_t result) {
        // A colon in the row's name marks a function of a table. A char* from another export is
        // left alone, because it is not the caller's to free.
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
    bool hasText(const Call& call, std::int64_t) {
        // Looks first at an errorMessage buffer the caller passed. A plug-in's error may then lie
        // with the session under test, the session named in the call or handle 0; for the other
        // libraries it may be in the status record or in the store of the device session, the
        // calibration session or handle 0. One text in one of these places is enough.
        for (int i = 0; i < row_.count; ++i)
            if (std::strcmp(row_.params[i].name, "errorMessage") == 0 &&
                call.args[static_cast<std::size_t>(i)].p != nullptr &&
                *static_cast<const char*>(call.args[static_cast<std::size_t>(i)].p) != '\0')
                return true;
        if (isPlugin(row_)) {
            if (!iviErrorText(w_.vi).empty())
                return true;
            // The session the caller named holds the error, whoever's it is.
            for (int i = 0; i < row_.count; ++i)
                if (row_.params[i].kind == Kind::IviSession &&
                    !iviErrorText(static_cast<ViSession>(call.args[static_cast<std::size_t>(i)].i))
                         .empty())
                    return true;
            return !iviErrorText(0).empty();
        }
        if (call.goodRecord && call.record.s.json != nullptr && call.record.s.json[0] != '\0' &&
            std::strcmp(call.record.s.json, "{}") != 0)
            return true;
        for (const std::uint64_t h : {w_.dev, w_.cal})
            if (h != 0 && !deviceErrorText(h).empty())
                return true;
        return !deviceErrorText(0).empty();
    }
    void compare(const std::string& param, const std::string& label, const Snapshot& before,
                 const Snapshot& after, const std::string& how) {
        // Each part is named by a pointer to member together with the end of its finding. category
        // sorts findings by phrases from these texts, so rewording one can move it to another
        // class and away from its notes.
        static const std::pair<std::string Snapshot::*, const char*> parts[] = {
            {&Snapshot::ivi, " and changed the session's exportable attributes"},
            {&Snapshot::options, " and changed the session options or their set-by-user marks"},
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
            // A fetch that worked before and is refused now means the acquisition is lost, which
            // has a class of its own and is told by its status. If both fetches worked, or the
            // first already failed, the texts are reported with the place where they part.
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
    void judgeNextAcquisition(const std::string& param, const std::string& label,
                              const Snapshot& after, const std::string& how) {
        // A session whose configuration cannot be exported (a value it took is
        // refused at the next verification) has nothing to give a fresh one.
        if (after.document.empty())
            return;
        // Options are read before the acquisition, so they are the ones the refused call left.
        // They travel beside the document because an exported configuration does not hold them,
        // and a fresh session without them could differ for that reason alone.
        const SessionOptions options = readOptions(w_.vi);
        // This replaces the acquisition the earlier snapshots fetched, which is why the caller
        // takes a new snapshot afterwards even when nothing was found.
        const Acquisition next = acquireAnew(w_.vi);
        TarvexK47_ClearError(w_.vi);
        const Acquisition& fresh =
            w_.freshAcquisition(after.ivi + after.options, after.document, options);
        const std::string parts = differences(next, fresh);
        if (!parts.empty())
            add(param, label,
                how + " and the next acquisition differs from a fresh session's with the same "
                      "configuration and options: " + parts);
    }
    void judgeDisposal(const std::string& param, const Value& value, Snapshot& before) {
        // Whatever the result, other sessions stay as they were; the session
        // under test is opened again where the call disposed it.
        Snapshot after;
        if (w_.vi != 0) {
            after.bystander = bystanderSnapshot();
            after.otherDriverAlive =
                w_.otherDriver == 0 || Ivi_ValidateSession(w_.otherDriver) == 0;
            TarvexK47_ClearError(w_.bystander);
            if (before.bystander != after.bystander)
                add(param, value.label, "changed another session of the driver");
            if (before.otherDriverAlive && !after.otherDriverAlive)
                add(param, value.label, "disposed another driver's IVI session");
            // A session the call disposed is opened again under its old name, since the calls that
            // follow need one. Losing it is no finding here: only what happened to other sessions
            // is.
            if (Ivi_ValidateSession(w_.vi) != 0) {
                w_.vi = w_.openIvi(w_.resource);
            } else if (std::strcmp(row_.name, "TarvexK47_IviClose") == 0 ||
                       std::strcmp(row_.name, "TarvexK47_aux_Close") == 0) {
                // After these two exports the handle may still be valid although a close has been
                // run on it, so the session is closed in full and opened anew before it is used
                // again.
                TarvexK47_close(w_.vi);
                w_.vi = w_.openIvi(w_.resource);
            }
            if (w_.otherDriver != 0 && Ivi_ValidateSession(w_.otherDriver) != 0) {
                w_.otherDriver = 0;
                Ivi_SpecificDriverNew("Other", "", &w_.otherDriver);
            }
            TarvexK47_ClearError(0);
        }
        if (std::strcmp(row_.name, "qvK47API_CloseSession") == 0) {
            std::int32_t state = 0;
            // Most hostile handles leave the real session open, so it is asked for its state first
            // and replaced only where it no longer answers.
            if (qvK47API_GetSessionState(w_.dev, &state, nullptr) < 0)
                w_.dev = w_.openDevice();
        }
        if (std::strcmp(row_.name, "qvK47Cal_CloseSession") == 0) {
            std::int32_t channels = 0;
            if (qvK47Cal_GetNumberOfChannels(w_.cal, &channels, nullptr) < 0)
                w_.cal = w_.openCal();
        }
        if (std::strcmp(row_.name, "qvroco_ra_qvk47api_TerminalIterator_destroy") == 0 &&
            value.label != "null") {
            w_.iterator = nullptr;
        }
        if (std::strcmp(row_.name, "qvroco_ra_qvk47api_TerminalIterator_destroy") == 0 &&
            w_.ra != nullptr)
            w_.iterator = qvroco_ra_qvk47api_getAllTerminals(w_.ra, nullptr);
        if (std::strcmp(row_.name, "qvroco_ra_qvk47api_destroySession") == 0 &&
            value.label != "null") {
            w_.ra = nullptr;
        }
        if (std::strcmp(row_.name, "qvroco_ra_qvk47api_destroySession") == 0 && w_.ra == nullptr &&
            !w_.moduleResource.empty()) {
            w_.iterator = nullptr;
            w_.ra = qvroco_ra_qvk47api_createSession(
                (QVSIM_DEVICE_PREFIX + w_.moduleResource).c_str(), &allocateText, nullptr);
        }
        qvK47API_clearLastError(0);
        // Taken last, on the sessions as they were opened again, so that the next call is not
        // compared with one that no longer exists.
        before = snapshot(false);
    }
    void add(const std::string& param, const std::string& value, const std::string& what) {
        // Known findings are marked and not dropped, so they still make Checker::one renew the
        // sessions. Duplicates are told by their line, which leaves out the known mark, and only
        // the first is kept.
        Finding f{row_.name, param, value, what, false};
        f.known = isKnown(row_.name, param, value, category(what));
        for (const Finding& g : findings)
            if (g.line() == f.line())
                return;
        findings.push_back(f);
    }

    const Export& row_;
    World& w_;
    const Announce& announce_;
    const bool writesSettings_; ///< a refusal is judged by the next acquisition too
    int index_ = 0;
};

} // namespace

bool isKnownFinding(const std::string& exportName, const std::string& param,
                    const std::string& value, const std::string& what) {
    return isKnown(exportName, param, value, what);
}

// Works on a world that was never opened, so counting opens no sessions and the handles among the
// values are 0. Values that a skip note leaves out are counted too, in keeping with the numbering
// in Checker::run.
int hostileCallCount(const Export& row) {
    World w;
    int n = 0;
    for (int i = 0; i < row.count; ++i)
        n += static_cast<int>(hostileValues(row, row.params[i], w).size());
    return n;
}

// Remembers the row by address to decide whether the next export may take over the world, so a row
// passed to Bench::check has to live at least until the following check.
struct Bench::State {
    World world;
    const Export* last = nullptr;
};

Bench::Bench(const Options& options) : options_(options) {}

// Defined here because destroying the state needs its full type, which is known only in this
// source.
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
    return disposes(row) || own.count(row.name) != 0;
}

bool Bench::shares(const Export& row) {
    // Exports that open or close sessions, or set what holds for the whole
    // process, run on sessions of their own.
    if (!isPlugin(row) || needsOwnProcess(row))
        return false;
    // A shared world was opened for an earlier row and has only what that row needed, and
    // nextExport looks after plug-in sessions and the device bystander alone. A row that takes
    // another kind of session could find it missing or changed, so it gets a world of its own.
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
        state_->world.nextExport();
    } else {
        // The old world is closed before the new one opens, since both would use the same names:
        // these hold the model and the process id but nothing that tells two worlds apart.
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

// Uses a bench for this one export, so the sessions are opened for it and closed again when the
// findings are returned.
std::vector<Finding> checkExport(const Export& row, const Options& options,
                                 const Announce& announce) {
    Bench bench(options);
    return bench.check(row, options.firstCall, announce);
}

// The order in which choices are drawn is the input's format: model, kind of session, first
// export, then for each step the export (not for the first), the parameter and the value. Another
// order would give stored inputs a different meaning.
std::vector<Finding> checkSequence(const std::uint8_t* data, std::size_t size,
                                   const Announce& announce) {
    std::vector<Finding> all;
    static const std::vector<Export>& rows = exports();
    std::size_t at = 0;
    // Takes two bytes, the higher first, and reduces them to the range: 01 02 is 258, which with a
    // limit of 3 gives 0. A single last byte counts alone and an exhausted input gives 0, so a
    // short input still yields valid choices. A limit of 0 returns early, as the remainder would
    // divide by zero.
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
    if (size < 2)
        return all;
    Options options;
    options.model = static_cast<int>(next(3));
    options.realModule = next(2) == 1;
    // One world for the whole sequence: the calls act on the same sessions.
    const Export& first = rows[next(rows.size())];
    World world;
    world.options = options;
    world.open(first);
    // A step that is passed over still counts toward the four, so the loop ends even if the drawn
    // exports keep needing sessions this world does not have.
    for (int step = 0; step < 4 && at < size; ++step) {
        const Export& row = step == 0 ? first : rows[next(rows.size())];
        if (disposes(row) && (world.vi == 0 && world.dev == 0 && world.cal == 0 && world.ra == nullptr))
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
        // An export without parameters has nothing to make hostile, and the draw of a parameter
        // below needs at least one.
        if (!open || row.count == 0)
            continue;
        Checker checker(row, world, announce);
        const int param = static_cast<int>(next(static_cast<std::size_t>(row.count)));
        const std::vector<Value> values = hostileValues(row, row.params[param], world);
        if (values.empty())
            continue;
        const Value& value = values[next(values.size())];
        if (findNote("skip", row.name, row.params[param].name, value.label) != nullptr)
            continue;
        // Each step has its own Checker and takes its snapshot anew, because the step before may
        // have run another export whose snapshot covered other parts.
        Snapshot before = checker.snapshot();
        checker.one(param, value, before);
        all.insert(all.end(), checker.findings.begin(), checker.findings.end());
    }
    return all;
}

} // namespace hostile
