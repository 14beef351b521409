#!/usr/bin/python3
# Writes small.xls with xlwt (Debian package python3-xlwt), a writer independent
# of our reader. Run once: python3 small_xls.py; the file is kept in the repository.
import datetime
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
first = book.add_sheet("Stückliste")
first.write(0, 0, "Artikel")
first.write(0, 1, "Menge")
first.write(0, 2, "Preis")
first.write(1, 0, "Schraube M4 × 20")
first.write(1, 1, 250)
first.write(1, 2, 0.125)
first.write(2, 0, "Mutter „rund“")
first.write(2, 1, -3)
first.write(2, 2, 1234567.5)
first.write(3, 0, "Lieferung")
first.write(3, 2, datetime.date(2024, 3, 5), xlwt.easyxf(num_format_str="DD.MM.YYYY"))
first.write(4, 0, True)
first.write(4, 1, False)
book.add_sheet("Leer")
second = book.add_sheet("Zweites")
second.write(1, 1, "B2")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "small.xls"))
