/*
 * Reads and writes the settings file. The layout is media paths one per line, the transcript path,
 * a switch line of view characters followed by one suppressed flag per word, a clip count, and for
 * each clip a name line and eight numbers. parseSettingsFile only splits this text into
 * SettingsFileContents. LoadSettings then locates each stored file, asking the user when it has
 * moved, and opens the transcript. Only after that does it apply the suppression marks and the
 * clips, which need the loaded words. SaveSettings first writes a marker list when the transcript
 * has no path, so that the settings file has a transcript path to name.
 */
#include "package/settings_file.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "package/marker_list_reader.h"
#include "playback/media_player.h"
#include "support/file_io.h"
#include "support/file_lock.h"
#include "support/paths.h"
#include "transcript/format_common.h"
#include "timestamps/format_loaders.h"
#include "transcript/media_locator.h"
#include "transcript/transcript_loading.h"
#include "transcript/transcript_writers.h"

namespace qm {

namespace {

char onOff(bool value) { return value ? '1' : '0'; }

std::string lowerExtension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    std::size_t separator = path.find_last_of("\\/");
    // The extension counts only when the last dot follows the last separator: "dir.v2/file" gives
    // "", "A.XML" gives "xml", and "file." gives "".
    if (dot == std::string_view::npos || (separator != std::string_view::npos && separator > dot))
        return {};
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Walks a text line by line and word by word.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }

    /// The rest of the current line (CR removed); moves to the next line.
    std::string line()
    {
        std::size_t eol = text_.find('\n', pos_);
        std::string_view raw = text_.substr(pos_, eol == std::string_view::npos ? std::string_view::npos : eol - pos_);
        // The last line may lack a newline. Position then goes to the end, so atEnd turns true.
        pos_ = eol == std::string_view::npos ? text_.size() : eol + 1;
        std::string out;
        out.reserve(raw.size());
        for (char c : raw)
            if (c != '\r')
                out += c;
        return out;
    }

    /// The next run of non-blank characters, across line ends; "" at the end.
    std::string_view word()
    {
        // Blanks include line ends, so a clip's eight numbers may be spread over several lines.
        // Afterwards the position sits just after the word, inside its line.
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        std::size_t begin = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_]))
            ++pos_;
        return text_.substr(begin, pos_ - begin);
    }

    /// Skips the rest of the current line.
    void endLine()
    {
        std::size_t eol = text_.find('\n', pos_);
        // Used after the count and after a clip's numbers, so the next line() call starts on a
        // fresh line.
        pos_ = eol == std::string_view::npos ? text_.size() : eol + 1;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool isSettingsTranscriptPath(std::string_view path)
{
    // The same extensions as transcriptPatterns. In parseSettingsFile the first line with one of
    // these ends the media paths, so a media file named with one of them would be read as the
    // transcript.
    static const char* const kExtensions[] = {"xml", "txt", "ml", "ptf", "vid", "sync", "tag", "mdb", "ctx"};
    std::string extension = lowerExtension(path);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* e) { return extension == e; });
}

std::string settingsSwitchLine(const ViewSettings& view, const Transcript& transcript)
{
    std::string line;
    line.reserve(kSwitchCount + std::size_t(transcript.wordCount()));
    line += onOff(view.doubleSpaced);
    line += onOff(view.normalView);
    line += onOff(view.followPlayback);
    // A value outside 0..kHighlightingTypes-1 is written as the nearest end, keeping the field one
    // digit.
    line += char('0' + std::clamp(view.highlightingType, 0, kHighlightingTypes - 1));
    line += onOff(view.showTimestamps);
    line += onOff(view.separateWindows);
    // Kept as they were read; a character that would break the line is written as '0'.
    auto asIs = [](char c) { return static_cast<unsigned char>(c) > ' ' ? c : '0'; };
    line += asIs(view.viewOption6);
    line += asIs(view.viewOption7);
    // One character per word, in word order. applySuppressedWordMarks reads them back starting at
    // kSwitchCount.
    for (std::uint8_t suppressed : transcript.words.wordSuppressed)
        line += onOff(suppressed != 0);
    return line;
}

std::string buildSettingsFile(const std::vector<std::string>& mediaPaths, const std::string& transcriptPath,
                              const ViewSettings& view, const Transcript& transcript,
                              const std::vector<SyncRangeRecord>& clips)
{
    std::string out;
    for (const std::string& media : mediaPaths)
        out += media + "\n";
    out += transcriptPath + "\n";
    out += settingsSwitchLine(view, transcript) + "\n";
    out += std::to_string(clips.size()) + "\n";
    for (const SyncRangeRecord& c : clips) {
        out += c.name + "\n";
        // The order here is the order parseSettingsFile reads into numbers[0..7].
        for (long long v : {(long long)c.startPage, (long long)c.startLine, (long long)c.startWord,
                            (long long)c.endPage, (long long)c.endLine, (long long)c.endWord,
                            (long long)c.startTime, (long long)c.endTime}) {
            out += std::to_string(v);
            out += ' ';
        }
        // Each clip writes eight numbers, each followed by a blank, so the last character is
        // always a blank to replace.
        out.back() = '\n';
    }
    return out;
}

SettingsFileContents parseSettingsFile(std::string_view text, std::size_t maxClips)
{
    SettingsFileContents contents;
    Cursor cursor(text);
    while (!cursor.atEnd()) {
        std::string line = cursor.line();
        // The first line with a transcript extension ends the media list. Blank lines before it
        // are dropped. Without such a line every line is taken as media and the transcript path
        // stays empty.
        if (isSettingsTranscriptPath(line)) {
            contents.transcriptPath = std::move(line);
            break;
        }
        if (!line.empty())
            contents.mediaPaths.push_back(std::move(line));
    }
    // A file ending at the transcript path has no switch line, so hasSwitchLine stays false.
    if (contents.transcriptPath.empty() || cursor.atEnd())
        return contents;
    contents.hasSwitchLine = true;
    contents.switches = cursor.line();

    std::string_view countWord = cursor.word();
    // A missing count means no clip section, which is not treated as cut short.
    if (countWord.empty())
        return contents;  // no clip section at all
    const long long count = syncAtoi(countWord);
    cursor.endLine();
    // Clips past maxClips are left unread, and clipsCutShort is not set for them.
    for (long long i = 0; i < count && contents.clips.size() < maxClips; ++i) {
        if (cursor.atEnd()) {
            contents.clipsCutShort = true;
            break;
        }
        SyncRangeRecord clip;
        // The name is the whole line, blanks included.
        clip.name = cursor.line();
        std::int32_t numbers[8];
        bool complete = true;
        for (std::int32_t& n : numbers) {
            std::string_view w = cursor.word();
            if (w.empty()) {
                complete = false;
                break;
            }
            n = syncAtoi(w);
        }
        // A clip with fewer than eight numbers is not added, and reading stops there.
        if (!complete) {
            contents.clipsCutShort = true;
            break;
        }
        cursor.endLine();
        clip.startPage = numbers[0];
        clip.startLine = numbers[1];
        clip.startWord = numbers[2];
        clip.endPage = numbers[3];
        clip.endLine = numbers[4];
        clip.endWord = numbers[5];
        clip.startTime = numbers[6];
        clip.endTime = numbers[7];
        contents.clips.push_back(std::move(clip));
    }
    return contents;
}

void applySettingsSwitches(std::string_view s, ViewSettings& view)
{
    // A missing position leaves the view value as it was. Any character other than '1' turns the
    // flag off.
    auto on = [&](std::size_t i, bool& target) {
        if (i < s.size())
            target = s[i] == '1';
    };
    on(0, view.doubleSpaced);
    on(1, view.normalView);
    on(2, view.followPlayback);
    // Highlighting is taken only as a single digit below kHighlightingTypes; anything else keeps
    // the current type.
    if (s.size() > 3 && s[3] >= '0' && s[3] < char('0' + kHighlightingTypes))
        view.highlightingType = s[3] - '0';
    on(4, view.showTimestamps);
    on(5, view.separateWindows);
    if (s.size() > 6)
        view.viewOption6 = s[6];
    if (s.size() > 7)
        view.viewOption7 = s[7];
}

int applySuppressedWordMarks(std::string_view switches, Transcript& transcript)
{
    if (switches.size() <= kSwitchCount)
        return 0;
    // Marks beyond the word count are ignored, and words beyond the marks keep their flags. With
    // 10 marks and 7 words, reach is 7.
    const std::size_t reach = std::min(switches.size() - kSwitchCount, std::size_t(transcript.wordCount()));
    for (std::size_t w = 0; w < reach; ++w)
        transcript.words.wordSuppressed[w] = switches[kSwitchCount + w] == '1' ? 1 : 0;
    return int(reach);
}

}  // namespace qm

// Loading and saving -------------------------------------------------------

namespace qm {

namespace {

namespace fs = std::filesystem;

// A settings file is a few lines and one character per word.
constexpr std::size_t kMaxSettingsFileSize = std::size_t(64) << 20;

bool isExistingFile(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

std::string transcriptPatterns()
{
    return "*.xml;*.txt;*.ml;*.ptf;*.vid;*.sync;*.tag;*.mdb;*.ctx";
}

class SettingsLocator {
public:
    SettingsLocator(const fs::path& settingsPath, UserPrompt* prompt) : prompt_(prompt)
    {
        std::error_code ec;
        fs::path absolute = fs::absolute(settingsPath, ec);
        // If the absolute path cannot be formed, the folder of the path as given is used. That
        // folder is the first place searched for a moved file.
        remembered_.push_back((ec ? settingsPath : absolute).parent_path());
    }

    // The stored path when it exists, else the first remembered folder that
    // holds its file name, else what the user chooses, else the stored path.
    std::string locate(const std::string& stored, const std::string& filterName, const std::string& patterns)
    {
        if (isExistingFile(stored))
            return stored;
        const std::string name = fileNameOfStoredPath(stored);
        // Guards against a stored path that yields an empty, "." or ".." name, which would make
        // folder / name a folder.
        if (!name.empty() && name != "." && name != "..")
            for (const fs::path& folder : remembered_)
                if (isExistingFile(folder / name))
                    return (folder / name).string();
        if (prompt_) {
            auto chosen = prompt_->locateFile("PLEASE LOCATE:   " + name + "   to view video in playback",
                                              filterName + "|" + patterns + "|All files|*.*||");
            if (chosen && isExistingFile(*chosen)) {
                // The chosen folder is remembered, so later files that moved there too are found
                // without asking again.
                if (std::find(remembered_.begin(), remembered_.end(), chosen->parent_path()) == remembered_.end())
                    remembered_.push_back(chosen->parent_path());
                return chosen->string();
            }
        }
        return stored;
    }

private:
    UserPrompt* prompt_;
    std::vector<fs::path> remembered_;
};

std::string lowerExt(const fs::path& p) { return lowerExtension(p.string()); }

// Opens a transcript when the caller has no open-by-path dispatch.
Status openTranscriptDirectly(const fs::path& path, WorkingSet& set, UserPrompt* prompt)
{
    const std::string ext = lowerExt(path);
    Transcript& t = set.transcript;
    // A sync package is read before the existence check, and read with the prompt.
    if (ext == "sync") {
        SyncReadOptions options;
        options.prompt = prompt;
        auto read = readSyncPackage(path, set, options);
        if (!read)
            return std::unexpected(read.error());
        return {};
    }
    if (!isExistingFile(path))
        return fail("The file does not exist.", path.string());
    // Emptied here, before loading, for the ml, txt, ptf and vid readers below.
    initTranscript(t);
    if (ext == "ml")
        return readMarkerList(path, t);
    if (ext == "txt") {
        auto loaded = loadTextTranscript(t, path);
        if (!loaded)
            return std::unexpected(loaded.error());
        t.path = path.string();
        return {};
    }
    if (ext == "ptf" || ext == "vid") {
        auto loaded = loadPtfTranscript(t, path);
        if (!loaded)
            return std::unexpected(loaded.error());
        t.path = path.string();
        return {};
    }
    // The other settings extensions (xml, tag, mdb, ctx) are not handled without openByPath.
    return fail("This kind of transcript cannot be opened here.", path.string());
}

SyncRangeRecord clipRecord(const Clip& c)
{
    return {c.clipName,      c.clipStartTime, c.clipEndTime, c.clipStartPage, c.clipStartLine,
            c.clipStartWord, c.clipEndPage,   c.clipEndLine, c.clipEndWord};
}

}  // namespace

Result<SettingsLoadResult> LoadSettings(const fs::path& path, WorkingSet& set, const SettingsLoadOptions& options)
{
    auto bytes = readFileBytes(path, kMaxSettingsFileSize);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Clip parsing stops at kMaxClips.
    const SettingsFileContents contents = parseSettingsFile(*bytes, std::size_t(kMaxClips));

    SettingsLoadResult result;
    SettingsLocator locator(path, options.prompt);
    for (const std::string& stored : contents.mediaPaths) {
        // Non-media lines are skipped. currentMediaPath ends as the last medium found.
        if (!isMediaFile(stored))
            continue;
        result.mediaPaths.push_back(locator.locate(stored, "Media Files", mediaFilePatterns()));
        result.currentMediaPath = result.mediaPaths.back();
    }
    // Without a transcript the view, clips and regions are left untouched and the load reports cut
    // short.
    if (contents.transcriptPath.empty()) {
        result.cutShort = true;
        return result;
    }
    result.transcriptPath = locator.locate(contents.transcriptPath, "Transcripts", transcriptPatterns());

    applySettingsSwitches(contents.switches, set.view);
    // A switch line shorter than the view part marks the load as cut short.
    result.cutShort = contents.switches.size() < kSwitchCount;

    // Opening the transcript empties the clips and regions, as every load does.
    set.clips.clear();
    set.regions.clear();
    // openByPath lets the caller use its own opening. Only then are the media opened here too;
    // their failures do not fail the load.
    Status opened = options.openByPath ? options.openByPath(result.transcriptPath)
                                       : openTranscriptDirectly(result.transcriptPath, set, options.prompt);
    if (!opened)
        return std::unexpected(opened.error());
    if (options.openByPath)
        for (const std::string& media : result.mediaPaths)
            (void)options.openByPath(media);  // a medium that does not open is reported by the opener
    // Playback starts at zero only when more than one medium is listed.
    result.playbackAtZero = result.mediaPaths.size() > 1;

    Transcript& t = set.transcript;
    // Fewer marks than loaded words means the file was written for a shorter transcript or was
    // truncated.
    if (applySuppressedWordMarks(contents.switches, t) < t.wordCount())
        result.cutShort = true;
    for (const SyncRangeRecord& clip : contents.clips) {
        // Clips are added by word-position text. A refused clip is named in refusedClips, and
        // loading goes on.
        auto added = set.clips.addClip(clip.name, wordPositionText(clipPosition(clip.startPage, clip.startLine, clip.startWord)),
                                       wordPositionText(clipPosition(clip.endPage, clip.endLine, clip.endWord)), -1, clip.startTime,
                                       clip.endTime);
        if (!added)
            result.refusedClips.push_back(clip.name);
    }
    if (contents.clipsCutShort)
        result.cutShort = true;
    // Runs after the marks are applied, so line-level suppression reflects them.
    refreshSuppressedLines(t);
    // Switch position 5 is also the separateWindows flag applied earlier; it is reported so the
    // caller can open the windows.
    result.enterSeparateWindows = contents.switches.size() > 5 && contents.switches[5] == '1';
    return result;
}

Result<SettingsSaveReport> SaveSettings(const fs::path& path, WorkingSet& set, const SettingsSaveOptions& options)
{
    // The folder check comes before locking, and the user sees its message when a prompt exists.
    if (auto writable = checkFolderWritable(path); !writable) {
        if (options.prompt)
            options.prompt->showMessage("Quillmark", writable.error().message);
        return std::unexpected(writable.error());
    }
    // The lock is taken before either file is written.
    auto lock = FileLock::lockForUpdate(path);
    if (!lock)
        return std::unexpected(lock.error());
    SettingsSaveReport report;
    Transcript& t = set.transcript;
    if (t.path.empty()) {
        fs::path markerList = path;
        // The marker list sits beside the settings file with the same stem: "/x/depo.cfg" gives
        // "/x/depo.ml".
        markerList.replace_extension(".ml");
        // Text supplied by the caller is written as given; otherwise the plain view text is built
        // from the transcript.
        const std::string text = options.viewText.empty() ? plainViewText(t) : options.viewText;
        if (auto written = writeFileAtomically(markerList, text); !written)
            return std::unexpected(written.error());
        t.path = markerList.string();
        report.markerListPath = markerList;
    }
    std::vector<SyncRangeRecord> clips;
    for (const Clip& clip : set.clips.clips())
        clips.push_back(clipRecord(clip));
    // Paths given by the caller replace the transcript's own media names.
    const std::vector<std::string> media = options.mediaPaths ? *options.mediaPaths : t.media.mediaName;
    if (auto written = writeFileAtomically(path, buildSettingsFile(media, t.path, set.view, t, clips)); !written)
        return std::unexpected(written.error());
    return report;
}

}  // namespace qm
