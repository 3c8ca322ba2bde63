#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "RunWait.h"
#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "mail/Message.h"
#include "app/recipients/RecipientCommands.h"
#include "recipients/RecipientList.h"
#include "app/recipients/SendLogView.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

// The parts of a main window that a campaign touches, built alone so that
// a test sees every one of them; and a clock that reads what the test says.
class SenderWindow {
 public:
  SenderWindow();

  void AddRow(const std::string& name, const std::string& address, bool checked, int picture = 0);
  // Presses send through the sender and waits for the run's end.
  void SendAndWait();
  // Host 127.0.0.1 and the given port; the sender's name and address.
  void PointAt(int port);
  void SetClockReadings(std::deque<std::chrono::milliseconds> readings) { clockReadings_ = std::move(readings); }

  recipients::TRecipientList list;
  QWidget window;
  QTreeView* view = nullptr;
  ContentPanel* content = nullptr;
  // The settings edits a campaign reads, as the settings tab has them.
  struct SettingsEdits {
    QLineEdit* host = nullptr;      // Edit1
    QLineEdit* user = nullptr;      // Edit2
    QLineEdit* password = nullptr;  // Edit3
    QLineEdit* email = nullptr;     // Edit4
    QLineEdit* name = nullptr;      // Edit5
  } settings;
  recipients::SendLogView* successList = nullptr;
  recipients::SendLogView* failList = nullptr;
  QLabel* countLabel = nullptr;
  recipients::RecipientCommands* commands = nullptr;
  QPushButton* importButton = nullptr;  // stands for the controls that replace rows
  // What the settings tab would hold besides the edits.
  int port = 25;
  std::string heloName = "tester";
  std::unique_ptr<CampaignSender> sender;

 private:
  std::chrono::milliseconds ReadClock();
  // The edits and the client's port and greeting name as a run reads them.
  SendSettings RunSettings() const;

  std::deque<std::chrono::milliseconds> clockReadings_;
  std::chrono::milliseconds lastReading_{0};
};

}  // namespace campaign::testing
