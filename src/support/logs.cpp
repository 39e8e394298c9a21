/*
 * Writes the program's log files with plain open, write and close calls, and records failed
 * operations as timestamped lines in a crash log whose path is set at run time. appendRaw does the
 * writing and says which call failed. AppendToFile turns that into a crash-log line through
 * logFailure, which writes nothing until setCrashLogPath has given it a path. rotateLogFile moves
 * a full log aside.
 */
#include "support/logs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qm {

namespace {

std::mutex& crashLogMutex()
{
    static std::mutex m;
    return m;
}

std::filesystem::path& crashLogSlot()
{
    static std::filesystem::path p;
    return p;
}

std::string_view baseName(std::string_view path)
{
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Plain open/write so that a failure here can be reported without recursion.
int appendRaw(std::string_view text, const std::filesystem::path& path, const char** step)
{
    *step = "open";
    // Returns 0 or the errno of the failing call, with step naming it; O_APPEND puts each write at
    // the current end of the file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    *step = "write";
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return err;
        }
        data += n;
        left -= std::size_t(n);
    }
    *step = "close";
    if (::close(fd) != 0)
        return errno;
    return 0;
}

}  // namespace

std::string localTimestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[32];
    // The format gives 19 characters, well inside buf.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string crashLogLine(std::string_view operation, std::string_view errorText,
                         std::string_view sourceFile, int sourceLine)
{
    std::string line = localTimestamp();
    line += ": ";
    line += operation;
    line += " failed: ";
    line += errorText;
    line += " (";
    line += baseName(sourceFile);
    line += " ";
    line += std::to_string(sourceLine);
    line += ")\r\n";
    return line;
}

void setCrashLogPath(const std::filesystem::path& path)
{
    std::lock_guard lock(crashLogMutex());
    // The path is read and written under one mutex, so a logFailure on another thread sees either
    // the old path or the new one.
    crashLogSlot() = path;
}

std::filesystem::path currentCrashLogPath()
{
    std::lock_guard lock(crashLogMutex());
    return crashLogSlot();
}

void logFailure(std::string_view operation, std::string_view errorText,
                std::string_view sourceFile, int sourceLine)
{
    std::filesystem::path path = currentCrashLogPath();
    if (path.empty())
        return;
    const char* step = "";
    // Its own failure is ignored, since reporting it would mean writing again to the file that
    // just failed.
    appendRaw(crashLogLine(operation, errorText, sourceFile, sourceLine), path, &step);
}

bool AppendToFile(std::string_view text, const std::filesystem::path& path)
{
    const char* step = "";
    int err = appendRaw(text, path, &step);
    if (err == 0)
        return true;
    std::string operation;
    if (std::strcmp(step, "open") == 0)
        operation = "file.Open(" + path.string() + ")";
    else if (std::strcmp(step, "write") == 0)
        operation = "file.Write(text, text.GetLength())";
    else
        operation = "file.Close()";
    // Nothing is logged when the failing file is the crash log itself.
    if (path != currentCrashLogPath())
        logFailure(operation, std::strerror(err), __FILE__, __LINE__);
    return false;
}

bool rotateLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing log, or one below maxBytes, is left alone. With the default of 1 MiB, a file of
    // 1048576 bytes rotates and one of 1048575 bytes does not.
    if (ec || size < maxBytes)
        return false;
    std::filesystem::path older = path;
    older += ".1";
    // rename replaces an existing path.1 in one step.
    if (::rename(path.c_str(), older.c_str()) != 0) {
        logFailure("rename(" + path.string() + ")", std::strerror(errno), __FILE__, __LINE__);
        return false;
    }
    return true;
}

}  // namespace qm
