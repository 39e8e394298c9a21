// libFuzzer target: the settings-file reader on arbitrary bytes, applied to a
// small transcript (switches, word marks, clips), and the writer on the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/settings_file.h"

// Parses arbitrary bytes as a settings file and applies its switches, word marks and clips to a
// fixed six-line transcript. It then builds the file again from the result and parses that,
// keeping only the clips the table accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const qm::SettingsFileContents contents = qm::parseSettingsFile(text);

    qm::Transcript t;
    for (int line = 0; line < 6; ++line) {
        int i = t.appendLine(1 + line / 3, 1 + line % 3, "one two three");
        // The first and last word indexes are read around the appends, so each line covers just
        // its own three words.
        t.lines.lineFirstWord[std::size_t(i)] = t.wordCount();
        for (int w = 0; w < 3; ++w)
            t.appendWord("w", line * 1000 + w * 300, line * 1000 + w * 300 + 250);
        t.lines.lineLastWord[std::size_t(i)] = t.wordCount() - 1;
        t.lines.lineTime[std::size_t(i)] = line * 1000;
    }
    qm::ViewSettings view;
    qm::applySettingsSwitches(contents.switches, view);
    qm::applySuppressedWordMarks(contents.switches, t);
    qm::ClipTable clips(t);
    std::vector<qm::SyncRangeRecord> kept;
    for (const qm::SyncRangeRecord& c : contents.clips) {
        auto added = clips.addClip(c.name, qm::wordPositionText(qm::clipPosition(c.startPage, c.startLine, c.startWord)),
                                   qm::wordPositionText(qm::clipPosition(c.endPage, c.endLine, c.endWord)), -1,
                                   c.startTime, c.endTime);
        // Only clips that addClip accepted are written back, so the rebuilt file matches the table
        // rather than every parsed record.
        if (added)
            kept.push_back(c);
    }
    qm::refreshSuppressedLines(t);
    (void)qm::parseSettingsFile(qm::buildSettingsFile(contents.mediaPaths, contents.transcriptPath, view, t, kept));
    return 0;
}
