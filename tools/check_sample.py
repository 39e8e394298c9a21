#!/usr/bin/env python3
"""Checks that the sample deposition's transcript, ground truth and media agree.

Usage: check_sample.py OUTDIR   (the folder make_sample_deposition.py wrote)

Every truth row must match a word element of sample.xml (same page, line, word
index, text, start and end), and every timed word element must have a truth row;
word times must not go backwards; each media file must be at least as long as the
last word, and the media element's duration must match the file the transcript names.
The decoded audio of each media file must be silent just before each word's start
and after its end, and sound just after its start and before its end.
Exits 1 and lists the problems when something disagrees.
"""

import array
import json
import os
import re
import subprocess
import sys

ATTR = re.compile(r'(\w+)="([^"]*)"')
TOLERANCE_MS = 100

# Decoded at 8 kHz; the gaps between words decode to peaks below 20, speech above 240.
PROBE_RATE = 8000
QUIET_PEAK = 60
LOUD_PEAK = 150


def content(line, tag):
    start = line.find("<%s>" % tag)
    end = line.find("</%s>" % tag, start + 1)
    if start < 0 or end < 0:
        return None
    return line[start + len(tag) + 2:end].strip()


def read_transcript(path):
    """Returns ({(page, line, word): (start, end, text)}, [media (name, duration)])."""
    words = {}
    media = []
    page = line = None
    index = 0
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    for raw in text.split("\n"):
        row = raw.rstrip("\r").lstrip(" ").replace("&amp;", "&")
        if row.startswith("<PAGE "):
            page = int(dict(ATTR.findall(row))["n"])
        elif row.startswith("<LINE "):
            line = int(float(dict(ATTR.findall(row))["n"]))
            index = 0
        elif row.startswith("<W "):
            key = (page, line, index)
            words[key] = (int(content(row, "t")), int(content(row, "end_t")), content(row, "w"))
            index += 1
        elif row.startswith("<MEDIA "):
            attrs = dict(ATTR.findall(row))
            media.append((attrs["Name"], int(attrs["Duration"])))
    return words, media


def read_truth(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        if header != ["page", "line", "word", "start_ms", "end_ms", "text"]:
            raise SystemExit("%s: unexpected header %r" % (path, header))
        for row in f:
            page, line, word, start, end, text = row.rstrip("\n").split("\t")
            rows[(int(page), int(line), int(word))] = (int(start), int(end), text)
    return rows


def media_duration_ms(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "json", path], check=True, capture_output=True).stdout
    return round(float(json.loads(out)["format"]["duration"]) * 1000)


def decoded_audio(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                          "-ar", str(PROBE_RATE), "-f", "s16le", "-"],
                         check=True, capture_output=True).stdout
    samples = array.array("h", raw)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def audio_problems(name, samples, truth):
    """Words whose start or end is not where the sound starts or stops (within 20 ms)."""
    def peak(from_ms, to_ms):
        window = samples[max(0, from_ms * PROBE_RATE // 1000):max(0, to_ms * PROBE_RATE // 1000)]
        return max(map(abs, window), default=0)

    problems = []
    for key, (start, end, text) in sorted(truth.items()):
        if peak(start - 60, start - 20) > QUIET_PEAK or peak(start, start + 50) < LOUD_PEAK:
            problems.append("%s: %d:%d word %d %r is not heard starting at %d ms"
                            % (name, *key, text, start))
        if peak(end + 20, end + 60) > QUIET_PEAK or peak(end - 50, end) < LOUD_PEAK:
            problems.append("%s: %d:%d word %d %r is not heard ending at %d ms"
                            % (name, *key, text, end))
    return problems


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    outdir = sys.argv[1]
    problems = []
    words, media = read_transcript(os.path.join(outdir, "sample.xml"))
    truth = read_truth(os.path.join(outdir, "sample_truth.tsv"))
    if not truth:
        problems.append("the truth file has no rows")

    for key, expected in sorted(truth.items()):
        if words.get(key) != expected:
            problems.append("%d:%d word %d: truth %r, transcript %r" % (*key, expected, words.get(key)))
    for key in sorted(words.keys() - truth.keys()):
        problems.append("%d:%d word %d: in the transcript but not in the truth" % key)

    ordered = sorted(truth.items())
    for (key_a, (start_a, end_a, _)), (key_b, (start_b, _, _)) in zip(ordered, ordered[1:]):
        if not start_a < end_a <= start_b:
            problems.append("%d:%d word %d: times out of order" % key_a)
    last_end = max((end for _, end, _ in truth.values()), default=0)

    if len(media) != 1:
        problems.append("expected one media element, found %d" % len(media))
    for name, duration in media:
        path = os.path.join(outdir, name)
        if os.path.basename(name) != name or not os.path.exists(path):
            problems.append("media %r is not a file beside the transcript" % name)
            continue
        probed = media_duration_ms(path)
        if abs(probed - duration) > TOLERANCE_MS:
            problems.append("%s lasts %d ms, the transcript says %d ms" % (name, probed, duration))
    for name in ("sample.mp3", "sample.mp4"):
        path = os.path.join(outdir, name)
        if not os.path.exists(path):
            problems.append("%s is missing" % name)
        elif media_duration_ms(path) < last_end:
            problems.append("%s ends before the last word (%d ms)" % (name, last_end))
        else:
            problems += audio_problems(name, decoded_audio(path), truth)

    if problems:
        print("\n".join(problems))
        print("%d problem(s)" % len(problems))
        return 1
    print("ok: %d words agree, media cover %d ms" % (len(truth), last_end))
    return 0


if __name__ == "__main__":
    sys.exit(main())
