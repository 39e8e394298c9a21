#pragma once
/// A small hierarchical string store with the Windows registry's path syntax:
/// "HKEY_CURRENT_USER\SOFTWARE\Vantrel\Quillmark\Preferences\QColor" names the
/// hive, the key path, and (after the last backslash) the value; an empty last
/// component is the key's default value.
///
/// Each hive is one text file. Every write takes an exclusive file lock, reads
/// the current file, changes it and renames a complete new file over it, so a
/// second process writing at the same time loses nothing and a crash mid-write
/// leaves the previous file intact. Key and value names compare without regard
/// to ASCII case, as the registry's do.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One entry of an enumerated key.
struct REG_KEY {
    std::string name;   ///< value or subkey name
    std::string value;  ///< the value's data as text (empty for a subkey)
    bool isSubkey = false;
};

/// Where the hive files live. The user's hives (HKEY_CURRENT_USER,
/// HKEY_CLASSES_ROOT, HKEY_USERS) are in userDir; HKEY_LOCAL_MACHINE is in
/// machineDir.
struct RegistryLocation {
    std::filesystem::path userDir;
    std::filesystem::path machineDir;
};

/// XDG defaults: $XDG_CONFIG_HOME/Vantrel/registry for the user, and the first
/// of $XDG_CONFIG_DIRS holding Vantrel/registry (else the first of them) for the machine.
RegistryLocation defaultRegistryLocation();

/// Points every registry routine at other hive files (tests, portable use).
void setRegistryLocation(const RegistryLocation& location);
RegistryLocation registryLocation();

/// Shown once per failed write; the GUI sets it to a message box. The default
/// prints to standard error.
void setRegistryErrorNotifier(std::function<void(const std::string&)> notifier);

/// Missing key or value gives "". A DWORD value reads as its decimal text.
std::string ReadRegistryValue(const std::string& path);

/// Whether a key or value name can be stored: the hive file keeps one entry
/// per line, so names holding line breaks or other control characters are
/// refused rather than written as lines that would read back differently.
bool isStorableRegistryName(std::string_view name);

/// Writes a string value, creating keys as needed. A path whose key or value
/// names are not storable is refused (false, nothing written). Callers pass attempt 0; a
/// transient failure is retried with attempt + 1 until attempt reaches 3.
bool WriteRegistryValue(const std::string& path, const std::string& value, int attempt = 0);

/// Values and subkeys of the key named by the whole path.
std::vector<REG_KEY> EnumerateRegistryKey(const std::string& path);

/// Deletes the key named by the whole path with everything below it.
bool DeleteRegistryKey(const std::string& path);

/// Copies the source tree into the destination; a destination value that is
/// not empty is kept. When every write succeeded the source key is deleted.
bool CopyRegistryTree(const std::string& destinationPath, const std::string& sourcePath);

/// The file that holds the hive of a value's path (empty for an unknown hive),
/// for callers that must narrow who may read it.
std::filesystem::path registryHiveFile(const std::string& path);

/// "true" gives true, "false" gives false, anything else gives fallback.
bool ParseBool(const std::string& text, bool fallback);

/// Imports a DWORD value (as another tool would): stored as a number, read back
/// as decimal text.
bool WriteRegistryDword(const std::string& path, unsigned long value);

}  // namespace qm
