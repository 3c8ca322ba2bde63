// The banner links, the About box and the link timer, with the desktop's
// opener replaced by one that records what it was asked to open.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/LinkLabel.h"

namespace {

const QString kSite = QStringLiteral("http://www.example.com/");

class LinksTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QStringList opened_;
  bool accept_ = true;
  std::unique_ptr<app::Application> program_;

  app::TfrmMain& Window() { return program_->MainWindow(); }

  template <class T>
  T* InBanner(const char* name) {
    return Window().centralWidget()->findChild<T*>(QString::fromLatin1(name));
  }

  static void LeftClick(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3)); }

 private slots:
  void init() {
    opened_.clear();
    accept_ = true;
    app::TfrmMain::Options options;
    options.settingsPath = dir_.filePath(QStringLiteral("Setup.ini"));
    options.shellOpen = [this](const QString& target) {
      opened_ << target;
      return accept_;
    };
    program_ = std::make_unique<app::Application>(options);
    Window().show();
  }
  void cleanup() { program_.reset(); }

  void timerOpensTheSiteOnceThenStops() {
    auto* timer = Window().findChild<QTimer*>(QStringLiteral("TimerLink"));
    QCOMPARE(timer->interval(), 300000);
    QVERIFY(timer->isActive());
    QVERIFY(opened_.isEmpty());
    timer->setInterval(20);  // five minutes, shortened
    QTRY_COMPARE(opened_, QStringList{kSite});
    QVERIFY(!timer->isActive());
    QTest::qWait(120);
    QCOMPARE(opened_, QStringList{kSite});
  }

  void bannerClicksOpenTheSite() {
    const char* const clickable[] = {"RzLink", "RzLabel1"};
    for (const char* name : clickable) {
      opened_.clear();
      LeftClick(InBanner<QLabel>(name));
      QCOMPARE(opened_, QStringList{kSite});
    }
  }

  void bannerLinkTurnsPurpleOnlyWhenTheDesktopOpenedIt() {
    auto* link = InBanner<app::LinkLabel>("RzLink");
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->font().underline());
    QVERIFY(!link->toolTip().isEmpty());
    accept_ = false;
    LeftClick(link);
    QVERIFY(!link->Visited());
    accept_ = true;
    LeftClick(link);
    QVERIFY(link->Visited());
    QCOMPARE(link->palette().color(QPalette::WindowText), app::LinkLabel::VisitedColor());
  }

  void noDesktopProgramMeansNoMessage() {
    accept_ = false;
    apptest::ModalWatch watch;
    LeftClick(InBanner<QLabel>("RzLabel1"));
    Window().TimerLinkTimer();
    QTest::qWait(30);
    QCOMPARE(watch.Count(), 0);
    QCOMPARE(opened_.size(), 2);
  }

  void aboutShowsItsBoxModallyAgainAndAgain() {
    for (int round = 0; round < 2; ++round) {
      QString caption;
      QSize size;
      bool modal = false;
      QStringList texts;
      auto answered = apptest::AnswerNextModal([&](QWidget* box) {
        caption = box->windowTitle();
        size = box->size();
        modal = box->isModal();
        for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
        box->findChild<QPushButton*>()->click();
      });
      LeftClick(InBanner<QLabel>("RzAbout"));
      QVERIFY(*answered);
      QVERIFY(modal);
      QCOMPARE(caption, QStringLiteral("关于"));
      QCOMPARE(size, QSize(270, 181));
      for (const char* text : {"版本号:", "V 1.0", "邮   箱:", "网   站:", "service@example.com", "www.example.com"}) {
        QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
      }
      QVERIFY(!program_->AboutBox().isVisible());
      QVERIFY(opened_.isEmpty());
    }
  }

  void aboutLinksOpenTheSiteAndTheMailLink() {
    const struct {
      const char* link;
      const char* target;
    } cases[] = {{"RzLink", "http://www.example.com/"}, {"RzMail", "mailto:service@example.com"}};
    program_->AboutBox().show();
    for (const auto& c : cases) {
      opened_.clear();
      auto* link = program_->AboutBox().findChild<app::LinkLabel*>(QString::fromLatin1(c.link));
      QVERIFY(!link->Visited());
      QCOMPARE(link->font().pixelSize(), 11);
      LeftClick(link);
      QCOMPARE(opened_, QStringList{QString::fromUtf8(c.target)});
      QVERIFY(link->Visited());
    }
    program_->AboutBox().hide();
  }
};

const apptest::RegisterTest<LinksTest> registerLinks;

}  // namespace

#include "LinksTest.moc"
