#include "HostileTable.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "HostileWorld.h"
#include "IviEngine.h"
#include "common/GxHostStandIn.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47RouteAdapter.h"
#include "qvsim.h"

namespace hostile {
namespace {
/// The translator whose function table the table's rows call (the check's world's).
qvxlator_Translator* gTranslator = nullptr;
qvxlator_Translator* tableOf_qvxlator_Translator() { return gTranslator; }
#include "exportTable.inc"
} // namespace

const std::vector<Export>& exports() {
    static const std::vector<Export> rows(std::begin(kExportRows), std::end(kExportRows));
    return rows;
}

const std::vector<Note>& notes() {
    static const std::vector<Note> rows(std::begin(kExportNotes), std::end(kExportNotes));
    return rows;
}

std::string Finding::line() const {
    return exportName + "(" + param + " = " + value + "): " + what;
}

namespace detail {

void setTableTranslator(qvxlator_Translator* translator) { gTranslator = translator; }

namespace {

constexpr std::size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;
constexpr std::int64_t kNormalSize = 16;
/// Room for more than any record or text a call hands back (a configuration
/// document of a session as a user left it takes some kilobytes).
constexpr std::size_t kRoomyElements = 1 << 16;
/// The caller's room where nothing says how much a call claims.
constexpr std::size_t kUnclaimedElements = 1024;

} // namespace

// ---- status records and caller memory ------------------------------------------

bool reallocateRecord(qverr_Status* status, std::int32_t capacity) {
    if (capacity <= 0) {
        std::free(status->json);
        status->json = nullptr;
        status->capacity = 0;
        return true;
    }
    if (static_cast<std::uint32_t>(capacity) <= status->capacity)
        return true;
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

void* allocateText(void* previous, std::size_t size) { return std::realloc(previous, size); }
void* allocateTranslatorText(void* previous, std::size_t size, void*, qverr_Status*) {
    return std::realloc(previous, size);
}

Guarded::Guarded(std::string n, std::size_t s) : name(std::move(n)), bytes(s + kGuard, 0), size(s) {
    std::memset(bytes.data() + size, kGuardByte, kGuard);
}

bool Guarded::intact() const {
    for (std::size_t i = size; i < bytes.size(); ++i)
        if (bytes[i] != kGuardByte)
            return false;
    return true;
}

Call::~Call() {
    std::free(outText);
    // Every handle the host made for this call, the plug-in's among them.
    if (hostHandles)
        gxhost::resetHeap();
}

void* Call::guarded(const std::string& name, std::size_t bytes) {
    memory.push_back(std::make_unique<Guarded>(name, bytes));
    return memory.back()->data();
}

// ---- notes ----------------------------------------------------------------------

std::vector<std::string> words(const std::string& text) {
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

namespace {

// Whether a note is about this parameter of this export: a note's export name may hold
// '*' (any run of characters) and its parameter may be '*' (every parameter).
bool globMatches(const char* pattern, const char* text) {
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return globMatches(pattern + 1, text) || (*text != '\0' && globMatches(pattern, text + 1));
    return *pattern == *text && globMatches(pattern + 1, text + 1);
}

bool notesParameter(const Note& n, const std::string& exportName, const std::string& param) {
    if (!globMatches(n.exportName, exportName.c_str()))
        return false;
    return param == n.param || std::strcmp(n.param, "*") == 0;
}

} // namespace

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

std::string category(const std::string& what) {
    if (what.rfind("the normal call was refused", 0) == 0)
        return "refused";
    if (what.find("without a text") != std::string::npos)
        return "no-text";
    if (what.find("error information") != std::string::npos)
        return "error-info";
    if (what.find("succeeded") != std::string::npos)
        return "success";
    if (what.find("wrote past") != std::string::npos)
        return "overrun";
    if (what.find("disposed") != std::string::npos)
        return "disposed";
    if (what.find("process was") != std::string::npos)
        return "crash";
    if (what.find("leaked") != std::string::npos)
        return "leak";
    if (what.find("dropped the acquisition") != std::string::npos)
        return "dropped";
    if (what.find("a fetch of the same acquisition") != std::string::npos)
        return "fetched";
    if (what.find("the next acquisition differs") != std::string::npos)
        return "next-acquisition";
    if (what.find("measurement statistics") != std::string::npos)
        return "statistics";
    if (what.find("a text that is not the code's") != std::string::npos)
        return "text";
    return "changed";
}

/// A note of `kind` ("known" or "allow") covers a call where its export,
/// parameter and value match; it names the call's class `what` among the
/// finding classes (a known note naming none covers every class, an allow note
/// naming none covers a success); and a note that says "simulated" covers
/// only calls on simulated sessions, not on the module opened as a device.
bool noteCovers(const char* kind, const std::string& exportName, const std::string& param,
                const std::string& value, const std::string& what, bool onModule) {
    static const std::set<std::string> classes = {
        "no-text", "error-info", "success", "overrun",          "disposed",   "crash", "leak",
        "changed", "dropped",    "fetched", "next-acquisition", "statistics", "text", "refused"};
    const bool known = std::strcmp(kind, "known") == 0;
    for (const Note& n : notes()) {
        if (std::strcmp(n.kind, kind) != 0 || !notesParameter(n, exportName, param))
            continue;
        bool valueMatches = false, classNamed = false, classMatches = false;
        bool anyValue = true, simulatedOnly = false;
        for (const std::string& w : words(n.values)) {
            if (classes.count(w) != 0) {
                classNamed = true;
                classMatches = classMatches || w == what;
            } else if (w == "simulated") {
                simulatedOnly = true;
            } else {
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

bool normalRefusalAllowed(const std::string& exportName, ViStatus code) {
    for (const Note& n : notes()) {
        if (std::strcmp(n.kind, "allow") != 0 || std::strcmp(n.param, "-") != 0 ||
            !globMatches(n.exportName, exportName.c_str()))
            continue;
        // The codes the note names, where it names any, are the only ones allowed.
        bool refused = false, named = false, matches = false;
        for (const std::string& w : words(n.values)) {
            refused = refused || w == "refused";
            if (w.rfind("0x", 0) == 0) {
                named = true;
                matches = matches ||
                          static_cast<ViStatus>(std::strtoul(w.c_str(), nullptr, 16)) == code;
            }
        }
        if (refused && (!named || matches))
            return true;
    }
    return false;
}

bool isKnown(const std::string& exportName, const std::string& param, const std::string& value,
             const std::string& what) {
    return noteCovers("known", exportName, param, value, what, false);
}

// ---- exports --------------------------------------------------------------------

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

bool disposes(const Export& row) {
    static const std::set<std::string> names = {
        "TarvexK47_close", "TarvexK47_GxClose", "TarvexK47_CalEnd", "TarvexK47_IviClose",
        "TarvexK47_aux_Close", "qvK47API_CloseSession", "qvK47Cal_CloseSession",
        "qvroco_ra_qvk47api_destroySession", "qvroco_ra_qvk47api_TerminalIterator_destroy"};
    return names.count(row.name) != 0;
}

bool isPlugin(const Export& row) { return std::strncmp(row.library, "tarvexk47", 9) == 0; }

int indexOf(const Export& row, const Param& p) { return static_cast<int>(&p - row.params); }

bool isChannelName(const std::string& name) {
    return name.find("hannel") != std::string::npos || name == "channels" || name == "indices";
}

std::int32_t attributeTypeOf(const Export& row) {
    if (paramNamed(row, "attributeId") < 0)
        return 0;
    static const std::pair<const char*, std::int32_t> types[] = {
        {"ViInt32", IVI_VAL_INT32},     {"ViInt64", IVI_VAL_INT64},
        {"ViReal64", IVI_VAL_REAL64},   {"ViString", IVI_VAL_STRING},
        {"ViBoolean", IVI_VAL_BOOLEAN}, {"ViSession", IVI_VAL_SESSION}};
    for (const auto& [name, type] : types)
        if (std::strstr(row.name, name) != nullptr)
            return type;
    return 0;
}

int paramNamed(const Export& row, const char* name) {
    for (int i = 0; i < row.count; ++i)
        if (std::strcmp(row.params[i].name, name) == 0)
            return i;
    return -1;
}

bool namesSessionWideAttribute(const Export& row, const World& w) {
    if (paramNamed(row, "attributeId") < 0)
        return false;
    const AttributeChoice* a = w.normalAttribute(row);
    return a != nullptr && a->scope == Scope::Session;
}

// ---- values ---------------------------------------------------------------------

namespace {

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

const std::string& longText() {
    static const std::string text(100 * 1024, 'A');
    return text;
}
const char* const kBadUtf8 = "\xC3\x28\xFF\xFE 0";

bool is64(const Param& p) { return std::strstr(p.type, "64") != nullptr; }
bool isSigned(const Param& p) {
    return std::strstr(p.type, "UInt") == nullptr && std::strstr(p.type, "uint") == nullptr &&
           std::strcmp(p.type, "ViAttr") != 0 && std::strcmp(p.type, "ViSession") != 0;
}

/// The least and the largest value an integer parameter's type holds.
std::pair<long double, long double> typeLimits(const Param& p) {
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

bool wholeRecordSize(const Export& row, const Param& p) {
    const Note* n = findNote("allow", row.name, p.name, "-1");
    return n != nullptr && std::strstr(n->values, "whole") != nullptr;
}

/// The parameter a caller array's size is read from: the first word of its
/// bound note where that names one, else the nearest size parameter.
int sizeParamFor(const Export& row, int array) {
    const std::vector<std::string> bound = words(row.params[array].bound);
    if (!bound.empty()) {
        // ("waveforms" and "channels" are words of the note, whatever a
        // parameter is called.)
        const bool word = bound.front() == "waveforms" || bound.front() == "channels";
        for (int i = 0; i < row.count && !word; ++i)
            if (bound.front() == row.params[i].name &&
                (row.params[i].kind == Kind::Size || row.params[i].kind == Kind::Integer))
                return i;
        return -1;
    }
    int best = -1;
    for (int i = 0; i < row.count; ++i)
        if (row.params[i].kind == Kind::Size &&
            (best < 0 || std::abs(i - array) < std::abs(best - array)))
            best = i;
    return best;
}

/// Whether size parameter `size` counts what the caller hands in (a text or
/// an array the library reads): the library must trust such a count, so a
/// count above what was handed in is no call the check makes.
bool countsInput(const Export& row, int size) {
    for (int i = 0; i < row.count; ++i)
        if (row.params[i].kind == Kind::InArray && sizeParamFor(row, i) == size)
            return true;
    return size > 0 && row.params[size - 1].kind == Kind::Text &&
           std::strstr(row.params[size].name, "ength") != nullptr;
}

/// Whether `h` is an open calibration (or device) session.
bool openHandle(std::uint64_t h, bool cal) {
    Record r; // the refusal goes to the record, not to an error store
    std::int32_t value = 0;
    return (cal ? qvK47Cal_GetNumberOfChannels(h, &value, &r.s)
                : qvK47API_GetSessionState(h, &value, &r.s)) >= 0;
}

/// Scalar measurement functions besides the normal one: the IviScope root mean
/// square, one of the driver's own, the processed waveform (the bound of the
/// scalar range), the first array function, the spectrum, a two-channel step
/// and "all" (10000, which only clearing statistics takes).
constexpr std::int64_t kScalarFunctions[] = {TARVEXK47_VAL_VOLTAGE_RMS, 1002, 4000, 4001,
                                             TARVEXK47_VAL_AMPLITUDE_SPECTRUM, 4013, 10000};
/// Array functions: the processed waveform, the spectrum, the channel
/// arithmetic (4012 to 4015, two-channel steps), the last of the range and the
/// first beyond it, and a scalar function.
constexpr std::int64_t kArrayFunctions[] = {4000, TARVEXK47_VAL_AMPLITUDE_SPECTRUM, 4012, 4013,
                                            4014, 4015, 4999, 5000, TARVEXK47_VAL_VOLTAGE_MAX};

void addAttributeIds(const Export& row, const World& w, std::vector<Value>& v) {
    const std::int32_t type = attributeTypeOf(row);
    const AttributeChoice* otherType = nullptr;
    for (const AttributeChoice& c : w.attributes) {
        if (type == 0 || c.type == type)
            v.push_back({c.label, integer(c.id), false});
        else if (otherType == nullptr)
            otherType = &c;
    }
    if (otherType != nullptr)
        v.push_back({otherType->label, integer(otherType->id), false});
    if (w.hidden.id != 0)
        v.push_back({"hidden", integer(w.hidden.id), true});
    // Attributes whose write writes others: a refusal must put all of them back.
    for (const AttributeChoice& c : w.spreading)
        if ((type == 0 || c.type == type) &&
            std::none_of(v.begin(), v.end(), [&](const Value& x) { return x.slot.i == c.id; }))
            v.push_back({c.label, integer(c.id), false});
}

/// Whether a number lies in one of the ranges a values note lists.
bool inRanges(std::int64_t value, const std::vector<std::string>& bounds) {
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
        if (value >= std::strtoll(bounds[k].c_str(), nullptr, 0) &&
            value <= std::strtoll(bounds[k + 1].c_str(), nullptr, 0))
            return true;
    return false;
}

/// Values in the gaps of an enumerated parameter whose valid values a note
/// lists as ranges ("LOW HIGH" pairs): each range's neighbours, and the middle
/// of each gap between two ranges; beyond the outer ranges, the neighbour and
/// one a hundred further.
std::vector<std::int64_t> gapValues(const std::vector<std::string>& bounds) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
        ranges.emplace_back(std::strtoll(bounds[k].c_str(), nullptr, 0),
                            std::strtoll(bounds[k + 1].c_str(), nullptr, 0));
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::int64_t> out;
    if (ranges.empty())
        return out;
    out.push_back(ranges.front().first - 101);
    out.push_back(ranges.front().first - 1);
    for (std::size_t k = 0; k + 1 < ranges.size(); ++k) {
        const std::int64_t first = ranges[k].second + 1, last = ranges[k + 1].first - 1;
        if (first > last)
            continue;
        out.push_back(first);
        if (last - first > 1)
            out.push_back(first + (last - first) / 2);
        if (last > first)
            out.push_back(last);
    }
    out.push_back(ranges.back().second + 1);
    out.push_back(ranges.back().second + 101);
    return out;
}

} // namespace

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
        if (std::strcmp(row.name, "qvK47API_Fetch") == 0)
            v.push_back({"null-element", pointer(nullptr), true, Special::NullElement});
        break;
    case Kind::Other:
    case Kind::GxHandle:
    case Kind::GxCluster:
        v.push_back({"null", pointer(nullptr), true});
        break;
    case Kind::HostWaveform:
    case Kind::HostWaveformArray:
        v.push_back({"null", pointer(nullptr), true});
        // An object whose first word, its table of functions, is null.
        v.push_back({"no-table", pointer(nullptr), true, Special::NoTable});
        break;
    case Kind::Status:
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
        const Special huge = size && (!isSigned(p) || ivi32) ? Special::Roomy : Special::None;
        if (!(input && !isSigned(p)))
            v.push_back({"-1", integer(-1), size && isSigned(p) && !whole && !ivi32,
                         whole ? Special::WholeRecord : huge});
        v.push_back({"0", integer(0), false});
        v.push_back({"1", integer(1), false});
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
        // The ids users pass: attributes of the driver's table, measurement
        // functions and processing steps.
        if (std::strcmp(p.type, "ViAttr") == 0)
            addAttributeIds(row, w, v);
        if (name == "measFunction")
            for (const std::int64_t f : kScalarFunctions)
                v.push_back({std::to_string(f), integer(f), false});
        if (name == "arrayMeasFunction")
            for (const std::int64_t f : kArrayFunctions)
                v.push_back({std::to_string(f), integer(f), false});
        // Numbers in the gaps between an enumeration's valid ranges: a call
        // must refuse them before it changes anything, as it refuses those
        // beyond the last range.
        if (const Note* n = findNote("values", row.name, p.name, "")) {
            const std::vector<std::string> bounds = words(n->values);
            const auto [least, most] = typeLimits(p);
            for (const std::int64_t g : gapValues(bounds)) {
                const std::string label = std::to_string(g);
                if (static_cast<long double>(g) >= least && static_cast<long double>(g) <= most &&
                    std::none_of(v.begin(), v.end(),
                                 [&](const Value& x) { return x.label == label; }))
                    v.push_back({label, integer(g), false});
            }
            // Every number outside the valid ranges is refused: a success with
            // one needs a note.
            for (Value& x : v)
                x.suspicious = x.suspicious || !inRanges(x.slot.i, bounds);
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
                v.push_back({"below-range", real(std::nextafter(lo, -HUGE_VAL)), true});
                v.push_back({"above-range", real(std::nextafter(hi, HUGE_VAL)), true});
            }
        }
        break;
    }
    case Kind::Text: {
        // IVI lets a caller leave out the channel name of a session-wide
        // attribute (VI_NULL), and the engine takes such an attribute with any
        // channel name; any other null text is a hostile one.
        const bool anyName = isChannelName(name) && namesSessionWideAttribute(row, w);
        v.push_back({"null", pointer(nullptr), !anyName});
        v.push_back({"100kB", pointer(longText().c_str()), false});
        // A counted text is read as far as its count: shorter ones would be
        // the caller's fault.
        if (indexOf(row, p) + 1 < row.count && countsInput(row, indexOf(row, p) + 1))
            break;
        v.push_back({"empty", pointer(""), false});
        v.push_back({"bad-utf8", pointer(kBadUtf8), false});
        if (isChannelName(name)) {
            v.push_back({"no-such-channel", pointer("9"), !anyName});
            // Both channels: a call on a list must keep or undo all it did on
            // each, and arrays hold one waveform per channel.
            v.push_back({"0,1", pointer("0,1"), false});
        }
        break;
    }
    }
    return v;
}

// ---- normal arguments --------------------------------------------------------------

namespace {

static_assert(sizeof kCountedText - 1 == kNormalSize, "the normal length counts the normal text");

/// What the normal attribute holds on channel "0": a normal set or check
/// writes back what the session holds.
struct Current {
    std::int64_t i = 0;
    double d = 0.0;
    std::string text;
};

Current currentValue(const World& w, const AttributeChoice& a) {
    Current c;
    switch (a.type) {
    case IVI_VAL_INT32: {
        ViInt32 v = 0;
        Ivi_GetAttributeViInt32(w.vi, "0", a.id, 0, &v);
        c.i = v;
        break;
    }
    case IVI_VAL_INT64: {
        ViInt64 v = 0;
        Ivi_GetAttributeViInt64(w.vi, "0", a.id, 0, &v);
        c.i = v;
        break;
    }
    case IVI_VAL_REAL64:
        Ivi_GetAttributeViReal64(w.vi, "0", a.id, 0, &c.d);
        break;
    case IVI_VAL_BOOLEAN: {
        ViBoolean v = VI_FALSE;
        Ivi_GetAttributeViBoolean(w.vi, "0", a.id, 0, &v);
        c.i = v;
        break;
    }
    case IVI_VAL_SESSION: {
        ViSession v = 0;
        Ivi_GetAttributeViSession(w.vi, "0", a.id, 0, &v);
        c.i = v;
        break;
    }
    case IVI_VAL_STRING: {
        char text[1024] = "";
        Ivi_GetAttributeViString(w.vi, "0", a.id, 0, sizeof text, text);
        c.text = text;
        break;
    }
    default:
        break;
    }
    Ivi_ClearErrorInfo(w.vi);
    return c;
}

/// The value an attribute export's "value" parameter writes in a normal call.
const AttributeChoice* writtenAttribute(const Export& row, const Param& p, const World& w) {
    if (std::strcmp(p.name, "value") != 0 || paramNamed(row, "attributeId") < 0 || w.vi == 0)
        return nullptr;
    return w.normalAttribute(row);
}

/// An attribute whose write writes others, where a call names one: its value
/// is what that attribute holds, not the normal attribute's.
const AttributeChoice* spreadingAttribute(const Export& row, const World& w, const Call& call) {
    const int id = paramNamed(row, "attributeId");
    if (id < 0)
        return nullptr;
    for (const AttributeChoice& c : w.spreading)
        if (c.id == static_cast<ViAttr>(call.args[static_cast<std::size_t>(id)].i) &&
            (attributeTypeOf(row) == 0 || c.type == attributeTypeOf(row)))
            return &c;
    return nullptr;
}

std::int64_t normalInteger(const Export& row, const Param& p, const World& w) {
    const std::string name = p.name;
    if (const Note* n = findNote("normal", row.name, name, ""))
        return std::strtoll(n->values, nullptr, 0);
    if (name.find("imeout") != std::string::npos || name.find("maxTime") != std::string::npos)
        return 200;
    if (name == "productCode")
        return kProducts[w.options.model];
    if (p.kind == Kind::Size)
        return kNormalSize;
    if (std::strcmp(p.type, "ViAttr") == 0) {
        const AttributeChoice* a = w.normalAttribute(row);
        return a != nullptr ? a->id : 0;
    }
    if (name == "measFunction")
        return TARVEXK47_VAL_VOLTAGE_MAX;
    if (name == "arrayMeasFunction")
        return TARVEXK47_VAL_AMPLITUDE_SPECTRUM;
    if (name == "dataType")
        return TARVEXK47_VAL_FETCH_REAL64;
    if (const AttributeChoice* a = writtenAttribute(row, p, w))
        return currentValue(w, *a).i;
    return 0;
}

double normalReal(const Export& row, const Param& p, const World& w) {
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
    if (const AttributeChoice* a = writtenAttribute(row, p, w))
        return currentValue(w, *a).d;
    return 0.0;
}

std::string normalText(const Export& row, const Param& p, const World& w) {
    const std::string name = p.name;
    const int index = indexOf(row, p);
    if (index + 1 < row.count && countsInput(row, index + 1))
        return kCountedText;
    if (const Note* n = findNote("normal", row.name, name, ""))
        return n->values;
    // A session-wide attribute is named without a channel, as IVI lets a caller.
    if (isChannelName(name) && namesSessionWideAttribute(row, w))
        return "";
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
    if (const AttributeChoice* a = writtenAttribute(row, p, w))
        return currentValue(w, *a).text;
    return "";
}

/// The channels a list names: the sessions' channels "0" and "1", counted;
/// one for any other list (a call refuses it, and may still write the first
/// channel's outputs).
std::size_t channelsOf(const char* list) {
    if (list == nullptr)
        return 1;
    std::size_t count = 0;
    const std::string text = list;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(at, end - at);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != "0" && name != "1")
            return 1;
        ++count;
        at = end + 1;
    }
    return std::max<std::size_t>(count, 1);
}

/// Bytes of one sample of a fetch's data type; 8 for a type no fetch takes.
std::size_t sampleBytes(std::int64_t dataType) {
    switch (dataType) {
    case TARVEXK47_VAL_FETCH_INT8: return 1;
    case TARVEXK47_VAL_FETCH_INT16: return 2;
    case TARVEXK47_VAL_FETCH_INT32: return 4;
    case TARVEXK47_VAL_FETCH_COMPLEX_INT8: return 2;
    case TARVEXK47_VAL_FETCH_COMPLEX_INT16: return 4;
    case TARVEXK47_VAL_FETCH_COMPLEX_REAL64: return 16;
    default: return 8;
    }
}

/// The waveforms a call fetches, as its caller sizes the arrays that hold one
/// element or record for each: what ActualNumWfms answers for the call's
/// session and channel list, asked before the call (channels times the
/// records the session's fetch settings take). A read acquires first: its
/// waveforms are those of the configuration it commits (the count ActualNumWfms
/// gives follows the configuration once committed), the list's channels times
/// the fetch's records. Where neither answers (a hostile session or list), one
/// for each channel the list names: the call refuses too, and may still write
/// the first waveforms' outputs.
std::size_t waveformsFetched(const Export& row, const Call& call) {
    int session = -1;
    const char* list = nullptr;
    for (int i = 0; i < row.count; ++i) {
        const Slot& s = call.args[static_cast<std::size_t>(i)];
        if (row.params[i].kind == Kind::IviSession)
            session = i;
        else if (row.params[i].kind == Kind::Text && isChannelName(row.params[i].name))
            list = static_cast<const char*>(s.p);
    }
    if (session < 0 || list == nullptr)
        return channelsOf(list);
    const auto vi = static_cast<ViSession>(call.args[static_cast<std::size_t>(session)].i);
    ViInt64 records = 0, first = 0, all = 0;
    if (findNote("acquires", row.name, "*", "") != nullptr &&
        Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_NUM_RECORDS, 0, &records) >= 0 &&
        Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 0, &first) >= 0 &&
        Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS, 0, &all) >= 0) {
        if (records < 0)
            records = all - first;
        if (records > 0)
            return channelsOf(list) * static_cast<std::size_t>(records);
    }
    ViInt32 count = 0;
    if (TarvexK47_ActualNumWfms(vi, list, &count) >= 0 && count > 0)
        return static_cast<std::size_t>(count);
    return channelsOf(list);
}

/// Elements of caller array `array` that the call claims: its size argument
/// (or fixed count), times a factor, times the waveforms the call fetches or
/// the channels its list names where the array holds one element or record
/// for each (its bound note says which). A hostile size claims less room than usual where
/// it is smaller; a larger one or a negative one claims no more: the array
/// never grows with a hostile size (that is the point), except where the
/// caller really gives room for any record or text (roomy) or the whole record.
std::size_t claimedElements(const Export& row, int array, Call& call, int hostile,
                            const Value* value, const World& w) {
    const std::vector<std::string> bound = words(row.params[array].bound);
    std::size_t base = kUnclaimedElements, factor = 1;
    bool perWaveform = false, perChannel = false;
    for (std::size_t k = 0; k < bound.size(); ++k) {
        if (bound[k] == "waveforms" || bound[k] == "channels") {
            (bound[k] == "waveforms" ? perWaveform : perChannel) = true;
            if (k == 0)
                base = 1;
        } else if (std::isdigit(static_cast<unsigned char>(bound[k][0]))) {
            (k == 0 ? base : factor) = std::strtoul(bound[k].c_str(), nullptr, 10);
        }
    }
    const int size = sizeParamFor(row, array);
    if (size >= 0) {
        const std::int64_t normal = normalInteger(row, row.params[size], w);
        base = static_cast<std::size_t>(std::max<std::int64_t>(normal, 0));
        if (size == hostile && value->special == Special::Roomy) {
            base = kRoomyElements;
        } else if (size == hostile && value->special == Special::WholeRecord) {
            base = kRecordLength;
        } else if (size == hostile) {
            const std::int64_t claimed = value->slot.i;
            if (claimed >= 0 && claimed < normal)
                base = static_cast<std::size_t>(claimed);
        }
    }
    std::size_t each = 1;
    if (perWaveform) {
        each = waveformsFetched(row, call);
        call.unmade = call.unmade || (base == kRoomyElements && each > 1);
    }
    else if (perChannel)
        for (int i = 0; i < row.count; ++i)
            if (row.params[i].kind == Kind::Text && isChannelName(row.params[i].name))
                each = channelsOf(static_cast<const char*>(call.args[static_cast<std::size_t>(i)].p));
    return base * factor * each;
}

} // namespace

void buildCall(const Export& row, const World& w, int hostile, const Value* value, Call& call,
               std::vector<std::string>& texts) {
    call.args.assign(static_cast<std::size_t>(row.count), Slot{});
    texts.assign(static_cast<std::size_t>(row.count), std::string());
    // Scalars first: array sizes follow from them.
    for (int i = 0; i < row.count; ++i) {
        const Param& p = row.params[i];
        Slot& s = call.args[static_cast<std::size_t>(i)];
        switch (p.kind) {
        case Kind::IviSession:
            // The value of a session attribute is what the session holds.
            s.i = writtenAttribute(row, p, w) != nullptr
                      ? currentValue(w, *writtenAttribute(row, p, w)).i
                      : w.vi;
            break;
        case Kind::DeviceSession: s.i = static_cast<std::int64_t>(w.dev); break;
        case Kind::CalSession: s.i = static_cast<std::int64_t>(w.cal); break;
        case Kind::RaSession: s.p = w.ra; break;
        case Kind::RaIterator: s.p = w.iterator; break;
        case Kind::Translator: s.p = w.translator; break;
        case Kind::Integer:
        case Kind::Size:
        case Kind::Bool: s.i = normalInteger(row, p, w); break;
        case Kind::Real: s.d = normalReal(row, p, w); break;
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
            if (p.kind == Kind::Status) {
                call.goodRecord = false;
                s.p = value->label == "no-reallocate" ? &call.bare : nullptr;
            } else if (value->special != Special::NullElement) {
                s = value->slot;
            }
        }
    }
    if (const AttributeChoice* a = spreadingAttribute(row, w, call)) {
        const int value = paramNamed(row, "value");
        if (value >= 0 && value != hostile && row.params[value].kind == Kind::Real)
            call.args[static_cast<std::size_t>(value)].d = currentValue(w, *a).d;
        // A session-wide attribute is named without a channel.
        for (int i = 0; i < row.count && a->scope == Scope::Session; ++i)
            if (i != hostile && row.params[i].kind == Kind::Text &&
                isChannelName(row.params[i].name)) {
                texts[static_cast<std::size_t>(i)].clear();
                call.args[static_cast<std::size_t>(i)].p =
                    texts[static_cast<std::size_t>(i)].data();
            }
    }
    // The bytes of one sample where a data type decides them.
    const int dataType = paramNamed(row, "dataType");
    // Then the memory the pointers point at, each array as large as the call claims.
    for (int i = 0; i < row.count; ++i) {
        const Param& p = row.params[i];
        Slot& s = call.args[static_cast<std::size_t>(i)];
        if (i == hostile && value->special != Special::NullElement &&
            value->special != Special::NoTable)
            continue;
        if (std::strcmp(row.name, "qvK47API_Fetch") == 0 &&
            (std::string(p.name) == "sampleBuffers" || std::string(p.name) == "waveformInfo")) {
            const bool samples = std::string(p.name) == "sampleBuffers";
            for (int k = 0; k < kDeviceWaveforms; ++k) {
                void* m = call.guarded(std::string(p.name) + "[" + std::to_string(k) + "]",
                                       samples ? kRecordLength * sizeof(double)
                                               : sizeof(qvK47API_WaveformInfo));
                const bool nulled = i == hostile && k == 1;
                if (samples)
                    call.sampleBuffers.push_back(nulled ? 0 : reinterpret_cast<std::uint64_t>(m));
                else
                    call.infoRecords.push_back(nulled ? nullptr : m);
            }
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
            const std::size_t n = claimedElements(row, i, call, hostile, value, w);
            // Untyped sample memory holds samples of the call's data type
            // (an untyped array with a fixed count is a host object).
            const bool samples = (std::strcmp(p.type, "void*") == 0 ||
                                  std::strcmp(p.type, "ViAddr") == 0) &&
                                 sizeParamFor(row, i) >= 0;
            const std::size_t bytes =
                samples && dataType >= 0
                    ? sampleBytes(call.args[static_cast<std::size_t>(dataType)].i)
                    : p.element;
            s.p = call.guarded(p.name, n * bytes);
            // Attribute ids a caller hands in are those of the table.
            if (p.kind == Kind::InArray && std::strstr(p.type, "ViAttr") != nullptr &&
                !w.attributes.empty())
                for (std::size_t k = 0; k < n; ++k) {
                    const ViAttr id = w.attributes[k % w.attributes.size()].id;
                    std::memcpy(static_cast<char*>(s.p) + k * sizeof id, &id, sizeof id);
                }
            break;
        }
        case Kind::Other:
            if (std::strcmp(p.type, "WaveformInfo*") == 0)
                s.p = call.guarded(p.name, sizeof(WaveformInfo));
            break;
        case Kind::GxHandle:
            // Empty, as the host hands one over: the plug-in sizes it.
            s.p = gxhost::newArray({0, 0, 0, 0}, 16);
            call.hostHandles = true;
            break;
        case Kind::GxCluster: {
            auto* cluster = static_cast<TarvexK47_GxWaveformCluster*>(
                call.guarded(p.name, sizeof(TarvexK47_GxWaveformCluster)));
            cluster->samples = gxhost::newArray({0, 0}, 8);
            call.hostHandles = true;
            s.p = cluster;
            break;
        }
        case Kind::HostWaveform:
        case Kind::HostWaveformArray:
            if (i == hostile) {
                s.p = call.guarded(p.name, sizeof(void*));
            } else if (p.kind == Kind::HostWaveform) {
                call.hostObjects.push_back(std::make_shared<gxhost::TestWaveform>());
                s.p = call.hostObjects.back().get();
            } else {
                call.hostObjects.push_back(std::make_shared<gxhost::TestWaveformArray>());
                s.p = call.hostObjects.back().get();
            }
            break;
        default: break;
        }
    }
}

} // namespace detail
} // namespace hostile
