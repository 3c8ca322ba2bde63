/*
 * Records, for tests, what the campaign window displays each time the sender emits RowShown:
 * status and time labels, progress bar, send button, editing state, each recipient's status
 * picture and the selected rows. Poll keeps a Snapshot only when the status text differs from the
 * last one kept, then hands it to onRow so a test can act between rows. The panel, list, view and
 * commands are raw pointers read on every signal, so they must stay alive while the sender can
 * still emit RowShown.
 */
#pragma once
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/campaign/CampaignSender.h"
#include "app/campaign/ContentPanel.h"
#include "app/recipients/RecipientCommands.h"
#include "recipients/RecipientList.h"

namespace campaign::testing {

// What the window shows each time it has shown a row being sent, kept when
// the status text has changed.
class RowObserver {
 public:
  // sendEnabled and editingEnabled default to true; pictures holds one statusImage per list row in
  // list order, and selectedRows holds sorted row numbers.
  struct Snapshot {
    QString status;
    QString elapsed;
    QString remaining;
    int progress = 0;
    int progressMaximum = 0;
    bool sendEnabled = true;
    bool editingEnabled = true;
    QList<int> pictures;
    QList<int> selectedRows;
  };

  // The sender is only used to connect and is not kept. Using context_ as the connection's context
  // drops the connection when the observer is destroyed, so Poll never runs on a destroyed this.
  RowObserver(CampaignSender* sender, ContentPanel* content, recipients::TRecipientList* list, QTreeView* view,
              recipients::RecipientCommands* commands)
      : content_(content), list_(list), view_(view), commands_(commands) {
    QObject::connect(sender, &CampaignSender::RowShown, &context_, [this] { Poll(); });
  }

  // Runs once for each new snapshot, after it was taken: what a user does
  // between two rows.
  std::function<void(const Snapshot&)> onRow;

  const std::vector<Snapshot>& Rows() const { return rows_; }
  // Status texts in the order their snapshots were taken, one per distinct change.
  QStringList StatusTexts() const {
    QStringList texts;
    for (const Snapshot& row : rows_) texts << row.status;
    return texts;
  }

 private:
  // Several RowShown signals with an unchanged status yield one snapshot. lastStatus_ starts
  // empty, so an empty status before any other is never recorded.
  void Poll() {
    const QString status = content_->StatusLabel()->text();
    if (status == lastStatus_) return;
    lastStatus_ = status;
    Snapshot shot;
    shot.status = status;
    shot.elapsed = content_->ElapsedLabel()->text();
    shot.remaining = content_->RemainingLabel()->text();
    shot.progress = content_->Progress()->value();
    shot.progressMaximum = content_->Progress()->maximum();
    shot.sendEnabled = content_->SendButton()->isEnabled();
    shot.editingEnabled = commands_->EditingEnabled();
    for (int row = 0; row < list_->Count(); ++row) shot.pictures.push_back(list_->Row(row).statusImage);
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) shot.selectedRows.push_back(index.row());
    // The selection model need not list rows in order, so sorting makes comparisons with expected
    // lists stable.
    std::sort(shot.selectedRows.begin(), shot.selectedRows.end());
    rows_.push_back(shot);
    // onRow receives the stored element, which stays valid only until the next snapshot is
    // appended.
    if (onRow) onRow(rows_.back());
  }

  ContentPanel* content_;
  recipients::TRecipientList* list_;
  QTreeView* view_;
  recipients::RecipientCommands* commands_;
  QObject context_;
  QString lastStatus_;
  std::vector<Snapshot> rows_;
};

}  // namespace campaign::testing
