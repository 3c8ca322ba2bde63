"""Writes the workbooks the bounded-reading tests open.

make_workbook.py KIND PATH [ROWS]
  sparse    ROWS rows, each an address in A and one cell in the last column (XFD)
  bomb      a sheet of 64 MB of blanks, which deflate to a few tens of KB
  letters   a cell whose reference has more letters than any column
"""
import sys
import zipfile

RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"'
        ' Target="worksheets/sheet1.xml"/></Relationships>')
WORKBOOK = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
            ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="名单" sheetId="1" r:id="rId1"/></sheets></workbook>')
HEAD = '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
TAIL = '</sheetData></worksheet>'


def inline(ref, text):
    return f'<c r="{ref}" t="inlineStr"><is><t>{text}</t></is></c>'


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as book:
        book.writestr('xl/_rels/workbook.xml.rels', RELS)
        book.writestr('xl/workbook.xml', WORKBOOK)
        with book.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as sheet:
            sheet.write(HEAD.encode())
            if kind == 'sparse':
                rows = int(sys.argv[3])
                for r in range(1, rows + 1):
                    sheet.write((f'<row r="{r}">' + inline(f'A{r}', f'u{r}@example.com') +
                                 inline(f'XFD{r}', 'x') + '</row>').encode())
            elif kind == 'bomb':
                blanks = b' ' * (1024 * 1024)
                for _ in range(64):
                    sheet.write(blanks)
            elif kind == 'letters':
                sheet.write(('<row r="1">' + inline('A1', 'a@example.com') + inline('A' * 40 + '1', 'far') +
                             inline('B1', 'b') + '</row>').encode())
            sheet.write(TAIL.encode())


main()
