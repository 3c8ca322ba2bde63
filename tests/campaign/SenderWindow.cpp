/*
 * Builds a bare window holding the recipient tree, content panel, five settings edits, success and
 * failure logs, a count label and an import button, then wires a CampaignSender to them. The
 * sender reads its settings through RunSettings each time it asks, and its time through ReadClock,
 * which replays readings a test queued. The send button and SendAndWait both call
 * SendToCheckedRecipients, and SendAndWait then pumps events until the sender stops running or its
 * limit passes. Editing any settings field signals the sender's SettingsChanged.
 */
#include "SenderWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>

#include "campaign/MessageComposer.h"
#include "platform/qt/TextBoundary.h"
#include "app/recipients/RecipientListView.h"

namespace campaign::testing {

namespace {

// The edit is parented to the window, so the window deletes it; the object name lets a test find
// it by the names the settings tab uses.
QLineEdit* NewEdit(QWidget* parent, QLayout* layout, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  layout->addWidget(edit);
  return edit;
}

}  // namespace

SenderWindow::SenderWindow() {
  auto* layout = new QVBoxLayout(&window);
  view = new QTreeView(&window);
  view->setObjectName(QStringLiteral("ListView1"));
  recipients::ConfigureRecipientListView(view, &list);
  layout->addWidget(view);
  content = new ContentPanel(nullptr, &window);
  layout->addWidget(content);
  settings.host = NewEdit(&window, layout, "Edit1");
  settings.user = NewEdit(&window, layout, "Edit2");
  settings.password = NewEdit(&window, layout, "Edit3");
  settings.email = NewEdit(&window, layout, "Edit4");
  settings.name = NewEdit(&window, layout, "Edit5");
  successList = new recipients::SendLogView(&window);
  failList = new recipients::SendLogView(&window);
  countLabel = new QLabel(&window);
  importButton = new QPushButton(QStringLiteral("import"), &window);
  layout->addWidget(successList);
  layout->addWidget(failList);
  layout->addWidget(countLabel);
  layout->addWidget(importButton);
  commands = new recipients::RecipientCommands(&window, view, &list, countLabel, nullptr, &window);

  CampaignParts parts;
  parts.window = &window;
  parts.list = &list;
  parts.listView = view;
  parts.content = content;
  // A lambda rather than a snapshot, so the sender sees the edits' and fields' values at the
  // moment it asks, including a port set by PointAt after construction.
  parts.settings = [this] { return RunSettings(); };
  parts.successList = successList;
  parts.failList = failList;
  parts.commands = commands;
  // The sender is the last member, so it is destroyed before the window and list it points at; its
  // clock lambda captures this.
  sender = std::make_unique<CampaignSender>(parts, [this] { return ReadClock(); });
  sender->SetRowChangers({importButton});
  for (QLineEdit* edit : {settings.host, settings.user, settings.password, settings.email, settings.name}) {
    QObject::connect(edit, &QLineEdit::textChanged, sender.get(), &CampaignSender::SettingsChanged);
  }
  QObject::connect(content->SendButton(), &QAbstractButton::clicked, &window,
                   [this] { sender->SendToCheckedRecipients(); });
  // The import button stands for controls that replace rows, and a click empties the list.
  QObject::connect(importButton, &QPushButton::clicked, &window, [this] { list.Clear(); });
  // A broken test fails instead of hanging.
  sender->SetTimeLimits(5000, 5000);
  window.resize(600, 800);
  window.show();
}

void SenderWindow::AddRow(const std::string& name, const std::string& address, bool checked, int picture) {
  list.Append(name, address);
  // The new row is taken to be the last one: after a third AddRow, Count() is 3 and the flags go
  // to row 2.
  const int row = list.Count() - 1;
  list.SetChecked(row, checked);
  list.SetStatusImage(row, picture);
}

void SenderWindow::SendAndWait() {
  sender->SendToCheckedRecipients();
  WaitForRunEnd(*sender);
}

// The port is only stored here; it takes effect when the next run reads RunSettings.
void SenderWindow::PointAt(int port) {
  settings.host->setText(QStringLiteral("127.0.0.1"));
  this->port = port;
}

// Port and greeting name come from fields rather than edits, and the sender's name goes through
// Utf8Of while the other texts use FromQString.
SendSettings SenderWindow::RunSettings() const {
  SendSettings run;
  run.host = platform::qt::FromQString(settings.host->text());
  run.port = port;
  run.user = platform::qt::FromQString(settings.user->text());
  run.password = platform::qt::FromQString(settings.password->text());
  run.fromAddress = platform::qt::FromQString(settings.email->text());
  run.fromName = Utf8Of(settings.name->text());
  run.greetingName = heloName;
  return run;
}

// Each call consumes one queued reading and, once the queue is empty, repeats the last. Readings
// {100, 250} give 100, 250, 250, 250, and with none queued every call gives 0.
std::chrono::milliseconds SenderWindow::ReadClock() {
  if (!clockReadings_.empty()) {
    lastReading_ = clockReadings_.front();
    clockReadings_.pop_front();
  }
  return lastReading_;
}

}  // namespace campaign::testing
