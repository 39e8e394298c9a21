#pragma once
// The exception report of a command handler: one line in "debug.txt" in the
// user's data folder. The handler then returns as if its step had finished.
#include <string>

namespace qm::gui {

void ReportException(const std::string& where, const std::string& what);

/// Runs a handler, reporting anything it throws.
template <typename F>
void guarded(const char* where, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ReportException(where, e.what());
    } catch (...) {
        ReportException(where, "unknown exception");
    }
}

}  // namespace qm::gui
