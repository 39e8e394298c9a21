#pragma once
/// The remembered log-in: "Username" as typed and "Password" enciphered with
/// RC4 under a fixed key (written as hexadecimal text), both under ProductKey.
/// The settings file that holds them is made readable by its owner only.
#include <optional>
#include <string>

namespace qm::proofing {

struct Credentials {
    std::string user;
    std::string password;
    bool empty() const { return user.empty() && password.empty(); }
};

/// RC4 under the fixed key; the same call deciphers.
std::string rc4(const std::string& bytes);

/// The stored text of a password, and back (nothing for text that is not ours).
std::string encipherPassword(const std::string& password);
std::optional<std::string> decipherPassword(const std::string& stored);

/// What is remembered; empty fields when nothing is.
Credentials rememberedCredentials();
/// Stores both values, or writes both empty when `remember` is false.
bool rememberCredentials(const Credentials& credentials, bool remember);
void forgetCredentials();

}  // namespace qm::proofing
