/*
 * Reads and writes the proofing settings as registry values named under ProductKey, turning each
 * stored text into the type its accessor returns.
 */
#include "proofing/proofing_settings.h"

#include "app/preferences.h"
#include "support/paths.h"
#include "support/registry.h"
#include "transcript/deposition_xml_reader.h"

namespace qm::proofing {

namespace {

// Every accessor treats empty text as unset: the download folder then falls back to its default,
// the flags read false and the numbers read 0.
std::string value(const char* name) { return ReadRegistryValue(ProductKey + "\\" + name); }

}  // namespace

std::filesystem::path downloadDirectory()
{
    std::string dir = value("DownloadDirectory");
    return dir.empty() ? userDataFolder() / "work" : std::filesystem::path(dir);
}

void setDownloadDirectory(const std::filesystem::path& dir)
{
    WriteRegistryValue(ProductKey + "\\DownloadDirectory", dir.string());
}

// The flags compare exactly. DownloadVideo needs "true", while the others need "1", so "True" or
// "yes" reads false.
bool downloadVideo() { return value("DownloadVideo") == "true"; }
bool wavProof() { return value("WAVProof") == "1"; }
bool onlyShowProofedInReturn() { return value("OnlyShowProofedInReturn") == "1"; }
int forceProofDepo() { return parseIntLikeAtoi(value("ForceProofDepo")); }
int forceProofSegment() { return parseIntLikeAtoi(value("ForceProofSegment")); }

std::string usernameSetting() { return ProductKey + "\\Username"; }
std::string passwordSetting() { return ProductKey + "\\Password"; }

}  // namespace qm::proofing
