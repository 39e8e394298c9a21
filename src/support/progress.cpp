/*
 * Provides one shared, lazily built sink that ignores every progress report.
 */
#include "support/progress.h"

namespace qm {

ProgressSink& noProgress()
{
    static NullProgress sink;
    return sink;
}

}  // namespace qm
