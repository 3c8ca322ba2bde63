#pragma once
#include <string>

namespace campaign {

// The plain text of an HTML body (UTF-8 in and out), for readers that show
// no HTML and for spam filters, which distrust a message of HTML alone.
// Fields and conditions ("<%…%>") stay in it as they are, to be merged per
// row like the body's.
//
// The text reads as a browser shows the body: what the head, styles,
// scripts and comments (Word's and Outlook's conditional ones too) hold is
// left out; runs of blanks become one space, except in <pre>; a block
// (paragraph, heading, list item, table row, ...) starts a line, with no
// blank line between two blocks, and <br> ends a line; cells of a row are
// apart by a tab; an image gives its alt text; character references are
// decoded (a non-breaking space is a plain space), an unknown one stays as
// typed. Bytes that are not UTF-8 become U+FFFD. Any input is read in one
// pass, without recursion.
std::string PlainTextOfHtml(const std::string& html);

}  // namespace campaign
