#pragma once
#include <QObject>
#include <QString>
#include <string>

#include "campaign/RowOutcome.h"
#include "campaign/SendSettings.h"

class QWidget;

namespace app {

// What the user decided about a server when a test mail or a run failed
// on it: whether to trust its certificate though no trusted issuer vouches
// for it (a company's own server), and whether a password may cross in the
// clear to a server that offers no encryption. The answers are kept per
// server in Setup.ini (campaign/SetupFile), so each is asked once and the
// next attempt goes through.
class ServerTrust : public QObject {
  Q_OBJECT

 public:
  // `settingsPath`: the Setup.ini the window writes.
  ServerTrust(std::string settingsPath, QWidget* window);

  // The kept answers for the server `settings` names: its pinned
  // certificate and whether a login may go out in the clear (not before
  // the user said so).
  void Apply(campaign::SendSettings& settings) const;

  // Asks about what `outcome` says the user may settle at the server of
  // `settings`, and keeps the answer.
  void Ask(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings);

 private:
  void AskToTrust(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings);
  void AskToLogInInTheClear(const campaign::SendSettings& settings);

  std::string path_;
  QWidget* window_;
};

// The certificate as a person compares it before trusting it: subject,
// issuer, validity and SHA-256 fingerprint, a line each.
QString CertificateText(const platform::PeerCertificate& certificate);

}  // namespace app
