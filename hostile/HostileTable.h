// The table of every export with the hand-kept notes, and the values the check
// calls the exports with: the hostile values of each parameter's kind, the
// normal values of the others (real attribute ids and measurement functions
// where a parameter takes one) and the caller memory each call claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HostileEngine.h"
#include "IviEngine.h"
#include "qvK47API.h"

namespace hostile::detail {

struct World;

/// The translator whose function table the table's rows of that table call.
void setTableTranslator(qvxlator_Translator* translator);

// ---- notes ------------------------------------------------------------------

std::vector<std::string> words(const std::string& text);
/// The first note of `kind` about the parameter (and the value, where the note
/// lists values and `value` is not empty).
const Note* findNote(const char* kind, const std::string& exportName, const std::string& param,
                     const std::string& value);
/// Whether a note of `kind` ("known" or "allow") covers a call of class `what`.
bool noteCovers(const char* kind, const std::string& exportName, const std::string& param,
                const std::string& value, const std::string& what, bool onModule);
bool isKnown(const std::string& exportName, const std::string& param, const std::string& value,
             const std::string& what);
/// Whether an allow note of the normal call (parameter "-") says it may be
/// refused, with this code where the note names codes.
bool normalRefusalAllowed(const std::string& exportName, ViStatus code);
/// The class of a finding, as the notes name it.
std::string category(const std::string& what);

// ---- exports ----------------------------------------------------------------

bool returnsCode(const Export& row);
bool disposes(const Export& row);
bool isPlugin(const Export& row);
int indexOf(const Export& row, const Param& p);
bool isChannelName(const std::string& name);
/// The IVI type code an attribute export's name gives (ViInt32 ... ViBoolean), 0 for none.
std::int32_t attributeTypeOf(const Export& row);
/// The parameter of the export named `name`, -1 where it has none.
int paramNamed(const Export& row, const char* name);

// ---- values -----------------------------------------------------------------

enum class Special { None, NullElement, WholeRecord, Roomy, NoTable };

struct Value {
    std::string label;
    Slot slot;
    bool suspicious; ///< success with it needs a note
    Special special = Special::None;
};

std::vector<Value> hostileValues(const Export& row, const Param& p, const World& w);

// ---- status records and caller memory ----------------------------------------

bool reallocateRecord(qverr_Status* status, std::int32_t capacity);

struct Record {
    qverr_Status s{0, 0, &reallocateRecord, nullptr};
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { reallocateRecord(&s, 0); }
};

void* allocateText(void* previous, std::size_t size);
void* allocateTranslatorText(void* previous, std::size_t size, void*, qverr_Status*);

/// A caller array of exactly the bytes a call claims, guard bytes after it.
struct Guarded {
    std::string name;
    std::vector<unsigned char> bytes;
    std::size_t size = 0;
    Guarded(std::string n, std::size_t s);
    void* data() { return bytes.data(); }
    bool intact() const;
};

struct Call {
    std::vector<Slot> args;
    std::vector<std::unique_ptr<Guarded>> memory;
    std::vector<std::uint64_t> sampleBuffers;
    std::vector<void*> infoRecords;
    /// The graphical host's waveform objects the call was given.
    std::vector<std::shared_ptr<void>> hostObjects;
    bool hostHandles = false; ///< the call was given host handles (freed with the call)
    Record record;
    qverr_Status bare{0, 0, nullptr, nullptr};
    char* outText = nullptr;
    int statusParam = -1;
    bool goodRecord = false;
    /// No caller makes the call: its size claims room for more than any
    /// record for each of several waveforms, which are laid out by it.
    bool unmade = false;
    Call() = default;
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();
    void* guarded(const std::string& name, std::size_t bytes);
};

/// The arguments of a call in which parameter `hostile` takes `value` (-1 and
/// no value: the normal call).
void buildCall(const Export& row, const World& w, int hostile, const Value* value, Call& call,
               std::vector<std::string>& texts);

/// Whether the call's channel name (the export's channel parameter as this
/// call gives it) is one IVI lets the caller leave out: that of a session-wide
/// attribute.
bool namesSessionWideAttribute(const Export& row, const World& w);

} // namespace hostile::detail
