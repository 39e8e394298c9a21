/*
 * Stores registry-style values in one text file per hive, each parsed into a tree of Key nodes
 * whose maps are keyed by lower-cased names. Reads go through loadHive, which re-parses a file
 * only when its device, inode, nanosecond mtime or size differ from the cached stamp. Writes go
 * through modifyHive, which takes an flock on a sibling .lock file, reloads the hive, applies a
 * change lambda, serialises the whole tree, replaces the file and then refreshes the stamp so the
 * next read skips re-parsing. One process-wide mutex guards the location, the cache and the
 * notifier; the public routines take it, and locationLocked, hiveFile, loadHive and modifyHive
 * expect it to be held already.
 */
#include "support/registry.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_io.h"
#include "support/logs.h"
#include "support/paths.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

// The first line of every saved hive; parseHive skips any line equal to it, so it never turns into
// a value.
constexpr const char* kHeader = "Quillmark registry hive 1";
// Reported through notifyWriteFailure only when a write fails with a non-transient errno; a write
// that runs out of transient retries returns false without this message.
constexpr const char* kWriteFailedText =
    "Error: Unable to modify the registry. The application will experience problems unless you have "
    "write access to the registry.";

// The name keeps its original case for output, while the map key is lower case. A dword value
// still holds its data as decimal text; only serialisation turns it into eight hex digits.
struct Value {
    std::string name;
    std::string data;
    bool dword = false;
};

// name keeps the spelling of the first path that created the key; later spellings that differ only
// in case reach the same node.
struct Key {
    std::string name;
    std::map<std::string, Value> values;  // by lower-case name
    std::map<std::string, Key> subkeys;   // by lower-case name
};

// Lower-cases only ASCII A to Z; every other byte, including those of UTF-8 sequences, compares
// exactly.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Splits on every backslash with no collapsing: a doubled backslash yields an empty component, a
// trailing backslash yields an empty last component, and an empty path gives a single empty
// component.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t cut = path.find('\\', start);
        parts.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    return parts;
}

// Hive names must match exactly, so case matters here, unlike for key and value names.
bool isKnownHive(const std::string& hive)
{
    return hive == "HKEY_CLASSES_ROOT" || hive == "HKEY_CURRENT_USER" || hive == "HKEY_LOCAL_MACHINE" ||
           hive == "HKEY_USERS";
}

// A path split into hive, key components and (for value routines) the value name.
struct ParsedPath {
    std::string hive;
    std::vector<std::string> keys;
    std::string valueName;
};

// Needs at least a hive and a value name. For example "HKEY_CURRENT_USER\A\B\V" gives keys {A, B}
// and value name V, "HKEY_CURRENT_USER\A\" gives keys {A} with an empty value name (the default
// value), and "HKEY_CURRENT_USER\V" puts V on the hive root.
std::optional<ParsedPath> parseValuePath(const std::string& path)
{
    auto parts = splitPath(path);
    if (parts.size() < 2 || !isKnownHive(parts.front()))
        return std::nullopt;
    ParsedPath p{parts.front(), {parts.begin() + 1, parts.end() - 1}, parts.back()};
    return p;
}

// Trailing empty parts are dropped first, keeping at least one part, so "HKEY_USERS\A\" names key
// A; a bare hive name gives an empty key list, which means the hive root.
std::optional<ParsedPath> parseKeyPath(const std::string& path)
{
    auto parts = splitPath(path);
    while (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    if (parts.empty() || !isKnownHive(parts.front()))
        return std::nullopt;
    return ParsedPath{parts.front(), {parts.begin() + 1, parts.end()}, {}};
}

// ---- hive file text ----------------------------------------------------------

void appendQuoted(std::string& out, const std::string& s)
{
    // Escapes backslash, quote and the three line-control characters so each entry stays on one
    // line; readQuoted reverses exactly these escapes.
    out += '"';
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
}

// Reads a quoted string starting at text[i] == '"'; i ends past the closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& i)
{
    // Returns nullopt when no closing quote follows, leaving i at the end of the text.
    if (i >= text.size() || text[i] != '"')
        return std::nullopt;
    std::string out;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++i;
            return out;
        }
        // An unknown escape keeps the escaped character, so an escaped backslash or quote decodes
        // to itself. A backslash that is the last byte is kept literally, and the read then fails
        // because no closing quote follows.
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Writes a section header unless this is the root, then the key's values, then recurses into
// subkeys with backslash-joined paths. Empty keys still get a header, so they survive a save and
// reload. Both maps are ordered by lower-case name, which keeps the output order stable.
void serializeKey(const Key& key, const std::string& fullPath, std::string& out)
{
    if (!fullPath.empty()) {
        out += '[';
        out += fullPath;
        out += "]\n";
    }
    for (const auto& [_, v] : key.values) {
        // @ marks the default, empty-named value, as parseHive expects.
        if (v.name.empty())
            out += '@';
        else
            appendQuoted(out, v.name);
        out += '=';
        if (v.dword) {
            char hex[16];
            // The data is decimal text; strtoul reads it, giving 0 when it has no digits, and the
            // mask keeps 32 bits. For example "255" is written as dword:000000ff.
            std::snprintf(hex, sizeof hex, "%08lx", std::strtoul(v.data.c_str(), nullptr, 10) & 0xFFFFFFFFul);
            out += "dword:";
            out += hex;
        } else {
            appendQuoted(out, v.data);
        }
        out += '\n';
    }
    for (const auto& [_, sub] : key.subkeys)
        serializeKey(sub, fullPath.empty() ? sub.name : fullPath + "\\" + sub.name, out);
}

// Walks the path and creates missing components as it goes; an empty component list returns root
// itself. A newly created node records the caller's spelling as its name.
Key& ensureKey(Key& root, const std::vector<std::string>& components)
{
    Key* k = &root;
    for (const auto& c : components) {
        auto [it, inserted] = k->subkeys.try_emplace(lower(c));
        if (inserted)
            it->second.name = c;
        k = &it->second;
    }
    return *k;
}

// Same walk as ensureKey, but returns nullptr at the first missing component instead of creating
// it.
Key* findKey(Key& root, const std::vector<std::string>& components)
{
    Key* k = &root;
    for (const auto& c : components) {
        auto it = k->subkeys.find(lower(c));
        if (it == k->subkeys.end())
            return nullptr;
        k = &it->second;
    }
    return k;
}

// Lenient: a line that does not parse is skipped, so one damaged line costs one value.
Key parseHive(std::string_view text)
{
    // Values that appear before any section line land on the root key; each section line moves
    // current to its key, creating that key and its parents.
    Key root;
    Key* current = &root;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        // Accepts CRLF line ends as well as LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line == kHeader)
            continue;
        if (line.front() == '[') {
            // rfind allows ']' inside the path and ignores any text after the last one; a line
            // with no closing bracket is skipped.
            std::size_t close = line.rfind(']');
            if (close == std::string_view::npos || close < 1)
                continue;
            auto comps = splitPath(std::string(line.substr(1, close - 1)));
            current = &ensureKey(root, comps);
            continue;
        }
        std::size_t i = 0;
        std::string name;
        if (line.front() == '@') {
            i = 1;
        } else {
            auto n = readQuoted(line, i);
            if (!n)
                continue;
            name = *n;
        }
        // Anything other than '=' straight after the name, a space included, makes the line
        // unparsable.
        if (i >= line.size() || line[i] != '=')
            continue;
        ++i;
        Value v;
        v.name = name;
        // dword: must be followed by hex digits only. They are stored back as decimal text masked
        // to 32 bits, so dword:000000ff reads as "255".
        if (line.substr(i).rfind("dword:", 0) == 0) {
            std::string digits(line.substr(i + 6));
            char* endp = nullptr;
            unsigned long n = std::strtoul(digits.c_str(), &endp, 16);
            if (digits.empty() || (endp && *endp))
                continue;
            v.data = std::to_string(n & 0xFFFFFFFFul);
            v.dword = true;
        } else {
            auto d = readQuoted(line, i);
            if (!d)
                continue;
            v.data = *d;
        }
        // A later line for the same name, in any case, replaces the earlier value.
        current->values[lower(name)] = std::move(v);
    }
    return root;
}

// ---- hive files, cache and locking --------------------------------------------

struct FileStamp {
    // Device and inode change when the file is replaced by rename, while mtime and size catch
    // edits in place.
    dev_t dev = 0;
    ino_t ino = 0;
    long long mtimeNs = 0;
    off_t size = -1;
    bool operator==(const FileStamp&) const = default;
};

// exists is false both before the first load and when the file is absent; an absent file is served
// as an empty tree.
struct CachedHive {
    FileStamp stamp;
    bool exists = false;
    Key root;
};

std::mutex gMutex;  // guards everything below and serialises this process's registry use
RegistryLocation gLocation;
bool gLocationSet = false;
std::map<std::string, CachedHive> gCache;  // by hive file path
// Empty until setRegistryErrorNotifier sets it; notifyWriteFailure calls it when set and otherwise
// writes to standard error.
std::function<void(const std::string&)> gNotifier;

FileStamp stampOf(const struct stat& st)
{
    // The mtime is kept in nanoseconds, so two writes within the same second still give different
    // stamps.
    return FileStamp{st.st_dev, st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                     st.st_size};
}

// The caller must hold gMutex. The XDG default is resolved on first use unless setRegistryLocation
// has already chosen a location.
const RegistryLocation& locationLocked()
{
    if (!gLocationSet) {
        gLocation = defaultRegistryLocation();
        gLocationSet = true;
    }
    return gLocation;
}

fs::path hiveFile(const std::string& hive)
{
    const auto& loc = locationLocked();
    // Only HKEY_LOCAL_MACHINE goes to machineDir; the other three hives share userDir, each in its
    // own <hive>.reg file.
    const fs::path& dir = hive == "HKEY_LOCAL_MACHINE" ? loc.machineDir : loc.userDir;
    return dir / (hive + ".reg");
}

// Current contents of a hive, re-read only when the file changed on disk.
// Returns nullptr (and the errno) when the file exists but cannot be read.
CachedHive* loadHive(const fs::path& file, int& err)
{
    err = 0;
    // operator[] creates an empty entry the first time a path is seen; std::map keeps the returned
    // address valid until that entry is erased or the cache is cleared.
    CachedHive& cached = gCache[file.string()];
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: the entry is reset to an empty tree, so a deleted file
        // stops serving old values.
        if (errno != ENOENT) {
            err = errno;
            return nullptr;
        }
        cached = CachedHive{};
        return &cached;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return nullptr;
    }
    FileStamp stamp = stampOf(st);
    // An unchanged stamp skips both reading and parsing.
    if (cached.exists && cached.stamp == stamp) {
        ::close(fd);
        return &cached;
    }
    std::string text;
    // Reads up to the size that fstat reported; after a short read, only the bytes that arrived
    // are parsed.
    text.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    text.resize(got);
    ::close(fd);
    cached.root = parseHive(text);
    cached.stamp = stamp;
    cached.exists = true;
    return &cached;
}

// Serialises writers across processes with flock on a separate .lock file. The hive file is
// replaced on every save, but the lock file is not, so the lock stays on one inode. The parent
// directories are created first so that the first write to a new location can succeed.
class HiveLock {
public:
    explicit HiveLock(const fs::path& file)
    {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        std::string lockPath = file.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            err_ = errno;
            return;
        }
        // Blocks until the exclusive lock is granted and retries when a signal interrupts the
        // wait.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                err_ = errno;
                break;
            }
        }
    }
    ~HiveLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // closing releases the lock
    }
    int error() const { return err_; }

private:
    int fd_ = -1;
    int err_ = 0;
};

// Failures that writeValue retries, with at most three tries in all before it gives up.
bool isTransient(int err) { return err == EINTR || err == EAGAIN || err == EBADF || err == EBUSY; }

void notifyWriteFailure()
{
    if (gNotifier)
        gNotifier(kWriteFailedText);
    else
        std::cerr << kWriteFailedText << "\n";
}

// Runs a change on a hive under the file lock and saves the result atomically.
// Returns 0 on success, else the errno of the step that failed (logged).
template <typename Change>
int modifyHive(const std::string& hive, const std::string& pathForLog, const char* operation, Change&& change)
{
    // The caller must hold gMutex. Locking before reloading means the change applies to whatever
    // another process last wrote, not to a stale cached tree.
    fs::path file = hiveFile(hive);
    HiveLock lock(file);
    if (lock.error()) {
        QM_LOG_FAILURE(std::string(operation) + " (" + pathForLog + " -- lock " + file.string() + ")",
                       std::strerror(lock.error()));
        return lock.error();
    }
    int err = 0;
    CachedHive* h = loadHive(file, err);
    if (!h) {
        QM_LOG_FAILURE(std::string("RegOpenKeyEx (") + pathForLog + " -- read " + file.string() + ")",
                       std::strerror(err));
        return err;
    }
    // A change that returns false, such as deleting a missing key, leaves the file untouched and
    // reports success.
    if (!change(h->root))
        return 0;  // nothing to write
    std::string text = std::string(kHeader) + "\n";
    serializeKey(h->root, "", text);
    auto saved = writeFileAtomically(file, text);
    if (!saved) {
        // Falls back to EIO when errno is zero, so a failed save never returns 0.
        err = errno ? errno : EIO;
        QM_LOG_FAILURE(std::string(operation) + " (" + pathForLog + " -- " + saved.error().message + ")",
                       std::strerror(err));
        // The cached tree already holds the unsaved change, so the entry is dropped and the next
        // read reloads the file.
        gCache.erase(file.string());
        return err;
    }
    struct stat st {};
    // Recording the new file's stamp keeps the next read from re-parsing what was just written; if
    // stat fails, the entry is dropped instead.
    if (::stat(file.c_str(), &st) == 0) {
        h->stamp = stampOf(st);
        h->exists = true;
    } else {
        gCache.erase(file.string());
    }
    return 0;
}

// Removes the last component, and everything below it, from its parent's subkeys. removed stays
// false when either the parent or the key is missing.
void collectDelete(Key& root, const std::vector<std::string>& components, bool& removed)
{
    if (components.empty())
        return;
    std::vector<std::string> parent(components.begin(), components.end() - 1);
    if (Key* k = findKey(root, parent))
        removed = k->subkeys.erase(lower(components.back())) > 0;
}

// Runs without gMutex and calls public routines that each take it. A destination value whose text
// reads as empty, whether missing or stored empty, is written; non-empty ones are kept. A dword
// source value arrives as a string value holding its decimal text. The && allOk form keeps copying
// after a failure while remembering that it happened.
bool copyTree(const std::string& dest, const std::string& src)
{
    bool allOk = true;
    for (const REG_KEY& entry : EnumerateRegistryKey(src)) {
        if (entry.isSubkey) {
            allOk = copyTree(dest + "\\" + entry.name, src + "\\" + entry.name) && allOk;
            continue;
        }
        std::string destValue = dest + "\\" + entry.name;
        if (ReadRegistryValue(destValue).empty())
            allOk = WriteRegistryValue(destValue, entry.value, 0) && allOk;
    }
    return allOk;
}

}  // namespace

// The machine directory is the first XDG config dir that already holds HKEY_LOCAL_MACHINE.reg, or
// else the first config dir.
RegistryLocation defaultRegistryLocation()
{
    RegistryLocation loc;
    loc.userDir = xdgConfigHome() / "Vantrel" / "registry";
    auto dirs = xdgConfigDirs();
    loc.machineDir = dirs.front() / "Vantrel" / "registry";
    for (const auto& d : dirs) {
        std::error_code ec;
        if (fs::exists(d / "Vantrel" / "registry" / "HKEY_LOCAL_MACHINE.reg", ec)) {
            loc.machineDir = d / "Vantrel" / "registry";
            break;
        }
    }
    return loc;
}

// Drops every cached tree, so nothing read under the previous location outlives the switch.
void setRegistryLocation(const RegistryLocation& location)
{
    std::lock_guard lock(gMutex);
    gLocation = location;
    gLocationSet = true;
    gCache.clear();
}

RegistryLocation registryLocation()
{
    std::lock_guard lock(gMutex);
    return locationLocked();
}

void setRegistryErrorNotifier(std::function<void(const std::string&)> notifier)
{
    std::lock_guard lock(gMutex);
    gNotifier = std::move(notifier);
}

// The path is parsed before locking, so an unknown hive or a path with no backslash returns ""
// without touching the disk.
std::string ReadRegistryValue(const std::string& path)
{
    auto p = parseValuePath(path);
    if (!p)
        return "";
    std::lock_guard lock(gMutex);
    int err = 0;
    CachedHive* h = loadHive(hiveFile(p->hive), err);
    if (!h) {
        QM_LOG_FAILURE("RegOpenKeyEx (" + path + " -- " + hiveFile(p->hive).string() + ")", std::strerror(err));
        return "";
    }
    Key* k = findKey(h->root, p->keys);
    if (!k)
        return "";
    auto it = k->values.find(lower(p->valueName));
    return it == k->values.end() ? std::string() : it->second.data;
}

// Rejects bytes below 0x20 and DEL; bytes from 0x80 up, such as UTF-8 sequences, pass.
bool isStorableRegistryName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// Validates the path, then changes the hive under gMutex. The mutex is released before a retry so
// the recursive call can take it again. Starting from attempt 0, transient failures allow tries 0,
// 1 and 2 and then return false without notifying.
static bool writeValue(const std::string& path, const std::string& value, bool dword, int attempt)
{
    auto p = parseValuePath(path);
    if (!p) {
        QM_LOG_FAILURE("RegCreateKeyEx (" + path + " -- not a registry path)", std::strerror(EINVAL));
        return false;
    }
    if (!isStorableRegistryName(p->valueName) || !std::all_of(p->keys.begin(), p->keys.end(), [](const auto& k) {
            return isStorableRegistryName(k);
        })) {
        QM_LOG_FAILURE("RegCreateKeyEx (" + path + " -- a name holds a control character)", std::strerror(EINVAL));
        return false;
    }
    int err;
    {
        std::lock_guard lock(gMutex);
        err = modifyHive(p->hive, path, "RegSetValueEx", [&](Key& root) {
            Key& k = ensureKey(root, p->keys);
            // operator[] creates the value when needed; an existing entry keeps its original
            // spelling even when the path spells it in another case.
            Value& v = k.values[lower(p->valueName)];
            if (v.name.empty())
                v.name = p->valueName;
            v.data = value;
            v.dword = dword;
            return true;
        });
    }
    if (err == 0)
        return true;
    if (isTransient(err)) {
        if (attempt + 1 >= 3)
            return false;
        return writeValue(path, value, dword, attempt + 1);
    }
    notifyWriteFailure();
    return false;
}

bool WriteRegistryValue(const std::string& path, const std::string& value, int attempt)
{
    return writeValue(path, value, false, attempt);
}

bool WriteRegistryDword(const std::string& path, unsigned long value)
{
    // Only the low 32 bits are kept, so 0x1FFFFFFFF is stored as 4294967295.
    return writeValue(path, std::to_string(value & 0xFFFFFFFFul), true, 0);
}

// Subkeys come first, then values, each group ordered by lower-case name; subkey entries carry
// empty value text. An unknown hive or a missing key gives an empty list, the same as an empty
// key.
std::vector<REG_KEY> EnumerateRegistryKey(const std::string& path)
{
    std::vector<REG_KEY> out;
    auto p = parseKeyPath(path);
    if (!p)
        return out;
    std::lock_guard lock(gMutex);
    int err = 0;
    CachedHive* h = loadHive(hiveFile(p->hive), err);
    if (!h) {
        QM_LOG_FAILURE("RegOpenKeyEx (" + path + " -- enumerate)", std::strerror(err));
        return out;
    }
    Key* k = findKey(h->root, p->keys);
    if (!k)
        return out;
    for (const auto& [_, sub] : k->subkeys)
        out.push_back(REG_KEY{sub.name, "", true});
    for (const auto& [_, v] : k->values)
        out.push_back(REG_KEY{v.name, v.data, false});
    return out;
}

// A bare hive path is refused, so a whole hive is never deleted here. A missing key leaves nothing
// to write, and the call still returns true.
bool DeleteRegistryKey(const std::string& path)
{
    auto p = parseKeyPath(path);
    if (!p || p->keys.empty())
        return false;
    std::lock_guard lock(gMutex);
    int err = modifyHive(p->hive, path, "RegDeleteKey", [&](Key& root) {
        bool removed = false;
        collectDelete(root, p->keys, removed);
        return removed;
    });
    return err == 0;
}

bool CopyRegistryTree(const std::string& destinationPath, const std::string& sourcePath)
{
    if (!parseKeyPath(sourcePath) || !parseKeyPath(destinationPath))
        return false;
    // Both paths must name a known hive. The copy is made of separate locked calls, so another
    // process may change either tree between steps.
    bool allOk = copyTree(destinationPath, sourcePath);
    // The machine's settings go only after a complete copy; otherwise try again next start.
    if (allOk)
        allOk = DeleteRegistryKey(sourcePath) || EnumerateRegistryKey(sourcePath).empty();
    return allOk;
}

// Uses the key-path parser, so any path under a known hive maps to that hive's file under the
// current location.
std::filesystem::path registryHiveFile(const std::string& path)
{
    auto p = parseKeyPath(path);
    return p ? hiveFile(p->hive) : std::filesystem::path();
}

// Matching is exact and case-sensitive, so "True" or "1" give fallback.
bool ParseBool(const std::string& text, bool fallback)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return fallback;
}

}  // namespace qm
