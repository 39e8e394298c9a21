#pragma once
/// The view switches that a .sync package and a .set settings file carry. The
/// main window owns the live values; readers change the copy they are given as
/// they read each record, so a switch a file does not mention keeps its value.
namespace qm {

inline constexpr int kHighlightingTypes = 4;  ///< highlighting types 0 to 3

struct ViewSettings {
    bool doubleSpaced = false;
    bool normalView = false;
    bool followPlayback = false;  ///< selecting a line or word seeks the media
    int highlightingType = 0;     ///< 0 to 3
    bool showTimestamps = false;
    bool separateWindows = false;
    /// Two view options of the main window's menu that settings files keep as
    /// they are ('0' or '1').
    char viewOption6 = '0';
    char viewOption7 = '0';
    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

}  // namespace qm
