#pragma once
#include <string>
#include <string_view>

namespace mail {

// Text in the bytes of a charset, with the label that names them.
struct TEncodedText {
  std::string charset;  // "GB2312", "GBK", "UTF-8", ...
  std::string bytes;
};

// Unicode text (UTF-8) in the narrowest charset that holds every one of
// its characters: GB2312, then GBK, then UTF-8, which holds them all (and
// the euro sign, which GBK lacks).
TEncodedText EncodeByContent(std::string_view utf8);

// The same, but the charset the user asked for (a label such as "gb2312",
// "big5" or "utf-8", any case) wins when it is one the program can write
// and it holds the text.
TEncodedText EncodeWithPreferredCharset(std::string_view utf8, std::string_view preferred);

// Whether code page 936 bytes hold only characters of GBK proper: its
// single byte 0x80 (the euro sign) is Microsoft's own, and readers that
// know GBK take it for an error.
bool FitsGbk(std::string_view cp936Bytes);

// Whether GBK bytes hold only characters of GB2312 (ASCII included), so
// that they may go out under the label "GB2312".
bool FitsGb2312(std::string_view gbkBytes);

// The transfer encoding a MIME body of these bytes needs: "7bit" for 7-bit
// text in lines of at most 998 bytes; otherwise "quoted-printable" for
// mostly ASCII text and "base64" for the rest.
std::string ChooseTransferEncoding(std::string_view bytes);

}  // namespace mail
