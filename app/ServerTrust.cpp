/*
 * Asks the user about a server that a run could not reach safely, and stores the answers per host
 * and port in the settings file at path_. Apply copies the stored answers into a run's
 * SendSettings before it starts. Ask takes a row's outcome afterwards and can ask up to two
 * questions: whether to trust an untrusted certificate, and whether to send the password
 * unencrypted. A stored answer changes nothing until the next Apply reads it.
 */
#include "app/ServerTrust.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "campaign/SetupFile.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"

namespace app {

namespace {

// Gives host and port as "host:port", so each message names the exact server whose answer is
// stored.
QString ServerName(const campaign::SendSettings& settings) {
  return platform::qt::ToQString(settings.host) + QLatin1Char(':') + QString::number(settings.port);
}

}  // namespace

// Puts subject, issuer, validity and SHA-256 fingerprint on separate lines, each read as UTF-8
// using its stored length.
QString CertificateText(const platform::PeerCertificate& certificate) {
  const auto text = [](const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); };
  return QStringLiteral("主题：") + text(certificate.subject) + QStringLiteral("\n颁发者：") + text(certificate.issuer) +
         QStringLiteral("\n有效期：") + text(certificate.notBefore) + QStringLiteral(" 至 ") + text(certificate.notAfter) +
         QStringLiteral("\nSHA-256 指纹：") + text(certificate.fingerprint);
}

// The window is both the QObject parent, so Qt deletes this object with it, and the parent of
// every box shown here.
ServerTrust::ServerTrust(std::string settingsPath, QWidget* window)
    : QObject(window), path_(std::move(settingsPath)), window_(window) {}

void ServerTrust::Apply(campaign::SendSettings& settings) const {
  settings.tlsPinnedFingerprint = campaign::PinnedCertificateFor(path_, settings.host, settings.port);
  // With no stored answer, value_or(false) counts as a refusal, so logging in without encryption
  // needs a stored yes.
  settings.allowPlainLogin = campaign::PlainLoginAnswer(path_, settings.host, settings.port).value_or(false);
}

void ServerTrust::Ask(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings) {
  // One outcome can bring both questions: the certificate is asked about first.
  platform::qt::GuardCommand(window_, [&] {
    if (outcome.untrustedCertificate.Known()) AskToTrust(outcome, settings);
    if (outcome.plainLoginRefused) AskToLogInInTheClear(settings);
  });
}

void ServerTrust::AskToTrust(const campaign::RowOutcome& outcome, const campaign::SendSettings& settings) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("确认"),
                  QStringLiteral("服务器 ") + ServerName(settings) + QStringLiteral(" 的证书不受信任（") +
                      campaign::ReasonDetail(outcome.reason) + QStringLiteral("）。\n\n") +
                      CertificateText(outcome.untrustedCertificate),
                  QMessageBox::NoButton, window_);
  box.setInformativeText(
      QStringLiteral("只有确认这是您自己的服务器（例如公司的邮件服务器）的证书时才信任它。"
                     "信任后，连接该服务器时将接受此证书，不再询问。"));
  QPushButton* trust = box.addButton(QStringLiteral("信任此证书"), QMessageBox::AcceptRole);
  trust->setObjectName(QStringLiteral("TrustCertificateButton"));
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  // Cancel, Esc or closing the box writes nothing, so the same certificate is asked about on a
  // later failure.
  if (box.clickedButton() != trust) return;
  campaign::WritePinnedCertificate(path_, settings.host, settings.port, outcome.untrustedCertificate.fingerprint);
}

void ServerTrust::AskToLogInInTheClear(const campaign::SendSettings& settings) {
  // The test is whether an answer is stored, not its value: any stored answer skips the question
  // and only shows why nothing was sent.
  if (campaign::PlainLoginAnswer(path_, settings.host, settings.port)) {
    // Asked before and refused: say why nothing went out.
    platform::qt::ShowInformation(window_, QStringLiteral("服务器 ") + ServerName(settings) +
                                               QStringLiteral(" 不支持加密。您之前选择了不以明文发送密码，因此没有登录。"));
    return;
  }
  const bool allowed =
      platform::qt::AskYesNo(window_, QStringLiteral("服务器不支持加密，密码将以明文发送，是否继续？"), false);
  // The answer is written whichever way it goes, so each host and port is asked only once.
  campaign::WritePlainLoginAnswer(path_, settings.host, settings.port, allowed);
}

}  // namespace app
