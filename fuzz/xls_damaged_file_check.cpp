// The .xls that overflows libfreexl's stack, through the real reader in this
// build, where the address sanitizer makes the overrun fatal: the reading
// process dies, this one says the file is damaged, naming it, and goes on
// to read a sound workbook.
#include <cstdio>
#include <string>

#include "recipients/AddressFiles.h"
#include "recipients/XlsWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string damaged = argv[1];
  try {
    const recipients::XlsWorkbook book = recipients::XlsWorkbook::Open(damaged);
    for (std::size_t sheet = 0; sheet < book.SheetNames().size(); ++sheet) book.ReadSheet(sheet);
    std::fprintf(stderr, "the damaged file was read\n");
    return 1;
  } catch (const recipients::FileError& error) {
    if (std::string(error.what()) != "无法读取“" + damaged + "”：文件已损坏") {
      std::fprintf(stderr, "unexpected: %s\n", error.what());
      return 1;
    }
  }
  const recipients::XlsWorkbook sound = recipients::XlsWorkbook::Open(argv[2]);
  return sound.ReadSheet(0).empty() ? 1 : 0;
}
