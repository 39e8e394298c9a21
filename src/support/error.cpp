/*
 * Formats an Error as file, line and message, leaving out the parts that are unknown.
 */
#include "support/error.h"

namespace qm {

std::string Error::describe() const
{
    std::string text;
    if (!file.empty()) {
        text = file;
        if (line > 0)
            text += ":" + std::to_string(line);
        text += ": ";
    }
    return text + message;
}

}  // namespace qm
