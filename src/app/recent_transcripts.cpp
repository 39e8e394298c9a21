/*
 * Keeps up to ten recent transcript paths in the registry. Each path sits in a value named by a
 * one-digit slot, and the MRUList value holds those digits, newest first. Adding a path either
 * moves its slot to the front or takes a free or the oldest slot, then writes the new order.
 */
#include "app/recent_transcripts.h"

#include <algorithm>

#include "settings/preferences.h"
#include "support/registry.h"

namespace qm {

std::string recentTranscriptsKey() { return ProductKey + "\\RecentTranscripts"; }

namespace {

/// The slot digits of MRUList, each at most once, at most ten.
std::string readOrder()
{
    std::string order;
    // Non-digits, repeated digits and anything past ten are dropped, so a damaged MRUList still
    // yields distinct slots.
    for (char c : ReadRegistryValue(recentTranscriptsKey() + "\\MRUList"))
        if (c >= '0' && c <= '9' && order.find(c) == std::string::npos && order.size() < 10) order += c;
    return order;
}

std::string slotPath(char slot) { return ReadRegistryValue(recentTranscriptsKey() + "\\" + std::string(1, slot)); }

}  // namespace

std::vector<std::string> recentTranscripts()
{
    std::vector<std::string> paths;
    for (char slot : readOrder()) paths.push_back(slotPath(slot));
    return paths;
}

void AddRecentTranscript(const std::string& path)
{
    if (path.empty()) return;
    std::string order = readOrder();
    const std::string key = recentTranscriptsKey();
    // Paths match only by exact string comparison, so "C:\A.xml" and "c:\a.xml" take two slots.
    auto existing = std::find_if(order.begin(), order.end(), [&](char slot) { return slotPath(slot) == path; });
    if (existing != order.end()) {
        char slot = *existing;
        order.erase(existing);
        order.insert(order.begin(), slot);
    } else {
        char slot;
        if (order.size() < 10) {
            // The first digit no entry uses (the count of entries on a clean list).
            slot = '0';
            while (order.find(slot) != std::string::npos) ++slot;
        } else {
            // With ten slots in use, the oldest slot (the last digit) is overwritten with the new
            // path.
            slot = order.back();
            order.pop_back();
        }
        order.insert(order.begin(), slot);
        WriteRegistryValue(key + "\\" + std::string(1, slot), path);
    }
    WriteRegistryValue(key + "\\MRUList", order);
}

}  // namespace qm
