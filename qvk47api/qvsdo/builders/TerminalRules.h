// Which terminal texts the session accepts for its trigger source and clock terminals.
#pragma once

#include <string>
#include <vector>

#include "midt/Accessors.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

/// The channel names "0", "1", ... for the trigger types that look at a channel (Edge,
/// Width, Runt, Glitch, Video, Hysteresis, Window); none for the others, which leaves
/// the source unchecked. Without channels those trigger types are refused (0xBFFA0010,
/// naming Trigger Type and the type).
class AllowedTriggerSourcesBuilder : public midt::BuilderBase {
public:
    AllowedTriggerSourcesBuilder(
        midt::Dependency& root, unsigned int channelCount,
        midt::CoercedReaderRecruiterInterface<TriggerType>& triggerType,
        midt::CoercedWriterRecruiterInterface<std::vector<std::string>>& allowed);

    void resolve() override;

private:
    std::vector<std::string> channels;
    midt::CoercedReaderAccessor<TriggerType> triggerType;
    midt::CoercedWriterAccessor<std::vector<std::string>> allowed;
};

/// A trigger source written as "<this device's resource>/<terminal>" becomes the trimmed
/// terminal; any other source passes unchanged.
void unqualifiedTriggerSource(midt::CoercedReaderAccessor<std::string>& source,
                              midt::CoercedReaderAccessor<std::string>& resource,
                              midt::CoercedWriterAccessor<std::string>& unqualified);

/// The code of the desired clock-terminal text, refused unless it is among the allowed
/// codes.
void clockingTerminalChoice(midt::CoercedReaderAccessor<std::vector<ClockingTerminal>>& allowed,
                            midt::AttributeDesiredReaderAccessor<std::string>& terminal,
                            midt::CoercedWriterAccessor<ClockingTerminal>& code);

} // namespace qvsdo
