// The program's own name everywhere, the banner, the About box and the
// built-in 使用说明, with the desktop's opener replaced by one that records
// what it was asked to open: nothing, since the help is built in.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/LinkLabel.h"
#include "app/UserGuide.h"
#include "platform/qt/Dialogs.h"

namespace {

// Texts that must appear in none of the texts checked below.
const char* const kPlaceholders[] = {"example.com", "000-00000000", "service@", "V1.0", "邮件发送工具", "群发在线服务"};

// Builds a whole Application for each test and shows its main window; the opener only records
// targets into opened_.
class LinksTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QStringList opened_;
  std::unique_ptr<app::Application> program_;

  app::TfrmMain& Window() { return program_->MainWindow(); }

  template <class T>
  T* InBanner(const char* name) {
    return Window().centralWidget()->findChild<T*>(QString::fromLatin1(name));
  }

  app::UserGuideDialog* Guide() { return Window().findChild<app::UserGuideDialog*>(); }

  // Clicks at (3,3) inside the widget instead of its centre.
  static void LeftClick(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3)); }

  // Joins the texts of all labels under parent, one per line, so that contains checks see every
  // text at once.
  static QString LabelTexts(const QWidget* parent) {
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
  }

  // A failing QVERIFY2 leaves only this helper, but the test is still recorded as failed, with the
  // text as its message.
  static void HasNoPlaceholder(const QString& text) {
    for (const char* placeholder : kPlaceholders) {
      QVERIFY2(!text.contains(QString::fromUtf8(placeholder)), placeholder);
    }
  }

 private slots:
  void init() {
    opened_.clear();
    app::TfrmMain::Options options;
    options.settingsPath = dir_.filePath(QStringLiteral("Setup.ini"));
    options.shellOpen = [this](const QString& target) {
      opened_ << target;
      return true;
    };
    program_ = std::make_unique<app::Application>(options);
    Window().show();
  }
  // After every test, the opener must never have been asked for anything.
  void cleanup() {
    program_.reset();
    QVERIFY(opened_.isEmpty());
  }

  void bannerShowsTheProgramItsVersionAndLicence() {
    const QString banner = LabelTexts(InBanner<QWidget>("RzPanel8"));
    for (const char* part : {"邮件群发工具 1.0", "保留所有权利", "使用说明", "关于"}) {
      QVERIFY2(banner.contains(QString::fromUtf8(part)), part);
    }
    HasNoPlaceholder(banner);
    HasNoPlaceholder(Window().windowTitle());
    auto* link = InBanner<app::LinkLabel>("RzLink");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->font().underline());
  }

  // The banner's link, the menu and F1 all reach one usage page, beside the
  // window and not in its way.
  void everyWayToTheUsagePageOpensTheSameOne() {
    // There is no guide before the first click; the click creates it.
    QVERIFY(Guide() == nullptr);
    LeftClick(InBanner<QLabel>("RzLink"));
    app::UserGuideDialog* guide = Guide();
    QVERIFY(guide != nullptr);
    QVERIFY(guide->isVisible());
    // The guide is not modal, so the main window stays usable beside it.
    QVERIFY(!guide->isModal());
    guide->hide();

    auto* action = Window().findChild<QAction*>(QStringLiteral("ActionUserGuide"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->shortcut(), QKeySequence(QKeySequence::HelpContents));
    QVERIFY(Window().menuBar()->actions().contains(Window().findChild<QMenu*>(QStringLiteral("HelpMenu"))->menuAction()));
    // Triggering the action shows the same hidden dialog again: there is still exactly one guide.
    action->trigger();
    QVERIFY(guide->isVisible());
    QCOMPARE(Window().findChildren<app::UserGuideDialog*>().size(), 1);
  }

  void usagePageCoversWhatAUserMeets() {
    const QString page = app::UserGuideHtml();
    QVERIFY(!page.isEmpty());
    LeftClick(InBanner<QLabel>("RzLink"));
    // The guide's text is checked as shown in its browser, after the banner link has been clicked.
    const QString shown = Guide()->Browser()->toPlainText();
    const char* const topics[] = {
        "QQ邮箱", "163邮箱", "授权码", "全选", "<%mail%>", "<%姓名%>", "<%姓名|客户%>", "<%如果 公司%>", "<%否则%>",
        "<%结束%>", "认证失败", "收件人被拒绝", "继续", "退订与退信名单", "发送记录", "定时发送", "打开数据库文件",
    };
    // Each missing topic is named in the failure.
    for (const char* topic : topics) QVERIFY2(shown.contains(QString::fromUtf8(topic)), topic);
    HasNoPlaceholder(shown);
    QCOMPARE(Guide()->windowTitle(), QStringLiteral("邮件群发工具 使用说明"));
  }

  void aboutShowsTheProgramAndLeadsToTheUsagePage() {
    // Two rounds, so the box must open, show the same texts and close with OK each time.
    for (int round = 0; round < 2; ++round) {
      QString caption;
      QString texts;
      bool modal = false;
      QSize size;
      QSize hint;
      auto answered = apptest::AnswerNextModal([&](QWidget* box) {
        caption = box->windowTitle();
        modal = box->isModal();
        texts = LabelTexts(box);
        size = box->size();
        hint = box->sizeHint();
        box->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
      });
      LeftClick(InBanner<QLabel>("RzAbout"));
      QVERIFY(*answered);
      QVERIFY(modal);
      QCOMPARE(caption, QStringLiteral("关于"));
      for (const char* part : {"邮件群发工具 1.0", "保留所有权利", "使用说明"}) {
        QVERIFY2(texts.contains(QString::fromUtf8(part)), part);
      }
      HasNoPlaceholder(texts);
      // Every text is whole: the box is as large as its contents want.
      QVERIFY(size.width() >= hint.width() && size.height() >= hint.height());
      // OK leaves the About box hidden.
      QVERIFY(!program_->AboutBox().isVisible());
    }
    // The link in the About box must close the box and show the guide.
    auto answered = apptest::AnswerNextModal([](QWidget* box) {
      LeftClick(box->findChild<app::LinkLabel*>(QStringLiteral("RzLink")));
    });
    LeftClick(InBanner<QLabel>("RzAbout"));
    QVERIFY(*answered);
    QVERIFY(!program_->AboutBox().isVisible());
    QVERIFY(Guide() != nullptr && Guide()->isVisible());
  }

  void messageBoxesCarryTheProgramsName() {
    // Message boxes take their title from ApplicationTitle, which must equal the program's title.
    QCOMPARE(platform::qt::ApplicationTitle(), QStringLiteral("邮件群发工具"));
    QCOMPARE(QString::fromUtf8(app::Application::kTitle), QStringLiteral("邮件群发工具"));
  }
};

// Registered when the program starts, so the tests' main runs it.
const apptest::RegisterTest<LinksTest> registerLinks;

}  // namespace

#include "LinksTest.moc"
