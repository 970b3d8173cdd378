// The attribute configuration of a simulated K47 exported and imported through the plug-in's
// exports, against the parts of that round trip done directly, side by side (SideBySide.h:
// thread CPU time, interleaved rounds, median of the per-round ratios reference / operation,
// above 1 the round trip is the faster).
//
// The round trip: TarvexK47_ExportAttributeConfigurationBuffer into a buffer large enough (one
// rendering), then TarvexK47_ImportAttributeConfigurationBuffer of that text.
//
//   BM_ConfigurationRoundTrip/full:<0|1>
//     full:1      every exportable attribute and channel the driver takes set to its own
//                 value (the document of about 190 entries, 28 KB)
//     full:0      the default document: nothing set (the header and an empty "attributes")
//   counter "vs_values", the reference: a bare RapidJSON parse and pretty write of the same
//   text, and the document's values alone: one read and one set of each entry, and
//   TarvexK47_ResetAllAttributes. (A reference made of the round trip's own calls into the
//   plug-in would time the round trip against itself.)
//
// Counters also give the entries and bytes of the document.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "SideBySide.h"
#include "ExportableSlots.h"
#include "TarvexK47.h"

namespace {

using exportable_slots::exportableSlots;
using exportable_slots::Slot;

/// One value of any type the document holds.
struct Value {
    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    ViSession session = 0;
    ViBoolean boolean = 0;
    std::string text;
};

ViStatus readDesired(ViSession vi, const Slot& slot, Value& v) {
    const char* channel = slot.channel.c_str();
    switch (slot.type) {
    case IVI_VAL_INT32:
        return TarvexK47_GetAttributeWithOptionsViInt32(vi, channel, slot.id, 1, &v.i32);
    case IVI_VAL_INT64:
        return TarvexK47_GetAttributeWithOptionsViInt64(vi, channel, slot.id, 1, &v.i64);
    case IVI_VAL_REAL64:
        return TarvexK47_GetAttributeWithOptionsViReal64(vi, channel, slot.id, 1, &v.r64);
    case IVI_VAL_SESSION:
        return TarvexK47_GetAttributeWithOptionsViSession(vi, channel, slot.id, 1, &v.session);
    case IVI_VAL_BOOLEAN:
        return TarvexK47_GetAttributeWithOptionsViBoolean(vi, channel, slot.id, 1, &v.boolean);
    case IVI_VAL_STRING: {
        const ViStatus size =
            TarvexK47_GetAttributeWithOptionsViString(vi, channel, slot.id, 1, 0, nullptr);
        if (size <= 0) {
            v.text.clear();
            return size;
        }
        v.text.resize(static_cast<std::size_t>(size));
        return TarvexK47_GetAttributeWithOptionsViString(vi, channel, slot.id, 1, size,
                                                         v.text.data());
    }
    default:
        return IVI_ERROR_INVALID_VALUE;
    }
}

ViStatus set(ViSession vi, const Slot& slot, const Value& v) {
    const char* channel = slot.channel.c_str();
    switch (slot.type) {
    case IVI_VAL_INT32:
        return TarvexK47_SetAttributeViInt32(vi, channel, slot.id, v.i32);
    case IVI_VAL_INT64:
        return TarvexK47_SetAttributeViInt64(vi, channel, slot.id, v.i64);
    case IVI_VAL_REAL64:
        return TarvexK47_SetAttributeViReal64(vi, channel, slot.id, v.r64);
    case IVI_VAL_SESSION:
        return TarvexK47_SetAttributeViSession(vi, channel, slot.id, v.session);
    case IVI_VAL_BOOLEAN:
        return TarvexK47_SetAttributeViBoolean(vi, channel, slot.id, v.boolean);
    case IVI_VAL_STRING:
        return TarvexK47_SetAttributeViString(vi, channel, slot.id, v.text.c_str());
    default:
        return IVI_ERROR_INVALID_VALUE;
    }
}

/// A simulated K47; full: every exportable attribute the driver takes set to its own value.
struct Session {
    explicit Session(bool full) {
        TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                  "Simulate=1,DriverSetup=Model:K47", &vi);
        exportable = exportableSlots(vi);
        for (const Slot& slot : exportable) {
            Value value;
            if (full && readDesired(vi, slot, value) >= 0 && set(vi, slot, value) >= 0)
                setSlots.push_back(slot);
        }
        values.resize(setSlots.size());
    }
    ~Session() { TarvexK47_close(vi); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ViSession vi = 0;
    std::vector<Slot> exportable;
    std::vector<Slot> setSlots;
    std::vector<Value> values;
};

void BM_ConfigurationRoundTrip(benchmark::State& state) {
    Session session(state.range(0) != 0);
    const ViSession vi = session.vi;
    const ViStatus need = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
    if (need <= 0) {
        state.SkipWithError("no document");
        return;
    }
    // Room for a time stamp of another width: one rendering per export.
    std::vector<char> buffer(static_cast<std::size_t>(need) + 64, '\0');
    const auto size = static_cast<ViInt32>(buffer.size());
    bool failed = false;
    const auto roundTrip = [&] {
        failed |= TarvexK47_ExportAttributeConfigurationBuffer(vi, size, buffer.data()) != 0;
        failed |= TarvexK47_ImportAttributeConfigurationBuffer(vi, size, buffer.data()) != 0;
    };
    roundTrip();
    const std::string text = buffer.data();

    const auto reads = [&] {
        for (std::size_t i = 0; i < session.setSlots.size(); ++i)
            readDesired(vi, session.setSlots[i], session.values[i]);
    };
    const auto reference = [&] {
        // Export.
        reads();
        rapidjson::Document parsed;
        parsed.Parse(text.c_str());
        rapidjson::StringBuffer written;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(written);
        writer.SetIndent(' ', 3);
        parsed.Accept(writer);
        benchmark::DoNotOptimize(written.GetString());
        // Import.
        TarvexK47_ResetAllAttributes(vi);
        for (std::size_t i = 0; i < session.setSlots.size(); ++i)
            set(vi, session.setSlots[i], session.values[i]);
    };
    qvbench::sideBySide(state, "vs_values", roundTrip, reference);
    if (failed)
        state.SkipWithError("the round trip failed");
    state.counters["entries"] = static_cast<double>(session.setSlots.size());
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConfigurationRoundTrip)
    ->ArgNames({"full"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(40);

} // namespace

BENCHMARK_MAIN();
