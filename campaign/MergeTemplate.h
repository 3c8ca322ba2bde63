#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace campaign {

// Where a merged text sits in the message; the sentences that refuse a
// text name it.
enum class MergePlace { Subject, Body, AttachmentName };

// "邮件标题", "邮件正文", "附件名".
std::string_view MergePlaceName(MergePlace place);

// A text that cannot be merged: a field the list has no column for, or a
// condition that does not close. The text is a Chinese sentence (UTF-8)
// naming the field and where it is.
class EMergeText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a value goes into the text around it: as it is (a plain body), with
// HTML's special characters escaped (an HTML body: a name "<script>" stays
// text), or on one line (a header: a line break in a value would end the
// header and start another).
enum class MergeEscape { None, Html, Header };

// One row as the texts see it, every text UTF-8. The columns are in the
// order of the field names the text was parsed with; a missing one is empty.
struct MergeValues {
  std::string_view address;
  std::string_view name;
  const std::vector<std::string>* columns = nullptr;
  std::string_view unsubscribe;  // the row's own unsubscribe link
};

// The field a text names for a column: the row's address for "mail", its
// name for "姓名" and "name", its unsubscribe link for "unsubscribe", else
// the column of that name. -1: none.
inline constexpr int kUnsubscribeField = -4;
inline constexpr int kAddressField = -3;
inline constexpr int kNameField = -2;
inline constexpr int kNoField = -1;
int FieldIndexOf(std::string_view name, const std::vector<std::string>& fieldNames);

// A text with fields and conditions, parsed once and merged with each row
// without being read again:
//   <%姓名%> <%name%> <%公司%>      the row's value (any column's name)
//   <%mail%>                        the row's address
//   <%unsubscribe%>                 the row's unsubscribe link
//   <%姓名|客户%>                    "客户" when the value is empty
//   <%如果 公司%>…<%否则%>…<%结束%>   text shown when the value is not
//                                   empty, else the other text
//   <%如果 城市=北京%>…<%结束%>       … when the value is exactly this
// English keywords do the same: <%if …%>, <%else%>, <%end%>. Conditions
// nest. A "<%" without a "%>" after it is text.
class MergeText {
 public:
  MergeText() = default;
  // Throws EMergeText for a field not in the list or a condition that
  // does not close.
  MergeText(std::string_view text, const std::vector<std::string>& fieldNames, MergePlace place);

  void AppendTo(std::string& out, const MergeValues& row, MergeEscape escape) const;
  std::string For(const MergeValues& row, MergeEscape escape) const {
    std::string out;
    AppendTo(out, row, escape);
    return out;
  }
  // The fields this row would leave blank: a value that is empty where
  // the text shows it and gives no default. Names as the text writes them.
  void EmptyFields(const MergeValues& row, std::vector<std::string>& names) const;
  // Whether the text names no field: it is the same for every row.
  bool Fixed() const;

 private:
  enum class Kind : std::uint8_t { Text, Field, Test, Jump };
  struct Step {
    Kind kind = Kind::Text;
    bool hasDefault = false;  // Field
    bool equals = false;      // Test: against `text`; else: not empty
    int field = kNoField;
    std::size_t next = 0;  // Test: the step when it fails; Jump: the step
    std::string text;      // the text, the default, or the value compared
    std::string name;      // the field as written, for EmptyFields
  };

  template <typename Visit>
  void Walk(const MergeValues& row, Visit&& visit) const;

  std::vector<Step> steps_;
};

// The value with every control character (CR, LF, TAB, …) a space; a CR
// LF pair is one space.
std::string OneLine(std::string_view value);

}  // namespace campaign
