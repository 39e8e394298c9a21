#pragma once
/// Expected failures travel as values: what went wrong and where.
#include <expected>
#include <string>

namespace qm {

struct Error {
    std::string message;  ///< a sentence a user can read
    std::string file;     ///< the file concerned, when there is one
    int line = 0;         ///< 1-based line in that file, 0 when unknown

    /// "file:line: message", or fewer parts when they are unknown.
    std::string describe() const;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, std::string file = {}, int line = 0)
{
    return std::unexpected<Error>(Error{std::move(message), std::move(file), line});
}

}  // namespace qm
