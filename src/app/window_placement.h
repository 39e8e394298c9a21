#pragma once
/// The main window's placement kept under PreferencesKey: "WindowLeft",
/// "WindowTop", "WindowWidth", "WindowHeight" (the window's inner area; "-1"
/// in width and height while maximised) and "Maximize" ("1" or "0").
#include <string>

namespace qm {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

/// The stored values as text, with the defaults for an empty width (771) and
/// height (530).
struct StoredPlacement {
    std::string left, top, width, height, maximize;
};
StoredPlacement readStoredPlacement();

/// What start-up does with the stored values on a screen of the given size.
struct StartupPlacement {
    bool maximize = false;
    bool centre = false;  ///< centre the window's size on the screen afterwards
    Rect rect;            ///< the restored geometry (sizes fitted to the screen)
};
StartupPlacement decideStartupPlacement(const StoredPlacement& stored, int screenWidth, int screenHeight);

/// The window moved (not while start-up places it).
void storeWindowPosition(int x, int y);
/// The window was resized: maximised stores "-1" sizes and "Maximize" "1".
void storeWindowSize(bool maximized, int width, int height);

/// Top-left corner that centres a window of this size on the screen.
Rect centredOnScreen(int width, int height, int screenWidth, int screenHeight);

}  // namespace qm
