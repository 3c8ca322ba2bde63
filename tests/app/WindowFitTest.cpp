// The main window on a screen of a laptop's size (the test's screen, set by
// ctest through the offscreen platform's configuration): it opens at the
// size its contents need and within the screen, shows the list's 结果 column
// without scrolling, keeps its split whatever the summary says, gives the
// settings room for a whole address, and opens next time as it was left.
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/WindowShape.h"
#include "app/campaign/ContentPanel.h"
#include "recipients/RecipientList.h"

namespace {

using recipients::TRecipientList;

// Each test opens the main window on the offscreen screen, with settings and journal in one
// temporary folder. It then measures sizes or column positions, or the [WINDOW] values written to
// Setup.ini.
class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  apptest::FakeChooser chooser_;

  QString Ini() const { return dir_.filePath(QStringLiteral("Setup.ini")); }

  // Shows the window and waits until it is exposed, so its sizes are final; null means it never
  // was, and every caller checks that first.
  std::unique_ptr<app::TfrmMain> Open() {
    app::TfrmMain::Options options;
    options.settingsPath = Ini();
    options.chooser = &chooser_;
    options.journalPath = dir_.filePath(QStringLiteral("journal.sqlite"));
    auto window = std::make_unique<app::TfrmMain>(options);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
  }

  template <class T>
  static T* Find(const app::TfrmMain& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
  }

  // The primary screen's area less what the platform reserves: the bound the window must keep to.
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

 private slots:
  void init() {
    // Removing the file gives every test the fitted opening size, not one left by the test before.
    QFile::remove(Ini());
    chooser_ = apptest::FakeChooser();
  }

  // The screen ctest promised: the test means nothing on another.
  void screenIsTheOneAskedFor() {
    const QByteArray wanted = qgetenv("BULKMAIL_TEST_SCREEN");
    QVERIFY(!wanted.isEmpty());
    const QSize size = Available().size();
    // BULKMAIL_TEST_SCREEN holds the size as WIDTHxHEIGHT, so the available size is written the
    // same way to compare.
    QCOMPARE(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()), wanted);
  }

  void opensAtTheSizeItsContentsNeedWithinTheScreen() {
    const std::unique_ptr<app::TfrmMain> window = Open();
    QVERIFY(window);
    const QSize size = window->size();
    const QSize available = Available().size();
    QVERIFY2(size.width() <= available.width() && size.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // The lower bound is kMinimumOpeningSize, or the screen's size where the screen is smaller.
    QVERIFY(size.width() >= std::min(app::kMinimumOpeningSize.width(), available.width()));
    QVERIFY(size.height() >= std::min(app::kMinimumOpeningSize.height(), available.height()));
  }

  void resultColumnIsInsideTheListAtTheOpeningSize() {
    const std::unique_ptr<app::TfrmMain> window = Open();
    QVERIFY(window);
    // A row with a long address, so the width the address column needs is real.
    window->Recipients().Append(apptest::Ansi("欧阳小明"), "ouyang.xiaoming@example.com");
    auto* list = Find<QTreeView>(*window, "ListView1");
    for (int column = 0; column < TRecipientList::kColumnCount; ++column) {
      // Each column must start and end inside the viewport, so all are visible without horizontal
      // scrolling.
      const int right = list->columnViewportPosition(column) + list->columnWidth(column);
      QVERIFY2(list->columnViewportPosition(column) >= 0 && right <= list->viewport()->width(),
               qPrintable(QStringLiteral("column %1 ends at %2 of %3").arg(column).arg(right).arg(list->viewport()->width())));
    }
    // Each column holds what it shows.
    const QFontMetrics metrics(list->font());
    QVERIFY(list->columnWidth(TRecipientList::kAddressColumn) >
            metrics.horizontalAdvance(QStringLiteral("ouyang.xiaoming@example.com")));
    QVERIFY(list->columnWidth(TRecipientList::kResultColumn) > metrics.horizontalAdvance(QStringLiteral("已发送")));
  }

  void aLongSummaryWrapsAndLeavesTheSplitAlone() {
    const std::unique_ptr<app::TfrmMain> window = Open();
    QVERIFY(window);
    auto* splitter = Find<QSplitter>(*window, "Splitter1");
    const QList<int> before = splitter->sizes();
    const QSize windowBefore = window->size();
    const QString summaries[] = {
        QStringLiteral("发送完毕：成功 9876 个，失败 123 个，未知 4 个，跳过 56 个退订或退信地址。").repeated(6),
        QStringLiteral("/home/user/很长的文件夹名称/另一个很长的文件夹名称/").repeated(8),
    };
    auto* summary = window->Content().StatusLabel();
    for (const QString& text : summaries) {
      summary->setText(text);
      // The short wait lets the new text be laid out before sizes are compared.
      QTest::qWait(20);
      QCOMPARE(splitter->sizes(), before);
      QCOMPARE(window->size(), windowBefore);
      // The wrapped label stays inside the content panel, while splitter and window keep their
      // sizes.
      QVERIFY(summary->width() <= window->Content().width());
    }
  }

  void settingsFieldsHoldAWholeAddressAndACompanyName() {
    const std::unique_ptr<app::TfrmMain> window = Open();
    QVERIFY(window);
    // The settings page is made current so its fields are laid out at their real widths.
    Find<QTabWidget>(*window, "RzPageControl1")->setCurrentIndex(1);
    QTest::qWait(20);
    const struct {
      const char* field;
      const char* text;
    } cases[] = {
        {"Edit1", "smtp.exmail.company.com.cn"}, {"Edit2", "marketing@company.com.cn"},
        {"Edit4", "marketing@company.com.cn"},   {"Edit5", "北京某某科技发展有限公司"},
    };
    for (const auto& c : cases) {
      auto* edit = Find<QLineEdit>(*window, c.field);
      const int needed = edit->fontMetrics().horizontalAdvance(QString::fromUtf8(c.text));
      QVERIFY2(edit->width() > needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(QString::fromLatin1(c.field)).arg(edit->width()).arg(needed)));
    }
  }

  // What the window was left at is what it opens at; a file of before (no
  // [WINDOW]) or with nonsense in it opens at the fitted size.
  void remembersItsSizeSplitAndColumns() {
    // fitted is the size opened with no [WINDOW] section; the files at the end must open at it
    // again.
    QSize fitted;
    QSize left;  // as small as the window lets itself be
    {
      const std::unique_ptr<app::TfrmMain> window = Open();
      QVERIFY(window);
      fitted = window->size();
      // Shrunk by 40x30; left records what the window accepted, which may be larger if it has a
      // minimum size.
      window->resize(fitted - QSize(40, 30));
      left = window->size();
      Find<QSplitter>(*window, "Splitter1")->setSizes({300, 500});
      auto* list = Find<QTreeView>(*window, "ListView1");
      list->setColumnWidth(TRecipientList::kAddressColumn, 222);
      // The window is destroyed at the end of this block, which writes its shape to the file read
      // next.
      QTest::qWait(20);
    }
    const app::WindowShape stored = app::ReadWindowShape(Ini().toStdString());
    QVERIFY(left != fitted);
    QCOMPARE(stored.size, left);
    QCOMPARE(stored.listColumns.value(TRecipientList::kAddressColumn), 222);
    QCOMPARE(stored.splitter.size(), 2);
    {
      const std::unique_ptr<app::TfrmMain> window = Open();
      QVERIFY(window);
      QCOMPARE(window->size(), left);
      QCOMPARE(Find<QTreeView>(*window, "ListView1")->columnWidth(TRecipientList::kAddressColumn), 222);
      // Compared with what was stored, since the splitter may adjust the 300 and 500 asked for.
      QCOMPARE(Find<QSplitter>(*window, "Splitter1")->sizes(), stored.splitter);
    }
    const char* const files[] = {
        "[SETUP]\r\nSMTP=mail.example.org\r\n",
        "[SETUP]\r\nSMTP=mail.example.org\r\n[WINDOW]\r\nWIDTH=abc\r\nHEIGHT=-5\r\nSPLITTER=1\r\nCOLUMNS=0,0,0\r\n",
    };
    // A file without [WINDOW], and one whose values are no usable size, splitter or column list,
    // both open at the fitted size and still read SETUP.
    for (const char* file : files) {
      apptest::WriteBytes(Ini(), file);
      const std::unique_ptr<app::TfrmMain> window = Open();
      QVERIFY(window);
      QCOMPARE(window->size(), fitted);
      QCOMPARE(window->Settings().smtp->text(), QStringLiteral("mail.example.org"));
    }
  }

  // Worked cases: on a laptop a wish below 1000x680 is raised to it. On a netbook the 1000 width
  // fits, but the height is capped at 576. A stored size beats the wish and is still cut down to a
  // smaller screen.
  void openingSizeKeepsToTheScreen() {
    const struct {
      const char* what;
      QSize wanted;
      QSize stored;
      QRect available;
      QSize opens;
    } cases[] = {
        {"small wish, laptop", QSize(700, 500), QSize(), QRect(0, 0, 1366, 728), QSize(1000, 680)},
        {"large wish, laptop", QSize(1200, 700), QSize(), QRect(0, 0, 1366, 728), QSize(1200, 700)},
        {"netbook", QSize(700, 500), QSize(), QRect(0, 0, 1024, 576), QSize(1000, 576)},
        {"stored", QSize(700, 500), QSize(1300, 900), QRect(0, 0, 1920, 1040), QSize(1300, 900)},
        {"stored on a smaller screen", QSize(700, 500), QSize(1300, 900), QRect(0, 0, 1024, 576), QSize(1024, 576)},
    };
    for (const auto& c : cases) {
      QVERIFY2(app::OpeningSize(c.wanted, c.stored, c.available) == c.opens, c.what);
    }
  }
};

const apptest::RegisterTest<WindowFitTest> registerWindowFit;

}  // namespace

#include "WindowFitTest.moc"
