/*
 * Turns the proofer's return entries into uploads, and sends a whole transcript back for
 * re-export. returnWork parses each entry and asks workUploadFor for the upload fields, which are
 * built from the job's "_p.xml". It hands them to the client with a progress callback. Only once
 * the service answers without an "Error" prefix does it move the job's files with
 * WorkDirectory::moveToReturned. Each failure is both collected in the outcome and shown through
 * the prompt, and the loop goes on with the next entry. ReturnForReexport checks in a fixed order:
 * unproofed lines, saving the XML, a job id, then the customer log-in.
 */
#include "proofing/work_return.h"

#include <algorithm>

#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"

namespace qm::proofing {

namespace fs = std::filesystem;

namespace {

const char* kTitle = "Quillmark";

}  // namespace

Result<WorkUpload> workUploadFor(const WorkDirectory& work, const ReturnEntry& entry)
{
    std::string base = entry.baseName();
    // The proofer's work is the proofed copy: that is what goes back.
    fs::path proofed = work.file(base, "_p.xml");
    std::error_code ec;
    // file_size with an error code doubles as the existence check: a missing or unreadable proofed
    // copy becomes the returned error message instead of an exception.
    auto size = fs::file_size(proofed, ec);
    if (ec)
        return fail("Error: file  " + proofed.filename().string() + "  does not exist");
    WorkUpload u;
    u.depo = entry.depoId;
    u.segment = entry.segment;
    u.result = resultWord(entry.resultCode);
    u.comments = commentForUpload(entry.comment);
    u.xml = proofed.string();
    u.file = proofed;
    u.fileSize = (long long)size;
    // All four counters start as "0" and are replaced only when the file is under
    // kMaxCounterFileBytes and its stamping info parses, so a file of exactly 12000000 bytes sends
    // "0" for each.
    u.playtime = u.jumpf = u.jumpb = u.undo = "0";
    if ((long long)size < kMaxCounterFileBytes) {
        if (auto texts = parseManualStampingInfo(proofed)) {
            // The texts come as FF, RW, BKSP, PLAY.
            StampingCounts counts = stampingCountsFromTexts(*texts);
            u.jumpf = std::to_string(counts.fastForward);
            u.jumpb = std::to_string(counts.rewind);
            u.undo = std::to_string(counts.backspace);
            u.playtime = std::to_string(counts.play);
        }
    }
    return u;
}

ReturnOutcome returnWork(ProofingClient& client, const WorkDirectory& work, const std::vector<std::string>& entries,
                         UserPrompt& prompt, ProgressSink& progress)
{
    ReturnOutcome outcome;
    // Every failure after parsing goes both into outcome.errors and to the user; skipped entries
    // do neither.
    auto report = [&](const std::string& text) {
        outcome.errors.push_back(text);
        prompt.showMessage(kTitle, text);
    };
    for (const auto& line : entries) {
        auto entry = parseReturnEntry(line);
        // An entry that does not parse, or whose result code maps to no result word, is only
        // counted as skipped and never uploaded.
        if (!entry || resultWord(entry->resultCode).empty()) {
            ++outcome.skipped;
            continue;
        }
        auto upload = workUploadFor(work, *entry);
        if (!upload) {
            report(upload.error().message);
            continue;
        }
        progress.setCaption("Returning " + entry->baseName());
        net::ProgressCallback callback;
        callback.displayName = upload->file.filename().string();
        // The callback holds a reference to progress and, as a local, lives only until this
        // iteration ends.
        callback.report = [&progress](const net::TransferProgress& p) { progress.setProgress(p.bytesSoFar, p.totalBytes); };
        auto answer = client.returnWork(*upload, &callback);
        if (!answer) {
            report(answer.error().message);
            continue;
        }
        // A transfer that succeeds can still be refused: a service answer starting with "Error"
        // leaves the job's files in place.
        if (answer->starts_with("Error")) {
            report("The proofing service did not take " + entry->baseName() + ":\r\n" + *answer);
            continue;
        }
        // Files move only after the service has accepted the upload, so a job whose upload failed
        // stays in the work folder to be returned again.
        if (auto moved = work.moveToReturned(entry->baseName()); !moved) {
            report(moved.error().message);
            continue;
        }
        ++outcome.returned;
    }
    return outcome;
}

int countUnproofedLines(const Transcript& transcript)
{
    // Each 'T' in linePbk counts as one line not yet proofed.
    return int(std::count(transcript.lines.linePbk.begin(), transcript.lines.linePbk.end(), 'T'));
}

bool ReturnForReexport(const Transcript& transcript, const fs::path& sourcePath, ProoferLogin& login,
                       ProofingClient& client, UserPrompt& prompt)
{
    // With no unproofed lines the question is not asked; answering no stops before the XML is
    // written.
    if (countUnproofedLines(transcript) > 0 && !prompt.askYesNo(kTitle, kUnproofedLinesQuestion))
        return false;
    fs::path xml = sourcePath;
    xml.replace_extension(".xml");
    if (auto saved = convertToXML(transcript, xml); !saved) {
        prompt.showMessage(kTitle, saved.error().describe());
        return false;
    }
    // Known before anyone is asked to log in.
    if (transcript.header.jobId <= 0) {
        prompt.showMessage(kTitle, kNoJobIdMessage);
        return false;
    }
    if (!login.logInInteractively(AccountType::Customer))
        return false;
    std::string jobId = std::to_string(transcript.header.jobId);
    auto answer = client.returnForExport(jobId, xml);
    // A transport failure and a service answer both end up in text, so the final message shows
    // whichever came back; success also needs "UPLOAD COMPLETE" somewhere in the answer.
    std::string text = answer ? *answer : answer.error().message;
    if (answer && text.find("UPLOAD COMPLETE") != std::string::npos) {
        prompt.showMessage(kTitle, "Your proofed copy of Job " + jobId + " has been successfully uploaded.  " +
                                       "You will receive an email when the re-export has completed.");
        return true;
    }
    prompt.showMessage(kTitle, "Error: " + text);
    return false;
}

}  // namespace qm::proofing
