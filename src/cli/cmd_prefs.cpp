// quillmark-cli prefs: read and change the settings store.
#include <iostream>

#include "settings/preferences.h"
#include "cli/cli_command.h"
#include "support/registry.h"

namespace qm::cli {
namespace {

const char* kUsage = "prefs get PATH | prefs set PATH VALUE | prefs list KEY | prefs defaults";

// A bare preference name stands for its value under the preferences key.
std::string expandPath(const std::string& path)
{
    // A path with no backslash counts as a bare name, so "QColor" becomes PreferencesKey followed
    // by "\QColor"; any path holding a backslash is used unchanged.
    return path.find('\\') == std::string::npos ? PreferencesKey + "\\" + path : path;
}

int runPrefs(const std::vector<std::string>& args)
{
    if (args.empty())
        return cliError(ExitBadInput, std::string("usage: ") + kUsage);
    const std::string& verb = args[0];
    if (verb == "get" && args.size() == 2) {
        std::cout << ReadRegistryValue(expandPath(args[1])) << "\n";
        return ExitOk;
    }
    if (verb == "set" && args.size() == 3) {
        // The name is checked before anything is written, so a rejected name leaves the store
        // untouched.
        if (!isStorableRegistryName(args[1]))
            return cliError(ExitBadInput, "a setting name may not hold line breaks, tabs or other control "
                                          "characters; nothing was written");
        if (!WriteRegistryValue(expandPath(args[1]), args[2], 0))
            return cliError(ExitFailure, "could not write " + expandPath(args[1]));
        return ExitOk;
    }
    if (verb == "list" && (args.size() == 1 || args.size() == 2)) {
        // Unlike get and set, list does not expand its KEY, so a given key must be a full path;
        // with no KEY the preferences key itself is listed.
        std::string key = args.size() == 2 ? args[1] : PreferencesKey;
        for (const REG_KEY& e : EnumerateRegistryKey(key)) {
            // Subkeys print with a trailing backslash so a script can tell them from NAME=VALUE
            // lines.
            if (e.isSubkey)
                std::cout << e.name << "\\\n";
            else
                std::cout << e.name << "=" << e.value << "\n";
        }
        return ExitOk;
    }
    if (verb == "defaults" && args.size() == 1) {
        migrateMachineSettings();
        Preferences().LoadPreferenceDefaults();
        return ExitOk;
    }
    // A known verb with the wrong number of arguments ends here too, with the same usage text as
    // an unknown verb.
    return cliError(ExitBadInput, std::string("usage: ") + kUsage);
}

const CliRegistration registration{CliCommand{
    "prefs", kUsage,
    "Read, write and list settings. PATH is a full registry path "
    "(HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\Quillmark\\Preferences\\QColor) or a preference name.",
    runPrefs}};

}  // namespace
}  // namespace qm::cli
