/*
 * Compiles a merge template once into a flat list of steps (literal text, field values, condition
 * tests and jumps) and replays it for each row without parsing again. The constructor scans tags
 * left to right, keeping a stack of open conditions so that each test's failure target and each
 * else's jump target are filled in when the matching else or end arrives. Walk follows those
 * indices; AppendTo and EmptyFields are two visitors over the same walk. Neither parsing nor
 * walking recurses, so nesting depth costs only entries in a vector.
 */
#include "campaign/MergeTemplate.h"

#include <utility>

#include "platform/AsciiText.h"

namespace campaign {

namespace {

constexpr std::string_view kOpen = "<%";
constexpr std::string_view kClose = "%>";
// The ideographic space a Chinese keyboard types between words.
constexpr std::string_view kWideSpace = "\xE3\x80\x80";
constexpr std::string_view kWideEquals = "\xEF\xBC\x9D";  // ＝

// ASCII blanks and ideographic spaces are stripped in turn until neither is left at either end, so
// a mix such as blank, ideographic space, blank around a word all goes.
std::string_view Trimmed(std::string_view text) {
  for (;;) {
    text = platform::ascii::Trim(text);
    if (text.starts_with(kWideSpace)) {
      text.remove_prefix(kWideSpace.size());
    } else if (text.ends_with(kWideSpace)) {
      text.remove_suffix(kWideSpace.size());
    } else {
      return text;
    }
  }
}

// The Chinese keyword must match exactly; the English one matches in any letter case.
bool IsKeyword(std::string_view word, std::string_view chinese, std::string_view english) {
  return word == chinese || platform::ascii::SameText(word, english);
}

// The condition's field and value when the tag opens a condition: the
// keyword, then a blank (ASCII or ideographic).
bool ConditionOf(std::string_view inner, std::string_view& rest) {
  for (const std::string_view keyword : {std::string_view("如果"), std::string_view("if")}) {
    // The text must be longer than the keyword, so a bare keyword is not a condition and front()
    // below always has a byte to read.
    if (inner.size() <= keyword.size() || !platform::ascii::StartsWithText(inner, keyword)) continue;
    const std::string_view after = inner.substr(keyword.size());
    // A blank must follow the keyword: "<%iffy%>" names a field, not a condition on "fy".
    if (!platform::ascii::IsBlank(after.front()) && !after.starts_with(kWideSpace)) continue;
    rest = Trimmed(after);
    return true;
  }
  return false;
}

std::string Tag(std::string_view inner) { return std::string(kOpen) + std::string(inner) + std::string(kClose); }

bool Blank(std::string_view value) { return Trimmed(value).empty(); }

// Escapes the five characters HTML treats specially: "A&B" becomes "A&amp;B".
void AppendHtml(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

void AppendOneLine(std::string& out, std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    // Control bytes and DEL become a space; bytes from 0x80 up pass untouched, so UTF-8 survives.
    // "a\r\nb\tc" gives "a b c".
    if (byte < 0x20 || byte == 0x7F) {
      if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += value[i];
    }
  }
}

void Append(std::string& out, std::string_view value, MergeEscape escape) {
  switch (escape) {
    case MergeEscape::None:
      out += value;
      break;
    case MergeEscape::Html:
      AppendHtml(out, value);
      break;
    case MergeEscape::Header:
      AppendOneLine(out, value);
      break;
  }
}

// The reserved negative fields are answered first; any other negative index, a missing column list
// or a column past the row's end gives an empty value.
std::string_view ValueOf(const MergeValues& row, int field) {
  switch (field) {
    case kAddressField:
      return row.address;
    case kNameField:
      return row.name;
    case kUnsubscribeField:
      return row.unsubscribe;
    default:
      break;
  }
  if (field < 0 || row.columns == nullptr || static_cast<std::size_t>(field) >= row.columns->size()) return {};
  return (*row.columns)[static_cast<std::size_t>(field)];
}

}  // namespace

std::string_view MergePlaceName(MergePlace place) {
  // AttachmentName, and any value outside the enum, reaches the return after the switch.
  switch (place) {
    case MergePlace::Subject:
      return "邮件标题";
    case MergePlace::Body:
      return "邮件正文";
    case MergePlace::AttachmentName:
      break;
  }
  return "附件名";
}

int FieldIndexOf(std::string_view name, const std::vector<std::string>& fieldNames) {
  name = Trimmed(name);
  // Reserved names are tried before the columns, so a column headed "mail" or "name" can never be
  // named; "mail" and "unsubscribe" match only in this exact case.
  if (name == "mail") return kAddressField;
  if (name == "unsubscribe") return kUnsubscribeField;
  if (name == "姓名" || platform::ascii::SameText(name, "name")) return kNameField;
  // Exact matches win over the case-insensitive pass: with columns "city" and "City", <%City%>
  // picks "City" even when it comes second.
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    if (Trimmed(fieldNames[i]) == name) return static_cast<int>(i);
  }
  // A heading typed "City" is still <%city%>.
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    if (platform::ascii::SameText(Trimmed(fieldNames[i]), name)) return static_cast<int>(i);
  }
  return kNoField;
}

MergeText::MergeText(std::string_view text, const std::vector<std::string>& fieldNames, MergePlace place) {
  const std::string where(MergePlaceName(place));
  const auto fieldOf = [&](std::string_view name) {
    const int field = FieldIndexOf(name, fieldNames);
    if (field == kNoField) {
      throw EMergeText(where + "中的字段 " + Tag(Trimmed(name)) + " 在地址列表中没有对应的列");
    }
    return field;
  };
  // An entry per condition not yet ended: its test step, its else jump and its tag as written, for
  // the error sentences.
  struct Open {
    std::size_t test;
    std::size_t jump = 0;  // the step that skips the otherwise-branch; 0: none yet
    std::string tag;
  };
  std::vector<Open> open;
  // A step a condition jumps to starts a text of its own: the text before
  // it belongs to the branch.
  std::size_t target = 0;
  // Text joins the previous text step only when that step is not before `target`. In "<%if
  // a%>x<%end%>y" the end makes step 2 the test's target; without that rule "y" would join "x" and
  // vanish whenever a is blank.
  const auto addText = [this, &target](std::string_view piece) {
    if (piece.empty()) return;
    if (steps_.size() > target && steps_.back().kind == Kind::Text) {
      steps_.back().text += piece;
    } else {
      steps_.push_back(Step{Kind::Text, false, false, kNoField, 0, std::string(piece), {}});
    }
  };

  std::size_t from = 0;
  for (;;) {
    std::size_t start = text.find(kOpen, from);
    // When no "%>" follows the next "<%", the rest of the text is plain text and the loop ends.
    const std::size_t end = start == std::string_view::npos ? start : text.find(kClose, start + kOpen.size());
    if (end == std::string_view::npos) break;
    // "a <% b <%name%>": the tag is the last opening before the close.
    start = text.rfind(kOpen, end - kOpen.size());
    addText(text.substr(from, start - from));
    from = end + kClose.size();
    const std::string_view written = text.substr(start + kOpen.size(), end - start - kOpen.size());
    const std::string_view inner = Trimmed(written);

    std::string_view condition;
    if (ConditionOf(inner, condition)) {
      Step test{Kind::Test, false, false, kNoField, 0, {}, {}};
      // The value is split at the first '=' or full-width equals, whichever comes first; with
      // neither, equalsAt stays npos and the test checks for a value that is not blank. "城市=北京"
      // tests the column 城市 against 北京.
      std::size_t equalsAt = condition.find('=');
      std::size_t equalsSize = 1;
      if (const std::size_t wide = condition.find(kWideEquals); wide < equalsAt) {
        equalsAt = wide;
        equalsSize = kWideEquals.size();
      }
      const std::string_view name = Trimmed(condition.substr(0, equalsAt));
      if (name.empty()) throw EMergeText(where + "中的条件 " + Tag(inner) + " 没有写出字段名");
      test.field = fieldOf(name);
      if (equalsAt != std::string_view::npos) {
        test.equals = true;
        test.text = std::string(Trimmed(condition.substr(equalsAt + equalsSize)));
      }
      open.push_back(Open{steps_.size(), 0, Tag(inner)});
      steps_.push_back(std::move(test));
    } else if (IsKeyword(inner, "否则", "else")) {
      if (open.empty()) throw EMergeText(where + "中的 " + Tag(inner) + " 前面没有对应的 <%如果 …%>");
      if (open.back().jump != 0) {
        throw EMergeText(where + "中的条件 " + open.back().tag + " 有不止一个 " + Tag(inner));
      }
      // A jump index of 0 can mean "none yet", because a jump always follows its condition's test
      // step and so is never step 0.
      open.back().jump = steps_.size();
      steps_.push_back(Step{Kind::Jump, false, false, kNoField, 0, {}, {}});
      // The failing test now lands just past the jump, at the start of the otherwise branch.
      steps_[open.back().test].next = steps_.size();
      target = steps_.size();
    } else if (IsKeyword(inner, "结束", "end")) {
      if (open.empty()) throw EMergeText(where + "中的 " + Tag(inner) + " 前面没有对应的 <%如果 …%>");
      const Open closed = open.back();
      open.pop_back();
      // With an otherwise branch, the jump skips to here and the test already points into that
      // branch; without one, the failing test skips straight to here.
      if (closed.jump != 0) {
        steps_[closed.jump].next = steps_.size();
      } else {
        steps_[closed.test].next = steps_.size();
      }
      target = steps_.size();
    } else {
      Step field{Kind::Field, false, false, kNoField, 0, {}, {}};
      // Only the first '|' splits: the name is before it and the rest, trimmed, is the default.
      const std::size_t bar = inner.find('|');
      field.name = std::string(Trimmed(inner.substr(0, bar)));
      field.field = fieldOf(field.name);
      if (bar != std::string_view::npos) {
        field.hasDefault = true;
        field.text = std::string(Trimmed(inner.substr(bar + 1)));
      }
      steps_.push_back(std::move(field));
    }
  }
  addText(text.substr(from));
  if (!open.empty()) throw EMergeText(where + "中的条件 " + open.back().tag + " 缺少对应的 <%结束%>");
}

template <typename Visit>
void MergeText::Walk(const MergeValues& row, Visit&& visit) const {
  std::size_t i = 0;
  // Every test and jump points past itself, so i only grows and the walk takes at most one visit
  // per step.
  while (i < steps_.size()) {
    const Step& step = steps_[i];
    switch (step.kind) {
      case Kind::Text:
      case Kind::Field:
        visit(step);
        ++i;
        break;
      case Kind::Test: {
        const std::string_view value = ValueOf(row, step.field);
        // The compared text was trimmed when parsed, so only the row's value needs trimming; the
        // match is exact, byte for byte.
        const bool holds = step.equals ? Trimmed(value) == step.text : !Blank(value);
        i = holds ? i + 1 : step.next;
        break;
      }
      case Kind::Jump:
        i = step.next;
        break;
    }
  }
}

void MergeText::AppendTo(std::string& out, const MergeValues& row, MergeEscape escape) const {
  Walk(row, [&](const Step& step) {
    if (step.kind == Kind::Text) {
      out += step.text;
      return;
    }
    const std::string_view value = ValueOf(row, step.field);
    // The default is the template's own text, written for this place.
    if (step.hasDefault && Blank(value)) {
      out += step.text;
    } else {
      Append(out, value, escape);
    }
  });
}

void MergeText::EmptyFields(const MergeValues& row, std::vector<std::string>& names) const {
  Walk(row, [&](const Step& step) {
    // Only steps on the branches this row takes are visited, so a field inside a condition that
    // fails is never reported as blank.
    if (step.kind != Kind::Field || step.hasDefault || !Blank(ValueOf(row, step.field))) return;
    const std::string tag = Tag(step.name);
    // Names already in the list, from this text or another the caller checked first, are not added
    // again.
    for (const std::string& name : names) {
      if (name == tag) return;
    }
    names.push_back(tag);
  });
}

bool MergeText::Fixed() const {
  // A template with any condition has a test step, so it is never fixed even if it names no field.
  return steps_.empty() || (steps_.size() == 1 && steps_.front().kind == Kind::Text);
}

std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendOneLine(out, value);
  return out;
}

}  // namespace campaign
