#include "gui/report_exception.h"

#include "support/logs.h"
#include "support/paths.h"

namespace qm::gui {

void ReportException(const std::string& where, const std::string& what)
{
    AppendToFile(localTimestamp() + ": exception in " + where + ": " + what + "\r\n", debugLogPath());
}

}  // namespace qm::gui
