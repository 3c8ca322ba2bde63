// Each row's own files in the real window: the column chosen under 每行附件列
// gives every row its files after the common one in the run, the test mail
// and the .eml export, read back by Python's email package; files that are
// not there are named before the first row; a template keeps the column and
// a file name made of fields.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <map>
#include <memory>
#include <string>

#include "AiosmtpdServer.h"
#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/campaign/LookBeforeSend.h"
#include "campaign/EmlExport.h"
#include "campaign/TemplateFile.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientCommands.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/MimeMessageReader.h"
#include "tests/support/NextModal.h"

namespace {

using campaign::testing::AiosmtpdServer;
using support::BoxAnswerer;

// Two customers, each with a file of their own beside the list, named as a
// user types it: relative to the list's folder.
constexpr const char* kList =
    "姓名,邮箱,公司,附件\r\n"
    "甲,a@x.cn,星海,docs/甲.txt\r\n"
    "乙,b@x.cn,月光,docs/乙.txt\r\n";

// Who got which files: the address, then each attachment's name and bytes.
using Received = std::map<std::string, std::vector<std::pair<QString, std::string>>>;

void AddReceived(Received& received, const std::string& wire) {
  const support::MimeView view = support::ReadMimeMessage(wire, BULKMAIL_TEST_SUPPORT_DIR);
  QCOMPARE(view.defects, 0);
  QCOMPARE(view.to.size(), std::size_t(1));
  auto& files = received[view.to[0].second];
  for (const support::MimeAttachment& file : view.attachments) {
    files.emplace_back(QString::fromStdString(file.fileName), file.bytes);
  }
}

using Files = std::vector<std::pair<QString, std::string>>;

class RowAttachmentsWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  apptest::FakeChooser chooser_;
  std::unique_ptr<app::TfrmMain> window_;
  QString common_;

  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    apptest::WriteBytes(path, bytes);
    return path;
  }
  campaign::ContentPanel& Content() { return window_->Content(); }
  QComboBox* ColumnBox() { return window_->findChild<QComboBox*>(QStringLiteral("RowAttachmentColumn")); }
  QListWidget* AttachmentList() { return window_->findChild<QListWidget*>(QStringLiteral("ListBox1")); }

  // 从文件导入 as the user does it, the summary answered; every row checked.
  void Import(const QString& path) {
    BoxAnswerer boxes(QMessageBox::Ok);
    chooser_.next = path;
    window_->Commands().ImportFromFile();
    window_->Recipients().CheckAll();
  }
  void ChooseColumn(const QString& column) {
    const int at = ColumnBox()->findData(column);
    QVERIFY2(at >= 0, qPrintable(column));
    ColumnBox()->setCurrentIndex(at);
  }
  // The common file, named for readers with the row's company.
  void AttachCommonFile() {
    Content().AddAttachments({common_});
    Content().SetAttachmentNameAsker([](QWidget*, const QString&) { return QStringLiteral("报价_<%公司%>.txt"); });
    emit AttachmentList()->itemDoubleClicked(AttachmentList()->item(0));
  }
  void PointAt(int port) {
    const app::SettingsFields& fields = window_->Settings();
    fields.smtp->setText(QStringLiteral("127.0.0.1"));
    fields.port->setValue(port);
    fields.email->setText(QStringLiteral("me@x.cn"));
    fields.sender->setText(QStringLiteral("商店"));
  }
  // The .eml files of every checked row, as 导出 .eml writes them.
  Received Exported() {
    QTemporaryDir folder;
    window_->LookBeforeSend().SetFolderChooser([&](QWidget*) { return folder.path(); });
    {
      BoxAnswerer boxes(QMessageBox::Ok);
      window_->LookBeforeSend().ExportEmlFiles();
      [&] { QCOMPARE(boxes.Texts().size(), 1); }();
    }
    Received received;
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files, QDir::Name)) {
      AddReceived(received, apptest::ReadBytes(folder.filePath(name)));
    }
    return received;
  }

 private slots:
  void init() {
    chooser_ = apptest::FakeChooser();
    QDir(dir_.path()).mkpath(QStringLiteral("docs"));
    Write(QStringLiteral("docs/甲.txt"), "for a");
    Write(QStringLiteral("docs/乙.txt"), "for b");
    common_ = Write(QStringLiteral("common.txt"), "price");
    app::TfrmMain::Options options;
    options.settingsPath = dir_.filePath(QStringLiteral("Setup.ini"));
    options.chooser = &chooser_;
    options.shellOpen = [](const QString&) { return true; };
    window_ = std::make_unique<app::TfrmMain>(options);
    Content().SubjectEdit()->setText(QStringLiteral("<%公司%>的报价"));
    Content().ContentTypeEdit()->setText(QStringLiteral("text/plain"));
    Content().BodyMemo()->setPlainText(QStringLiteral("您好 <%姓名%>"));
  }
  void cleanup() { window_.reset(); }

  void EachRowGetsItsOwnFileAfterTheCommonOne() {
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    PointAt(server.Port());
    Import(Write(QStringLiteral("list.csv"), kList));
    QStringList offered;
    for (int i = 0; i < ColumnBox()->count(); ++i) offered << ColumnBox()->itemText(i);
    QCOMPARE(offered, (QStringList{QStringLiteral("（无）"), QStringLiteral("公司"), QStringLiteral("附件")}));
    ChooseColumn(QStringLiteral("附件"));
    AttachCommonFile();
    const Files forA{{QStringLiteral("报价_星海.txt"), "price"}, {QStringLiteral("甲.txt"), "for a"}};
    const Files forB{{QStringLiteral("报价_月光.txt"), "price"}, {QStringLiteral("乙.txt"), "for b"}};

    // The run.
    {
      BoxAnswerer boxes(QMessageBox::Yes);
      window_->SendToCheckedRecipients();
      QTRY_VERIFY_WITH_TIMEOUT(!window_->Sender().Running(), 30000);
      QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("是否现在发送邮件?")});
    }
    QCOMPARE(server.MessageCount(), 2);
    Received sent;
    for (int n = 1; n <= 2; ++n) AddReceived(sent, apptest::ReadBytes(server.MessagePath(n)));
    QCOMPARE(sent["a@x.cn"], forA);
    QCOMPARE(sent["b@x.cn"], forB);

    // The .eml export of the same rows.
    const Received exported = Exported();
    QCOMPARE(exported.at("a@x.cn"), forA);
    QCOMPARE(exported.at("b@x.cn"), forB);

    // 预览 of the selected row: its subject and files as its reader sees them.
    QTreeView& view = window_->ListView();
    view.selectionModel()->select(view.model()->index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString subject;
    QStringList files;
    const auto previewed = apptest::AnswerNextModal([&](QWidget* dialog) {
      subject = dialog->findChild<QLabel*>(QStringLiteral("PreviewSubject"))->text();
      const auto* shown = dialog->findChild<QListWidget*>(QStringLiteral("PreviewAttachments"));
      for (int i = 0; i < shown->count(); ++i) files << shown->item(i)->text().section(QStringLiteral("    "), 0, 0);
      dialog->close();
    });
    window_->LookBeforeSend().Preview();
    QVERIFY(*previewed);
    QCOMPARE(subject, QStringLiteral("月光的报价"));
    QCOMPARE(files, (QStringList{QStringLiteral("报价_月光.txt"), QStringLiteral("乙.txt")}));

    // The test mail: the selected row's files, to the address typed.
    support::AnswerNextModal(
        QInputDialog::staticMetaObject,
        [](QWidget* modal) {
          auto* dialog = static_cast<QInputDialog*>(modal);
          dialog->setTextValue(QStringLiteral("colleague@x.cn"));
          dialog->accept();
        },
        nullptr, 10000);
    BoxAnswerer boxes(QMessageBox::Ok);
    window_->LookBeforeSend().SendTestMail();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 1, 30000);
    QVERIFY2(boxes.Texts().first().startsWith(QStringLiteral("测试邮件已发送。")), qPrintable(boxes.Texts().first()));
    QCOMPARE(server.MessageCount(), 3);
    Received test;
    AddReceived(test, apptest::ReadBytes(server.MessagePath(3)));
    QCOMPARE(test["colleague@x.cn"], forB);
  }

  // A file a row names that is not there stops the run before its first
  // row, named with its row; with （无） the rows go with the common file.
  void MissingRowFilesAreNamedBeforeTheRun() {
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    PointAt(server.Port());
    Import(Write(QStringLiteral("list.csv"), kList));
    ChooseColumn(QStringLiteral("附件"));
    AttachCommonFile();
    QVERIFY(QFile::remove(dir_.filePath(QStringLiteral("docs/乙.txt"))));
    {
      BoxAnswerer boxes(QMessageBox::Yes);
      window_->SendToCheckedRecipients();
      QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("以下 1 个附件找不到，未开始发送：\n第 2 行 b@x.cn：") +
                                          dir_.filePath(QStringLiteral("docs/乙.txt"))});
    }
    QVERIFY(!window_->Sender().Running());
    QCOMPARE(server.MessageCount(), 0);

    ChooseColumn(QString());
    BoxAnswerer boxes(QMessageBox::Yes);
    window_->SendToCheckedRecipients();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->Sender().Running(), 30000);
    QCOMPARE(server.MessageCount(), 2);
    Received sent;
    for (int n = 1; n <= 2; ++n) AddReceived(sent, apptest::ReadBytes(server.MessagePath(n)));
    QCOMPARE(sent["b@x.cn"], (Files{{QStringLiteral("报价_月光.txt"), "price"}}));
  }

  // 保存为模板 then 从模板新建 gives back the column and the file name made
  // of fields, in a file an older build reads; under a list without the
  // column the choice stays, marked, and the run says why it cannot start.
  void TemplateKeepsTheColumnAndTheMergedFileName() {
    Import(Write(QStringLiteral("list.csv"), kList));
    ChooseColumn(QStringLiteral("附件"));
    AttachCommonFile();
    Content().SetTemplateNameAsker([](QWidget*, const QStringList&, bool) { return QStringLiteral("每人一份"); });
    window_->findChild<QPushButton*>(QStringLiteral("SaveTemplateButton"))->click();

    const QJsonObject saved =
        QJsonDocument::fromJson(QByteArray::fromStdString(apptest::ReadBytes(campaign::TemplatePath(QStringLiteral("每人一份")))))
            .object();
    QCOMPARE(saved.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(saved.value(QStringLiteral("attachmentColumn")).toString(), QStringLiteral("附件"));
    const QJsonObject file = saved.value(QStringLiteral("attachments")).toArray().at(0).toObject();
    QCOMPARE(file.value(QStringLiteral("path")).toString(), common_);
    QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("报价_<%公司%>.txt"));

    // Another message meanwhile.
    ChooseColumn(QString());
    AttachmentList()->item(0)->setSelected(true);
    window_->findChild<QPushButton*>(QStringLiteral("RzBitBtn4"))->click();
    Content().SubjectEdit()->setText(QStringLiteral("别的"));
    QCOMPARE(AttachmentList()->count(), 0);

    window_->findChild<QPushButton*>(QStringLiteral("NewFromTemplateButton"))->click();
    QCOMPARE(ColumnBox()->currentText(), QStringLiteral("附件"));
    QCOMPARE(AttachmentList()->count(), 1);
    QCOMPARE(AttachmentList()->item(0)->text(), QStringLiteral("报价_<%公司%>.txt  (5 字节)"));
    const Received exported = Exported();
    QCOMPARE(exported.at("a@x.cn"), (Files{{QStringLiteral("报价_星海.txt"), "price"}, {QStringLiteral("甲.txt"), "for a"}}));

    Import(Write(QStringLiteral("other.csv"), "姓名,邮箱,公司\r\n丙,c@x.cn,日出\r\n"));
    QCOMPARE(ColumnBox()->currentText(), QStringLiteral("附件（列表中没有此列）"));
    BoxAnswerer boxes(QMessageBox::Yes);
    window_->SendToCheckedRecipients();
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("附件列 附件 在地址列表中没有对应的列")});
    QVERIFY(!window_->Sender().Running());
  }
};

const apptest::RegisterTest<RowAttachmentsWindowTest> registerRowAttachments;

}  // namespace

#include "RowAttachmentsWindowTest.moc"
