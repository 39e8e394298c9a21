/*
 * Gives the export a private working folder that removes itself, and moves finished files into the
 * user's folder without replacing any name. WorkFolder owns its path from create until remove,
 * which the destructor and move-assignment call; a moved-from folder holds an empty path and
 * removes nothing. placeUnderFreeName walks numbered base names, checks each with the caller's
 * isFree, runs prepare, then makes each move with moveWithoutReplacing, undoing earlier moves when
 * a later one fails or finds its name taken. localMediaFile turns a media reference into the
 * absolute path of a regular file.
 */
#include "export/export_folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "export/export_commands.h"
#include "transcript/media_locator.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) { return std::strerror(error); }

const char* fileTypeName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

}  // namespace

Result<WorkFolder> WorkFolder::create(const fs::path& parent)
{
    // mkdtemp replaces the six trailing X characters in place, so the pattern is copied into a
    // writable, null-terminated buffer; on success the buffer holds the name of the folder it
    // created.
    std::string pattern = (parent / ".quillmark-export-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        return fail("Could not create a working folder for the export: " + errnoText(errno), parent.string());
    return WorkFolder(fs::path(buffer.data()));
}

// The moved-from object is left with an empty path, so its destructor removes nothing.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept
{
    if (this != &other) {
        // The folder held so far is removed before the other's is taken over, so it is not left
        // behind without an owner.
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

WorkFolder::~WorkFolder() { remove(); }

void WorkFolder::remove()
{
    // An empty path marks a moved-from or already removed folder.
    if (path_.empty())
        return;
    // remove_all does not follow links: only what lies in our folder goes.
    std::error_code ignored;
    // Errors are ignored through the error_code form, so removal from the destructor never throws.
    fs::remove_all(path_, ignored);
    path_.clear();
}

bool nameTaken(const fs::path& path)
{
    struct stat info {};
    // Any lstat failure other than ENOENT (EACCES, say) counts as taken, and lstat, unlike stat,
    // sees a dangling link as present.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

Result<bool> moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    // With RENAME_NOREPLACE the check and the rename are one step, so a file created meanwhile
    // under `to` is never replaced; EEXIST means the name is in use.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EEXIST)
        return false;
    // EINVAL, ENOSYS and ENOTSUP are read as a kernel or file system without the no-replace flag
    // and lead to the fallbacks; any other error is final.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return fail("Could not move the finished file into place: " + errnoText(error), to.string());

    // A file system without the no-replace rename: a hard link is made only
    // when the name is free.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    error = errno;
    if (error == EEXIST)
        return false;
    // EPERM, ENOTSUP and EOPNOTSUPP mean hard links are not available there and lead to the last
    // way below; any other error is final.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP)
        return fail("Could not move the finished file into place: " + errnoText(error), to.string());

    // No links either (FAT, some network shares): claim the name by creating
    // it, then put ours in the place of what we just created.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes the creation fail with EEXIST when anything already has the name, so that case
    // reports taken rather than an error.
    if (fd < 0) {
        error = errno;
        if (error == EEXIST)
            return false;
        return fail("Could not move the finished file into place: " + errnoText(error), to.string());
    }
    ::close(fd);
    // The rename now replaces only the empty file just created; when it fails, that placeholder is
    // unlinked so the name is free again.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        ::unlink(to.c_str());
        return fail("Could not move the finished file into place: " + errnoText(error), to.string());
    }
    return true;
}

Result<std::string> placeUnderFreeName(const std::string& wanted,
                                       const std::function<Placement(const std::string&)>& placementFor,
                                       const std::function<bool(const fs::path&)>& isFree,
                                       const std::function<Status(const std::string&)>& prepare)
{
    // Attempt 1 tries the wanted name unchanged, later ones add the number: attempt 3 of "Talk"
    // tries "Talk (3)".
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        std::string base = numberedName(wanted, attempt);
        Placement placement = placementFor(base);
        // A base is used only when every kept-free name and every move target passes isFree;
        // otherwise the next number is tried without preparing or moving anything.
        bool free = std::all_of(placement.keptFree.begin(), placement.keptFree.end(), isFree) &&
                    std::all_of(placement.moves.begin(), placement.moves.end(),
                                [&](const auto& move) { return isFree(move.second); });
        if (!free)
            continue;
        // prepare runs once for each base that looked free, before any of its moves, and its error
        // ends the whole placement.
        if (prepare) {
            if (auto prepared = prepare(base); !prepared)
                return std::unexpected(prepared.error());
        }
        std::vector<std::pair<fs::path, fs::path>> moved;
        // takeBack renames each completed move back to its source, ignoring errors, so a base that
        // fails or is lost leaves the files where they were.
        auto takeBack = [&] {
            for (const auto& [from, to] : moved) {
                std::error_code ignored;
                fs::rename(to, from, ignored);
            }
        };
        bool taken = false;
        for (const auto& move : placement.moves) {
            auto result = moveWithoutReplacing(move.first, move.second);
            if (!result) {
                takeBack();
                return std::unexpected(result.error());
            }
            // False means the target appeared after the isFree check; the moves done so far are
            // undone below and the next base is tried.
            if (!*result) {
                taken = true;  // someone took the name a moment ago
                break;
            }
            moved.push_back(move);
        }
        if (!taken)
            return base;
        takeBack();
    }
    // Reached only when all kMaxNameAttempts bases were skipped or lost; the message names the
    // first and the last base.
    return fail("Every name from \"" + wanted + "\" to \"" + numberedName(wanted, kMaxNameAttempts) +
                "\" is taken.");
}

Result<fs::path> localMediaFile(const std::string& reference)
{
    // Refused in this order: an empty name, a URL, a path that cannot be made absolute, a path
    // stat cannot reach, and anything that is not a regular file.
    if (reference.empty())
        return fail("The clip's media file has no name.");
    if (isUrlReference(reference))
        return fail("The media \"" + reference + "\" is a URL; only local files are exported.");
    std::error_code ec;
    fs::path absolute = fs::absolute(reference, ec);
    if (ec)
        return fail("The media file cannot be found: " + ec.message(), reference);
    // lexically_normal folds "." and ".." parts without resolving links; stat below follows links,
    // so a link to a regular file is accepted.
    absolute = absolute.lexically_normal();
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0)
        return fail("The media file cannot be opened: " + errnoText(errno), absolute.string());
    if (!S_ISREG(info.st_mode))
        return fail(std::string("The media file is ") + fileTypeName(info.st_mode) + ", not a media file.",
                    absolute.string());
    return absolute;
}

}  // namespace qm
