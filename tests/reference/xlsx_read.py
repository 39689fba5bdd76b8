#!/usr/bin/env python3
"""Reads an .xlsx workbook with openpyxl and prints it as JSON:
{"sheets": [names in order], "cells": {sheet: [[row, column, data_type, value], ...]}}.
data_type is openpyxl's: "n" number, "s" text, "b" boolean, "d" date (value in ISO form)."""
import datetime
import json
import sys

import openpyxl


def plain(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def main(path):
    workbook = openpyxl.load_workbook(path)
    result = {"sheets": workbook.sheetnames, "cells": {}}
    for sheet in workbook.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells.append([cell.row, cell.column, cell.data_type, plain(cell.value)])
        result["cells"][sheet.title] = cells
    print(json.dumps(result, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
