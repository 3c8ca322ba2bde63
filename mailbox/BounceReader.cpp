#include "mailbox/BounceReader.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/AsciiText.h"

namespace mailbox {
namespace {

namespace ascii = platform::ascii;

// GMime keeps its charset tables and parser options process-wide.
GMimeParserOptions* ParserOptions() {
  static GMimeParserOptions* options = [] {
    g_mime_init();
    GMimeParserOptions* made = g_mime_parser_options_new();
    // Chinese servers and mail programs write raw GBK in headers as often as
    // encoded words; UTF-8 is tried first since it rarely fits by chance.
    static const char* fallback[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(made, fallback);
    g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_parameter_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
    return made;
  }();
  return options;
}

template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

std::string_view HeaderOf(GMimeObject* object, const char* name) {
  const char* value = g_mime_object_get_header(object, name);
  return value == nullptr ? std::string_view() : ascii::Trim(value);
}

bool IsType(GMimeObject* object, const char* type, const char* subtype) {
  GMimeContentType* contentType = g_mime_object_get_content_type(object);
  return contentType != nullptr && g_mime_content_type_is_type(contentType, type, subtype);
}

// A leaf's content with its transfer encoding undone, charset untouched.
std::string DecodedContent(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  GMimeStream* sink = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(content, sink);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink));
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(sink);
  return out;
}

std::string WholeObject(GMimeObject* object) {
  GMimeStream* sink = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, nullptr, sink);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink));
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(sink);
  return out;
}

// The parts a report is made of, outside any message it returns: the
// returned message is our own campaign text and proves nothing.
struct Parts {
  std::vector<std::string> statusBlocks;  // message/delivery-status contents
  std::vector<GMimeTextPart*> textParts;  // owned by the message; converted only when a notice is read
  bool isReport = false;

  // The text parts in UTF-8, one after another.
  std::string Text() const {
    std::string text;
    for (GMimeTextPart* part : textParts) {
      char* converted = g_mime_text_part_get_text(part);
      if (converted == nullptr) continue;
      text.append(converted).append("\n");
      g_free(converted);
    }
    return text;
  }
};

void Collect(GMimeObject* object, Parts& parts, int depth) {
  if (object == nullptr || depth > 8) return;
  if (GMIME_IS_MULTIPART(object)) {
    if (IsType(object, "multipart", "report")) {
      const char* reportType = g_mime_content_type_get_parameter(g_mime_object_get_content_type(object), "report-type");
      if (reportType != nullptr && (ascii::SameText(reportType, "delivery-status") ||
                                    ascii::SameText(reportType, "global-delivery-status")))
        parts.isReport = true;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) Collect(g_mime_multipart_get_part(multipart, i), parts, depth + 1);
    return;
  }
  const bool statusPart = IsType(object, "message", "delivery-status") || IsType(object, "message", "global-delivery-status");
  if (GMIME_IS_MESSAGE_PART(object)) {
    // Some parsers' idea of message/global-delivery-status: a message.
    if (statusPart) parts.statusBlocks.push_back(WholeObject(object));
    return;
  }
  if (!GMIME_IS_PART(object)) return;
  if (statusPart) {
    parts.statusBlocks.push_back(DecodedContent(GMIME_PART(object)));
  } else if (GMIME_IS_TEXT_PART(object) && IsType(object, "text", "plain")) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition != nullptr && g_mime_content_disposition_is_attachment(disposition)) return;
    parts.textParts.push_back(GMIME_TEXT_PART(object));
  } else if (IsType(object, "text", "rfc822-headers")) {
    return;  // the returned headers: ours
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); }
bool IsWordByte(char c) { return IsUpperOrDigit(c) || (c >= 'a' && c <= 'z') || c == '_'; }

// "5.1.1" in a text: class 2, 4 or 5, one to three digits each after.
std::string EnhancedStatusIn(std::string_view text) {
  for (std::size_t i = 0; i + 4 < text.size(); ++i) {
    const char c = text[i];
    if ((c != '2' && c != '4' && c != '5') || text[i + 1] != '.') continue;
    if (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.')) continue;
    std::size_t j = i + 2;
    std::size_t digits = 0;
    while (j < text.size() && IsDigit(text[j]) && digits < 4) ++j, ++digits;
    if (digits == 0 || digits > 3 || j >= text.size() || text[j] != '.') continue;
    std::size_t k = j + 1;
    digits = 0;
    while (k < text.size() && IsDigit(text[k]) && digits < 4) ++k, ++digits;
    if (digits == 0 || digits > 3) continue;
    if (k < text.size() && (IsDigit(text[k]) || (text[k] == '.' && k + 1 < text.size() && IsDigit(text[k + 1]))))
      continue;  // part of an IP address or a version
    return std::string(text.substr(i, k - i));
  }
  return {};
}

// An SMTP reply code of failure ("550", "452") standing alone in a text.
std::string ReplyCodeIn(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if ((text[i] != '4' && text[i] != '5') || !IsDigit(text[i + 1]) || !IsDigit(text[i + 2])) continue;
    if (text[i + 1] > '5') continue;
    if (i > 0 && (IsWordByte(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == '-' || text[i - 1] == '/')) continue;
    if (i + 3 < text.size() && (IsWordByte(text[i + 3]) || text[i + 3] == '.' || text[i + 3] == ':')) continue;
    return std::string(text.substr(i, 3));
  }
  return {};
}

bool IsAddressByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;  // international addresses
  return IsWordByte(c) || std::string_view("!#$%&'*+-/=?^`{|}~.").find(c) != std::string_view::npos;
}

bool IsDomainByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || IsWordByte(c) || c == '-' || c == '.';
}

// The first address in a text, "<" and ">" and a trailing dot removed.
std::string AddressIn(std::string_view text) {
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && IsAddressByte(text[begin - 1])) --begin;
    std::size_t end = at + 1;
    while (end < text.size() && IsDomainByte(text[end])) ++end;
    while (end > at + 1 && text[end - 1] == '.') --end;
    while (begin < at && text[begin] == '.') ++begin;
    if (begin == at || end == at + 1) continue;
    if (text.substr(at + 1, end - at - 1).find('.') == std::string_view::npos) continue;
    return std::string(text.substr(begin, end - begin));
  }
  return {};
}

// A DSN field's value after its type: "rfc822; a@b" gives "a@b".
std::string TypedAddress(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  if (semicolon != std::string_view::npos) value.remove_prefix(semicolon + 1);
  value = ascii::Trim(value);
  if (value.size() >= 2 && value.front() == '<' && value.back() == '>') value = value.substr(1, value.size() - 2);
  return std::string(ascii::Trim(value));
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The fields of one block of a delivery-status part, continuation lines
// joined; names lower-cased.
struct Field {
  std::string name;
  std::string value;
};

std::vector<std::vector<Field>> StatusGroups(std::string_view content) {
  std::vector<std::vector<Field>> groups(1);
  for (std::string_view line : Lines(content)) {
    if (ascii::Trim(line).empty()) {
      if (!groups.back().empty()) groups.emplace_back();
      continue;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !groups.back().empty()) {
      groups.back().back().value.append(" ").append(ascii::Trim(line));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    groups.back().push_back({ascii::LowerCase(ascii::Trim(line.substr(0, colon))),
                             std::string(ascii::Trim(line.substr(colon + 1)))});
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

std::string_view FieldOf(const std::vector<Field>& group, std::string_view name) {
  for (const Field& field : group)
    if (field.name == name) return field.value;
  return {};
}

// RFC 3464: the first block describes the message, each later block one
// recipient. Action and Status decide; "delayed" is a warning.
void ReadStatusBlock(std::string_view content, Verdict& verdict, bool& anyAddress) {
  for (const std::vector<Field>& group : StatusGroups(content)) {
    const std::string_view finalField = FieldOf(group, "final-recipient");
    if (finalField.empty()) continue;
    anyAddress = true;
    const std::string action = ascii::LowerCase(FieldOf(group, "action"));
    const std::string_view statusField = FieldOf(group, "status");
    const std::string_view diagnostic = FieldOf(group, "diagnostic-code");
    std::string status = EnhancedStatusIn(statusField);
    if (status.empty()) status = EnhancedStatusIn(diagnostic);
    const bool delayed = action == "delayed";
    const bool failed = action == "failed";
    if (!delayed && !failed) continue;  // delivered, relayed, expanded: good news
    BouncedAddress bounced;
    const std::string original = TypedAddress(FieldOf(group, "original-recipient"));
    const std::string final = TypedAddress(finalField);
    bounced.address = original.empty() ? final : original;
    if (!original.empty() && !ascii::SameText(original, final)) bounced.finalAddress = final;
    // A failure without a status is final unless the server's code says 4xx.
    const std::string code = status.empty() ? ReplyCodeIn(diagnostic) : status;
    bounced.permanent = failed && (code.empty() || code.front() == '5');
    bounced.status = status;
    bounced.diagnostic = std::string(diagnostic);
    if (bounced.address.empty()) continue;
    verdict.bounced.push_back(std::move(bounced));
  }
}

// What the text bodies of non-standard notices say about the whole message.
constexpr std::array kPermanentPhrases = {
    std::string_view("could not be delivered"),
    std::string_view("couldn't be delivered"),
    std::string_view("was not delivered"),
    std::string_view("wasn't able to deliver"),
    std::string_view("permanent error"),
    std::string_view("permanent fatal error"),
    std::string_view("delivery has failed"),
    std::string_view("delivery to the following recipient"),
    std::string_view("following address(es) failed"),
    std::string_view("undeliverable"),
    std::string_view("unable to deliver"),
    std::string_view("message could not be delivered"),
    std::string_view("\xe9\x80\x80\xe4\xbf\xa1"),                          // 退信
    std::string_view("\xe6\x97\xa0\xe6\xb3\x95\xe6\x8a\x95\xe9\x80\x92"),  // 无法投递
    std::string_view("\xe6\x8a\x95\xe9\x80\x92\xe5\xa4\xb1\xe8\xb4\xa5"),  // 投递失败
    std::string_view("\xe5\x8f\x91\xe9\x80\x81\xe5\xa4\xb1\xe8\xb4\xa5"),  // 发送失败
};
constexpr std::array kDelayPhrases = {
    std::string_view("warning only"),
    std::string_view("not yet been delivered"),
    std::string_view("delivery attempts will continue"),
    std::string_view("will continue to try"),
    std::string_view("will be retried"),
    std::string_view("delivery delayed"),
    std::string_view("has been delayed"),
    std::string_view("temporarily deferred"),
    std::string_view("\xe5\xbb\xb6\xe8\xbf\x9f"),  // 延迟
    std::string_view("\xe5\xbb\xb6\xe6\x97\xb6"),  // 延时
};
// Where a notice starts quoting the returned message: nothing below counts.
constexpr std::array kReturnedMessageMarks = {
    std::string_view("copy of the message"),
    std::string_view("copy of your message"),
    std::string_view("original message follows"),
    std::string_view("original message ---"),
    std::string_view("undelivered message headers"),
    std::string_view("message headers follow"),
    std::string_view("returned message follows"),
};

template <std::size_t N>
bool HasAny(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases)
    if (ascii::FindText(text, phrase) != std::string_view::npos) return true;
  return false;
}

bool FromMailSystem(std::string_view from) {
  const std::string_view local = from.substr(0, from.find('@'));
  return ascii::SameText(local, "mailer-daemon") || ascii::SameText(local, "postmaster") ||
         ascii::StartsWithText(local, "mail-daemon") || ascii::StartsWithText(local, "mailerdaemon");
}

bool SubjectOfBounce(std::string_view subject) {
  constexpr std::array phrases = {
      std::string_view("undelivered mail"), std::string_view("undeliverable"),
      std::string_view("delivery status notification"), std::string_view("failure notice"),
      std::string_view("mail delivery failed"), std::string_view("returned mail"),
      std::string_view("delivery failure"), std::string_view("delayed mail"),
      std::string_view("warning: message"), std::string_view("delivery delayed"),
      std::string_view("\xe9\x80\x80\xe4\xbf\xa1"),  // 退信
      std::string_view("\xe6\x8a\x95\xe9\x80\x92"),  // 投递
  };
  return HasAny(subject, phrases);
}

// A line that opens one recipient's paragraph in a notice: the address
// first, alone or followed by a colon ("<a@b>: host said ...", qmail's
// "<a@b>:", Exim's indented "  a@b").
bool OpensRecipient(std::string_view line, std::string& address) {
  std::size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  if (indent > 4) return false;
  std::string_view rest = line.substr(indent);
  if (rest.empty()) return false;
  std::size_t end;
  if (rest.front() == '<') {
    end = rest.find('>');
    if (end == std::string_view::npos) return false;
    address = AddressIn(rest.substr(1, end - 1));
    ++end;
  } else {
    end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != ':' && rest[end] != '\t') ++end;
    address = AddressIn(rest.substr(0, end));
    if (!address.empty() && address.size() != end) return false;  // an address inside a sentence
  }
  if (address.empty()) return false;
  const std::string_view after = ascii::Trim(rest.substr(end));
  return after.empty() || after.front() == ':' || after.front() == '(' ||
         (end < rest.size() && rest[end] == ':');
}

void ReadNoticeText(std::string_view text, Verdict& verdict) {
  // Only the notice itself: the part before the returned message.
  std::size_t cut = text.size();
  for (std::string_view mark : kReturnedMessageMarks) cut = std::min(cut, ascii::FindText(text, mark));
  text = text.substr(0, cut);
  const bool delay = HasAny(text, kDelayPhrases);
  const bool permanent = !delay && HasAny(text, kPermanentPhrases);

  BouncedAddress* current = nullptr;
  for (std::string_view line : Lines(text)) {
    std::string address;
    if (OpensRecipient(line, address)) {
      bool seen = false;
      for (const BouncedAddress& b : verdict.bounced) seen = seen || ascii::SameText(b.address, address);
      if (seen) {
        current = nullptr;
        continue;
      }
      verdict.bounced.push_back({address, {}, permanent, {}, {}});
      current = &verdict.bounced.back();
      line = line.substr(line.find(':') == std::string_view::npos ? line.size() : line.find(':') + 1);
    }
    if (current == nullptr) continue;
    if (ascii::Trim(line).empty()) continue;
    if (current->diagnostic.size() < 1000) {
      if (!current->diagnostic.empty()) current->diagnostic += ' ';
      current->diagnostic += ascii::Trim(line);
    }
  }
  // Each paragraph's code decides for its address; the notice's own
  // words decide where the server gave none.
  std::vector<BouncedAddress> decided;
  for (BouncedAddress& b : verdict.bounced) {
    b.status = EnhancedStatusIn(b.diagnostic);
    if (b.status.empty()) b.status = ReplyCodeIn(b.diagnostic);
    if (!b.status.empty())
      b.permanent = b.status.front() == '5' && !delay;
    else if (!delay && !permanent)
      continue;
    decided.push_back(std::move(b));
  }
  verdict.bounced = std::move(decided);
}

// `header` gives a header field's value by name, trimmed; empty when none.
template <typename Header>
bool IsAutoReply(const Header& header, std::string_view subject) {
  const std::string_view submitted = header("Auto-Submitted");
  if (!submitted.empty() && !ascii::SameText(submitted, "no")) return true;
  if (!header("X-Autoreply").empty() || !header("X-Autorespond").empty()) return true;
  if (ascii::SameText(header("Precedence"), "auto_reply")) return true;
  constexpr std::array phrases = {
      std::string_view("auto-reply"), std::string_view("autoreply"), std::string_view("auto reply"),
      std::string_view("automatic reply"), std::string_view("out of office"), std::string_view("out of the office"),
      std::string_view("\xe8\x87\xaa\xe5\x8a\xa8\xe5\x9b\x9e\xe5\xa4\x8d"),  // 自动回复
      std::string_view("\xe8\x87\xaa\xe5\x8a\xa8\xe7\xad\x94\xe5\xa4\x8d"),  // 自动答复
      std::string_view("\xe8\x87\xaa\xe5\x8a\xa8\xe5\xba\x94\xe7\xad\x94"),  // 自动应答
      std::string_view("\xe4\xb8\x8d\xe5\x9c\xa8\xe5\x8a\x9e\xe5\x85\xac\xe5\xae\xa4"),  // 不在办公室
  };
  return HasAny(subject, phrases);
}

std::string FirstMailbox(InternetAddressList* list) {
  if (list == nullptr) return {};
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      const char* bare = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      if (bare != nullptr) return bare;
    }
  }
  return {};
}

std::string FromAddress(GMimeMessage* message) { return FirstMailbox(g_mime_message_get_from(message)); }

// The fields of a header block in their order: all most messages of a
// sending mailbox need to be told apart from a report, without the
// objects a whole parse makes. Values are decoded through GMime, as its
// parse would.
class HeaderFields {
 public:
  explicit HeaderFields(std::string_view head) {
    fields_.reserve(32);
    while (!head.empty()) {
      const std::size_t end = head.find('\n');
      std::string_view line = head.substr(0, end);
      const std::size_t next = end == std::string_view::npos ? head.size() : end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) break;
      if (line.front() == ' ' || line.front() == '\t') {
        // A folded line: the field's value reaches to its end.
        if (!fields_.empty()) {
          std::string_view& value = fields_.back().value;
          value = std::string_view(value.data(), static_cast<std::size_t>(line.data() + line.size() - value.data()));
        }
      } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        fields_.push_back({ascii::Trim(line.substr(0, colon)), line.substr(colon + 1)});
      }
      head.remove_prefix(next);
    }
  }

  // The first field of that name, letters of either case alike, trimmed
  // (line breaks of a folded value left in); empty when there is none.
  std::string_view operator()(std::string_view name) const {
    for (const Field& field : fields_)
      if (ascii::SameText(field.name, name)) return ascii::Trim(field.value);
    return {};
  }

  // An unstructured field's text, encoded words and raw 8-bit text decoded
  // to UTF-8.
  std::string Text(std::string_view name) const {
    const std::string raw = Unfolded((*this)(name));
    if (raw.empty()) return {};
    char* decoded = g_mime_utils_header_decode_text(ParserOptions(), raw.c_str());
    std::string text = decoded == nullptr ? raw : std::string(ascii::Trim(decoded));
    g_free(decoded);
    return text;
  }

  // The first mailbox of an address field, bare.
  std::string Mailbox(std::string_view name) const {
    const std::string raw = Unfolded((*this)(name));
    if (raw.empty()) return {};
    InternetAddressList* list = internet_address_list_parse(ParserOptions(), raw.c_str());
    std::string address = FirstMailbox(list);
    if (list != nullptr) g_object_unref(list);
    return address;
  }

 private:
  struct Field {
    std::string_view name;
    std::string_view value;  // as it came, folded lines included
  };

  // A folded value made one line: the line breaks go, the blanks after
  // them stay.
  static std::string Unfolded(std::string_view value) {
    std::string line;
    line.reserve(value.size());
    for (const char c : value)
      if (c != '\r' && c != '\n') line.push_back(c);
    return line;
  }

  std::vector<Field> fields_;
};

}  // namespace

std::vector<std::string> TokensInSubject(std::string_view subject) {
  std::vector<std::string> tokens;
  for (std::size_t i = subject.find("BM"); i != std::string_view::npos; i = subject.find("BM", i + 1)) {
    if (i > 0 && IsWordByte(subject[i - 1])) continue;
    std::size_t end = i + 2;
    while (end < subject.size() && IsUpperOrDigit(subject[end])) ++end;
    if (end - i < 6 || (end < subject.size() && IsWordByte(subject[end]))) continue;
    tokens.emplace_back(subject.substr(i, end - i));
  }
  return tokens;
}

namespace {

using MessagePtr = std::unique_ptr<GMimeMessage, Unref<GMimeMessage>>;

MessagePtr Parse(std::string_view bytes) {
  std::unique_ptr<GMimeStream, Unref<GMimeStream>> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  std::unique_ptr<GMimeParser, Unref<GMimeParser>> parser(g_mime_parser_new_with_stream(stream.get()));
  return MessagePtr(g_mime_parser_construct_message(parser.get(), ParserOptions()));
}

// The header block alone, up to the first empty line.
std::string_view HeaderBlock(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    const std::size_t next = at + 1;
    if (next < bytes.size() && bytes[next] == '\n') return bytes.substr(0, next + 1);
    if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n') return bytes.substr(0, next + 2);
  }
  return bytes;
}

// A message that is neither report nor notice: `header` as for IsAutoReply.
template <typename Header>
Verdict PersonalMail(const Header& header, Verdict verdict) {
  if (IsAutoReply(header, verdict.subject)) {
    verdict.kind = MessageKind::kAutoReply;
    verdict.why = "自动回复";
    return verdict;
  }
  verdict.tokens = TokensInSubject(verdict.subject);
  if (!verdict.tokens.empty()) {
    verdict.kind = MessageKind::kUnsubscribe;
    verdict.why = "退订回信";
    return verdict;
  }
  verdict.why = "普通来信";
  return verdict;
}

}  // namespace

Verdict ReadMessage(std::string_view bytes) {
  Verdict verdict;
  // Most of a sending mailbox is people's mail: its headers decide, and
  // only a message that may be a report or a notice is parsed whole.
  {
    const HeaderFields head(HeaderBlock(bytes));
    verdict.subject = head.Text("Subject");
    verdict.from = head.Mailbox("From");
    const bool maybeReport = FromMailSystem(verdict.from) || head("Return-Path") == "<>" ||
                             SubjectOfBounce(verdict.subject) ||
                             ascii::FindText(bytes, "delivery-status") != std::string_view::npos;
    if (!maybeReport) return PersonalMail(head, std::move(verdict));
  }
  MessagePtr message = Parse(bytes);
  if (!message) {
    verdict.why = "邮件无法解析";
    return verdict;
  }
  const char* subject = g_mime_message_get_subject(message.get());
  verdict.subject = subject == nullptr ? "" : subject;
  verdict.from = FromAddress(message.get());
  GMimeObject* top = GMIME_OBJECT(message.get());
  const bool fromMailSystem = FromMailSystem(verdict.from) || HeaderOf(top, "Return-Path") == "<>";

  Parts parts;
  Collect(g_mime_message_get_mime_part(message.get()), parts, 0);

  if (parts.isReport || !parts.statusBlocks.empty()) {
    bool anyAddress = false;
    for (const std::string& block : parts.statusBlocks) ReadStatusBlock(block, verdict, anyAddress);
    if (!verdict.bounced.empty()) {
      verdict.kind = MessageKind::kBounce;
      verdict.why = "投递状态报告";
      return verdict;
    }
    if (anyAddress) {
      verdict.kind = MessageKind::kAutoReply;
      verdict.why = "投递成功的回执";
      return verdict;
    }
  }

  if (fromMailSystem || SubjectOfBounce(verdict.subject)) {
    ReadNoticeText(parts.Text(), verdict);
    if (!verdict.bounced.empty()) {
      verdict.kind = MessageKind::kBounce;
      verdict.why = "退信通知";
      return verdict;
    }
    verdict.why = "像是退信，但认不出收件人或原因";
    return verdict;
  }

  return PersonalMail([top](const char* name) { return HeaderOf(top, name); }, std::move(verdict));
}

}  // namespace mailbox
