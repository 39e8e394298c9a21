#!/usr/bin/env python3
"""Writes a large synthetic Deposition XML transcript for benchmarks.

Usage: make_synthetic_transcript.py --pages N [--lines-per-page 25] [--words-per-line 10]
                                    [--seed S] OUT.xml

The file has the same shape as the sample deposition: a caption, the
videographer's opening, examinations with Q and A lines, objections and other
colloquy, headings and blank lines, every spoken word timed, times increasing.
Lines carry at most --words-per-line words on average, so the word total never
passes pages x lines-per-page x words-per-line (4,000 pages of 25 lines with 10
words stay within the model's 100,000 lines and 1,000,000 words). The media
element names a file that need not exist. The same arguments give the same file.
"""

import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deposition_xml import DepositionWriter, is_heading_line  # noqa: E402

MAX_LINES = 100000
MAX_WORDS = 1000000

VOCABULARY = (
    "the a an and or but of to in on at for with from about after before during between "
    "that this those these there here when where why how what which who whose whom "
    "you your I me my we our they them their he him his she her it its "
    "was were is are be been being had have has did do does done would could should will can may "
    "say said tell told know knew think thought remember recall see saw hear heard recognize "
    "truck driver drivers yard gate dock office shift night morning evening week month year "
    "report reports binder log maintenance brakes repair inspection manager dispatcher safety "
    "company policy training document exhibit page line copy notes email letter phone call "
    "accident crash injury doctor hospital ambulance police officer statement witness "
    "road route load freight warehouse trailer cab engine mileage schedule record records "
    "first second third last next same other every any some all each both several many few "
    "time times day days hours minutes later earlier once twice again still already "
    "yes no not never always usually sometimes often just only also very quite really "
    "Portland Oregon Harbor View Kowalski Smith Jones O'Brien Kevin Margaret Monday Friday"
).split()

QUESTION_OPENERS = ("Did", "Do", "Were", "Was", "Have", "Had", "Can", "Would", "When", "Where",
                    "Why", "How", "What", "Who", "Is", "Are")
SHORT_ANSWERS = ("Yes.", "No.", "Correct.", "I don't recall.", "Yes, sir.", "No, ma'am.",
                 "That's right.", "I don't know.", "Not that I remember.")
OBJECTIONS = ("Objection. Form.", "Objection. Foundation.", "Objection. Asked and answered.",
              "Objection. Vague and ambiguous.", "Objection. Calls for speculation.",
              "Objection. Hearsay. You can answer.")
COUNSEL = (("MR. SMITH:", "MS. JONES:"), ("MS. JONES:", "MR. SMITH:"))
EXAMINATIONS = ("DIRECT EXAMINATION", "CROSS-EXAMINATION", "REDIRECT EXAMINATION",
                "RECROSS-EXAMINATION")
SCORES = ["%.2f" % (0.40 + k / 100.0) for k in range(60)]


class Generator:
    """Produces the transcript line by line as (speaker, dm, text)."""

    def __init__(self, rng, words_per_line, word_budget):
        self.rng = rng
        self.wpl = words_per_line
        self.budget = word_budget
        self.examination = -1
        self.asking, self.defending = COUNSEL[0]

    def take(self, count):
        count = max(1, min(count, self.budget))
        self.budget -= count
        return count

    def fixed(self, text):
        self.budget -= len(text.split())
        return text

    def sentence(self, count, first=None, end=".", capital=True):
        rng = self.rng
        words = [rng.choice(VOCABULARY) for _ in range(count)]
        if first:
            words[0] = first
        if capital:
            words[0] = words[0][0].upper() + words[0][1:]
        words[-1] += end
        return " ".join(words)

    def body_count(self):
        return self.take(self.rng.randint(self.wpl - 1, self.wpl + 2) if self.wpl > 1 else 1)

    def question(self):
        rng = self.rng
        opener = rng.choice(QUESTION_OPENERS)
        if rng.random() < 0.3:
            return [("", "Q:", self.sentence(self.body_count(), opener, "")),
                    ("", "", self.sentence(self.body_count(), end="?", capital=False))]
        return [("", "Q:", self.sentence(self.body_count(), opener, "?"))]

    def answer(self):
        rng = self.rng
        if rng.random() < 0.35:
            return [("", "A:", self.fixed(rng.choice(SHORT_ANSWERS)))]
        lines = [("", "A:", self.sentence(self.body_count()))]
        for _ in range(rng.choice((0, 0, 1, 1, 2))):
            lines.append(("", "", self.sentence(self.body_count())))
        return lines

    def heading(self):
        """A blank line, the next examination's title and the "BY" line of its counsel."""
        self.examination += 1
        self.asking, self.defending = COUNSEL[self.examination % 2]
        title = EXAMINATIONS[self.examination % len(EXAMINATIONS)]
        return [("", "", ""), ("", "", self.fixed(title)), ("", "", self.fixed("BY " + self.asking))]

    def lines(self):
        rng = self.rng
        yield ("THE VIDEOGRAPHER:", "", self.fixed("We are now on the record. This is the videotaped"))
        yield ("", "", self.fixed("deposition of Margaret O'Brien, volume one."))
        yield from self.heading()
        while True:
            roll = rng.random()
            if roll < 0.015:
                block = self.heading()
            elif roll < 0.08:
                block = self.question()
                block.append((self.defending, "", self.fixed(rng.choice(OBJECTIONS))))
                block.append(("THE WITNESS:", "", self.sentence(self.body_count())))
            elif roll < 0.10:
                block = [(self.asking, "", self.sentence(self.body_count())),
                         (self.defending, "", self.sentence(self.body_count()))]
            else:
                block = self.question() + self.answer()
            yield from block


def word_duration(rng, word):
    return 110 + 45 * len(word) + rng.randint(0, 60)


def timed_lines(rng, generator, total_lines):
    """Yields (speaker, dm, text, time, end, words) for total_lines lines, the last one
    spoken; unspoken lines take the time of the next spoken line."""
    source = generator.lines()
    clock = 1200
    pending = []
    produced = 0
    previous_speaker = None
    while produced < total_lines:
        speaker, dm, text = next(source)
        remaining = total_lines - produced - len(pending)
        spoken = not is_heading_line(text)
        if not spoken and remaining <= 1:
            continue  # keep the last line spoken so every line has a time to take
        if not spoken:
            pending.append((speaker, dm, text))
            continue
        turn = speaker or dm
        if previous_speaker is not None:
            clock += rng.randint(600, 1200) if turn else rng.randint(300, 600)
        previous_speaker = speaker
        words = []
        for k, w in enumerate(text.split()):
            if k:
                clock += 80
            start = clock
            clock += word_duration(rng, w)
            words.append((w, start, clock, SCORES[rng.randrange(len(SCORES))]))
        for p_speaker, p_dm, p_text in pending:
            yield p_speaker, p_dm, p_text, words[0][1], words[0][1], None
        produced += len(pending) + 1
        pending = []
        yield speaker, dm, text, words[0][1], clock, words


def write(path, pages, lines_per_page, words_per_line, seed):
    rng = random.Random(seed)
    total_lines = pages * lines_per_page
    caption = [("UNITED STATES DISTRICT COURT", -1), ("SYNTHETIC DEPOSITION OF MARGARET O'BRIEN", -1),
               ("", -1)]
    caption = caption[:max(0, min(len(caption), total_lines - 1))]
    generator = Generator(rng, words_per_line,
                          total_lines * words_per_line - sum(len(t.split()) for t, _ in caption))
    stream = timed_lines(rng, generator, total_lines - len(caption))
    last_end = 0
    timed_words = 0
    all_words = sum(len(t.split()) for t, _ in caption)
    tmp = path + ".tmp"
    with open(tmp, "wb", buffering=1 << 20) as out:
        xml = DepositionWriter(out)
        xml.start()
        number = 0
        page = 1
        page_rows = []

        def flush_page():
            xml.page_start(page, page_rows[0][1])
            for row in page_rows:
                n, t, end, speaker, dm, text, words, region = row
                xml.line(n, t, end, text=text, speaker=speaker, dm=dm, words=words,
                         spoken_region=region)
            xml.page_end()

        rows = ((text, t, -1, "", "", None, False) for text, t in caption)
        rows = list(rows)
        for produced in range(total_lines):
            if produced < len(rows):
                text, t, end, speaker, dm, words, region = rows[produced]
            else:
                speaker, dm, text, t, end, words = next(stream)
                region = True
                all_words += len(text.split())
                if words:
                    last_end = words[-1][2]
                    timed_words += len(words)
            number += 1
            page_rows.append((number, t, end, speaker, dm, text, words, region))
            if number == lines_per_page:
                flush_page()
                page_rows = []
                page += 1
                number = 0
        if page_rows:
            flush_page()
        duration = last_end + 3000
        media_name = os.path.splitext(os.path.basename(path))[0] + ".mp4"
        last_page = page if page_rows else page - 1
        last_line = number if page_rows else lines_per_page
        xml.media(media_name, duration, "1:%d" % max(1, len(caption)),
                  "%d:%d" % (last_page, last_line))
        xml.header({
            "DEPONENT_LAST": "O'Brien", "DEPONENT_FIRST": "Margaret", "DEPO_DATE": "03/14/2024",
            "CAPTION": "John Doe v. Harbor View Shipping & Storage, Inc.", "START_PAGE": "1",
            "PAGE_COUNT": str(last_page), "DIRECT_ATTORNEY": "John Smith",
            "SHORT_CAPTION": "Doe v. Harbor View", "LINES_PER_PAGE": str(lines_per_page),
            "JOB_ID": "0"})
        xml.end()
    os.replace(tmp, path)
    return total_lines, all_words, timed_words, duration


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, required=True)
    parser.add_argument("--lines-per-page", type=int, default=25)
    parser.add_argument("--words-per-line", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("out")
    args = parser.parse_args()
    if args.pages < 1 or args.lines_per_page < 1 or args.words_per_line < 1:
        parser.error("pages, lines per page and words per line must be at least 1")
    lines = args.pages * args.lines_per_page
    if lines > MAX_LINES or lines * args.words_per_line > MAX_WORDS:
        print("note: %d lines x %d words may pass the transcript's limits of %d lines and "
              "%d words" % (lines, args.words_per_line, MAX_LINES, MAX_WORDS), file=sys.stderr)
    began = time.monotonic()
    directory = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(directory, exist_ok=True)
    lines, words, timed, duration = write(args.out, args.pages, args.lines_per_page,
                                          args.words_per_line, args.seed)
    print("wrote %s: %d pages, %d lines, %d words (%d timed), %.1f h of media, %d bytes, in %.1f s"
          % (args.out, args.pages, lines, words, timed, duration / 3600000.0,
             os.path.getsize(args.out), time.monotonic() - began))


if __name__ == "__main__":
    main()
