#!/usr/bin/env python3
"""Writes card/templates/Pelvor_card.rtf, the template of the printed card.

The card is an A4 sheet: the heading with the registration number, the
card's data in ruled tables by section, the family's members, the notes, and
the date with the clerk's signature. Each value is a reference \\name\\ that
"Печат" fills (in the RTF source its backslashes are escaped: \\\\name\\\\).
Cyrillic text is written as Windows-1251 escapes, so that the file is plain
ASCII and opens in any word processor.

Usage: scripts/make-card-template.py [OUTPUT]
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "card" / "templates" / "Pelvor_card.rtf"

# Page: A4, margins 2.5 cm on the left (for the binder), 2 cm elsewhere.
PAPER_W, PAPER_H = 11906, 16838
MARGIN_L, MARGIN_R, MARGIN_T, MARGIN_B = 1418, 1134, 1134, 1134
TEXT_W = PAPER_W - MARGIN_L - MARGIN_R
LABEL_W = 3600  # the label column of the tables
DATE_LABEL_W, DATE_W = 900, 1450  # a date beside a value


def esc(text):
    """Text as RTF: Windows-1251 escapes for all that is not plain ASCII."""
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            try:
                out.append("\\'%02x" % ch.encode("cp1251")[0])
            except UnicodeEncodeError:
                out.append("\\u%d?" % (ord(ch) if ord(ch) < 32768 else ord(ch) - 65536))
    return "".join(out)


def var(name):
    """A reference to a variable, as a word processor stores \\name\\."""
    return "\\\\" + name + "\\\\"


BORDER = "\\brdrs\\brdrw6\\brdrcf1"


def row(cells, shaded=(0,)):
    """One table row; cells are (width, rtf) pairs; the label cells are shaded."""
    out = ["\\trowd\\trgaph85\\trleft0\\trkeep"]
    x = 0
    for i, (width, _) in enumerate(cells):
        x += width
        out.append("\\clvertalc" + "".join("\\clbrdr%s%s" % (side, BORDER) for side in "tlbr"))
        if i in shaded:
            out.append("\\clcbpat2")
        out.append("\\cellx%d" % x)
    out.append("\n")
    for _, content in cells:
        out.append("\\pard\\intbl\\ql\\sb15\\sa15 " + content + "\\cell\n")
    out.append("\\row\n")
    return "".join(out)


def field_row(label, content):
    return row([(LABEL_W, esc(label)), (TEXT_W - LABEL_W, content)])


def dated_row(label, content, date_label, date):
    """A row with a value and its date."""
    value_w = TEXT_W - LABEL_W - DATE_LABEL_W - DATE_W
    return row(
        [(LABEL_W, esc(label)), (value_w, content), (DATE_LABEL_W, esc(date_label)), (DATE_W, date)],
        shaded=(0, 2),
    )


# The font of the tables.
TABLE = "\\pard\\plain\\f0\\fs21\n"


def section(title):
    return "\\pard\\plain\\f0\\fs22\\keepn\\sb160\\sa60\\b " + esc(title) + "\\b0\\par\n"


def body():
    parts = []
    # Heading.
    parts.append(
        "\\pard\\plain\\f0\\fs20 " + esc("Община: ...................................................") + "\\par\n"
    )
    parts.append("\\pard\\plain\\f1\\fs36\\qc\\sb240\\b\\expndtw40 " + esc("КАРТОН") + "\\b0\\expndtw0\\par\n")
    parts.append(
        "\\pard\\plain\\f1\\fs24\\qc\\sa60\\b "
        + esc("за картотекиране на граждани с жилищни нужди")
        + "\\b0\\par\n"
    )
    parts.append(
        "\\pard\\plain\\f0\\fs22\\qc\\sa120 "
        + esc("рег. № ")
        + "\\b "
        + var("reg_nomer")
        + "\\b0 "
        + esc(" от ")
        + var("reg_date")
        + esc(", вх. № ")
        + var("vh_nom")
        + "\\par\n"
    )

    parts.append(section("I. Картотекиране"))
    parts.append(TABLE)
    parts.append(field_row("Картотекиран за", var("kartotekiran")))
    parts.append(dated_row("Група", var("group"), "от дата", var("group_date")))
    parts.append(field_row("Състояние на картона", var("cond")))
    parts.append(field_row("Информация за състоянието", var("cond_info")))

    parts.append(section("II. Адрес и жилищно положение"))
    parts.append(TABLE)
    parts.append(dated_row("Настоящ адрес", var("address"), "от дата", var("add_date")))
    parts.append(field_row("Вид на обитаваното жилище", var("ap_type")))
    parts.append(field_row("Основание за обитаване", var("obit_type")))
    parts.append(field_row("Жилищни условия", var("ap_notes")))

    parts.append(section("III. Социално и имотно състояние"))
    parts.append(TABLE)
    parts.append(field_row("Тежко социално положение", var("hard_life")))
    parts.append(field_row("Самотен родител", var("alone")))
    parts.append(dated_row("Проверката е извършена от", var("check_hard_prs"), "на дата", var("check_hard_date")))
    parts.append(field_row("Доход на семейството (лв.)", var("dohod")))
    parts.append(field_row("Сделки с недвижими имоти", var("nedv_sdelki")))
    parts.append(field_row("Друго имущество", var("dr_im")))
    parts.append(dated_row("Последна декларация №", var("last_dekl_num"), "от дата", var("last_dekl_date")))
    parts.append(dated_row("Протокол на комисията №", var("prot_num"), "от дата", var("prot_date")))

    parts.append(section("IV. Членове на семейството"))
    parts.append("\\pard\\plain\\f0\\fs22\\ql\\sa60 " + var("chlenove") + "\\par\n")

    parts.append(section("V. Класиране"))
    parts.append("\\pard\\plain\\f0\\fs22\\ql\\sa60 " + var("notes") + "\\par\n")

    parts.append(section("VI. Бележки"))
    parts.append("\\pard\\plain\\f0\\fs22\\ql\\sa60\\keepn " + var("notes1") + "\\par\n")

    # Date and signatures, kept together at the end of the sheet: the
    # clerk's name under the line the clerk signs on.
    left, label = 4400, 1900
    sign = "\\trowd\\trgaph85\\trleft0\\trkeep\\cellx%d\\cellx%d\\cellx%d\n" % (left, left + label, TEXT_W)

    def sign_row(cells, keep=True):
        out = sign
        for align, content in zip(("ql", "qr", "qc"), cells):
            out += "\\pard\\intbl\\%s%s %s\\cell\n" % (align, "\\keepn" if keep else "", content)
        return out + "\\row\n"

    dots = esc("........................................")
    parts.append("\\pard\\plain\\f0\\fs22\\sb120\\keepn\\par\n")
    parts.append(sign_row([esc("Дата: ") + var("date_now"), esc("Изготвил:"), dots]))
    parts.append(sign_row(["", "", "{\\fs20 " + var("podpis_name") + "}"]))
    parts.append(sign_row(["\\sb240 " + esc("Заявител: ") + dots, "", ""], keep=False))
    parts.append("\\pard\\plain\\f0\\fs22\\par\n")
    return "".join(parts)


def document():
    head = (
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1026"
        "{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}{\\f1\\fswiss\\fcharset204 Arial;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red235\\green235\\blue235;}\n"
        "{\\info{\\title " + esc("Картон за картотекиране на граждани с жилищни нужди") + "}}\n"
        "\\paperw%d\\paperh%d\\margl%d\\margr%d\\margt%d\\margb%d\\widowctrl\n"
        % (PAPER_W, PAPER_H, MARGIN_L, MARGIN_R, MARGIN_T, MARGIN_B)
    )
    footer = (
        "{\\footer\\pard\\plain\\f0\\fs16\\qr "
        + esc("Картон рег. № ")
        + var("reg_nomer")
        + esc(", стр. ")
        + "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
        + esc(" от ")
        + "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}"
        + "\\par}\n"
    )
    return head + footer + body() + "}\n"


def main():
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUTPUT
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(document().encode("ascii"))


if __name__ == "__main__":
    main()
