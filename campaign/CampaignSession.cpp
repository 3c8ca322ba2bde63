/*
 * Keeps one campaign's rows and what is known of each, and drives the runs over them. Begin or
 * Resume fills rows_ and byIndex_ and clears the tally. Start drops suppressed rows, opens a
 * history run and a schedule gate when needed, and launches a CampaignRun whose reports come back
 * through reports_ into OnRowFinished and OnFinished. OnRowFinished updates the row, the tally,
 * the history and the suppression list. OnFinished either arms the one-second wait tick when the
 * gate names a resume time, or hands over to Conclude, which closes the owned list, the journal
 * and the history run before emitting Finished.
 */
#include "campaign/CampaignSession.h"

#include <QDateTime>
#include <algorithm>
#include <unordered_set>

#include "campaign/RunHistory.h"
#include "campaign/SetupFile.h"
#include "mail/MimeContent.h"
#include "platform/qt/TextBoundary.h"
#include "recipients/RecipientItem.h"
#include "platform/LocalClock.h"

namespace campaign {

namespace {

// A row still to send: queued, or marked not sent by a stop or a pause; Left keeps only these.
bool IsLeft(JournalState state) { return state == JournalState::Queued || state == JournalState::NotSent; }

// One transaction for this many sent rows: a run of 100,000 rows writes a
// hundred times, not 100,000.
constexpr std::size_t kSentBatch = 1000;

// WithoutSuppressed records skipped rows as failures with cause Suppressed, and this tells them
// apart from real failures for Skipped and LinesWhere.
bool IsSkipped(const JournalRow& row) {
  return row.state == JournalState::Failed && row.reason.cause == FailureCause::Suppressed;
}

// What the list records as the campaign: when it began and its subject,
// which the user recognises in the list's 来源 column.
std::string CampaignName(const MessageTemplate& message) {
  // The subject goes through a QString and the lenient conversion, so bytes that are not valid
  // UTF-8 do not stop the name from being made.
  return platform::LocalTimestamp() + ' ' + platform::qt::FromQStringLenient(QString::fromUtf8(message.subject.c_str()));
}

}  // namespace

// The run's reports reach this object through reports_: RowStarted is passed on as it is, while
// the other two are recorded here first. The tick runs only while the schedule holds the campaign
// back.
CampaignSession::CampaignSession(RunJournal* journal) : journal_(journal) {
  connect(&reports_, &RunReports::RowStarted, this, &CampaignSession::RowStarted);
  connect(&reports_, &RunReports::RowFinished, this, &CampaignSession::OnRowFinished);
  connect(&reports_, &RunReports::Finished, this, &CampaignSession::OnFinished);
  waitTick_.setInterval(1000);
  connect(&waitTick_, &QTimer::timeout, this, &CampaignSession::WaitForSchedule);
}

void CampaignSession::SetSchedule(const SendSchedule& schedule, WallClock clock) {
  schedule_ = schedule;
  clock_ = std::move(clock);
}

CampaignSession::~CampaignSession() {
  if (history_ != nullptr && historyRun_ != 0) history_->EndRun(historyRun_, QDateTime::currentDateTime());
  if (!run_) return;
  // The run's signals are cut from reports_ first, so nothing it reports during Stop and Wait
  // reaches a session being destroyed.
  run_->disconnect(&reports_);
  run_->Stop();
  run_->Wait();
}

void CampaignSession::Begin(std::vector<RunRow> rows, MessageTemplate message, const RunOptions& options) {
  // Made once for the campaign: laying out the HTML costs more than a
  // near server takes for a whole row.
  if (message.plainAlternative.empty() && mail::IsHtmlContentType(message.contentType)) {
    // This happens only when no plain part was given and the body is HTML.
    message.plainAlternative = PlainTextOfHtml(message.body);
  }
  // The journal gets the message with its plain part already filled, before the message is moved
  // away.
  if (journal_ != nullptr) journal_->Begin(rows, message, options);
  message_ = std::move(message);
  options_ = options;
  campaignName_ = CampaignName(message_);
  rows_.clear();
  byIndex_.clear();
  tally_.Clear();
  for (RunRow& row : rows) {
    // The slot is taken before push_back, so it is the new element's place: rows with indices 7
    // and 3 give byIndex_ {7: 0, 3: 1}.
    byIndex_[row.index] = rows_.size();
    rows_.push_back({std::move(row), JournalState::Queued, {}, {}});
  }
}

bool CampaignSession::Resume() {
  if (journal_ == nullptr) return false;
  std::vector<JournalRow> saved = journal_->Unfinished();
  if (saved.empty()) return false;
  message_ = journal_->Message();
  options_ = journal_->Options();
  campaignName_ = CampaignName(message_);
  rows_.clear();
  byIndex_.clear();
  tally_.Clear();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    JournalRow& row = saved[i];
    // Each saved row is renumbered by its place in the journal, so the third saved row becomes
    // index 2 whatever list position it had before.
    row.row.index = static_cast<int>(i);
    const RowOutcome outcome = OutcomeOf(row);
    // Rows already finished go into the tally, so a resumed campaign's summary counts them; rows
    // not yet sent are counted when they finish.
    if (outcome.result != RowResult::NotSent) {
      tally_.Add(row.row.index, row.row.name, row.row.address, outcome, row.time);
    }
    byIndex_[row.row.index] = i;
    rows_.push_back(row);
  }
  // The journal's rows now go by the numbers the list shows.
  journal_->Rewrite(rows_, message_);
  return true;
}

const JournalRow* CampaignSession::RowAt(int index) const {
  const auto found = byIndex_.find(index);
  // The result is null for a list position that is not in this campaign.
  return found == byIndex_.end() ? nullptr : &rows_[found->second];
}

std::vector<RunRow> CampaignSession::Left() const {
  std::vector<RunRow> left;
  for (const JournalRow& row : rows_) {
    if (IsLeft(row.state)) left.push_back(row.row);
  }
  return left;
}

void CampaignSession::Start(const SendSettings& settings, std::vector<RunRow> rows,
                            CampaignRun::ClientFactory factory) {
  // A Start while a run exists is ignored; the restart from the wait tick comes here after
  // OnFinished has reset run_.
  if (run_) return;
  if (rows.empty()) rows = Left();
  resumeAt_ = {};
  waitTick_.stop();
  userPaused_ = false;
  settings_ = settings;
  factory_ = factory;
  // historyRun_ stays set across schedule waits, so a run that WaitForSchedule restarts records
  // into the same history run; only Conclude ends it.
  if (history_ != nullptr && historyRun_ == 0) {
    historyRun_ = history_->BeginRun(HistoryHeadOf(settings, message_.subject, static_cast<int>(rows.size())));
  }
  RunObserver* observer = journal_;
  // When there is a history or a schedule, the gate stands between the run and the journal as its
  // observer; otherwise the journal observes the run directly.
  if (history_ != nullptr || !schedule_.Empty()) {
    gate_ = std::make_unique<ScheduleGate>(schedule_, AccountOf(settings), clock_, history_, journal_);
    observer = gate_.get();
  }
  // The rows are filtered after the history run is opened, so skipped rows reach it through
  // OnRowFinished and are counted in the size given to BeginRun.
  rows = WithoutSuppressed(std::move(rows));
  run_ = std::make_unique<CampaignRun>(std::move(rows), settings, message_, std::move(factory));
  run_->SetObserver(observer);
  reports_.Listen(*run_);
  run_->Start();
}

void CampaignSession::SetSuppression(SuppressionList* list, SuppressionUse use) {
  suppression_ = list;
  use_ = use;
  // Once a list has been chosen here, Suppression never opens the user's own list, even when the
  // chosen list is null.
  suppressionChosen_ = true;
}

SuppressionList* CampaignSession::Suppression() {
  if (suppressionChosen_) return suppression_;
  // Opened for each run and closed at its end: what the user changed in
  // the list between two runs counts for the second.
  if (!ownSuppression_) {
    try {
      // If opening fails, ownSuppression_ stays empty and suppression_ becomes null below, so the
      // run neither skips rows nor records them.
      use_ = SuppressionUse{true, ReadSuppressesHardBounces(DefaultSetupPath())};
      ownSuppression_ = std::make_unique<SuppressionList>(SuppressionList::DefaultPath());
    } catch (const std::exception&) {
      // A list that cannot be opened cannot be honoured; the campaign is
      // still the user's to send.
    }
  }
  suppression_ = ownSuppression_.get();
  return suppression_;
}

std::vector<RunRow> CampaignSession::WithoutSuppressed(std::vector<RunRow> rows) {
  SuppressionList* list = Suppression();
  // Every row is sent when there is no list, when skipping is off, when the keys cannot be read or
  // when the list is empty.
  if (list == nullptr || !use_.skip) return rows;
  std::unordered_set<std::string> keys;
  try {
    keys = list->Keys();
  } catch (const std::exception&) {
    return rows;
  }
  if (keys.empty()) return rows;
  // The kind of each listed address, for the row's reason.
  std::map<std::string, SuppressionKind> kinds;
  std::vector<RunRow> kept;
  kept.reserve(rows.size());
  for (RunRow& row : rows) {
    const std::string key = SuppressionKey(row.address);
    if (keys.count(key) == 0) {
      kept.push_back(std::move(row));
      continue;
    }
    // The full entries are read only once, at the first listed row, so a run with no listed rows
    // never searches the list.
    if (kinds.empty()) {
      for (const SuppressionEntry& entry : list->Search({})) kinds[SuppressionKey(entry.address)] = entry.kind;
    }
    RowOutcome outcome;
    outcome.result = RowResult::Failed;
    outcome.reason.cause = FailureCause::Suppressed;
    outcome.reason.text = platform::qt::FromQStringLenient(KindLabel(kinds[key]));
    outcome.kind = FailureKind::Permanent;
    // The journal too: a campaign whose other rows all went out is over.
    if (journal_ != nullptr) journal_->RowFinished(row, outcome);
    OnRowFinished(row.index, outcome);
  }
  return kept;
}

void CampaignSession::FlushSent() {
  if (sentSince_.empty()) return;
  try {
    if (suppression_ != nullptr) suppression_->RecordSent(sentSince_, campaignName_);
  } catch (const std::exception&) {
    // Only a later bounce's check is weaker for it.
  }
  // The addresses are dropped even when writing them failed, so a failing list is not retried with
  // an ever larger batch.
  sentSince_.clear();
}

int CampaignSession::Skipped() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), IsSkipped));
}

void CampaignSession::Stop() {
  if (run_) run_->Stop();
  // A running run ends through OnFinished. A campaign waiting for the schedule has no run to
  // report its end, so it is concluded here, with every row left marked not sent.
  if (!WaitingForSchedule()) return;
  RunEnd end;
  end.stopped = true;
  end.reason = QStringLiteral("已停止发送");
  for (const RunRow& row : Left()) end.notSent.push_back(row.index);
  Conclude(end);
}

void CampaignSession::Pause() {
  // userPaused_ stops OnFinished from turning this run's end into a wait for the schedule.
  userPaused_ = true;
  if (run_) run_->Pause();
  if (!WaitingForSchedule()) return;
  RunEnd end;
  end.paused = true;
  end.reason = QStringLiteral("已暂停发送");
  for (const RunRow& row : Left()) end.notSent.push_back(row.index);
  Conclude(end);
}

void CampaignSession::Wait() {
  if (run_) run_->Wait();
}

void CampaignSession::UpdateSettings(const SendSettings& settings) {
  settings_ = settings;
  if (run_) run_->UpdateSettings(settings);
}

void CampaignSession::UpdateMessage(const MessageTemplate& message) {
  message_ = message;
  if (run_) run_->UpdateMessage(message);
}

void CampaignSession::OnRowFinished(int row, const RowOutcome& outcome) {
  const auto found = byIndex_.find(row);
  if (found != byIndex_.end()) {
    JournalRow& kept = rows_[found->second];
    // A position that is not in byIndex_ is still passed on by the signal but changes nothing
    // here.
    kept.state = JournalStateOf(outcome.result);
    kept.reason = outcome.reason;
    kept.time = platform::LocalTimestamp();
    tally_.Add(row, kept.row.name, kept.row.address, outcome, kept.time);
    if (history_ != nullptr && historyRun_ != 0) {
      // UTC: the history keeps milliseconds since the epoch, and the local
      // time would look at the zone's file once more for every row.
      history_->AddRow(historyRun_, kept.row, outcome, QDateTime::currentDateTimeUtc());
    }
    // Skipped rows neither count as sent nor add a hard bounce.
    if (suppression_ != nullptr && outcome.reason.cause != FailureCause::Suppressed) {
      if (outcome.result == RowResult::Sent) {
        sentSince_.push_back(kept.row.address);
        // At the 1000th sent address the batch is written and cleared; OnFinished writes whatever
        // is left over.
        if (sentSince_.size() >= kSentBatch) FlushSent();
      } else if (outcome.result == RowResult::Failed && use_.addHardBounces && IsHardBounce(outcome.reason)) {
        try {
          suppression_->Add(kept.row.address, SuppressionKind::HardBounce, campaignName_);
        } catch (const std::exception&) {
          // The next campaign tries the address again, as it always did.
        }
      }
    }
  }
  emit RowFinished(row, outcome);
}

void CampaignSession::OnFinished(const RunEnd& end) {
  if (!run_) return;
  // The run's threads are joined before the run is destroyed.
  run_->Wait();
  run_.reset();
  FlushSent();
  const QDateTime resumeAt = gate_ ? gate_->ResumeAt() : QDateTime();
  gate_.reset();
  // The campaign waits only when the run ended without a stop or a user's pause and rows remain.
  // For example, a run the gate halted at night with 50 rows left waits for its resume time, while
  // the same run after Stop concludes.
  if (resumeAt.isValid() && !end.stopped && !userPaused_ && !Left().empty()) {
    resumeAt_ = resumeAt;
    waitReason_ = end.reason;
    waitTick_.start();
    emit Waiting(resumeAt_, waitReason_);
    return;
  }
  Conclude(end);
}

void CampaignSession::WaitForSchedule() {
  if (!WaitingForSchedule()) return;
  // Without a test clock, the local current time is used.
  const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
  if (now < resumeAt_) {
    emit Waiting(resumeAt_, waitReason_);
    return;
  }
  // The empty rows mean Left(), sent with the settings and factory kept from the last Start or
  // UpdateSettings.
  Start(settings_, {}, factory_);
}

void CampaignSession::Conclude(const RunEnd& end) {
  resumeAt_ = {};
  waitTick_.stop();
  // Only a list this session opened is closed, so the next run reopens it and sees the user's
  // changes; a list given through SetSuppression stays.
  if (ownSuppression_) {
    suppression_ = nullptr;
    ownSuppression_.reset();
  }
  // The journal is ended only when no row is left; a paused or stopped campaign keeps its journal
  // for a resume.
  if (journal_ != nullptr && Left().empty()) journal_->EndIfComplete();
  if (history_ != nullptr && historyRun_ != 0) {
    history_->EndRun(historyRun_, QDateTime::currentDateTime());
    historyRun_ = 0;
  }
  emit Finished(end);
}

std::vector<std::string> CampaignSession::LinesWhere(JournalState state) const {
  std::vector<std::string> lines;
  for (const JournalRow& row : rows_) {
    // A skipped row is no failure to send again.
    if (row.state != state || IsSkipped(row)) continue;
    recipients::TRecipientItem item;
    item.name = row.row.name;
    item.address = row.row.address;
    lines.push_back(recipients::AddressLine(item));
  }
  return lines;
}

std::string CampaignSession::FailureCsv() const {
  std::vector<FailureRecord> failures;
  for (const JournalRow& row : rows_) {
    // Unlike FailedLines, this also takes in skipped rows with their reason, and rows whose end is
    // unknown.
    if (row.state == JournalState::Failed || row.state == JournalState::Unknown) {
      failures.push_back({row.row.name, row.row.address, row.time, row.reason});
    }
  }
  return campaign::FailureCsv(failures);
}

std::vector<std::string> CampaignSession::SentLines() const { return LinesWhere(JournalState::Sent); }

std::vector<std::string> CampaignSession::FailedLines() const { return LinesWhere(JournalState::Failed); }

}  // namespace campaign
