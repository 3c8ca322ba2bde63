/*
 * Builds the main window: a banner, tabs for sending, settings, logs and run history, and a help
 * menu. These are wired to a CampaignSender, which reads its settings, list, message panel and
 * logs through the parts given here. The constructor must build the tabs before the sender,
 * because the sender takes the pointers that building sets (content_, listView_, fields_,
 * runOptions_, the log views, commands_). FormCreate then reads the settings and only afterwards
 * starts the delayed saves. The import dialog and the About box are handed in after construction,
 * and RestoreDraft and OfferToResume are called once the loop runs. The destructor writes the
 * settings, window shape and draft before it deletes the child widgets.
 */
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DelayedSave.h"
#include "app/Draft.h"
#include "app/LinkLabel.h"
#include "app/MailboxCheckPanel.h"
#include "app/PublisherLinks.h"
#include "app/ServerTrust.h"
#include "app/SettingsTab.h"
#include "app/ToolIcons.h"
#include "app/UiFonts.h"
#include "app/UserGuide.h"
#include "app/WindowShape.h"
#include <QCloseEvent>
#include <QFile>

#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/campaign/LookBeforeSend.h"
#include "campaign/MessageComposer.h"
#include "app/campaign/PanelIcons.h"
#include <QDir>
#include <QFileInfo>

#include "app/history/HistoryTab.h"
#include "app/suppression/ImportMarks.h"
#include "recipients/AddressFiles.h"
#include "recipients/RecipientItem.h"
#include "campaign/RunHistory.h"
#include "campaign/RunJournal.h"
#include "app/campaign/RunOptionsBox.h"
#include "app/campaign/ScheduleBox.h"
#include "campaign/SetupFile.h"
#include "platform/BuildInfo.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/ShellOpen.h"
#include "app/recipients/DbImportDialog.h"
#include "app/recipients/FileChooser.h"
#include "app/recipients/RecipientCommands.h"
#include "app/recipients/RecipientListView.h"
#include "app/recipients/SendLogView.h"

namespace app {

namespace {

// The same light grey fills both the window and the banner.
const QColor kWindowColour(247, 246, 245);

// autoFillBackground is needed for the palette's Window colour to be painted behind a child
// widget.
void Paint(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Window, colour);
  widget->setPalette(colours);
}

QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TfrmMain::TfrmMain(Options options, QWidget* parent)
    : QMainWindow(parent),
      chooser_(options.chooser),
      shellOpen_(options.shellOpen ? std::move(options.shellOpen) : ShellOpener(platform::qt::OpenInShell)),
      settings_(options.settingsPath) {
  // Without a chooser in the options, the window owns a Qt one; chooser_ points at whichever
  // chooser is in use, and the content panel and the list commands share it.
  if (chooser_ == nullptr) {
    ownChooser_ = std::make_unique<recipients::QtFileChooser>();
    chooser_ = ownChooser_.get();
  }
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromUtf8(links::kProgramName));
  setFont(SongTiFont(12));
  Paint(this, kWindowColour);
  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  QAction* guide = help->addAction(QStringLiteral("使用说明"));
  guide->setObjectName(QStringLiteral("ActionUserGuide"));
  // The platform's standard help key, F1 on most desktops.
  guide->setShortcut(QKeySequence::HelpContents);
  connect(guide, &QAction::triggered, this, &TfrmMain::RzLinkClick);
  QAction* aboutAction = help->addAction(QStringLiteral("关于 %1").arg(QString::fromUtf8(links::kProgramName)));
  aboutAction->setObjectName(QStringLiteral("ActionAbout"));
  connect(aboutAction, &QAction::triggered, this, &TfrmMain::RzAboutClick);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildBanner());
  pages_ = new QTabWidget(central);
  pages_->setObjectName(QStringLiteral("RzPageControl1"));
  pages_->addTab(BuildSendTab(), QStringLiteral("发送邮件"));
  pages_->addTab(BuildSettingsTab(), QStringLiteral("系统设置"));
  pages_->addTab(BuildLogTab(), QStringLiteral("日志"));
  // Beside the journal, where bulkmail-send keeps its runs too.
  history_ = std::make_unique<campaign::RunHistory>(
      QFileInfo(options.journalPath.isEmpty() ? campaign::RunJournal::DefaultPath() : options.journalPath)
          .dir()
          .filePath(QFileInfo(campaign::RunHistory::DefaultPath()).fileName()));
  // Prune is called once here, before the history tab first reads the history.
  history_->Prune();
  // The tab hands the past rows the user picks back through ResendRows.
  auto* historyTab = new campaign::HistoryTab(*history_, [this](std::vector<campaign::RunRow> rows) {
    ResendRows(std::move(rows));
  });
  pages_->addTab(historyTab, QStringLiteral("发送记录"));
  connect(pages_, &QTabWidget::currentChanged, historyTab, [this, historyTab](int page) {
    // The history is re-read only when its own tab becomes current, not on every page switch.
    if (pages_->widget(page) == historyTab) historyTab->Refresh();
  });
  // The send tab is shown first, whatever order the tabs were added in.
  pages_->setCurrentIndex(0);
  layout->addWidget(pages_, 1);
  setCentralWidget(central);

  SetUpMessage();
  // Server trust decisions are kept with Setup.ini, under its path in the file-name encoding.
  trust_ = new ServerTrust(QFile::encodeName(settings_.Path()).toStdString(), this);
  // Every pointer in CampaignParts was set while the tabs were built above. settings is a
  // function, so each read takes the fields as they are at that moment.
  sender_ = std::make_unique<campaign::CampaignSender>(campaign::CampaignParts{
      .window = this,
      .list = &recipients_,
      .listView = listView_,
      .content = content_,
      .settings = [this] { return RunSettings(); },
      .successList = successList_,
      .failList = failList_,
      .commands = commands_});
  // The toolbar and log buttons collected during building go to the sender now; SetImportDialog
  // later adds the dialog and passes the list again.
  sender_->SetRowChangers(rowChangers_);
  // The preview, test-mail and EML export buttons go through LookBeforeSend, which works on the
  // same sender and list.
  lookBeforeSend_ = new campaign::LookBeforeSend(
      *sender_, recipients_, listView_,
      {content_->PreviewButton(), content_->TestMailButton(), content_->ExportEmlButton()}, this);
  // Server questions from both the sender and LookBeforeSend go to the one ServerTrust.
  connect(sender_.get(), &campaign::CampaignSender::ServerQuestion, trust_, &ServerTrust::Ask);
  connect(lookBeforeSend_, &campaign::LookBeforeSend::ServerQuestion, trust_, &ServerTrust::Ask);
  // The journal and the history share the folder of options.journalPath, or of the default journal
  // path when no path is given.
  journal_ = std::make_unique<campaign::RunJournal>(
      options.journalPath.isEmpty() ? campaign::RunJournal::DefaultPath() : options.journalPath);
  sender_->SetHistory(history_.get());
  sender_->SetJournal(journal_.get());
  // The schedule is read from the run-options box each time the sender asks for it.
  sender_->SetSchedule([this] { return runOptions_->Schedule()->Schedule(); });
  // Called last, because it connects the settings fields to the sender made above.
  FormCreate();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  // The widgets and dialogs go first, while the rows they show still exist.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TfrmMain::SetUpMessage() {
  mailMessage_.SetEncoding(mail::TMessageEncoding::meDefault);
  mailMessage_.SetAttachmentEncoding("UUE");
  mailMessage_.SetConvertPreamble(true);
  mailMessage_.From();
}

void TfrmMain::FormCreate() {
  const QStringList problems = settings_.Read(fields_);
  // The window shape is read from the settings location's read path and later written to its write
  // path.
  ApplyWindowShape(this, ReadWindowShape(settings_.Location().readPath));
  runOptions_->SetOptions(settings_.StoredRunOptions());
  settingsTab_->ShowProviderOfServer();
  settingsTab_->ShowSettingsFile(settings_);
  if (!problems.isEmpty()) {
    // Shown once the window is up: a box during construction would have
    // no window to belong to.
    QTimer::singleShot(0, this, [this, problems] { platform::qt::ShowDefaultErrorBox(this, problems.join(QLatin1Char('\n'))); });
  }
  // Every field counts from a run's next row on.
  campaign::CampaignSender* sender = sender_.get();
  for (QLineEdit* edit :
       {fields_.smtp, fields_.user, fields_.password, fields_.email, fields_.sender, fields_.heloName}) {
    connect(edit, &QLineEdit::textChanged, sender, &campaign::CampaignSender::SettingsChanged);
  }
  connect(fields_.port, &QSpinBox::valueChanged, sender, &campaign::CampaignSender::SettingsChanged);
  connect(fields_.security, &QComboBox::currentIndexChanged, sender, &campaign::CampaignSender::SettingsChanged);
  // Called after the settings and run options have been filled in, so filling them does not start
  // a save.
  KeepWhatChanges();
}

// Settings, list and message are written soon after each change, not only
// at the end: a program that never gets to close loses almost nothing.
void TfrmMain::KeepWhatChanges() {
  // One delay covers both the connection fields and the run options, because WriteSettings writes
  // both.
  settingsSave_ = std::make_unique<DelayedSave>(kSaveDelayMs, [this] {
    try {
      WriteSettings();
    } catch (const std::exception&) {
      // Said when the window closes, which writes them again.
    }
  }, this);
  // Example: typing five characters into the server field within the delay starts the timer once
  // and writes once.
  const auto changed = [this] { settingsSave_->Changed(); };
  for (QLineEdit* edit :
       {fields_.smtp, fields_.user, fields_.password, fields_.email, fields_.sender, fields_.heloName}) {
    connect(edit, &QLineEdit::textChanged, this, changed);
  }
  connect(fields_.port, &QSpinBox::valueChanged, this, changed);
  connect(fields_.security, &QComboBox::currentIndexChanged, this, changed);
  for (QSpinBox* spin : {runOptions_->RetriesEdit(), runOptions_->RetryPauseEdit(), runOptions_->PerMinuteEdit(),
                         runOptions_->PerHourEdit(), runOptions_->ConnectionsEdit()}) {
    connect(spin, &QSpinBox::valueChanged, this, changed);
  }
  connect(runOptions_->ReuseBox(), &QCheckBox::toggled, this, changed);
}

void TfrmMain::RestoreDraft() {
  // A second call keeps the existing draft and its connections.
  if (draft_ != nullptr) return;
  // Beside Setup.ini, in the folder platform::AppDataLocation chose for it.
  draft_ = new Draft(QFileInfo(settings_.Path()).absolutePath(), &recipients_, content_, this);
  // Restore connects the change signals, so the draft records changes only from here on.
  const QStringList gone = draft_->Restore();
  if (!gone.isEmpty()) {
    platform::qt::ShowInformation(this, QStringLiteral("上次的附件已不存在，没有添加：\n") + gone.join(QLatin1Char('\n')));
  }
}

void TfrmMain::WriteSettings() {
  // Any pending delayed save is dropped, because this write covers it.
  settingsSave_->Cancel();
  settings_.Write(fields_);
  // The run options are written into the same Setup.ini, after the connection fields.
  runOptions_->Write(QFile::encodeName(settings_.Path()).toStdString());
}

campaign::ConnectionSettings TfrmMain::ConnectionSnapshot() const { return SnapshotOf(fields_); }

void TfrmMain::FormDestroy() {
  platform::qt::GuardCommand(this, [&] {
    WriteSettings();
    WriteWindowShape(settings_.Location().writePath, ShapeOf(this));
  });
  // Skipped when RestoreDraft never ran, because there is then no draft object.
  if (draft_ != nullptr) platform::qt::GuardCommand(this, [&] { draft_->Save(); });
}

campaign::SendSettings TfrmMain::RunSettings() const {
  // Built afresh at each call, so the sender sees the fields and run options as they are now;
  // trust_ then adjusts the result.
  campaign::SendSettings settings = campaign::SendSettingsOf(ConnectionSnapshot(), runOptions_->Options());
  trust_->Apply(settings);
  return settings;
}

void TfrmMain::SetImportDialog(recipients::TfrmImportFromDB* dialog) {
  importDialog_ = dialog;
  // The import dialog changes rows too, so it joins the list and the sender is given the list
  // again.
  rowChangers_.push_back(dialog);
  sender_->SetRowChangers(rowChangers_);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // When AskToStopForClose returns false, the close is ignored and the window stays open.
  if (!sender_->AskToStopForClose()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TfrmMain::OfferToResume() {
  platform::qt::GuardCommand(this, [this] {
    // Nothing is asked when the journal has no unfinished run.
    if (journal_->Unfinished().empty()) return;
    if (platform::qt::AskYesNo(this, QStringLiteral("上次的发送没有完成。是否恢复列表，以便点击“继续”发送剩下的收件人?"), true)) {
      // The campaign goes on with the options it began with, shown
      // where the user can still change them.
      if (sender_->RestoreUnfinished()) runOptions_->SetOptions(sender_->CampaignOptions());
    } else {
      // Declining discards the journal's unfinished run.
      journal_->Discard();
    }
  });
}

void TfrmMain::ExportFailureReasons() {
  const std::optional<QString> path =
      chooser_->ChooseSaveFile(this, QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"), true);
  // A cancelled choice exports nothing.
  if (path) sender_->ExportFailureReasons(*path);
}

QWidget* TfrmMain::BuildBanner() {
  auto* banner = new QFrame(this);
  banner->setObjectName(QStringLiteral("RzPanel8"));
  Paint(banner, kWindowColour);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(12);

  auto* name = new QLabel(QString::fromUtf8(links::kNameAndVersion), banner);
  name->setObjectName(QStringLiteral("BannerName"));
  name->setFont(SongTiFont(14, true));
  auto* licence = new QLabel(QStringLiteral("%1 · %2").arg(QString::fromUtf8(links::kCopyright),
                                                          QString::fromUtf8(links::kLicence)),
                             banner);
  licence->setObjectName(QStringLiteral("RzLabel1"));
  QPalette grey = licence->palette();
  grey.setColor(QPalette::WindowText, QColor(90, 90, 90));
  licence->setPalette(grey);

  bannerLink_ = new LinkLabel(QString::fromUtf8(links::kUserGuideLink), banner);
  bannerLink_->setObjectName(QStringLiteral("RzLink"));
  bannerLink_->setToolTip(QStringLiteral("打开程序自带的使用说明（F1）"));
  auto* about = new LinkLabel(QStringLiteral("关于"), banner);
  about->setObjectName(QStringLiteral("RzAbout"));

  row->addWidget(name);
  row->addWidget(licence, 1);
  row->addWidget(bannerLink_);
  row->addWidget(about);
  // The banner link and the F1 menu action run the same slot.
  connect(bannerLink_, &ClickLabel::Clicked, this, &TfrmMain::RzLinkClick);
  connect(about, &ClickLabel::Clicked, this, &TfrmMain::RzAboutClick);
  return banner;
}

QWidget* TfrmMain::BuildSendTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheet1"));
  auto* layout = new QHBoxLayout(tab);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* splitter = new QSplitter(Qt::Horizontal, tab);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(BuildListPanel(splitter));
  content_ = new campaign::ContentPanel(chooser_, splitter);
  splitter->addWidget(content_);
  // The list keeps its width as the window grows; the sizes come with the
  // window's shape.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter);
  // The send button belongs to the panel, but the send itself runs through this window.
  connect(content_->SendButton(), &QToolButton::clicked, this, &TfrmMain::RzToolButton10Click);
  return tab;
}

QWidget* TfrmMain::BuildListPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("RzPanel1"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(campaign::ContentPanel::NewCaptionStrip(QStringLiteral("地址列表"), panel));

  listView_ = new recipients::TRecipientListView(panel);
  listView_->setObjectName(QStringLiteral("ListView1"));
  listView_->setAccessibleName(QStringLiteral("地址列表"));
  // The view shows recipients_, which is the same list the sender and the draft use.
  recipients::ConfigureRecipientListView(listView_, &recipients_);
  suppression::MarkSuppressedAfterImports(recipients_);
  countLabel_ = new QLabel(QStringLiteral("地址总数：0"), panel);
  countLabel_->setObjectName(QStringLiteral("Label16"));
  // commands_ must exist before the toolbar, because its buttons connect to commands_'s slots.
  commands_ = new recipients::RecipientCommands(this, listView_, &recipients_, countLabel_, chooser_, this);
  // Made here, before the log tab's buttons whose lambdas call it.
  logCommands_ = new recipients::LogCommands(commands_, this);

  layout->addWidget(BuildListToolbar(panel));
  layout->addWidget(listView_, 1);
  layout->addWidget(countLabel_);
  return panel;
}

QToolBar* TfrmMain::BuildListToolbar(QWidget* parent) {
  auto* toolbar = new QToolBar(parent);
  toolbar->setObjectName(QStringLiteral("RzToolbar1"));
  toolbar->setMovable(false);
  toolbar->setIconSize(QSize(16, 16));
  using Slot = void (recipients::RecipientCommands::*)();
  struct Button {
    const char* name;
    const char* hint;
    ToolIcon icon;
    Slot slot;
    bool separatorAfter;
    bool changesRows;
  };
  // The rows give the buttons in order; a separator follows Delete and the database import.
  const Button buttons[] = {
      {"RzToolButton1", "添加", ToolIcon::Add, &recipients::RecipientCommands::Add, false, true},
      {"RzToolButton2", "修改", ToolIcon::Edit, &recipients::RecipientCommands::Edit, false, true},
      {"RzToolButton3", "删除", ToolIcon::Delete, &recipients::RecipientCommands::Delete, true, true},
      {"RzToolButton4", "从文件导入", ToolIcon::ImportFile, &recipients::RecipientCommands::ImportFromFile, false, true},
      {"RzToolButton5", "保存到文件", ToolIcon::SaveFile, &recipients::RecipientCommands::SaveToFile, false, false},
      {"RzToolButton9", "从数据库导入", ToolIcon::ImportDb, nullptr, true, true},
      {"RzToolButton6", "全选", ToolIcon::CheckAll, &recipients::RecipientCommands::CheckAll, false, false},
      {"RzToolButton7", "取消选中", ToolIcon::UncheckAll, &recipients::RecipientCommands::UncheckAll, false, false},
      {"RzToolButton8", "反向选择", ToolIcon::Invert, &recipients::RecipientCommands::Invert, false, false},
  };
  for (const Button& entry : buttons) {
    auto* button = new QToolButton(toolbar);
    button->setObjectName(QString::fromLatin1(entry.name));
    button->setIcon(ToolBarIcon(entry.icon));
    button->setToolTip(QString::fromUtf8(entry.hint));
    button->setAccessibleName(QString::fromUtf8(entry.hint));
    button->setAutoRaise(true);
    toolbar->addWidget(button);
    // Buttons that change rows are gathered into the sender's row-changer list.
    if (entry.changesRows) rowChangers_.push_back(button);
    if (entry.slot != nullptr) {
      connect(button, &QToolButton::clicked, commands_, entry.slot);
    } else {
      // The database import has no command slot: its dialog reaches the window later through
      // SetImportDialog, so its click goes through the window, which does nothing until then.
      connect(button, &QToolButton::clicked, this, &TfrmMain::RzToolButton9Click);
    }
    if (entry.separatorAfter) toolbar->addSeparator();
  }
  return toolbar;
}

QWidget* TfrmMain::BuildSettingsTab() {
  settingsTab_ = new SettingsTab;
  // fields_ keeps the tab's field pointers, which the rest of the constructor and the settings
  // reads use.
  fields_ = settingsTab_->Fields();
  // The run-options box sits in the tab's grid at row 0, column 2, spanning two rows and one
  // column.
  qobject_cast<QGridLayout*>(settingsTab_->layout())->addWidget(runOptions_ = new campaign::RunOptionsBox, 0, 2, 2, 1);
  return settingsTab_;
}

QWidget* TfrmMain::BuildLogTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("TabSheet3"));
  successList_ = new recipients::SendLogView(tab);
  successList_->setObjectName(QStringLiteral("SuccessList"));
  successList_->setAccessibleName(QStringLiteral("发送成功地址列表"));
  failList_ = new recipients::SendLogView(tab);
  failList_->setObjectName(QStringLiteral("FailList"));
  failList_->setAccessibleName(QStringLiteral("发送失败地址列表"));
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(BuildLogSection(tab, QStringLiteral("发送成功地址列表"), successList_, "RzBitBtn5", "RzBitBtn7",
                                    "RzBitBtn9"));
  layout->addWidget(BuildLogSection(tab, QStringLiteral("发送失败地址列表"), failList_, "RzBitBtn6", "RzBitBtn8",
                                    "RzBitBtn10"));
  auto* exportReasons = NewButton("ExportReasonsButton", QStringLiteral("导出失败原因(CSV)"), tab);
  connect(exportReasons, &QPushButton::clicked, this, &TfrmMain::ExportFailureReasons);
  layout->addWidget(exportReasons, 0, Qt::AlignRight);
  // The panel asks for Setup.ini's path each time its button is pressed, rather than once now.
  layout->addWidget(new MailboxCheckPanel([this] { return settings_.Path(); }, tab));
  return tab;
}

QWidget* TfrmMain::BuildLogSection(QWidget* parent, const QString& caption, recipients::SendLogView* log,
                                   const char* saveName, const char* writeBackName, const char* clearName) {
  auto* section = new QWidget(parent);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(caption, section);
  label->setBuddy(log);
  row->addWidget(label);
  row->addStretch(1);
  auto* save = NewButton(saveName, QStringLiteral("保存"), section);
  auto* writeBack = NewButton(writeBackName, QStringLiteral("写入发送列表"), section);
  auto* clear = NewButton(clearName, QStringLiteral("清除"), section);
  row->addWidget(save);
  row->addWidget(writeBack);
  row->addWidget(clear);
  layout->addLayout(row);
  layout->addWidget(log, 1);
  // Each lambda captures its own log view, so the same handlers serve both the success and the
  // failure section.
  connect(save, &QPushButton::clicked, this, [this, log] { logCommands_->Save(log); });
  // Writing a log back changes the send list, so this button joins the row changers.
  rowChangers_.push_back(writeBack);
  connect(writeBack, &QPushButton::clicked, this, [this, log] { logCommands_->WriteBack(log); });
  connect(clear, &QPushButton::clicked, this, [this, log] { logCommands_->Clear(log); });
  return section;
}

void TfrmMain::RzLinkClick() { ShowUserGuide(this); }

void TfrmMain::RzAboutClick() {
  // Does nothing until the About box has been handed in; exec shows it modally.
  if (about_ != nullptr) about_->exec();
}

void TfrmMain::RzToolButton9Click() {
  // Likewise does nothing until the import dialog has been handed in.
  if (importDialog_ != nullptr) importDialog_->ShowOrRaise();
}

void TfrmMain::RzToolButton10Click() { SendToCheckedRecipients(); }

void TfrmMain::ShowAddressCount() { commands_->ShowAddressCount(); }

void TfrmMain::ResendRows(std::vector<campaign::RunRow> rows) {
  // Refused while a send runs or while editing of the list is turned off.
  if (sender_->Running() || !commands_->EditingEnabled()) {
    platform::qt::ShowInformation(this, QStringLiteral("正在发送邮件，请在发送结束后再重发。"));
    return;
  }
  if (!platform::qt::AskYesNo(this, QStringLiteral("此操作将清除当前发送列表的所有地址！是否继续？"), true)) return;
  // Into the list as a send log goes back into it, every row ticked.
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const campaign::RunRow& row : rows) {
    recipients::TRecipientItem item;
    item.name = row.name;
    item.address = row.address;
    // Each row becomes the line a send log holds, with only the name and address; the row's other
    // values are not carried over.
    lines.push_back(recipients::AddressLine(item));
  }
  recipients::LoadLogIntoList(recipients_, lines);
  // Every row is ticked, so all the rows picked from the history are sent.
  recipients_.CheckAll();
  // The send tab is made current so the user can watch the run.
  pages_->setCurrentIndex(0);
  sender_->SendToCheckedRecipients();
}

void TfrmMain::SendToCheckedRecipients() { sender_->SendToCheckedRecipients(); }

int TfrmMain::PrepareCheckedRecipients() { return sender_->PrepareCheckedRecipients(); }

}  // namespace app
