/*
 * Keeps the program's settings as named string values under PreferencesKey in the registry, each
 * with a default from a fixed table. LoadPreferenceDefaults rebuilds that table and writes every
 * default whose registry value reads back empty, plus a few values kept outside the table. The
 * free readers go to the registry on every call and fall back to a separate copy of the defaults
 * that is built once on first use. setPreference writes straight to the registry, so no table ever
 * holds current values.
 */
#include "settings/preferences.h"

#include <charconv>

#include "support/paths.h"
#include "support/registry.h"

namespace qm {

const std::string VendorKey = "HKEY_CURRENT_USER\\SOFTWARE\\Vantrel";
const std::string ProductKey = VendorKey + "\\Quillmark";
const std::string PreferencesKey = ProductKey + "\\Preferences";
const std::string MachineKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel";
const std::string MachineProductKey = MachineKey + "\\Quillmark";
const std::string BuildNumber = "968";

namespace {

// A compile-time row of the defaults table; both table builders expand each row into a PREFERENCE
// with its full registry path.
struct Row {
    const char* name;
    const char* defaultValue;
};

// The order is the table's order: defaults are written in this order.
constexpr Row kTable[] = {
    {"DoubleSpace", "false"},
    {"AlternateViewMode", "false"},
    {"VantrelizePlayback", "true"},
    {"SeparateWindows", "false"},
    {"ShowTimestamps", "false"},
    {"ShowPlaybackChar", "false"},
    {"ShowMediaPlayer", "true"},
    {"ShowTranscript", "true"},
    {"ShowSearchControls", "true"},
    {"ZipThroughSilence", "false"},
    {"ShowSilence", "false"},
    {"FileIODebugging", "false"},
    {"InterpolateOnSave", "false"},
    {"HighlightingType", "Line"},
    {"JumpIncrement", "10"},
    {"ShortLineMaxLength", "20"},
    {"ShortLinePlaybackRate", "1"},
    {"MySQLDatabase", "Broadscan"},
    {"OpenMySQLOnStart", "true"},
    {"CloseMySQLOnQuit", "true"},
    {"ColorQA", "true"},
    {"QColor", "16711680"},
    {"AColor", "255"},
    {"ColorByWord", "true"},
    {"MovingAverageScoring", "true"},
    {"MovingAverage", "22"},
    {"Score1", "2"},
    {"Score2", "2"},
    {"Score3", "2"},
    {"Score4", "10"},
    {"Color1", "255"},
    {"Color2", "30719"},
    {"Color3", "65018"},
    {"Color4", "16777215"},
    {"Color5", "65280"},
    {"LineLength", "50"},
    {"OpenWizard", "false"},
    {"CheckForUpdates", "false"},
    {"HighlightClips", "true"},
    {"ClipColor", "65535"},
    {"PlaybackT", "true"},
    {"PlaybackF", "true"},
    {"PlaybackM", "true"},
    {"PlaybackI", "true"},
    {"MaxTextControlWidth", "95"},
    {"WMPVer", "11"},
    {"SkipExtraAudio", "false"},
    {"MinimumWordGap", "60"},
    {"EndGapBuffer", "5"},
};

// Values outside the table whose readers assume a default; written at start so
// the registry shows what is in force.
struct OutsideRow {
    // Points at one of the key strings above, so a row can sit under PreferencesKey or ProductKey.
    const std::string* key;
    const char* value;
    const char* defaultValue;
};

// Built once on first call, as a function-local static, and never written to the registry; readers
// use it only to look up defaults.
const Preferences& builtTable()
{
    static const Preferences table = [] {
        Preferences p;
        for (const Row& r : kTable)
            p.AddPreference(PREFERENCE{r.name, r.defaultValue, PreferencesKey + "\\" + r.name});
        return p;
    }();
    return table;
}

}  // namespace

void Preferences::AddPreference(PREFERENCE preference) { table_.push_back(std::move(preference)); }

// Linear search that returns the first row with that exact name, or nullptr when there is none.
const PREFERENCE* Preferences::find(const std::string& name) const
{
    for (const auto& p : table_)
        if (p.name == name)
            return &p;
    return nullptr;
}

void Preferences::LoadPreferenceDefaults()
{
    // Clearing first keeps repeated calls from appending a second copy of every row.
    table_.clear();
    for (const Row& r : kTable)
        AddPreference(PREFERENCE{r.name, r.defaultValue, PreferencesKey + "\\" + r.name});
    // A value stored as an empty string reads back empty too, so it is overwritten with the
    // default like a missing one.
    for (const auto& p : table_)
        if (ReadRegistryValue(p.registryPath).empty())
            WriteRegistryValue(p.registryPath, p.defaultValue, 0);

    // These names are not in kTable, so preferenceValue returns them as stored, with no default.
    // LogClipChanges lives under ProductKey, outside PreferencesKey, where preferenceValue does
    // not look.
    const OutsideRow outside[] = {
        {&PreferencesKey, "HighConfidence", "-0.5"},
        {&PreferencesKey, "LowConfidence", "-1.0"},
        {&PreferencesKey, "FClusterSize", "4"},
        {&PreferencesKey, "WMPVolume", "50"},
        {&ProductKey, "LogClipChanges", "0"},
    };
    for (const auto& o : outside) {
        std::string path = *o.key + "\\" + o.value;
        if (ReadRegistryValue(path).empty())
            WriteRegistryValue(path, o.defaultValue, 0);
    }
}

bool migrateMachineSettings() { return CopyRegistryTree(ProductKey, MachineProductKey); }

std::string preferenceValue(const std::string& name)
{
    // Names that are not in the table and are unset come back as an empty string.
    std::string value = ReadRegistryValue(PreferencesKey + "\\" + name);
    if (value.empty())
        if (const PREFERENCE* p = builtTable().find(name))
            value = p->defaultValue;
    return value;
}

bool preferenceBool(const std::string& name)
{
    const PREFERENCE* p = builtTable().find(name);
    // The fallback is true only when the default is exactly "true"; an unknown name falls back to
    // false.
    bool fallback = p && p->defaultValue == "true";
    return ParseBool(preferenceValue(name), fallback);
}

int preferenceInt(const std::string& name)
{
    std::string text = preferenceValue(name);
    int value = 0;
    // from_chars accepts a leading number, so "12abc" gives 12. An empty or non-numeric text, or
    // one too large for int, takes the error branch.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) {
        const PREFERENCE* p = builtTable().find(name);
        // A non-numeric default such as "Line" yields 0 through atoi.
        value = p ? std::atoi(p->defaultValue.c_str()) : 0;
    }
    return value;
}

bool setPreference(const std::string& name, const std::string& value)
{
    // Any name is accepted, in the table or not, and it is written under PreferencesKey.
    return WriteRegistryValue(PreferencesKey + "\\" + name, value, 0);
}

}  // namespace qm
