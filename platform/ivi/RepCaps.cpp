// Repeated-capability tables of the IVI engine stand-in: the channel table
// (repeated capability "Channel", whose size is IVI_ATTR_CHANNEL_COUNT) and
// the other tables, name coercion and look-up by index.
#include "RepCaps.h"

#include "CallLog.h"

namespace ivistandin {

// A session's repeated-capability tables are built from comma-separated lists and then searched by
// name or by 1-based index. Building parses the whole list first, then replaces the table's names
// and gives the attributes tied to it an instance for each name. The helpers that take a session
// handle hold its lock through Locked while they use the tables. The channel functions are the
// same operations with the identifier fixed to kChannel. Names are matched with equalNoCase, and a
// match yields the string stored in the table, so callers get the table's own spelling.
const std::string* coerceName(const RepCap& repCap, std::string_view name) {
    for (const std::string& known : repCap.names)
        if (equalNoCase(known, name))
            return &known;
    return nullptr;
}

} // namespace ivistandin

using namespace ivistandin;

namespace {

const char* const kChannel = "Channel";

// Comma-separated names, blanks around each removed; an empty item or a name
// given twice is refused. A list of blanks only has no names.
ViStatus parseNames(const std::string& list, std::vector<std::string>& names) {
    // A blank list has to be accepted here, because the loop would take it for one empty item and
    // refuse it.
    if (trim(list).empty())
        return VI_SUCCESS;
    std::size_t start = 0;
    // For "A, B" the first pass takes "A" up to the comma at 1 and the second starts at 2 and
    // trims " B" to "B". After a trailing comma, as in "A,", start equals the length; substr still
    // allows that and gives an empty name, which is refused.
    while (true) {
        const std::size_t end = list.find(',', start);
        const std::string name =
            trim(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (name.empty())
            return IVI_ERROR_BAD_CHANNEL_NAME;
        // Compared as coerceName compares, which stops at the first match: a second spelling of
        // the same name could never be reached by name.
        for (const std::string& known : names)
            if (equalNoCase(known, name))
                return IVI_ERROR_DUPLICATE_CHANNEL_STRING;
        names.push_back(name);
        if (end == std::string::npos)
            return VI_SUCCESS;
        start = end + 1;
    }
}

// Everything that can be refused is checked before the records change, so a bad list leaves the
// earlier table in force. Instances are only added: a name kept from the earlier table keeps its
// value, and the instance of a dropped name stays in the attribute's map.
ViStatus buildTable(ViSession vi, const char* identifier, const char* list) {
    Locked session(vi);
    if (session.status() != VI_SUCCESS)
        return session.status();
    if (!identifier || !*identifier || !list)
        return IVI_ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    if (const ViStatus status = parseNames(list, names); status != VI_SUCCESS)
        return status;
    // The mark lives until the function returns and so spans names, instances and channel count. A
    // forked child that lost this thread in between can then tell that the records may be half
    // changed.
    const auto mark = session->changing();
    RepCap* table = session->findRepCap(identifier);
    if (!table) {
        // The pointer is taken after push_back, which may move the elements of the vector.
        session->repCaps.push_back({identifier, {}});
        table = &session->repCaps.back();
    }
    table->names = names;
    // Attributes added before this table was built get their instances here, since a read never
    // creates one.
    for (auto& entry : session->attributes) {
        Attribute& a = *entry.second;
        if (!a.repCap.empty() && equalNoCase(a.repCap, table->identifier))
            a.addInstances(names);
    }
    // The count is written straight into the record, so no callback runs under the mark. The
    // attribute must already exist in the session, as the result of find is used unchecked; "A,B"
    // sets it to 2, a blank list to 0.
    if (equalNoCase(table->identifier, kChannel))
        session->find(IVI_ATTR_CHANNEL_COUNT)->whole.value = static_cast<ViInt32>(names.size());
    return VI_SUCCESS;
}

ViStatus coerce(ViSession vi, const char* identifier, const char* name, ViConstString* coerced,
                ViInt32* index) {
    Locked session(vi);
    if (session.status() != VI_SUCCESS)
        return session.status();
    const RepCap* table = identifier ? session->findRepCap(identifier) : nullptr;
    const std::string* known = table && name ? coerceName(*table, name) : nullptr;
    // A null identifier, a missing table, a null name and an unknown name all end in this one
    // status.
    if (!known)
        return IVI_ERROR_UNKNOWN_CHANNEL_NAME;
    // This points into the table and is not a copy, so it must not be used after the table is
    // rebuilt or the session is gone.
    if (coerced)
        *coerced = known->c_str();
    // The names lie contiguously, so the pointer difference is the 0-based position: in "A,B", "B"
    // gives 1 and is reported as 2.
    if (index)
        *index = static_cast<ViInt32>(known - table->names.data()) + 1;
    return VI_SUCCESS;
}

// Past the last name: success with a null name.
ViStatus nthName(ViSession vi, const char* identifier, ViInt32 index, ViConstString* name) {
    Locked session(vi);
    if (session.status() != VI_SUCCESS)
        return session.status();
    if (!name)
        return IVI_ERROR_INVALID_PARAMETER;
    // Refused before the conversion below, where 0 would wrap to a huge unsigned position.
    if (index < 1)
        return IVI_ERROR_INVALID_VALUE;
    const RepCap* table = identifier ? session->findRepCap(identifier) : nullptr;
    if (!table)
        return IVI_ERROR_UNKNOWN_CHANNEL_NAME;
    // With two names, index 2 reads position 1 and index 3 gives null, so a caller can count up
    // from 1 until it meets null.
    const auto i = static_cast<std::size_t>(index - 1);
    *name = i < table->names.size() ? table->names[i].c_str() : nullptr;
    return VI_SUCCESS;
}

} // namespace

extern "C" ViStatus Ivi_BuildChannelTable(ViSession vi, ViConstString defaultChannelList,
                                          ViBoolean allowUnknownChannels, ViAddr reserved) {
    Call call("Ivi_BuildChannelTable", vi, vi, Text{defaultChannelList}, allowUnknownChannels,
              Ptr{reserved});
    return call.run([&] { return buildTable(vi, kChannel, defaultChannelList); });
}

extern "C" ViStatus Ivi_BuildRepCapTable(ViSession vi, ViConstString repCapIdentifier,
                                         ViConstString repCapNameList) {
    Call call("Ivi_BuildRepCapTable", vi, vi, Text{repCapIdentifier}, Text{repCapNameList});
    return call.run([&] { return buildTable(vi, repCapIdentifier, repCapNameList); });
}

extern "C" ViStatus Ivi_CoerceChannelName(ViSession vi, ViConstString channelName,
                                          ViConstString* coercedChannelName) {
    Call call("Ivi_CoerceChannelName", vi, vi, Text{channelName}, Out{coercedChannelName});
    // A null output is accepted here; the call then only tells whether the name is known.
    return call.run([&] { return coerce(vi, kChannel, channelName, coercedChannelName, nullptr); });
}

extern "C" ViStatus Ivi_CoerceRepCapName(ViSession vi, ViConstString repCapIdentifier,
                                         ViConstString repCapName,
                                         ViConstString* coercedRepCapName) {
    Call call("Ivi_CoerceRepCapName", vi, vi, Text{repCapIdentifier}, Text{repCapName},
              Out{coercedRepCapName});
    return call.run(
        [&] { return coerce(vi, repCapIdentifier, repCapName, coercedRepCapName, nullptr); });
}

extern "C" ViStatus Ivi_GetChannelIndex(ViSession vi, ViConstString channelName,
                                        ViInt32* channelIndex) {
    Call call("Ivi_GetChannelIndex", vi, vi, Text{channelName}, Out{channelIndex});
    return call.run([&]() -> ViStatus {
        // Checked here because coerce takes a null index as not wanted and would report success
        // without delivering one.
        if (!channelIndex)
            return IVI_ERROR_INVALID_PARAMETER;
        return coerce(vi, kChannel, channelName, nullptr, channelIndex);
    });
}

extern "C" ViStatus Ivi_GetNthChannelString(ViSession vi, ViInt32 index,
                                            ViConstString* channelString) {
    Call call("Ivi_GetNthChannelString", vi, vi, index, Out{channelString});
    return call.run([&] { return nthName(vi, kChannel, index, channelString); });
}

extern "C" ViStatus Ivi_GetNthRepCapName(ViSession vi, ViConstString repCapIdentifier,
                                         ViInt32 index, ViConstString* repCapName) {
    Call call("Ivi_GetNthRepCapName", vi, vi, Text{repCapIdentifier}, index, Out{repCapName});
    return call.run([&] { return nthName(vi, repCapIdentifier, index, repCapName); });
}
