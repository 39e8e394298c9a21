#pragma once
/// File names the export derives from clip names.
#include <string>
#include <string_view>

namespace qm {

/// The clip name with the characters \ / : * ? < > | " ' and , removed: the
/// name of the clip's output files ("O'Brien" exports to "OBrien"). The
/// apostrophe must go because ffmpeg's concat list quotes names with it.
std::string cleanClipFileName(std::string_view clipName);

}  // namespace qm
