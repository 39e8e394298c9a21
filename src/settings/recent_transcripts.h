#pragma once
/// The recent-transcripts list kept under ProductKey + "\RecentTranscripts":
/// "MRUList" holds the slot digits, most recent first (at most ten), and the
/// values "0" to "9" hold the path stored in each slot.
#include <string>
#include <vector>

namespace qm {

/// Key of the list.
std::string recentTranscriptsKey();

/// The stored paths, most recent first.
std::vector<std::string> recentTranscripts();

/// Puts a path at the front: an existing slot moves to the front; otherwise a
/// new slot is used while there are fewer than ten, else the oldest is reused.
void AddRecentTranscript(const std::string& path);

/// Label of the single entry shown when the list is empty.
inline constexpr const char* kNoRecentTranscripts = "No transcripts have been loaded";

}  // namespace qm
