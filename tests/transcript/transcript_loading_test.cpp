/*
 * Exercises transcript loading: clearing a transcript, mending legacy single bytes in text, and
 * the passes finishLoadTranscript runs over a freshly read transcript. Those passes pick the first
 * spoken line, move question, answer and speaker labels out of the text into the designation and
 * speaker fields, drop label words from the word table, set line kinds and decide whether the text
 * is all capitals. Builder fills a Transcript line by line, and texts() flattens page 1 into
 * "designation|speaker|text" strings so a whole result compares in one assertion. Each test builds
 * its own transcript, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"
#include "transcript/transcript_loading.h"

using namespace qm;

namespace {

// Builds a transcript whose lines own one table word per text word, each timed
// at the line's time.
struct Builder {
    Transcript t;
    // A number of 0 numbers the line lineCount()+1, so lines run 1, 2, 3 unless one is given; the
    // default kNoTime leaves the line untimed, which is how the untimed cases below are built.
    Builder& line(std::string text, Ms time = kNoTime, double number = 0, int page = 1)
    {
        int i = t.appendLine(page, number == 0 ? t.lineCount() + 1 : number, text);
        t.lines.lineTime[i] = time;
        // Set before the words are appended, because it records the word count at which this
        // line's words begin.
        t.lines.lineFirstWord[i] = t.wordCount();
        for (auto w : splitWords(text))
            t.appendWord(std::string(w), time, time);
        return *this;
    }
};

std::vector<std::string> texts(const Transcript& t)
{
    std::vector<std::string> out;
    // The i >= 0 test stops the loop at once if firstLineOfPage returns a negative index.
    for (int i = t.firstLineOfPage(1); i >= 0 && i < t.lineCount(); ++i)
        out.push_back(t.lines.lineDm[i] + "|" + t.lines.lineSpeaker[i] + "|" + t.lines.lineText[i]);
    return out;
}

}  // namespace

TEST(InitTranscript, ClearsEverythingAndReportsProgress)
{
    // Counts setProgress calls; the 250 lines below must yield exactly 100 of them.
    struct Counting : ProgressSink {
        int steps = 0;
        void setCaption(const std::string&) override {}
        void setProgress(long long, long long) override { ++steps; }
    } progress;
    Builder b;
    for (int i = 0; i < 250; ++i)
        b.line("word", i);
    // Media, stamping and first-spoken-line state get non-default values so each reset checked
    // below is observable.
    b.t.media.mediaName.push_back("a.mp4");
    b.t.media.mediaDuration.push_back(10);
    b.t.stamping.play = 3;
    b.t.firstSpokenLine = 4;
    initTranscript(b.t, progress);
    EXPECT_EQ(b.t.lineCount(), 0);
    EXPECT_EQ(b.t.wordCount(), 0);
    EXPECT_EQ(b.t.media.mediaCount(), 0);
    EXPECT_EQ(b.t.stamping.play, 0);
    EXPECT_EQ(b.t.firstSpokenLine, -1);
    EXPECT_EQ(b.t.linesPerPage, -1);
    EXPECT_EQ(b.t.currentPage, -1);
    EXPECT_EQ(progress.steps, 100);
}

TEST(FixNonStandardAscii, ReplacesLegacyBytesOnly)
{
    // Output is compared only when a change is reported; for unchanged inputs the test does not
    // look at out.
    struct Case {
        std::string in;
        std::string out;
        bool changed;
    } cases[] = {
        {"1\xBD", "11/2", true},
        {"wait\x85 \x93hi\x94 \x91x\x92", "wait... \"hi\" 'x'", true},
        {"plain text", "plain text", false},
        // UTF-8 characters that hold those bytes stay whole: em dash, one half.
        {"a \xE2\x80\x94 b \xC2\xBD", "a \xE2\x80\x94 b \xC2\xBD", false},
        {"\xE2\x80\x94\x94", "\xE2\x80\x94\"", true},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(fixNonStandardASCIIBytes(c.in, out), c.changed) << c.in;
        if (c.changed) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(FixNonStandardAscii, MendsTextInMemory)
{
    std::string text = "1\xBD and \x93q\x94";
    // The second call returns false on the mended text, so the replacements are not applied again
    // to their own output.
    EXPECT_TRUE(fixNonStandardASCIIInPlace(text));
    EXPECT_EQ(text, "11/2 and \"q\"");
    EXPECT_FALSE(fixNonStandardASCIIInPlace(text));
}

TEST(FirstSpokenLine, RulesInOrder)
{
    {
        Builder b;  // the first rise of the line time
        b.line("CAPTION", 0).line("", 0).line("Good morning", 0).line("Next", 500);
        finishLoadTranscript(b.t);
        EXPECT_EQ(b.t.firstSpokenLine, 2);
        EXPECT_EQ(b.t.firstSpokenWord, 1);
    }
    {
        Builder b;  // no timestamps: the videographer's line with lower case
        b.line("INDEX").line("VIDEOGRAPHER: NOTED").line("VIDEOGRAPHER: We are on").line("Q. Hi");
        finishLoadTranscript(b.t);
        EXPECT_EQ(b.t.firstSpokenLine, 2);
    }
    {
        Builder b;  // nothing at all: line 0, moved past blank lines
        b.line("  ").line("").line("TEXT");
        finishLoadTranscript(b.t);
        EXPECT_EQ(b.t.firstSpokenLine, 2);
    }
    {
        Transcript empty;
        // With no lines both indices stay -1.
        finishLoadTranscript(empty);
        EXPECT_EQ(empty.firstSpokenLine, -1);
        EXPECT_EQ(empty.firstSpokenWord, -1);
    }
}

TEST(QuestionAnswer, BareLabelsFollowTheQuestionStyle)
{
    Builder bare;
    bare.line("Q Where were you", 10).line("you know", 20).line("A At home", 30).line("A second A", 40);
    finishLoadTranscript(bare.t);
    EXPECT_EQ(texts(bare.t), (std::vector<std::string>{
                                 "Q:||Where were you", "||you know", "A:||At home", "||A second A"}));
    EXPECT_EQ(std::string(bare.t.lines.lineKind.begin(), bare.t.lines.lineKind.end()), "QQAA");

    Builder dotted;
    // The question uses "Q.", so a bare "A" is not taken as a label and only "A." is.
    dotted.line("Q. Where were you?", 10).line("A at home", 20).line("A. Home.", 30);
    finishLoadTranscript(dotted.t);
    EXPECT_EQ(texts(dotted.t), (std::vector<std::string>{"Q:||Where were you?", "||A at home", "A:||Home."}));
}

TEST(QuestionAnswer, ColloquyBreaksTheBareAnswerRule)
{
    Builder b;
    b.line("Q Did you", 10).line("THE COURT: Sustained.", 20).line("A yes", 30).line("A. Yes.", 40);
    finishLoadTranscript(b.t);
    EXPECT_EQ(b.t.lines.lineDm[2], "");
    EXPECT_EQ(b.t.lines.lineDm[3], "A:");
}

TEST(Colloquy, BothLabelFormsMoveIntoTheSpeaker)
{
    Builder b;
    // A ">>" label takes any name up to its colon and an empty name becomes "Unknown:"; ":: x"
    // matches neither form and stays text.
    b.line("first", 0)
        .line(">> MR. SMITH: Objection to form.", 10)
        .line(">>: nobody", 20)
        .line("THE WITNESS: Yes, I do.", 30)
        .line("continued answer", 35)
        .line("MS. JONES: Next.", 40)
        .line("Q. Next question", 50)
        .line("THE VIDEOGRAPHER: We are off", 60)
        .line(":: x", 70);
    finishLoadTranscript(b.t);
    EXPECT_EQ(texts(b.t), (std::vector<std::string>{
                              "||first", "|MR. SMITH:|Objection to form.", "|Unknown:|nobody",
                              "|THE WITNESS:|Yes, I do.", "||continued answer",
                              // "MR." ends with a period, so the capitals form does not take it.
                              "||MS. JONES: Next.", "Q:||Next question",
                              "|THE VIDEOGRAPHER:|We are off", "||:: x"}));
    // Speaker lines leave no kind, except THE WITNESS, whose answer kind carries on through the
    // untaken MS. JONES line until the Q line; the videographer line ends it again.
    EXPECT_EQ(std::string(b.t.lines.lineKind.begin(), b.t.lines.lineKind.end()),
              std::string("\0\0\0AAAQ\0\0", 9));
}

TEST(Labels, LabelWordsLeaveTheWordTable)
{
    Builder b;
    b.line("Intro", 0).line("Q. Where", 100).line(">> MR. X: No", 200).line("A. Here", 300);
    finishLoadTranscript(b.t);
    ASSERT_EQ(b.t.wordCount(), 4);
    EXPECT_EQ(b.t.words.wordText, (std::vector<std::string>{"Intro", "Where", "No", "Here"}));
    EXPECT_EQ(b.t.words.wordTime, (std::vector<Ms>{0, 100, 200, 300}));
    EXPECT_EQ(b.t.lines.lineFirstWord, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(b.t.lines.lineLastWord, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(b.t.lineOfWord(2), 2);
}

TEST(Labels, DesignationsReadFromTheFileAreKept)
{
    Builder b;
    b.line("intro", 0).line("Q where", 10).line("A there", 20).line("A again", 30);
    b.t.lines.lineDm[1] = "Q:";  // read as a <dm> element: no bare Q seen since
    finishLoadTranscript(b.t);
    // A designation already read from the file leaves the text alone, and since no bare Q was
    // taken, the bare "A" on the next line is not a label either.
    EXPECT_EQ(b.t.lines.lineText[1], "Q where");
    EXPECT_EQ(b.t.lines.lineDm[2], "");
}

TEST(LineKinds, WitnessAndCounselLabels)
{
    Builder b;
    // Speakers are set on the fields directly, so kinds here come from lineSpeaker: a counsel
    // speaker ends the question run and leaves lines without a kind, and THE WITNESS starts an
    // answer run that carries to the next line.
    b.line("Q. One", 10).line("more", 20).line("MR. A: text", 30);
    b.t.lines.lineSpeaker[2] = "MR. A:";
    b.line("after", 40).line("x", 50);
    b.t.lines.lineSpeaker[4] = "THE WITNESS:";
    b.line("still witness", 60);
    finishLoadTranscript(b.t);
    EXPECT_EQ(std::string(b.t.lines.lineKind.begin(), b.t.lines.lineKind.end()), std::string("QQ\0\0AA", 6));
}

TEST(AllCapitals, ParenMcAndStopLinesDoNotCount)
{
    struct Case {
        std::vector<std::string> lines;
        bool allCapitals;
    } cases[] = {
        {{"DIRECT EXAMINATION", "Q. WHERE?"}, true},
        {{"MR. McDONALD: (paren) YES"}, true},
        {{"THE END", "a;stop&b"}, true},
        {{"DIRECT", "Q. Where?"}, false},
        {{"\xC3\xA9T\xC3\x89"}, false},
    };
    for (const auto& c : cases) {
        Builder b;
        for (const auto& l : c.lines)
            b.line(l, 0);
        finishLoadTranscript(b.t);
        EXPECT_EQ(b.t.allCapitals, c.allCapitals) << c.lines[0];
    }
}

TEST(HeadingLine, Rules)
{
    // A final period, a number or lower case each rule a line out, and a true second argument
    // rejects even a plain capital heading.
    EXPECT_TRUE(isHeadingLine("DIRECT EXAMINATION", false));
    EXPECT_FALSE(isHeadingLine("DIRECT EXAMINATION.", false));
    EXPECT_FALSE(isHeadingLine("EXHIBIT 5", false));
    EXPECT_FALSE(isHeadingLine("Direct", false));
    EXPECT_FALSE(isHeadingLine("DIRECT EXAMINATION", true));
}

TEST(FinishLoad, InterpolatesOnlyWithoutWordTimes)
{
    int calls = 0;
    FinishLoadOptions options;
    // The hook is called only for the untimed transcript; with both timed lines on page 1,
    // linesPerPage comes out as 2.
    options.interpolateWordTimes = [&](Transcript&) { ++calls; };
    Builder untimed;
    untimed.line("a b").line("c");
    finishLoadTranscript(untimed.t, options);
    Builder timed;
    timed.line("a b", 0).line("c", 5);
    finishLoadTranscript(timed.t, options);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timed.t.linesPerPage, 2);
}

TEST(Model, DoubleToStringAndWordCounting)
{
    EXPECT_EQ(DoubleToString(5), "5");
    EXPECT_EQ(DoubleToString(5.5), "5.5");
    EXPECT_EQ(DoubleToString(5.25), "5.25");
    // At most eight decimal places, rounded, with no trailing zeros or bare point.
    EXPECT_EQ(DoubleToString(5.123456789), "5.12345679");
    EXPECT_EQ(countWords(" a\tb\r\nc "), 3);
    // A form feed neither separates words nor counts as one: " \f a \f" holds one word and "a\fb"
    // is one word.
    EXPECT_EQ(countWords("\f a \f"), 1);
    EXPECT_EQ(countWords("a\fb"), 1);
}
