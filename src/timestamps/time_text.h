#pragma once
/// The time text of the timestamp dialogs: "01:02:03.400".
#include <optional>
#include <string>
#include <string_view>

#include "transcript/transcript.h"

namespace qm {

/// Hours, minutes and seconds zero-padded to two digits, milliseconds to three,
/// as in "01:02:03.400". Negative times are shown as 0.
std::string formatTimeText(Ms time);

/// Reads a typed time: hours, minutes and seconds separated by ':' (missing
/// leading fields count as 0) with an optional fraction after '.', scaled by
/// its own number of digits ("1:02:03.4" is 3,723,400 ms, "45.25" is 45,250 ms).
/// Nothing for text that is not such a time or does not fit in a time.
std::optional<Ms> parseTimeText(std::string_view text);

}  // namespace qm
