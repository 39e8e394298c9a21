// libFuzzer target: the proofing service's answers as the client reads them
// (job words, job lists, return-list lines, form values). A job that is
// accepted must never name a file outside the work folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/form_encoding.h"
#include "proofing/proof_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto job = qm::proofing::parseJobAnswer(text)) {
        std::string base = qm::proofing::jobBaseName(*job);
        if (base.find('/') != std::string::npos || base.find("..") != std::string::npos)
            std::abort();
        (void)qm::proofing::datLine(*job);
    }
    (void)qm::proofing::isNothingAnswer(text);
    (void)qm::proofing::parseProofList(text);
    if (auto entry = qm::proofing::parseReturnEntry(text))
        (void)qm::proofing::parseReturnEntry(qm::proofing::formatReturnEntry(*entry));
    (void)qm::proofing::entryForBaseName(text);
    if (qm::net::decodeFormValue(qm::net::encodeFormValue(text)) != text)
        std::abort();
    (void)qm::net::withoutPassword(text);
    return 0;
}
