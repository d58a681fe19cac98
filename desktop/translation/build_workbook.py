#!/usr/bin/python3
"""Writes the translation workbook "Quorvan.translate.xls".

    build_workbook.py TEXTS.tsv OUT.xls
        TEXTS.tsv: a header line (English and the language codes in the
        workbook's column order), then one line per English text with its
        translation for every language, tab-separated. Every cell must be
        filled. Column A of the workbook gets the English text, B onwards the
        languages; the header is not written.

    build_workbook.py --json ROWS.json OUT.xls
        ROWS.json: a list of rows, each a list of cells (text, number or
        null for an absent cell), written as they are from cell A1 on.
"""
import json
import sys

import xlwt

LANGUAGES = ["ENG", "CSY", "SKY", "POR", "FRA", "GER", "ENG_POST", "RUS", "UKR", "GRE",
             "ENG_BUS", "POL", "ITA", "SPA", "ENG_UTIL", "DUT", "MLY", "ARA", "TUR", "ISR"]


def read_texts(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    header = lines[0].split("\t")
    if header != ["English"] + LANGUAGES:
        sys.exit(f"{path}:1: the header must be English and the codes {' '.join(LANGUAGES)}")
    rows, seen = [], set()
    for number, line in enumerate(lines[1:], start=2):
        if not line:
            continue
        cells = line.split("\t")
        if len(cells) != len(header) or any(not c.strip() for c in cells):
            sys.exit(f"{path}:{number}: {len(header)} filled cells expected, got {cells!r}")
        if cells[0] in seen:
            sys.exit(f"{path}:{number}: {cells[0]!r} appears twice")
        seen.add(cells[0])
        rows.append(cells)
    return rows


def write_workbook(rows, path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Translate")
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell is not None:
                sheet.write(r, c, cell)
    book.save(path)


def main(argv):
    if len(argv) == 4 and argv[1] == "--json":
        with open(argv[2], encoding="utf-8") as f:
            write_workbook(json.load(f), argv[3])
    elif len(argv) == 3:
        write_workbook(read_texts(argv[1]), argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
