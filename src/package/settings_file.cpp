#include "package/settings_file.h"

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

char onOff(bool value) { return value ? '1' : '0'; }

std::string lowerExtension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    std::size_t separator = path.find_last_of("\\/");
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
        pos_ = eol == std::string_view::npos ? text_.size() : eol + 1;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool isSettingsTranscriptPath(std::string_view path)
{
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
    line += char('0' + std::clamp(view.highlightingType, 0, kHighlightingTypes - 1));
    line += onOff(view.showTimestamps);
    line += onOff(view.separateWindows);
    line += view.viewOption6 == '1' ? '1' : '0';
    line += view.viewOption7 == '1' ? '1' : '0';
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
        for (long long v : {(long long)c.startPage, (long long)c.startLine, (long long)c.startWord,
                            (long long)c.endPage, (long long)c.endLine, (long long)c.endWord,
                            (long long)c.startTime, (long long)c.endTime}) {
            out += std::to_string(v);
            out += ' ';
        }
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
        if (isSettingsTranscriptPath(line)) {
            contents.transcriptPath = std::move(line);
            break;
        }
        if (!line.empty())
            contents.mediaPaths.push_back(std::move(line));
    }
    if (contents.transcriptPath.empty() || cursor.atEnd())
        return contents;
    contents.hasSwitchLine = true;
    contents.switches = cursor.line();

    std::string_view countWord = cursor.word();
    if (countWord.empty())
        return contents;  // no clip section at all
    const long long count = syncAtoi(countWord);
    cursor.endLine();
    for (long long i = 0; i < count && contents.clips.size() < maxClips; ++i) {
        if (cursor.atEnd()) {
            contents.clipsCutShort = true;
            break;
        }
        SyncRangeRecord clip;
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
    auto on = [&](std::size_t i, bool& target) {
        if (i < s.size())
            target = s[i] == '1';
    };
    on(0, view.doubleSpaced);
    on(1, view.normalView);
    on(2, view.followPlayback);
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
    const std::size_t reach = std::min(switches.size() - kSwitchCount, std::size_t(transcript.wordCount()));
    for (std::size_t w = 0; w < reach; ++w)
        transcript.words.wordSuppressed[w] = switches[kSwitchCount + w] == '1' ? 1 : 0;
    return int(reach);
}

}  // namespace qm
