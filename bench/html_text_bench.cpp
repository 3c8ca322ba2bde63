// The plain text of an HTML body, made by the campaign's reader or by Qt's
// rich-text document (QTextDocumentFragment, what the window's editors
// use): a marketing letter as Word saves it, about 16 KB, read again and
// again.
//
//   html_text_bench ours N    reads the body N times, prints ours_seconds
//   html_text_bench peer N    the same through Qt, prints peer_seconds
#include <QGuiApplication>
#include <QTextDocumentFragment>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "campaign/HtmlText.h"

namespace {

const char* U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string Letter() {
  std::string html = U(
      u8"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head>\r\n"
      u8"<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
      u8"<style><!--\r\np.MsoNormal {margin:0cm; font-size:10.5pt; mso-fareast-language:ZH-CN;}\r\n--></style>\r\n"
      u8"<!--[if gte mso 9]><xml><o:shapedefaults v:ext=\"edit\" spidmax=\"1026\" /></xml><![endif]-->\r\n"
      u8"</head><body lang=ZH-CN><div class=WordSection1>\r\n"
      u8"<p class=MsoNormal>尊敬的 <%姓名%>：<o:p></o:p></p>\r\n");
  for (int i = 0; i < 60; ++i) {
    html += U(u8"<p class=MsoNormal style='mso-margin-top-alt:auto'><span lang=EN-US>感谢 <b><%公司%></b> "
              u8"长期以来对我们产品的信任与支持，本季度我们推出了新的服务&nbsp;&mdash;&nbsp;详情见下表。"
              u8"<o:p></o:p></span></p>\r\n");
    if (i % 10 == 0) {
      html += U(u8"<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0><tr><td width=138 valign=top>"
                u8"<p class=MsoNormal>商品<o:p></o:p></p></td><td width=138><p class=MsoNormal>价格 &yen;199"
                u8"<o:p></o:p></p></td></tr><tr><td><p>茶叶礼盒</p></td><td><p>&#165;299</p></td></tr></table>\r\n");
    }
  }
  html += "</div></body></html>\r\n";
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "peer") != 0)) {
    std::fprintf(stderr, "usage: %s ours|peer N\n", argv[0]);
    return 2;
  }
  const bool ours = std::strcmp(argv[1], "ours") == 0;
  const long count = std::atol(argv[2]);
  QGuiApplication app(argc, argv);
  const std::string html = Letter();
  std::size_t bytes = 0;
  const auto read = [&] {
    if (ours) {
      bytes += campaign::PlainTextOfHtml(html).size();
    } else {
      const QString source = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
      bytes += QTextDocumentFragment::fromHtml(source).toPlainText().toUtf8().size();
    }
  };
  for (int warm = 0; warm < 5; ++warm) read();
  bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) read();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %ld bodies of %zu bytes %.6f s (%zu bytes of text)\n", argv[1], count, html.size(), seconds, bytes);
  std::printf("%s_seconds %.9f\n", argv[1], seconds);
  return 0;
}
