// Builds the program's real windows with a few rows of sample data and
// saves a picture of each: the main window on every tab, the attachment
// area, the address dialog, the column choice and the summary of an import,
// and the About box. Usage: bulkmail_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QScreen>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdio>

#include "app/Application.h"
#include "app/UserGuide.h"
#include "app/campaign/ContentPanel.h"
#include "platform/System.h"
#include "platform/qt/TextBoundary.h"
#include "app/recipients/AddEmailDialog.h"
#include "app/recipients/ColumnMappingDialog.h"
#include "recipients/FileImport.h"
#include "app/recipients/ImportSummaryBox.h"
#include "app/recipients/SendLogView.h"

namespace {

// Names go through QString into the std::string form the list and the log views take; the ASCII
// addresses are passed unchanged.
std::string Ansi(const char* utf8) { return platform::qt::FromQString(QString::fromUtf8(utf8)); }

// Fills the window with eight recipient rows, a QQ mail account on the settings tab, a subject and
// an HTML body, and one or two lines in each log.
void FillSampleData(app::TfrmMain& window) {
  const struct {
    const char* name;
    const char* address;
    bool checked;
    int picture;
  } rows[] = {
      {"张伟", "zhang.wei@example.com", true, 1},   {"王芳", "wangfang@example.net", true, 1},
      {"李娜", "li_na@example.org", true, 2},       {"刘洋", "liuyang@example.com", true, 3},
      {"陈静", "chenjing@example.net", true, 0},    {"杨磊", "yanglei@example.org", false, 0},
      {"赵敏", "zhaomin@example.com", false, 0},    {"黄明", "huang.ming@example.net", true, 0},
  };
  recipients::TRecipientList& list = window.Recipients();
  for (const auto& row : rows) {
    list.Append(Ansi(row.name), row.address);
    // Count() - 1 is the row just appended: after the third Append, Count() is 3 and the index is
    // 2. The Append must therefore come first.
    list.SetChecked(list.Count() - 1, row.checked);
    list.SetStatusImage(list.Count() - 1, row.picture);
  }
  // Called once, after every row is in, so the count label matches the list.
  window.ShowAddressCount();

  const app::SettingsFields& settings = window.Settings();
  settings.smtp->setText(QStringLiteral("smtp.qq.com"));
  // The provider is chosen by its drop-down text. If findText finds nothing it returns -1, and the
  // selection is cleared.
  settings.provider->setCurrentIndex(settings.provider->findText(QStringLiteral("QQ邮箱")));
  settings.port->setValue(465);
  settings.security->setCurrentIndex(settings.security->findText(QStringLiteral("SSL/TLS")));
  settings.user->setText(QStringLiteral("marketing@qq.com"));
  settings.password->setText(QStringLiteral("password"));
  settings.email->setText(QStringLiteral("marketing@qq.com"));
  settings.sender->setText(QStringLiteral("市场部"));

  campaign::ContentPanel& content = window.Content();
  content.SubjectEdit()->setText(QStringLiteral("新品上市通知"));
  content.BodyMemo()->setPlainText(
      QStringLiteral("<p>尊敬的客户：</p>\n<p>您好！我们的新品已经上市，欢迎选购。</p>\n"
                     "<p>本邮件发送至 <%mail%>，如不希望再收到，请回复退订。</p>"));

  // Log lines take the form name<|>address, with the name converted like the list's names.
  window.SuccessList().AppendLine(Ansi("张伟<|>zhang.wei@example.com"));
  window.SuccessList().AppendLine(Ansi("王芳<|>wangfang@example.net"));
  window.FailList().AppendLine(Ansi("李娜<|>li_na@example.org"));
}

// Two files of the sizes a price list and a brochure have.
void AttachSampleFiles(campaign::ContentPanel& content, const QTemporaryDir& scratch) {
  const struct {
    const char* name;
    qint64 size;
  } files[] = {{"产品价格表.xlsx", 48 * 1024 + 310}, {"公司简介.pdf", 2 * 1024 * 1024 + 400 * 1024}};
  QStringList paths;
  for (const auto& file : files) {
    const QString path = scratch.filePath(QString::fromUtf8(file.name));
    QFile out(path);
    // resize lengthens the new empty file to the given size without writing data, so the
    // attachment area shows real sizes.
    if (out.open(QIODevice::WriteOnly)) out.resize(file.size);
    paths << path;
  }
  content.AddAttachments(paths);
}

bool Save(QWidget* widget, const QDir& folder, const char* file) {
  QApplication::processEvents();
  const QString path = folder.filePath(QString::fromLatin1(file));
  if (widget->grab().save(path)) return true;
  std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Built before argc is checked, because QApplication removes the options Qt itself knows from
  // argc and argv.
  QApplication qt(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    // Exit codes: 2 for wrong usage, 1 when any picture was not saved, 0 when all were saved.
    return 2;
  }
  QTranslator qtChinese;
  // If Qt's own Chinese translations are not found, its standard buttons stay untranslated and the
  // tool carries on.
  if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtChinese);
  }
  // Held until main returns, so every window below is built while it is in effect.
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(folder.path());

  // The sample settings must not reach a real Setup.ini.
  QTemporaryDir scratch;
  // Both the config folder and the settings path point into the scratch folder, which
  // QTemporaryDir deletes at the end of main.
  qputenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(scratch.path()));
  app::TfrmMain::Options options;
  options.settingsPath = scratch.filePath(QStringLiteral("Setup.ini"));
  // A non-empty opener that does nothing, so no link clicked here reaches the desktop's browser or
  // mail program.
  options.shellOpen = [](const QString&) { return false; };
  app::Application program(options);
  app::TfrmMain& window = program.MainWindow();
  FillSampleData(window);
  AttachSampleFiles(window.Content(), scratch);
  window.show();

  // The tab widget is found by its object name. Its three pages, in order, are the send, settings
  // and log tabs the file names below follow.
  auto* pages = window.centralWidget()->findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
  bool ok = true;
  const char* const tabs[] = {"main-send.png", "main-settings.png", "main-log.png"};
  for (int tab = 0; tab < 3; ++tab) {
    pages->setCurrentIndex(tab);
    ok &= Save(&window, folder, tabs[tab]);
  }
  pages->setCurrentIndex(0);
  // The send tab as it opens on this screen (scripts/screenshots.sh runs the
  // tool on a laptop's screen and on a netbook's).
  const QSize screen = window.screen()->availableGeometry().size();
  // For example, an available area of 1366 by 728 gives main-1366x728.png. The temporary from
  // toLatin1 lives to the end of the statement, so constData stays valid through Save.
  ok &= Save(&window, folder, QStringLiteral("main-%1x%2.png").arg(screen.width()).arg(screen.height()).toLatin1().constData());
  ok &= Save(window.Content().findChild<QWidget*>(QStringLiteral("RzPanel6")), folder, "attachments.png");

  // Parented to the window, so Qt deletes it with the window. close only hides it.
  auto* dialog = new recipients::TfrmAddEmail(&window);
  dialog->SetTexts(Ansi("周杰"), "zhoujie@example.com");
  dialog->show();
  ok &= Save(dialog, folder, "add-email.png");
  dialog->close();

  // A table whose columns are not obvious, and the summary of its import.
  const std::string csv =
      "1001,张伟,zhang.wei@example.com,北京\n1002,王芳,wangfang@example.net,上海\n"
      "1003,李娜,li_na@example..org,广州\n1004,刘洋,LiuYang@example.com,深圳\n1005,张伟,Zhang.Wei@example.com,北京\n";
  const recipients::TextImportPlan plan = recipients::PlanTextImport(csv);
  auto* mapping = new recipients::TfrmColumnMapping(&window, plan.preview, plan.guess);
  mapping->show();
  ok &= Save(mapping, folder, "import-columns.png");
  // The guessed mapping is kept except for the name column, which is set to 1 whatever the guess
  // chose.
  recipients::ColumnMapping columns = plan.guess.mapping;
  columns.nameColumn = 1;
  // The rows are added to the window's list, which already holds the eight sample rows.
  const recipients::ImportSummary summary = recipients::RunTextImport(plan, columns, window.Recipients());
  mapping->close();
  // The unique_ptr deletes the box when main returns.
  const std::unique_ptr<QMessageBox> box = recipients::NewImportSummaryBox(&window, summary);
  box->show();
  ok &= Save(box.get(), folder, "import-summary.png");
  box->close();

  // Hidden rather than closed, since ShowUserGuide hands back the dialog it shows.
  app::UserGuideDialog* guide = app::ShowUserGuide(&window);
  ok &= Save(guide, folder, "usage.png");
  guide->hide();

  program.AboutBox().show();
  ok &= Save(&program.AboutBox(), folder, "about.png");
  program.AboutBox().hide();
  return ok ? 0 : 1;
}
