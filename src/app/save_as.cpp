/*
 * Picks a writer from the target file's extension and the save dialog's filter index, then runs it
 * after checking that the folder can be written. saveAsTable lists rows in priority order and
 * findSaveAsRow returns the first that fits, so a row with a nonzero filter index must come before
 * the catch-all row for its extension. Several writers only return a "not supported" failure. The
 * others render text through writeFileAtomically or call a format's own writer. saveAsFilters and
 * saveAsFilterString describe the dialog's choices, whose index numbers the table's rows refer to.
 */
#include "app/save_as.h"

#include <algorithm>
#include <cctype>

#include "package/sync_package.h"
#include "support/file_io.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript/format_common.h"
#include "transcript/ptf_format.h"
#include "transcript/transcript_writers.h"

namespace qm {

namespace {

Status writeText(const std::filesystem::path& path, std::string_view text)
{
    return writeFileAtomically(path, text);
}

Status notSupported(const SaveRequest& request, std::string_view what)
{
    // The failure carries the target path together with the message, e.g. "Saving as AMICUS is not
    // supported".
    return fail("Saving as " + std::string(what) + " is not supported", request.path.string());
}

Status writeAnswers(const SaveRequest& r) { return notSupported(r, "answers text"); }
Status writeRealLegal(const SaveRequest& r) { return notSupported(r, "RealLegal XML"); }
Status writeAmicus(const SaveRequest& r) { return notSupported(r, "AMICUS"); }
Status writeCase(const SaveRequest& r) { return notSupported(r, "a case file"); }
Status writeSync(const SaveRequest& r) { return writeTranscriptPackage(r.transcript, r.path); }
Status writeSettings(const SaveRequest& r) { return notSupported(r, "a settings file"); }
Status writeDepositionXml(const SaveRequest& r) { return convertToXML(r.transcript, r.path); }

Status writePlain(const SaveRequest& r) { return writeText(r.path, plainText(r.transcript)); }
Status writePtfVid(const SaveRequest& r) { return writePTF(r.transcript, r.path); }
Status writeCtx(const SaveRequest& r) { return writeText(r.path, ctxText(r.transcript)); }

Status writeMarkerList(const SaveRequest& r)
{
    // With no view text from the caller, a plain rendering of the lines is written, so a save
    // without a view still produces a marker list.
    return writeText(r.path, r.options.viewText.empty() ? plainViewText(r.transcript) : r.options.viewText);
}

Status writeSami(const SaveRequest& r, SamiLayout layout)
{
    const Transcript& t = r.transcript;
    // Caller values win. Otherwise the transcript's first media name and its total media duration
    // are used, so a transcript with no media gets an empty name.
    std::string media = r.options.mediaName;
    if (media.empty() && t.media.mediaCount() > 0)
        media = t.media.mediaName[0];
    Ms length = r.options.mediaLength > 0 ? r.options.mediaLength : t.totalMediaDuration();
    return writeText(r.path, samiText(t, layout, media, length));
}
Status writeSamiOne(const SaveRequest& r) { return writeSami(r, SamiLayout::OneLine); }
Status writeSamiThree(const SaveRequest& r) { return writeSami(r, SamiLayout::ThreeLine); }

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    // Converting through unsigned char keeps std::tolower defined for bytes above 127; "Notes.TXT"
    // gives "txt".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

const std::vector<SaveAsFilter>& saveAsFilters()
{
    static const std::vector<SaveAsFilter> filters = {
        {1, "ASCII", "*.txt"},
        {2, "Vantrel XML", "*.xml"},
        {3, "RealLegal XML", "*.xml"},
        {4, "AMICUS", "*.ami"},
        {5, "PTF/VID", "*.ptf"},
        {6, "Sanction Transcript Database (.mdb)", "*.mdb"},
        {7, "SAMI (1-line)", "*.smi"},
        {8, "SAMI (3-line)", "*.smi"},
        {9, "Marker List", "*.ml"},
        {10, "Settings", "*.set"},
        {11, "Case", "*.cas"},
        {12, "Answers", "*.txt"},
        {13, "Sync", "*.sync"},
    };
    return filters;
}

std::string saveAsFilterString()
{
    std::string out;
    for (const SaveAsFilter& f : saveAsFilters()) {
        out += f.name;
        out += '|';
        out += f.pattern;
        out += '|';
    }
    // Every filter ends in '|' and one more closes the string: two filters give "A|*.a|B|*.b||".
    return out + "|";
}

std::string_view saveFormatName(SaveFormat format)
{
    switch (format) {
    case SaveFormat::AnswersText: return "answers text";
    case SaveFormat::PlainText: return "plain text";
    case SaveFormat::RealLegalXml: return "RealLegal XML";
    case SaveFormat::DepositionXml: return "Deposition XML";
    case SaveFormat::Amicus: return "AMICUS";
    case SaveFormat::PtfVid: return "PTF and VID";
    case SaveFormat::Sync: return "sync package";
    case SaveFormat::SamiOneLine: return "SAMI (1-line)";
    case SaveFormat::SamiThreeLine: return "SAMI (3-line)";
    case SaveFormat::MarkerList: return "marker list";
    case SaveFormat::Settings: return "settings";
    case SaveFormat::Case: return "case";
    case SaveFormat::Ctx: return "CTX text";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

// Example: "a.smi" with filter index 7 matches the 1-line row, while index 8 or 0 falls to the
// 3-line row. "a.xml" with index 3 gets the RealLegal row, any other index Deposition XML. "a.txt"
// needs index 12 for answers text. "mdb" has a filter but no row.
const std::vector<SaveAsRow>& saveAsTable()
{
    // Rows are tried in order; the first whose extension and filter index fit wins.
    static const std::vector<SaveAsRow> table = {
        {"txt", 12, SaveFormat::AnswersText, writeAnswers},
        {"txt", 0, SaveFormat::PlainText, writePlain},
        {"xml", 3, SaveFormat::RealLegalXml, writeRealLegal},
        {"xml", 0, SaveFormat::DepositionXml, writeDepositionXml},
        {"ami", 0, SaveFormat::Amicus, writeAmicus},
        {"ptf", 0, SaveFormat::PtfVid, writePtfVid},
        {"sync", 0, SaveFormat::Sync, writeSync},
        {"smi", 7, SaveFormat::SamiOneLine, writeSamiOne},
        {"smi", 0, SaveFormat::SamiThreeLine, writeSamiThree},
        {"ml", 0, SaveFormat::MarkerList, writeMarkerList},
        {"set", 0, SaveFormat::Settings, writeSettings},
        {"cas", 0, SaveFormat::Case, writeCase},
        {"ctx", 0, SaveFormat::Ctx, writeCtx},
    };
    return table;
}

const SaveAsRow* findSaveAsRow(const std::filesystem::path& path, int filterIndex)
{
    const std::string ext = lowerExtension(path);
    for (const SaveAsRow& row : saveAsTable())
        if (row.extension == ext && (row.filterIndex == 0 || row.filterIndex == filterIndex))
            return &row;
    return nullptr;
}

Result<SaveOutcome> saveTranscriptAs(const Transcript& t, const std::filesystem::path& path,
                                     const SaveAsOptions& options)
{
    SaveOutcome outcome;
    const SaveAsRow* row = findSaveAsRow(path, options.filterIndex);
    // No row means nothing is touched and the outcome has written false and no format; this is not
    // reported as an error.
    if (!row)
        return outcome;  // "mdb" and unknown extensions write nothing
    outcome.format = row->format;
    // samiThreeLine stays unset for saves that are not SAMI, so callers can tell "no SAMI save"
    // apart from a layout.
    if (row->format == SaveFormat::SamiOneLine || row->format == SaveFormat::SamiThreeLine)
        outcome.samiThreeLine = row->format == SaveFormat::SamiThreeLine;
    // Tests the transcript's own path, not the target, so it flags an XML source written out as
    // .txt.
    outcome.xmlSavedAsText = row->format == SaveFormat::PlainText && lowerExtension(t.path) == "xml";

    // The folder is checked before any writer runs, so a read-only target fails with nothing
    // written.
    if (Status ok = checkFolderWritable(path); !ok)
        return std::unexpected(ok.error());
    if (Status ok = row->writer(SaveRequest{t, path, options}); !ok)
        return std::unexpected(ok.error());
    outcome.written = true;
    // A PTF save reports two files, the target with ".ptf" and with ".vid", whatever extension
    // casing the target had.
    if (row->format == SaveFormat::PtfVid) {
        std::filesystem::path ptf = path, vid = path;
        outcome.files = {ptf.replace_extension(".ptf"), vid.replace_extension(".vid")};
    } else {
        outcome.files = {path};
    }
    return outcome;
}

std::filesystem::path proposedSaveName(const std::filesystem::path& working, bool timestampsModified)
{
    // The working path comes back unchanged when timestamps are untouched or there is no working
    // path.
    if (!timestampsModified || working.empty())
        return working;
    std::filesystem::path base = working;
    base.replace_extension();
    std::string name = base.string();
    // A base already ending in "_p" gets only ".xml", so repeated saves don't stack suffixes;
    // "depo_p.txt" becomes "depo_p.xml".
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_p") == 0)
        return name + ".xml";
    return name + "_p.xml";
}

}  // namespace qm
