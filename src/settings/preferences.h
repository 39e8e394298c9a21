#pragma once
/// The preference table: every setting of the main program with its registry
/// path and default. Values are read from the registry whenever they are
/// needed; this table only makes sure each one exists.
#include <string>
#include <vector>

namespace qm {

/// One row of the preference table.
struct PREFERENCE {
    std::string name;          ///< short name, e.g. "QColor"
    std::string defaultValue;  ///< written when the registry holds no value
    std::string registryPath;  ///< full path of the value
};

extern const std::string VendorKey;          ///< "HKEY_CURRENT_USER\SOFTWARE\Vantrel"
extern const std::string ProductKey;         ///< VendorKey + "\Quillmark"
extern const std::string PreferencesKey;     ///< ProductKey + "\Preferences"
extern const std::string MachineKey;         ///< "HKEY_LOCAL_MACHINE\SOFTWARE\Vantrel"
extern const std::string MachineProductKey;  ///< MachineKey + "\Quillmark"

/// The build number written to "\Version" and sent with reports.
extern const std::string BuildNumber;

class Preferences {
public:
    /// Appends a row to the table.
    void AddPreference(PREFERENCE preference);

    /// Builds the table in its fixed order, then writes each default whose
    /// value is missing or empty. Also fills the defaults of the values kept
    /// outside the table that have one.
    void LoadPreferenceDefaults();

    const std::vector<PREFERENCE>& table() const { return table_; }
    const PREFERENCE* find(const std::string& name) const;

private:
    std::vector<PREFERENCE> table_;
};

/// Copies the machine-wide settings into the user's (user values win) and
/// removes them after a complete copy. Run at every start.
bool migrateMachineSettings();

/// Reads a preference by short name (from PreferencesKey), falling back to the
/// table's default when it is empty.
std::string preferenceValue(const std::string& name);
bool preferenceBool(const std::string& name);
int preferenceInt(const std::string& name);

/// Writes a preference by short name.
bool setPreference(const std::string& name, const std::string& value);

}  // namespace qm
