// A picture of the preview of one row for the README: a sample message with
// an HTML body, a personal greeting and an attachment, drawn offscreen or
// under a virtual X server. Usage: bulkmail_preview_screenshot OUTPUT.png
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTemporaryDir>
#include <cstdio>

#include "app/campaign/PreviewDialog.h"
#include "platform/System.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  QTranslator qtChinese;  // 关闭 on the button, as on the user's desktop
  if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtChinese);
  }
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  QTemporaryDir scratch;
  QFile brochure(scratch.filePath(QStringLiteral("五月新品目录.pdf")));
  if (brochure.open(QIODevice::WriteOnly)) brochure.resize(1300 * 1024);
  brochure.close();
  campaign::AttachmentList attachments;
  attachments.Add({brochure.fileName()});

  campaign::MessageTemplate message;
  message.subject = "五月新品上市：会员专享九折";
  message.body =
      "<h2>尊敬的会员 <%mail%>：</h2><p>五月新品已经上市，凭本邮件到店购买可享<b>九折</b>优惠。</p>"
      "<ul><li>夏季茶饮礼盒</li><li>手工竹编收纳篮</li><li>青花瓷餐具套装</li></ul>"
      "<p>新品目录见附件。祝您生活愉快！</p><p>—— 张记商行</p>";
  message.contentType = "text/html";
  message.charSet = "gb2312";
  message.fromName = "张记商行";
  message.fromAddress = "shop@example.com";
  message.attachments = attachments.Files();

  campaign::PreviewDialog dialog(campaign::PreviewRow(message, {0, "王芳", "wangfang@example.net"}));
  dialog.resize(640, 480);
  dialog.show();
  QApplication::processEvents();
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
