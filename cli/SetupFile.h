#pragma once
#include <QString>

#include "campaign/SendSettings.h"
#include "cli/StartError.h"

namespace cli {

// The window's Setup.ini read without widgets: section SETUP, the five
// keys of the window (SMTP, USRNME, USRPWD sealed or plain, EMAIL, SENDER)
// and the connection keys (PORT, SECURITY, HELONAME). Texts stay code page
// bytes, as the window keeps them. Throws StartError for a file that does
// not exist, a password that cannot be unsealed, or a bad port.
campaign::SendSettings ReadSetupFile(const QString& path);

// Setup.ini beside the program: where the window keeps it.
QString DefaultSetupPath();

}  // namespace cli
