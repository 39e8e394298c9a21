#!/usr/bin/env python3
"""Builds the sample deposition: speech with known word times, a video of it, and its transcript.

Usage: make_sample_deposition.py OUTDIR

Writes into OUTDIR:
  sample.mp3        the speech of every spoken line
  sample.mp4        the same audio with a small video track showing the running time
  sample.xml        the Deposition XML transcript, naming sample.mp4 (found beside it)
  sample_truth.tsv  page, line, word, start_ms, end_ms, text of every spoken word

Each distinct word is synthesised once with espeak-ng, its leading and trailing
silence is cut off by measuring the samples, and the words are joined with fixed
gaps, so every word's true onset and end are known to the sample.
"""

import argparse
import array
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deposition_xml import DepositionWriter, is_heading_line  # noqa: E402

VOICE = ["-v", "en-us", "-s", "160"]
SEED = 20240314
LINES_PER_PAGE = 25
MEDIA_NAME = "sample.mp4"
OUTPUTS = ("sample.mp3", "sample.mp4", "sample.xml", "sample_truth.tsv")

# Samples whose magnitude stays at or below this count as silence when a word is trimmed.
SILENCE_THRESHOLD = 100

LEAD_IN_MS = 500
TAIL_MS = 1500
WORD_GAP_MS = 80
LINE_GAP_MS = (400, 600)
TURN_GAP_MS = (650, 900)

SPEAKERS = ("THE VIDEOGRAPHER:", "THE REPORTER:", "THE WITNESS:", "MR. SMITH:", "MS. JONES:")

# One string per transcript line, as the court reporter printed it. Lines before the
# videographer opens the record are the caption; a "Q." or "A." label becomes the
# line's designation, a speaker label its speaker. All-capital lines (headings,
# "BY MR. SMITH:") and blank lines are not spoken.
PAGES = [
    [
        "UNITED STATES DISTRICT COURT",
        "FOR THE DISTRICT OF OREGON",
        "VIDEOTAPED DEPOSITION OF MARGARET O'BRIEN",
        "",
        "THE VIDEOGRAPHER: We are now on the record. Today is",
        "March 14, 2024, and the time is 9:02 a.m. This is",
        "the videotaped deposition of Margaret O'Brien in the",
        "matter of Doe versus Harbor View Shipping & Storage.",
        "Will counsel please state their appearances.",
        "MR. SMITH: John Smith for the plaintiff.",
        "MS. JONES: Karen Jones for the defendant and the witness.",
        "THE VIDEOGRAPHER: The court reporter will now swear in",
        "the witness.",
        "THE REPORTER: Please raise your right hand. Do you swear",
        "to tell the truth, the whole truth, and nothing but the truth?",
        "THE WITNESS: I do.",
        "",
        "DIRECT EXAMINATION",
        "BY MR. SMITH:",
        "Q. Good morning. Please state your full name for the record.",
        "A. Margaret Anne O'Brien.",
        "Q. Ms. O'Brien, where do you live?",
        "A. I live in Portland, Oregon, on Harbor Street.",
        "Q. How long have you lived there?",
        "A. About eleven years now.",
    ],
    [
        "Q. Where were you employed in March of 2022?",
        "A. I worked for Harbor View Shipping & Storage as a",
        "dispatcher on the night shift.",
        "Q. What were your duties as a dispatcher?",
        "A. I assigned drivers to routes and tracked every truck",
        "that left the yard.",
        "MS. JONES: Objection. Vague as to time.",
        "MR. SMITH: I can rephrase.",
        "Q. On the night of March 3rd, who was on duty with you?",
        "A. Only Kevin, the yard manager.",
        "Q. Did you see the accident happen?",
        "A. No. I heard the crash from the office.",
        "Q. What did you do next?",
        "A. I called nine one one and ran outside.",
        "Q. What did you see when you got outside?",
        "A. One of our trucks had hit the loading dock gate.",
        "The driver was still in the cab.",
        "Q. Was the driver hurt?",
        "A. He had a cut on his forehead, but he was talking.",
        "Q. Did he say anything to you?",
        "MS. JONES: Objection. Hearsay. You can answer.",
        "THE WITNESS: He said the brakes felt soft all night.",
        "",
        "BY MR. SMITH:",
        "Q. Had anyone reported problems with that truck before?",
    ],
    [
        "A. Yes. Two drivers wrote it up the week before.",
        "Q. Where were those reports kept?",
        "A. In the maintenance binder in the dispatch office.",
        "Q. Did you give that binder to anyone after the accident?",
        "A. I gave it to Mr. Kowalski, the safety manager.",
        "Q. Do you know what he did with it?",
        "A. I don't know.",
        "MR. SMITH: Let's mark this as Exhibit 4.",
        "Q. Ms. O'Brien, do you recognize this document?",
        "A. Yes. It's the maintenance log for truck 17.",
        "Q. Whose handwriting is on the second page?",
        "A. That's mine. I copied the notes from the drivers.",
        "Q. Did Harbor View ever repair the brakes?",
        "A. Not that I saw. The truck went out the next day.",
        "MS. JONES: Objection. Foundation.",
        "THE WITNESS: I only know what the log shows.",
        "MR. SMITH: Thank you. I have nothing further.",
        "MS. JONES: No questions from me.",
        "THE VIDEOGRAPHER: This concludes the deposition of",
        "Margaret O'Brien. We are going off the record.",
        "The time is 10:14 a.m.",
    ],
]

HEADER = {
    "CONTINUING": "",
    "DEPONENT_LAST": "O'Brien",
    "DEPONENT_FIRST": "Margaret",
    "DEPO_DATE": "03/14/2024",
    "CAPTION": "John Doe v. Harbor View Shipping & Storage, Inc.",
    "START_PAGE": "1",
    "PAGE_COUNT": str(len(PAGES)),
    "DIRECT_ATTORNEY": "John Smith",
    "SHORT_CAPTION": "Doe v. Harbor View",
    "LINES_PER_PAGE": str(LINES_PER_PAGE),
    "TRANSLATION": "",
    "JOB_ID": "0",
}


class Line:
    def __init__(self, page, number, raw, spoken_region):
        self.page = page
        self.number = number
        self.spoken_region = spoken_region
        self.speaker = ""
        self.dm = ""
        text = raw
        if spoken_region and not is_heading_line(raw):
            for label in SPEAKERS:
                if text.startswith(label + " "):
                    self.speaker = label
                    text = text[len(label) + 1:]
                    break
            else:
                if text.startswith("Q. "):
                    self.dm, text = "Q:", text[3:]
                elif text.startswith("A. "):
                    self.dm, text = "A:", text[3:]
        self.text = text
        self.spoken = spoken_region and not is_heading_line(raw)
        self.words = []  # (text, start_ms, end_ms, score) once timed
        self.time = -1
        self.end_time = -1


def parse_lines():
    lines = []
    spoken_region = False
    for page_index, page in enumerate(PAGES):
        if len(page) > LINES_PER_PAGE:
            raise SystemExit("page %d has more than %d lines" % (page_index + 1, LINES_PER_PAGE))
        for number, raw in enumerate(page, start=1):
            if raw.startswith("THE VIDEOGRAPHER:"):
                spoken_region = True
            lines.append(Line(page_index + 1, number, raw, spoken_region))
    return lines


def speakable(word):
    """What espeak-ng is given for a transcript word; punctuation around it only adds silence."""
    if word == "&":
        return "and"
    return word.strip(".,?!;:\"()")


def synthesize(text, path):
    subprocess.run(["espeak-ng", *VOICE, "-w", path, "--stdin"], input=text.encode("ascii"),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def read_trimmed(path):
    """Returns (rate, samples) with the silence before and after the word cut off."""
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise SystemExit("%s: expected 16-bit mono from espeak-ng" % path)
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    loud = [i for i, s in enumerate(samples) if abs(s) > SILENCE_THRESHOLD]
    if not loud:
        raise SystemExit("%s: espeak-ng produced silence" % path)
    return rate, samples[loud[0]:loud[-1] + 1]


def synthesize_all(words, workdir):
    """Synthesises each distinct word once (two at a time) and returns {word: samples}."""
    unique = sorted(set(words))
    paths = {w: os.path.join(workdir, "w%04d.wav" % i) for i, w in enumerate(unique)}
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        list(pool.map(lambda w: synthesize(w, paths[w]), unique))
    clips = {}
    rate = None
    for w in unique:
        r, samples = read_trimmed(paths[w])
        if rate is None:
            rate = r
        elif r != rate:
            raise SystemExit("espeak-ng changed its sample rate")
        clips[w] = samples
    return rate, clips


def ms(samples, rate):
    return (samples * 1000 + rate // 2) // rate


def lay_out(lines, rate, clips, rng):
    """Places every spoken word on the timeline; returns the whole audio as samples."""
    audio = array.array("h")
    gap = lambda ms_: array.array("h", bytes(2 * (ms_ * rate // 1000)))  # noqa: E731
    audio.extend(gap(LEAD_IN_MS))
    previous = None
    for line in lines:
        if not line.spoken:
            continue
        if previous is not None:
            turn = bool(line.speaker or line.dm)
            low, high = TURN_GAP_MS if turn else LINE_GAP_MS
            audio.extend(gap(rng.randint(low, high)))
        for k, word in enumerate(line.text.split()):
            if k:
                audio.extend(gap(WORD_GAP_MS))
            start = len(audio)
            audio.extend(clips[speakable(word)])
            # Recognition scores are log-likelihoods: most words sure (above
            # -0.5), some doubtful, a few poor (below -1.0), as real files have.
            # One draw per word keeps the timings of the rest of the sample.
            f = (rng.uniform(0.55, 0.99) - 0.55) / 0.44
            if f >= 0.15:
                score = "%.2f" % -(0.02 + (1.0 - f) / 0.85 * 0.43)
            elif f >= 0.05:
                score = "%.2f" % -(0.55 + (0.15 - f) / 0.10 * 0.40)
            else:
                score = "%.2f" % -(1.05 + (0.05 - f) / 0.05 * 0.95)
            line.words.append((word, ms(start, rate), ms(len(audio), rate), score))
        line.time = line.words[0][1]
        line.end_time = line.words[-1][2]
        previous = line
    audio.extend(gap(TAIL_MS))
    return audio


def time_unspoken_lines(lines):
    """A heading or blank line in the record takes the time of the next spoken line,
    the time the program itself gives such lines; caption lines stay untimed (-1)."""
    next_time = -1
    for line in reversed(lines):
        if line.spoken:
            next_time = line.time
        elif line.spoken_region:
            if next_time < 0:
                raise SystemExit("page %d line %d: an unspoken line after the last spoken one"
                                 % (line.page, line.number))
            line.time = next_time
    # end_T is the larger of the line's time and the end of the last word before the next line.
    last_end = -1
    for line in lines:
        if line.words:
            last_end = line.words[-1][2]
        elif line.text.split():
            last_end = -1  # the words counted from a plain text line carry no times
        line.end_time = max(line.time, last_end)


def write_wav(path, rate, audio):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        data = audio
        if sys.byteorder == "big":
            data = array.array("h", audio)
            data.byteswap()
        w.writeframes(data.tobytes())


def ffmpeg_command(args):
    return ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args]


def srt_time(ms_):
    return "%02d:%02d:%02d,%03d" % (ms_ // 3600000, ms_ // 60000 % 60, ms_ // 1000 % 60, ms_ % 1000)


def write_captions(path, lines, duration_ms):
    """Page:line and text of each spoken line, burnt into the video so a picture of the
    player shows which line the media is at (until the next line starts)."""
    spoken = [l for l in lines if l.spoken]
    with open(path, "w", encoding="utf-8") as out:
        for k, line in enumerate(spoken):
            until = spoken[k + 1].time if k + 1 < len(spoken) else duration_ms
            label = line.speaker or line.dm.replace(":", ".")
            out.write("%d\n%s --> %s\n%d:%d  %s%s%s\n\n" % (
                k + 1, srt_time(line.time), srt_time(until), line.page, line.number,
                label, " " if label else "", line.text))


def encode_media(wav, captions, outdir, duration_ms):
    """Encodes sample.mp3 and sample.mp4 at once (one ffmpeg each)."""
    seconds = "%.3f" % (duration_ms / 1000.0)
    bitexact = ["-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact"]
    mp3 = ["-i", wav, "-ar", "44100", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k",
           *bitexact, os.path.join(outdir, "sample.mp3")]
    inputs = ["-f", "lavfi", "-i", "color=c=0x1e2a38:s=640x360:r=25:d=" + seconds, "-i", wav]
    # 25 frames a second, a rate every encoder takes; a key frame every two seconds keeps seeking quick.
    encode = ["-map", "0:v", "-map", "1:a", "-t", seconds,
              "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-crf", "32",
              "-pix_fmt", "yuv420p",
              "-c:a", "aac", "-aac_coder", "fast", "-b:a", "64k", "-ar", "44100", "-ac", "1",
              "-movflags", "+faststart", *bitexact, os.path.join(outdir, "sample.mp4")]
    clock = ("drawtext=text='%{pts\\:hms}':fontcolor=white:fontsize=48:x=(w-tw)/2:y=(h-th)/2,"
             "drawtext=text='Quillmark sample deposition':fontcolor=0x9fb3c8:fontsize=22:"
             "x=(w-tw)/2:y=24")
    subtitles = "subtitles=filename=%s:force_style='FontSize=16,MarginV=40'" % captions
    mp3_job = subprocess.Popen(ffmpeg_command(mp3))
    # Without libass or a usable font, fall back to less text; any picture will do.
    for filters in (["-vf", clock + "," + subtitles], ["-vf", clock], []):
        if subprocess.run(ffmpeg_command([*inputs, *filters, *encode])).returncode == 0:
            break
        print("ffmpeg could not draw the video text; trying with less", file=sys.stderr)
    else:
        raise SystemExit("ffmpeg could not write sample.mp4")
    if mp3_job.wait() != 0:
        raise SystemExit("ffmpeg could not write sample.mp3")


def write_transcript(path, lines, duration_ms):
    pages = sorted({line.page for line in lines})
    last_start = max((l for l in lines if l.time <= 0), key=lambda l: (l.page, l.number))
    last_end = max((l for l in lines if l.time <= duration_ms), key=lambda l: (l.page, l.number))
    with open(path, "wb") as out:
        xml = DepositionWriter(out)
        xml.start()
        for page in pages:
            page_lines = [l for l in lines if l.page == page]
            xml.page_start(page, page_lines[0].time)
            for l in page_lines:
                xml.line(l.number, l.time, l.end_time, text=l.text,
                         speaker=l.speaker, dm=l.dm, words=l.words,
                         spoken_region=l.spoken_region)
            xml.page_end()
        xml.media(MEDIA_NAME, duration_ms, "%d:%d" % (last_start.page, last_start.number),
                  "%d:%d" % (last_end.page, last_end.number))
        xml.header(HEADER)
        xml.end()


def write_truth(path, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("page\tline\tword\tstart_ms\tend_ms\ttext\n")
        for line in lines:
            for k, (word, start, end, _score) in enumerate(line.words):
                out.write("%d\t%d\t%d\t%d\t%d\t%s\n" % (line.page, line.number, k, start, end, word))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    args = parser.parse_args()
    for tool in ("espeak-ng", "ffmpeg"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is not installed (tools/install-deps.sh lists it)" % tool)
    began = time.monotonic()
    os.makedirs(args.outdir, exist_ok=True)
    rng = random.Random(SEED)
    lines = parse_lines()
    words = [speakable(w) for l in lines if l.spoken for w in l.text.split()]
    # Everything is made in a folder beside the outputs and moved into place at the
    # end, so an interrupted run never leaves a file that looks finished.
    with tempfile.TemporaryDirectory(prefix=".sample-", dir=args.outdir) as work:
        rate, clips = synthesize_all(words, work)
        audio = lay_out(lines, rate, clips, rng)
        duration_ms = ms(len(audio), rate)
        time_unspoken_lines(lines)
        wav = os.path.join(work, "sample.wav")
        write_wav(wav, rate, audio)
        captions = os.path.join(work, "lines.srt")
        write_captions(captions, lines, duration_ms)
        encode_media(wav, captions, work, duration_ms)
        write_transcript(os.path.join(work, "sample.xml"), lines, duration_ms)
        write_truth(os.path.join(work, "sample_truth.tsv"), lines)
        for name in OUTPUTS:
            os.replace(os.path.join(work, name), os.path.join(args.outdir, name))
    spoken = [l for l in lines if l.spoken]
    for name in OUTPUTS:
        path = os.path.join(args.outdir, name)
        print("wrote %s (%d bytes)" % (path, os.path.getsize(path)))
    print("%d pages, %d lines (%d spoken), %d words (%d distinct), %.3f s of media, in %.1f s"
          % (len(PAGES), len(lines), len(spoken), len(words), len(clips), duration_ms / 1000.0,
             time.monotonic() - began))


if __name__ == "__main__":
    main()
