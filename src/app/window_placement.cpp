/*
 * Keeps the main window's geometry as text values under the preferences key and turns them back
 * into a start-up placement. readStoredPlacement returns the raw strings, filling in only the
 * default width and height. decideStartupPlacement parses those strings, repairs bad sizes, fits
 * them to the screen, and decides whether to maximise and whether to centre. storeWindowPosition
 * and storeWindowSize write the values back as the window moves and resizes.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <charconv>

#include "settings/preferences.h"
#include "support/registry.h"

namespace qm {

namespace {

std::string valuePath(const char* name) { return PreferencesKey + "\\" + name; }

int toInt(const std::string& text, int fallback)
{
    int value = fallback;
    // Any parse error, out of range included, returns the fallback. Text after a leading number is
    // not rejected, so "640x" reads as 640.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : fallback;
}

}  // namespace

StoredPlacement readStoredPlacement()
{
    StoredPlacement p;
    p.left = ReadRegistryValue(valuePath("WindowLeft"));
    p.top = ReadRegistryValue(valuePath("WindowTop"));
    p.width = ReadRegistryValue(valuePath("WindowWidth"));
    p.height = ReadRegistryValue(valuePath("WindowHeight"));
    p.maximize = ReadRegistryValue(valuePath("Maximize"));
    if (p.width.empty()) p.width = "771";
    if (p.height.empty()) p.height = "530";
    return p;
}

StartupPlacement decideStartupPlacement(const StoredPlacement& stored, int screenWidth, int screenHeight)
{
    StartupPlacement result;
    int width = toInt(stored.width, 771);
    int height = toInt(stored.height, 530);
    // This reads the raw text, because the -1 sizes of a maximised window become 771 and 530 a few
    // lines further on.
    result.maximize = stored.width == "-1" || stored.height == "-1" || stored.maximize == "1";
    if (width <= 0) width = 771;
    if (height <= 0) height = 530;
    // A stored size larger than the screen is reduced to it.
    if (screenWidth > 0) width = std::min(width, screenWidth);
    if (screenHeight > 0) height = std::min(height, screenHeight);
    result.rect = {toInt(stored.left, 0), toInt(stored.top, 0), width, height};
    // The window is centred only when both left and top read as the origin. Left "-4" with top "0"
    // centres; left "-4" with top "-4" does not.
    bool leftAtOrigin = stored.left.empty() || stored.left == "0" || stored.left == "-4";
    bool topAtOrigin = stored.top.empty() || stored.top == "0";
    result.centre = leftAtOrigin && topAtOrigin;
    if (result.centre) {
        Rect c = centredOnScreen(width, height, screenWidth, screenHeight);
        result.rect.x = c.x;
        result.rect.y = c.y;
    }
    return result;
}

void storeWindowPosition(int x, int y)
{
    // A coordinate of -32000 on either axis stores nothing, so the last stored position stays.
    if (x == -32000 || y == -32000) return;
    WriteRegistryValue(valuePath("WindowLeft"), std::to_string(x));
    WriteRegistryValue(valuePath("WindowTop"), std::to_string(y));
}

void storeWindowSize(bool maximized, int width, int height)
{
    if (maximized) {
        width = -1;
        height = -1;
    }
    WriteRegistryValue(valuePath("Maximize"), maximized ? "1" : "0");
    // "Maximize" is always written, but the sizes only when both are positive or the window is
    // maximised (-1, -1).
    if ((width > 0 && height > 0) || maximized) {
        WriteRegistryValue(valuePath("WindowWidth"), std::to_string(width));
        WriteRegistryValue(valuePath("WindowHeight"), std::to_string(height));
    }
}

Rect centredOnScreen(int width, int height, int screenWidth, int screenHeight)
{
    // Halves below zero clamp to 0. A 771-wide window on a 1024 screen gets x 126; on a 600 screen
    // it gets x 0.
    return {std::max(0, (screenWidth - width) / 2), std::max(0, (screenHeight - height) / 2), width, height};
}

}  // namespace qm
