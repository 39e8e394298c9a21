"""Writes Deposition XML transcripts the way Quillmark's own writer lays them out.

Shared by make_sample_deposition.py and make_synthetic_transcript.py so that the
sample and the benchmark files have exactly the same shape. Every output string
ends with CR LF; some carry further CR LF pairs inside, so one line element spans
several physical lines, just as files saved by the program do.
"""

CRLF = "\r\n"

HEADER_TAGS = (
    "CONTINUING", "DEPONENT_LAST", "DEPONENT_FIRST", "DEPO_DATE", "CAPTION",
    "START_PAGE", "PAGE_COUNT", "DIRECT_ATTORNEY", "SHORT_CAPTION",
    "LINES_PER_PAGE", "TRANSLATION", "JOB_ID",
)


def escape(s):
    """'&' becomes "&amp;" unless an "&amp;" already starts there; nothing else is escaped."""
    if "&" not in s:
        return s
    out = []
    i = 0
    while i < len(s):
        if s[i] == "&" and not s.startswith("&amp;", i):
            out.append("&amp;")
        else:
            out.append(s[i])
        i += 1
    return "".join(out)


def double_to_string(x):
    """Line numbers: eight decimals, trailing zeros and then the point removed."""
    s = "%.8f" % x
    s = s.rstrip("0")
    if s.endswith("."):
        s = s[:-1]
    return s


def count_words(text):
    return len(text.split())


def is_heading_line(text):
    """No lower-case letter, no digit, not ending with '.' (blank lines qualify too)."""
    if text.endswith("."):
        return False
    return not any(c.islower() or c.isdigit() for c in text)


class DepositionWriter:
    """Streams one transcript to a binary file object.

    The caller supplies each line with its times already known; the writer only
    lays the text out. Lines before the first spoken line and heading lines carry
    their text as plain text; spoken lines carry one word element per word.
    """

    def __init__(self, out):
        self._out = out
        self._page_ordinal = 0
        self._line_ordinal = 0
        self._line_in_page = 0

    def _emit(self, s):
        self._out.write((escape(s) + CRLF).encode("utf-8"))

    def start(self):
        self._emit('<?xml version="1.0" encoding="UTF-8"?>')
        self._emit("<DEPOSITION>")

    def page_start(self, page, time_ms):
        self._page_ordinal += 1
        self._line_in_page = 0
        self._emit('<PAGE pbk="T" T="%d" n="%d" a="%d">' % (time_ms, page, self._page_ordinal))

    def page_end(self):
        self._emit("</PAGE>")

    def line(self, number, time_ms, end_ms, text="", speaker="", dm="", words=None,
             spoken_region=True, pbk="T"):
        """One line element.

        words: list of (text, start_ms, end_ms, score) for a spoken line; None or
        empty for a line whose text is written plainly (pre-record, heading, blank).
        score is written in the word's pbk attribute, as the proofing service does.
        """
        self._line_ordinal += 1
        self._line_in_page += 1
        whole = float(number).is_integer()
        s = '<LINE pbk="%s" T="%d" end_T="%d" n="%s" p="%d" a="%d"> ' % (
            pbk, time_ms, end_ms, double_to_string(number), self._line_in_page,
            self._line_ordinal)
        if whole:
            if spoken_region:
                s += CRLF
            s += "<lnum> %d</lnum>%s" % (int(number), CRLF)
        heading = is_heading_line(text)
        plain = not spoken_region or not whole or heading
        if words:
            if plain:
                raise ValueError("line %s: a line with word elements must be a spoken, "
                                 "non-heading line: %r" % (number, text))
            if text and text.split() != [w[0] for w in words]:
                raise ValueError("line %s: words do not match the text" % number)
        elif not plain and count_words(text) > 0:
            raise ValueError("line %s: spoken line without word elements: %r" % (number, text))
        if plain:
            s += text
        if speaker:
            s += CRLF + "<sp>" + speaker + "</sp>" + CRLF
        if dm:
            s += CRLF + "<dm>" + dm + "</dm>" + CRLF
        for w_text, w_start, w_end, w_score in (words or ()):
            s += '%s<W pbk="%s"> <w> %s </w> <t>%d</t> <end_t>%d</end_t> </W>' % (
                CRLF, w_score, w_text, w_start, w_end)
        # A line with text of its own owns the words counted from it, so the
        # element always closes on a fresh physical line here.
        s += CRLF + "</LINE>"
        self._emit(s)

    def media(self, name, duration_ms, tran_start, tran_end):
        self._emit('<MEDIA Name="%s" Duration="%d" TranStart="%s" TranEnd="%s"/>' % (
            name, duration_ms, tran_start, tran_end))

    def header(self, fields):
        """fields: dict keyed by the header tag names; missing ones are written empty."""
        for tag in HEADER_TAGS:
            value = fields.get(tag, "0" if tag == "JOB_ID" else "")
            self._emit("<%s>%s</%s>" % (tag, value, tag))

    def end(self):
        self._emit("</DEPOSITION>")
