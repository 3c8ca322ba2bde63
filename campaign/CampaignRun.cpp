#include "campaign/CampaignRun.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "platform/PrintableText.h"
#include "platform/Transport.h"
#include "smtp/Smtp.h"
#include "smtp/SmtpErrors.h"

namespace campaign {

namespace {

// Where in a row's dialogue a failure came.
enum class Phase { Connect, Compose, Login, Send };

// A server that answers a rate reply this often for one row has it wait
// for the retry rounds.
constexpr int kMaxRequeues = 3;

void CloseLastConnection(smtp::TSMTP& client) {
  try {
    client.DisconnectFromServer(true);
  } catch (...) {
    // A goodbye the previous server did not answer says nothing about this
    // row: the connection is closed all the same. Closing once more makes
    // the client forget that earlier connection's login, so this row's
    // connection logs in afresh.
    client.DisconnectFromServer(false);
  }
}

void Configure(smtp::TSMTP& client, const SendSettings& settings) {
  client.SetHost(settings.host);
  client.SetPort(settings.port);
  client.SetUsername(settings.user);
  client.SetPassword(settings.password);
  client.SetHeloName(settings.greetingName);
  client.SetUseTLS(settings.security);
  client.SetTlsPinnedFingerprint(settings.tlsPinnedFingerprint);
  client.SetAllowPlainLogin(settings.allowPlainLogin);
  // A connection per message ends with that message.
  client.SetQuitWithMessage(!settings.run.reuseSession);
}

}  // namespace

std::unique_ptr<smtp::TSMTP> NewCampaignClient(const SendSettings& settings) {
  auto client = std::make_unique<smtp::TSMTP>();
  client->SetConnectTimeout(settings.connectLimitMs);
  client->SetReadTimeout(settings.readLimitMs);
  client->SetTlsCaFile(settings.tlsCaFile);
  return client;
}

// One connection of the run: its client, and the transport a stop closes
// from the controlling thread once the client has opened it.
struct CampaignRun::Slot {
  std::size_t number = 0;  // 0 for the run's own thread
  std::unique_ptr<smtp::TSMTP> client;
  platform::Transport* transport = nullptr;  // guarded by the run's mutex
  std::string trace;  // of the row under way
};

CampaignRun::CampaignRun(std::vector<RunRow> rows, SendSettings settings, MessageTemplate message,
                         ClientFactory factory, Timing timing)
    : rows_(std::move(rows)),
      factory_(factory ? std::move(factory) : ClientFactory([this] {
        const std::lock_guard<std::mutex> lock(mutex_);
        return NewCampaignClient(settings_);
      })),
      clock_(timing.clock ? std::move(timing.clock) : SteadyClock()),
      sleep_(std::move(timing.sleep)),
      settings_(std::move(settings)),
      message_(std::move(message)),
      outcomes_(rows_.size()),
      finished_(rows_.size(), false),
      requeues_(rows_.size(), 0) {
  qRegisterMetaType<campaign::RowOutcome>();
  qRegisterMetaType<campaign::RunEnd>();
}

CampaignRun::~CampaignRun() {
  Stop();
  Wait();
}

void CampaignRun::Start() {
  if (running_ || main_.joinable()) return;
  running_ = true;
  main_ = std::thread([this] { Main(); });
}

void CampaignRun::Stop() { EndEarly(true, QStringLiteral("已停止发送")); }

void CampaignRun::Pause() { EndEarly(false, QStringLiteral("已暂停发送")); }

void CampaignRun::Wait() {
  if (main_.joinable() && main_.get_id() != std::this_thread::get_id()) main_.join();
}

void CampaignRun::UpdateSettings(const SendSettings& settings) {
  const std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
}

void CampaignRun::UpdateMessage(const MessageTemplate& message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  message_ = message;
}

void CampaignRun::EndEarly(bool stop, const QString& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (endReason_.isEmpty()) endReason_ = reason;
  if (!stop) {
    pausing_ = true;
  } else {
    stopping_ = true;
    for (Slot* slot : slots_) {
      if (slot->transport != nullptr) slot->transport->Interrupt();
    }
  }
  wake_.notify_all();
}

bool CampaignRun::SleepUnlessStopped(std::chrono::milliseconds span) {
  if (sleep_) return sleep_(span) && !Stopping();
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, span, [this] { return Stopping(); });
  return !Stopping();
}

void CampaignRun::Main() {
  SendSettings settings;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    settings = settings_;
  }
  if (settings.host.empty()) {
    EndEarly(true, QStringLiteral("未设置SMTP服务器：请在“系统设置”中填写SMTP服务器"));
  } else {
    pacer_ = std::make_unique<Pacer>(settings.run.perMinute, settings.run.perHour, clock_,
                                     [this](std::chrono::milliseconds span) { return SleepUnlessStopped(span); });
    std::vector<std::size_t> queue(rows_.size());
    for (std::size_t i = 0; i < queue.size(); ++i) queue[i] = i;
    Pass(std::move(queue), 0);
    std::chrono::milliseconds pause(std::max(settings.run.retryPauseMs, 0));
    for (int attempt = 1; attempt <= settings.run.retries && !Stopping(); ++attempt, pause *= 2) {
      std::vector<std::size_t> again;
      for (std::size_t i = 0; i < rows_.size(); ++i) {
        const RowOutcome& outcome = outcomes_[i];
        const bool temporary = outcome.kind == FailureKind::Temporary || outcome.kind == FailureKind::Rate;
        if (finished_[i] && outcome.result == RowResult::Failed && temporary) again.push_back(i);
      }
      if (again.empty() || !SleepUnlessStopped(pause)) break;
      Pass(std::move(again), attempt);
    }
  }
  if (observer_ != nullptr) observer_->ThreadEnded();
  Finish();
}

void CampaignRun::Pass(std::vector<std::size_t> queue, int attempt) {
  int connections = 1;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    connections = std::clamp(std::min(settings_.run.connections, connectionLimit_.load()), 1,
                             RunOptions::kMaxConnections);
    connections = std::min<int>(connections, static_cast<int>(std::max<std::size_t>(queue.size(), 1)));
    queue_ = std::move(queue);
    next_ = 0;
  }
  std::vector<Slot> pool(static_cast<std::size_t>(connections));
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i].number = i;
  std::vector<std::thread> helpers;
  // This thread is the first connection; the others get threads of their own.
  for (std::size_t i = 1; i < pool.size(); ++i) {
    helpers.emplace_back([this, &pool, i, attempt] {
      WorkOn(pool[i], attempt);
      if (observer_ != nullptr) observer_->ThreadEnded();
    });
  }
  WorkOn(pool[0], attempt);
  for (std::thread& helper : helpers) helper.join();
}

bool CampaignRun::Take(std::size_t& row, std::size_t slot) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (Stopping() || next_ >= queue_.size()) return false;
  if (slot >= static_cast<std::size_t>(std::max(connectionLimit_.load(), 1))) return false;
  row = queue_[next_++];
  return true;
}

// The rows of a pass, one at a time, on one connection. Without session
// reuse every row has a connection of its own, and the previous row's
// connection is closed with QUIT when the next row starts.
void CampaignRun::WorkOn(Slot& slot, int attempt) {
  slot.client = factory_();
  smtp::TSMTP& client = *slot.client;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(&slot);
  }
  client.OnTrace = [&slot](char side, std::string_view line) {
    slot.trace += side;
    slot.trace += ": ";
    slot.trace += platform::PrintableText(line);  // a server's ESC never reaches a log or a terminal
    slot.trace += '\n';
  };
  client.OnConnecting = [this, &slot](platform::Transport& transport) {
    // The QUIT of the row before is not this row's dialogue.
    slot.trace.clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    slot.transport = &transport;
    // A stop that came before this connect: it fails at once.
    if (stopping_) transport.Interrupt();
  };
  std::size_t i = 0;
  while (Take(i, slot.number)) {
    const std::int64_t now = clock_().count();
    if (now < pausedUntilMs_ && !SleepUnlessStopped(std::chrono::milliseconds(pausedUntilMs_ - now))) {
      Requeue(i);
      break;
    }
    if (!pacer_->WaitTurn()) break;
    const RunRow& row = rows_[i];
    // The rows in flight still finish and are reported; this one stays
    // not sent.
    if (observer_ != nullptr && !observer_->RowStarted(row)) {
      EndEarly(false, observer_->Refusal());
      break;
    }
    emit RowStarted(row.index, static_cast<int>(i) + 1, attempt);
    slot.trace.clear();
    client.OnMessageTextDue = [this, &row] { return observer_ == nullptr || observer_->RowTextDue(row); };
    RowOutcome outcome = SendOne(client, row);
    if (outcome.result != RowResult::Sent || TraceEveryRow()) outcome.trace = std::move(slot.trace);
    Judge(i, outcome);
    Report(i, outcome);
  }
  if (client.IsConnected()) CloseLastConnection(client);
  const std::lock_guard<std::mutex> lock(mutex_);
  slots_.erase(std::find(slots_.begin(), slots_.end(), &slot));
  slot.transport = nullptr;
}

namespace {

// A pin trusts a certificate only where no trusted issuer vouched for it; a
// wrong host or an expired certificate stays a failure whatever the user says.
void NoteWhatTheUserMaySettle(const std::exception& error, RowOutcome& outcome) {
  if (const auto* tls = dynamic_cast<const platform::ETlsError*>(&error)) {
    const platform::TlsFailure fault = tls->Reason();
    if (fault == platform::TlsFailure::kUnknownIssuer || fault == platform::TlsFailure::kCertificateChanged) {
      outcome.untrustedCertificate = tls->Certificate();
    }
  }
  outcome.plainLoginRefused = dynamic_cast<const smtp::EPlainLoginRefused*>(&error) != nullptr;
}

}  // namespace

RowOutcome CampaignRun::SendOne(smtp::TSMTP& client, const RunRow& row) {
  SendSettings settings;
  MessageTemplate message;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    settings = settings_;
    message = message_;
  }
  std::unique_ptr<mail::TMessage> composed;
  std::optional<mail::WireMessage> text;
  std::exception_ptr composeError;
  const auto compose = [&] {
    try {
      composed = ComposeRowMessage(message, row);
      text = client.WriteText(*composed);
    } catch (...) {
      composeError = std::current_exception();
    }
  };
  Phase phase = Phase::Connect;
  try {
    if (!settings.run.reuseSession || !client.IsConnected()) {
      CloseLastConnection(client);
      Configure(client, settings);
      // The message is made and written while the server prepares its
      // greeting, not while it waits for the envelope. A failure counts as
      // the row's own, after the connection.
      client.OnConnected = compose;
      try {
        client.ConnectToServer();
      } catch (...) {
        client.OnConnected = nullptr;
        throw;
      }
      client.OnConnected = nullptr;
      connectedOnce_ = true;
    }
    phase = Phase::Compose;
    if (!composed && !composeError) compose();
    if (composeError) std::rethrow_exception(composeError);
    phase = Phase::Login;
    client.LogIn();
    phase = Phase::Send;
    client.SendMail(*composed, std::move(*text));
    return RowOutcome{};
  } catch (const smtp::EMessageTextHeldBack&) {
    // The observer could not settle what must be before a text may leave:
    // none left, and the row and those after it stay to send.
    EndEarly(false, observer_->Refusal());
    RowOutcome outcome;
    outcome.result = RowResult::NotSent;
    return outcome;
  } catch (const std::exception& error) {
    RowOutcome outcome;
    outcome.result = RowResult::Failed;
    outcome.reason = DescribeFailure(error, client);
    outcome.kind = ClassifyFailure(outcome.reason, phase == Phase::Login);
    // The text went out; whether the server took it, nobody can tell.
    if (outcome.reason.cause == FailureCause::UnknownAfterData) outcome.result = RowResult::Unknown;
    // A provider's own refusal of the first connection says the server is
    // there, and what it wants.
    const bool provider = outcome.kind == FailureKind::FewerConnections || outcome.kind == FailureKind::LongPause ||
                          outcome.kind == FailureKind::Spam || outcome.kind == FailureKind::Quota;
    if (phase == Phase::Connect && !connectedOnce_ && !provider) outcome.kind = FailureKind::Unreachable;
    NoteWhatTheUserMaySettle(error, outcome);
    return outcome;
  }
}

// What a failure means for the rest of the run.
void CampaignRun::Judge(std::size_t i, RowOutcome& outcome) {
  if (outcome.result == RowResult::Sent) return;
  if (stopping_ && outcome.result == RowResult::Failed) {
    // What the stop's closing of the connection raised is no reason.
    outcome.result = RowResult::NotSent;
    outcome.reason = FailureReason{};
    outcome.reason.cause = FailureCause::Stopped;
    return;
  }
  switch (outcome.kind) {
    case FailureKind::Quota:
      outcome.result = RowResult::NotSent;
      EndEarly(false, QStringLiteral("服务器限制了本账号的发送（") + ReasonDetail(outcome.reason) +
                          QStringLiteral("），已暂停发送，未发出的地址可稍后继续发送。"));
      break;
    case FailureKind::Login:
      outcome.result = RowResult::NotSent;
      EndEarly(true, QStringLiteral("登录失败，已停止发送：") + ReasonDetail(outcome.reason));
      break;
    case FailureKind::Unreachable:
      outcome.result = RowResult::NotSent;
      EndEarly(true, QStringLiteral("无法连接SMTP服务器，已停止发送：") + ReasonDetail(outcome.reason));
      break;
    case FailureKind::FewerConnections:
      // The other connections finish their rows and take no more; this
      // row goes again on the one left.
      connectionLimit_ = 1;
      outcome.result = RowResult::NotSent;
      Requeue(i);
      break;
    case FailureKind::LongPause: {
      pausedUntilMs_ = (clock_() + std::chrono::milliseconds(kProviderPause)).count();
      outcome.result = RowResult::NotSent;
      Requeue(i);
      break;
    }
    case FailureKind::Spam:
      outcome.result = RowResult::NotSent;
      EndEarly(true, QStringLiteral("服务器认为邮件内容是垃圾邮件（") + ReasonDetail(outcome.reason) +
                         QStringLiteral("），已停止发送。请修改主题和正文后再发送，否则每一封都会被拒收。"));
      break;
    case FailureKind::Rate:
      // Only a paced run slows down: without pacing the rows follow each
      // other without delay, and the retry rounds take the row again.
      if (pacer_->Active()) {
        pacer_->SlowDown();
        Requeue(i);
      }
      break;
    default:
      break;
  }
}

bool CampaignRun::TraceEveryRow() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return settings_.traceEveryRow;
}

void CampaignRun::Requeue(std::size_t i) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (requeues_[i] >= kMaxRequeues) return;
  ++requeues_[i];
  queue_.push_back(i);
}

void CampaignRun::Report(std::size_t i, const RowOutcome& outcome) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    outcomes_[i] = outcome;
    finished_[i] = outcome.result != RowResult::NotSent;
  }
  if (observer_ != nullptr) observer_->RowFinished(rows_[i], outcome);
  emit RowFinished(rows_[i].index, outcome);
}

void CampaignRun::Finish() {
  RunEnd end;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    end.stopped = stopping_;
    end.paused = pausing_ && !stopping_;
    end.reason = endReason_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (!finished_[i]) end.notSent.push_back(rows_[i].index);
    }
  }
  std::sort(end.notSent.begin(), end.notSent.end());
  running_ = false;
  emit Finished(end);
}

}  // namespace campaign
