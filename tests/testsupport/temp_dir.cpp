/*
 * Gives each test a uniquely named scratch folder that is deleted with the object.
 * IsolatedSettings uses that folder to redirect the registry hives, the XDG document and config
 * folders and the crash log. Small helpers read and write whole files as raw bytes.
 */
#include "testsupport/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/logs.h"
#include "support/registry.h"

namespace qm::test {
namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place, so the pattern must sit in writable storage, which
    // std::string::data() gives.
    std::string pattern = (fs::temp_directory_path() / "quillmark-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path_, ec);
}

IsolatedSettings::IsolatedSettings()
{
    // User and machine hives get separate subfolders of the scratch folder.
    setRegistryLocation(RegistryLocation{dir_ / "user", dir_ / "machine"});
    ::setenv("XDG_DOCUMENTS_DIR", (dir_ / "Documents").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setCrashLogPath(dir_ / "new_crash_log.txt");
    // A no-op notifier keeps registry error reports from reaching any handler during tests.
    setRegistryErrorNotifier([](const std::string&) {});
}

IsolatedSettings::~IsolatedSettings()
{
    // Clears the crash log path and the notifier so later code does not reach into the deleted
    // folder.
    setCrashLogPath({});
    setRegistryErrorNotifier(nullptr);
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // Binary mode keeps CR bytes intact, so tests compare exactly what is on disk.
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    // trunc replaces any earlier content rather than appending to it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace qm::test
