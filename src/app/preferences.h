#pragma once
// The preferences table lives at the bottom of the core now, beside the
// settings store; this name stays for code of the application layer and the
// window that still includes it. Lower layers include settings/preferences.h.
#include "settings/preferences.h"
