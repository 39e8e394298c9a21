#pragma once
/// The proofing settings under ProductKey, each read through one accessor.
#include <filesystem>
#include <string>

namespace qm::proofing {

/// "DownloadDirectory"; when unset, "work" in the user data folder (the
/// program's own folder is not writable once installed).
std::filesystem::path downloadDirectory();
void setDownloadDirectory(const std::filesystem::path& dir);
bool downloadVideo();             ///< "DownloadVideo" is "true": jobs open their ".mpg"
bool wavProof();                  ///< "WAVProof" is "1": audio is converted to WAV
bool onlyShowProofedInReturn();   ///< "OnlyShowProofedInReturn" is "1"
int forceProofDepo();             ///< "ForceProofDepo", 0 when unset
int forceProofSegment();          ///< "ForceProofSegment", 0 when unset

std::string usernameSetting();  ///< ProductKey + "\Username"
std::string passwordSetting();  ///< ProductKey + "\Password"

}  // namespace qm::proofing
